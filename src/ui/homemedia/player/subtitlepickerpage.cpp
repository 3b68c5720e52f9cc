// The subtitle picker as a page: pushing it and waiting for its answer,
// and the rows its view draws.
#include "ui/homemedia/player/subtitlepicker.h"

#include "core/finishedanswer.h"
#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceservice.h"
#include "player/subtitles/subtitlematch.h"
#include "ui/kit/l10n.h"
#include "ui/player/screen/playerscreen.h"
#include "ui/shell/navigation.h"


namespace zelvo {

namespace {

// The switch has no default and lists four protocols. A value outside them drops out of it and
// gets an empty label, as it gets an empty icon name in protocolIcon.
QString protocolLabel(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna: return QStringLiteral("DLNA");
    case MediaSourceType::webdav: return QStringLiteral("WebDAV");
    case MediaSourceType::smb: return QStringLiteral("SMB");
    case MediaSourceType::ftp: return QStringLiteral("FTP");
    }
    return {};
}

QString protocolIcon(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna: return QStringLiteral("cast");
    case MediaSourceType::webdav: return QStringLiteral("cloud");
    case MediaSourceType::smb: return QStringLiteral("folder_shared");
    case MediaSourceType::ftp: return QStringLiteral("storage");
    }
    return {};
}

// A server saved without a name is shown by its host, so its row isn't blank.
QString shownName(const MediaConnection &server)
{
    return server.name.isEmpty() ? server.host : server.name;
}

} // namespace

QCoro::Task<std::optional<ExternalSubtitle>> NetworkSubtitlePicker::open(QPointer<QQuickItem> context, QString title,
                                                                         std::optional<SubtitleFolder> start,
                                                                         Source fromOnline, Source fromDevice)
{
    if (!context)
        co_return std::nullopt;
    // The context is the page's parent and may be destroyed during the wait below, taking the page
    // with it; hence a QPointer instead of a plain pointer.
    QPointer<NetworkSubtitlePicker> page =
        new NetworkSubtitlePicker(std::move(start), std::move(title), std::move(fromOnline), std::move(fromDevice),
                                  context);
    Navigation nav;
    QQuickItem *view = nav.push(context, QStringLiteral("NetworkSubtitlePicker"),
                                {{QStringLiteral("picker"), QVariant::fromValue(page.data())}});
    // Without a view there is no destroyed signal to remove the page, so it is deleted here;
    // otherwise it would stay until its parent went.
    if (!view) {
        delete page;
        co_return std::nullopt;
    }
    // The state goes with its view, after the view's closing transition.
    QObject::connect(view, &QObject::destroyed, page, &QObject::deleteLater);
    // Loading starts only once the view exists and its lifetime is tied to the page, so a failed
    // push starts no load.
    page->initState();
    auto answering = finishedAnswer(page, &NetworkSubtitlePicker::result);
    const std::optional<ExternalSubtitle> result = co_await std::move(answering);
    co_return result;
}

void NetworkSubtitlePicker::installForPlayer()
{
    // Only the context and title are passed on. The start folder and both sources keep their empty
    // defaults, so hasOnline and hasDevice are false on this page.
    PlayerScreen::networkSubtitlePicker = [](QPointer<QQuickItem> context, QString title) {
        return open(context, std::move(title));
    };
}

QStringList NetworkSubtitlePicker::crumbLabels() const
{
    QStringList labels;
    for (const Crumb &crumb : _crumbs)
        labels.append(crumb.label);
    return labels;
}

QString NetworkSubtitlePicker::errorText() const
{
    // The text is made from the stored exception at each read, in the language active then;
    // without an error it is empty.
    return _error ? fileActionErrorText(_error, *L10n::active()) : QString();
}

QVariantList NetworkSubtitlePicker::servers() const
{
    QVariantList rows;
    // The store is read at each call and nothing is cached here, but a view bound to the property
    // reads it again only after changed is emitted.
    for (const MediaConnection &server : MediaSourceService::instance().store().servers())
        rows.append(QVariantMap{{QStringLiteral("id"), server.id}, {QStringLiteral("name"), shownName(server)}});
    return rows;
}

QVariantList NetworkSubtitlePicker::rows() const
{
    const L10nPtr l10n = L10n::active();
    QVariantList rows;
    // Each row carries its position in _entries, so an index a view holds fits only the list it
    // was built from and goes stale when _entries is replaced.
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        const MediaEntry &entry = _entries.at(i);
        QString kind = QStringLiteral("file");
        QString note;
        // The order of the tests matters. A folder stays a folder whatever its name, and a VobSub
        // file is marked as such before the best match is considered, so a file that can't be
        // loaded is never recommended, even in first place.
        if (entry.isDir) {
            kind = QStringLiteral("folder");
        } else if (isVobSub(entry.name)) {
            kind = QStringLiteral("vobsub");
            note = l10n->pick(QStringLiteral("A picture subtitle (VobSub): this player can't load it"),
                              QStringLiteral("Görüntü altyazısı (VobSub): bu oynatıcı yükleyemez"));
        } else if (i == 0 && subtitleMatchScore(_title, entry.name) > 0) {
            // Only the first entry can be the best match, which relies on _entries being ranked
            // already, and its score must be above zero so that an unrelated file isn't praised
            // for coming first. With a folder at 0 and a matching file at 1, the file stays a
            // plain "file".
            kind = QStringLiteral("best");
            note = l10n->pick(QStringLiteral("Best match"), QStringLiteral("En uygun"));
        }
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("kind"), kind},
                                {QStringLiteral("note"), note}});
    }
    return rows;
}

QVariantList NetworkSubtitlePicker::captions() const
{
    QVariantList rows;
    for (qsizetype i = 0; i < _captions.size(); ++i)
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)}, {QStringLiteral("name"), _captions.at(i).name}});
    return rows;
}

QVariantList NetworkSubtitlePicker::twins() const
{
    QVariantList rows;
    for (qsizetype i = 0; i < _twins.size(); ++i) {
        const MediaConnection &twin = _twins.at(i);
        // Twins are saved servers on the same machine and may share a name, so the protocol's
        // label and icon help to tell the rows apart.
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("id"), twin.id},
                                {QStringLiteral("name"), shownName(twin)},
                                {QStringLiteral("protocol"), protocolLabel(twin.type)},
                                {QStringLiteral("icon"), protocolIcon(twin.type)}});
    }
    return rows;
}

} // namespace zelvo
