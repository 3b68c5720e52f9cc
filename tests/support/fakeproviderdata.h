#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zelvo::test {

// The fixture folder of the loopback provider: reads its files (never
// outside the folder) and fills in the placeholders of text fixtures.
//
// Placeholders: {{base}} (http://127.0.0.1:<port>), {{username}} and
// {{password}} (percent-encoded as a URL path segment), and times relative
// to the current minute, N minutes later (or earlier with a minus):
// {{epoch:N}} epoch seconds, {{xmltv:N}} an XMLTV time in UTC,
// {{datetime:N}} "yyyy-MM-dd HH:mm:ss" in local time.
class FakeProviderData {
public:
    struct Context {
        QString base;
        QString username;
        QString password;
        QDateTime now;
    };

    explicit FakeProviderData(const QString &dir);

    QString dir() const { return _dir; }
    // The bytes of a file in the folder; *found tells a missing file from an
    // empty one. Names are relative; anything that would leave the folder
    // (.., absolute, a link pointing out) reads as missing.
    QByteArray read(const QString &name, bool *found = nullptr) const;
    QString filePath(const QString &name) const; // empty when not a file inside
    QDateTime modified(const QString &name) const;

    // Whether a list file ("get_live_streams.json" ...) holds an entry whose
    // id field reads as the id (number or decimal text).
    bool listHasId(const QString &listFile, const QString &idField, qint64 id) const;
    // Whether some "series_info/*.json" lists an episode with that id.
    bool hasEpisode(const QString &episodeId) const;

    static QByteArray expand(const QByteArray &text, const Context &context);
    static QByteArray httpDate(const QDateTime &time);
    static QDateTime parseHttpDate(const QByteArray &text);

private:
    QString _dir;
};

} // namespace zelvo::test
