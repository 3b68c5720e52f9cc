#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"
#include "ui/homemedia/player/subtitlefolder.h"
#include "ui/player/sheets/subtitlesession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>
#include <tuple>

namespace zelvo {

// The page on which a subtitle file is picked from a saved server for the
// video that plays: it starts in the video's folder (a trail of the
// server's root and that folder) or at the saved servers, walks the
// folders of any saved server, lists subtitle files ranked against the
// title and the folders, and closes with the picked file read into
// memory. A DLNA server lists no subtitle files: its page offers the
// captions the server links to the video, the same machine's other saved
// servers (twins) and the sources the caller hands in.
class NetworkSubtitlePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NetworkSubtitlePicker::open")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasConnection READ hasConnection NOTIFY changed)
    Q_PROPERTY(bool dlna READ dlna NOTIFY changed)
    Q_PROPERTY(QStringList crumbLabels READ crumbLabels NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList captions READ captions NOTIFY changed)
    Q_PROPERTY(QVariantList twins READ twins NOTIFY changed)
    Q_PROPERTY(bool hasOnline READ hasOnline CONSTANT)
    Q_PROPERTY(bool hasDevice READ hasDevice CONSTANT)
public:
    struct Crumb {
        std::optional<QString> id;
        QString label;
    };
    // Another way to a subtitle: given the page, a subtitle or none.
    using Source = std::function<QCoro::Task<std::optional<ExternalSubtitle>>(QPointer<QQuickItem> context)>;

    NetworkSubtitlePicker(std::optional<SubtitleFolder> start, QString title, Source fromOnline = {},
                          Source fromDevice = {}, QObject *parent = nullptr);

    // Pushes the page over the context's navigator and answers the picked
    // subtitle, or none when the user left the page.
    static QCoro::Task<std::optional<ExternalSubtitle>> open(QPointer<QQuickItem> context, QString title,
                                                             std::optional<SubtitleFolder> start = std::nullopt,
                                                             Source fromOnline = {}, Source fromDevice = {});
    // Installs open (with only a title) as the IPTV player's picker.
    static void installForPlayer();

    static bool isVobSub(const QString &name);

    // Takes the start place and begins loading it.
    void initState();

    QString title() const { return _title; }
    bool hasConnection() const { return _connection.has_value(); }
    bool dlna() const { return _connection && _connection->type == MediaSourceType::dlna; }
    QStringList crumbLabels() const;
    bool loading() const { return _loading; }
    bool hasError() const { return bool(_error); }
    QString errorText() const;
    QVariantList servers() const;
    QVariantList rows() const;
    QVariantList captions() const;
    QVariantList twins() const;
    bool hasOnline() const { return bool(_fromOnline); }
    bool hasDevice() const { return bool(_fromDevice); }

    const std::optional<MediaConnection> &connection() const { return _connection; }
    const QList<Crumb> &crumbs() const { return _crumbs; }
    const QList<MediaEntry> &entries() const { return _entries; }
    bool isFinished() const { return _finished; }
    const std::optional<ExternalSubtitle> &result() const { return _result; }

    Q_INVOKABLE void openServer(const QString &id);
    Q_INVOKABLE void openTwin(int index);
    Q_INVOKABLE void enter(int index);
    // False when there is nowhere to go (the page may close).
    Q_INVOKABLE bool up();
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void pickCaption(int index);
    Q_INVOKABLE void other(bool online, QQuickItem *context);
    Q_INVOKABLE void retry() { _load(); }
    // The page went without a subtitle.
    Q_INVOKABLE void dismiss();

    QCoro::Task<void> _load();

Q_SIGNALS:
    void changed();
    // Once, with a subtitle or when the page went without one.
    void finished();
    void toastRequested(const QString &text, bool error);

private:
    QCoro::Task<void> _loadFolder(MediaConnection connection, std::optional<QString> folder,
                                  std::optional<QString> password, quint64 load);
    QCoro::Task<void> _loadDlna(MediaConnection connection, quint64 load);
    static QCoro::Task<void> _openServer(QPointer<NetworkSubtitlePicker> self, MediaConnection server);
    static QCoro::Task<void> _openTwin(QPointer<NetworkSubtitlePicker> self, MediaConnection twin);
    static QCoro::Task<void> _pick(QPointer<NetworkSubtitlePicker> self, MediaEntry entry);
    static QCoro::Task<void> _other(QPointer<NetworkSubtitlePicker> self, Source source, QPointer<QQuickItem> context);
    void _finish(std::optional<ExternalSubtitle> subtitle);
    void _toast(const QString &english, const QString &turkish, bool error = false);

    const std::optional<SubtitleFolder> _start;
    const QString _title;
    const Source _fromOnline;
    const Source _fromDevice;

    std::optional<MediaConnection> _connection;
    std::optional<QString> _password;
    QList<Crumb> _crumbs;
    QList<MediaEntry> _entries;
    bool _loading = true;
    std::exception_ptr _error;
    QList<ExternalSubtitle> _captions;
    QList<MediaConnection> _twins;
    std::optional<std::tuple<MediaConnection, std::optional<QString>, QList<Crumb>>> _back;
    // Each load and each move counts; an answer for an older one is dropped.
    quint64 _loads = 0;
    bool _finished = false;
    std::optional<ExternalSubtitle> _result;
};

} // namespace zelvo
