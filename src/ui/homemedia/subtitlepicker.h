#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"
#include "ui/homemedia/subtitlefolder.h"
#include "ui/player/subtitlesession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <exception>
#include <functional>
#include <optional>
#include <tuple>

namespace zelvo {

class MediaSourceService;

// The page on which a subtitle file is picked from a saved server: its
// arguments, its state and its start. It starts in the video's folder (a
// trail of the server and that folder), at the server's root, or at the
// saved servers when there is no folder.
class NetworkSubtitlePicker : public QObject {
    Q_OBJECT
public:
    struct Crumb {
        std::optional<QString> id;
        QString label;
    };
    // Another way to a subtitle, offered on a DLNA server's page.
    using Source = std::function<QCoro::Task<std::optional<ExternalSubtitle>>(QPointer<QQuickItem> context)>;

    NetworkSubtitlePicker(std::optional<SubtitleFolder> start, QString title, Source fromOnline = {},
                          Source fromDevice = {}, QObject *parent = nullptr);

    // Takes the start place and begins loading it.
    void initState();

    const QString &title() const { return _title; }
    const std::optional<MediaConnection> &connection() const { return _connection; }
    const QList<Crumb> &crumbs() const { return _crumbs; }
    bool loading() const { return _loading; }

    // Loads the current place; the page's loading comes with the page.
    QCoro::Task<void> _load();

private:
    const std::optional<SubtitleFolder> _start;
    const QString _title;
    const Source _fromOnline;
    const Source _fromDevice;

    MediaSourceService *_service;
    std::optional<MediaConnection> _connection;
    std::optional<QString> _password;
    QList<Crumb> _crumbs;
    QList<MediaEntry> _entries;
    bool _loading = true;
    std::exception_ptr _error;
    QList<ExternalSubtitle> _captions;
    QList<MediaConnection> _twins;
    std::optional<std::tuple<MediaConnection, std::optional<QString>, QList<Crumb>>> _back;
};

} // namespace zelvo
