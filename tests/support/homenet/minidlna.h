#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>

namespace zelvo::test {

// Debian's minidlna as a test server: a private configuration, database and
// media folder under `workDir`, in the foreground (-S), ended by its PID.
// By default on the loopback interface of this machine; with `netns` inside
// that network namespace on its `interface`.
class Minidlna {
public:
    struct Options {
        QString netns;                           // empty: this namespace
        QString interface = QStringLiteral("lo"); // minidlna's network_interface
        QString host = QStringLiteral("127.0.0.1"); // its address on that interface
        QString name = QStringLiteral("Zelvo Test DLNA");
    };

    Minidlna(QString workDir, Options options);
    explicit Minidlna(QString workDir)
        : Minidlna(std::move(workDir), Options())
    {
    }

    // Fill it before start(): minidlna scans it once (inotify is off).
    QString mediaDir() const { return _workDir + QStringLiteral("/media"); }
    // Starts the server and waits (at most 20 s) until a Browse of the media
    // folder counts `items` entries; in a namespace, until its description
    // answers there. Empty when ready, else why not.
    QString start(int items);
    void stop() { _process.stop(); }

    quint16 port() const { return _port; }
    QString location() const;
    QString controlUrl() const;
    // The object id of the media folder (minidlna's folder view of its one
    // media_dir).
    static QString mediaFolderId() { return QStringLiteral("64"); }

    // A tiny H.264/AAC video of one second made by ffmpeg; empty when done,
    // else ffmpeg's complaint.
    static QString makeVideo(const QString &path);

private:
    int browseCount() const;
    bool describes() const;

    QString _workDir;
    Options _options;
    quint16 _port = 0;
    ServerProcess _process;
};

} // namespace zelvo::test
