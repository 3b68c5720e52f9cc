/*
 * Drives the browsing of one home server. componentComplete runs _start, which finds the saved
 * server, lays the root crumb and calls _open. _open takes the endpoint from _pick, the password
 * from _readPassword and the listing from the media source service, then hands the sorted entries
 * to _setListing. Navigation and the file view change the trail or the endpoint first and then
 * call _open again, and _loads lets the newest load win. Previews take another path: loadPreview
 * maps a cache key back to a listed entry and has a frame or picture made for it.
 */
#include "ui/homemedia/browser/serverbrowser.h"

#include "data/formatting.h"
#include "data/friendlyerror.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/playback.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "homenet/relay/authproxy.h"
#include "player/thumbs/mediathumbs.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/homemedia/browser/browsergrid.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/kit/l10n.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {
QCoro::Task<std::pair<MediaConnection, bool>> facadeEndpoint(MediaConnection saved)
{
    auto choosing = MediaSourceService::instance().activeEndpoint(std::move(saved));
    const MediaSourceService::Endpoint endpoint = co_await std::move(choosing);
    co_return std::pair<MediaConnection, bool>{endpoint.conn, endpoint.outside};
}
} // namespace

// _pick calls through this static variable, so assigning another function changes the choice for
// all browsers at once.
ServerBrowser::EndpointPick ServerBrowser::pickEndpoint = facadeEndpoint;

ServerBrowser::ServerBrowser(QObject *parent)
    : PreviewLoader(parent)
    , _model(new BrowserEntries(*this, this))
{
    // Each emit of changed also refreshes the marks in the model, so code that alters picks or
    // posters needs no separate call to it.
    connect(this, &ServerBrowser::changed, _model, &BrowserEntries::refreshMarks);
}

ServerBrowser::~ServerBrowser() = default;

void ServerBrowser::setConnection(const MediaConnection &connection)
{
    _connection = connection;
    _hasConnection = true;
}

void ServerBrowser::componentComplete()
{
    _start();
}

QCoro::Task<void> ServerBrowser::_start()
{
    QPointer<ServerBrowser> self(this);
    // A connection given through setConnection wins over serverId, and the store is then not read
    // at all.
    if (!_hasConnection && !_serverId.isEmpty()) {
        MediaSourceStore &store = MediaSourceService::instance().store();
        if (!store.loaded()) {
            auto loading = store.load();
            co_await std::move(loading);
            if (!self)
                co_return;
        }
        for (const MediaConnection &saved : store.servers()) {
            if (saved.id == _serverId)
                setConnection(saved);
        }
    }
    // The root crumb has no id and must be in place before _open, which reads _crumbs.last(). It
    // is laid after the lookup because its label is the server's name.
    _crumbs = {Crumb{std::nullopt, _connection.name}};
    homeMediaResume();
    MediaPosters &posters = homeMediaPosters();
    connect(&posters, &MediaPosters::changed, this, &ServerBrowser::_onPosters);
    connect(&posters, &MediaPosters::scanChanged, this, &ServerBrowser::_onPosters);
    if (AppState::instance().hasSettings())
        connect(&AppState::instance().settings(), &SettingsStore::changed, this, &ServerBrowser::changed);
    emit changed();
    _open();
}

void ServerBrowser::_onPosters()
{
    emit changed();
}

QString ServerBrowser::title() const
{
    if (_picked) {
        return L10n::active()->pick(QStringLiteral("%1 selected"), QStringLiteral("%1 seçildi"))
            .arg(_picked->size());
    }
    return _crumbs.size() < 2 ? _connection.name : _crumbs.last().label;
}

QStringList ServerBrowser::crumbLabels() const
{
    QStringList out;
    for (const Crumb &crumb : _crumbs)
        out.append(crumb.label);
    return out;
}

QString ServerBrowser::errorText() const
{
    return _error ? friendlyError(_error, *L10n::active()) : QString();
}

bool ServerBrowser::settingsLoaded() const
{
    return AppState::instance().hasSettings();
}

bool ServerBrowser::grid() const
{
    // Without settings the grid is the default, and toggleGrid does nothing because there is
    // nowhere to keep the choice.
    return !settingsLoaded() || AppState::instance().settings().homeMediaGrid();
}

QString ServerBrowser::_key(const MediaEntry &entry) const
{
    return MediaPosters::_key(_connection.id, entry.id);
}

QString ServerBrowser::previewKey(const QString &connectionId, const QString &entryId)
{
    // Both ids go into one arg call, so a "%2" inside the first id is not taken for a placeholder.
    // Connection "7" and entry "a:b" give "mt:7:a:b"; loadPreview passes an empty entry id to get
    // the prefix "mt:7:".
    return QStringLiteral("mt:%1:%2").arg(connectionId, entryId);
}

QString ServerBrowser::_size(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // Stopping at unit 4 keeps the index inside units, so larger values stay in TB. 1536 is
    // divided once to 1.5 and gives "1.5 KB"; 10485760 is divided twice to 10 and gives "10 MB",
    // without a decimal.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const bool decimal = value < 10 && unit > 0;
    return QString::number(value, 'f', decimal ? 1 : 0) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString ServerBrowser::_meta(const MediaEntry &entry) const
{
    QStringList parts;
    if (entry.size)
        parts.append(_size(*entry.size));
    if (entry.duration)
        parts.append(formatRuntime(*L10n::active(), *entry.duration));
    return parts.join(QStringLiteral(" · "));
}

const MediaEntry *ServerBrowser::_entryById(const QString &id) const
{
    // An empty _rowOf means the index is not built yet, so code that replaces _entries must clear
    // it, as _setListing does. The pointer answered here points into _entries and is good only
    // until the next listing.
    if (_rowOf.isEmpty() && !_entries.isEmpty()) {
        _rowOf.reserve(_entries.size());
        for (qsizetype row = _entries.size() - 1; row >= 0; --row)
            _rowOf.insert(_entries.at(row).id, row); // the first of equal ids wins
    }
    const auto found = _rowOf.constFind(id);
    return found == _rowOf.cend() ? nullptr : &_entries.at(*found);
}

// Replaces the listing together with what is derived from it. The model is reset last, when the
// entries, the row index and _photoFolder agree again.
void ServerBrowser::_setListing(QList<MediaEntry> entries)
{
    _entries = std::move(entries);
    _rowOf.clear();
    _photoFolder = false;
    bool picture = false;
    for (qsizetype row = 0; row < _entries.size(); ++row) {
        const MediaEntry &entry = _entries.at(row);
        if (entry.isDir)
            continue;
        // A photo folder holds pictures and folders only: the first other
        // file settles it.
        if (!entry.isImage() || entry.isVideo()) {
            picture = false;
            break;
        }
        // Set by a picture only, so an empty folder or one with nothing but subfolders does not
        // count as a photo folder.
        picture = true;
    }
    _photoFolder = picture;
    _model->reset();
}

void ServerBrowser::enter(const QString &id)
{
    const MediaEntry *entry = _entryById(id);
    if (!entry || !entry->isDir)
        return;
    // The crumb copies id and name, because entry points into _entries, which the load started by
    // _open replaces.
    _crumbs.append(Crumb{entry->id, entry->name});
    _picked.reset();
    emit changed();
    _open();
}

bool ServerBrowser::up()
{
    if (_crumbs.size() < 2)
        return false;
    _crumbs.removeLast();
    emit changed();
    _open();
    return true;
}

void ServerBrowser::togglePicked(const QString &id)
{
    if (!_picked)
        return;
    // remove answers false when the id was not picked, so one lookup decides between taking it out
    // and putting it in.
    if (!_picked->remove(id))
        _picked->insert(id);
    emit changed();
}

void ServerBrowser::startPicking()
{
    _picked = QSet<QString>();
    emit changed();
}

void ServerBrowser::pickOnly(const QString &id)
{
    _picked = QSet<QString>{id};
    emit changed();
}

void ServerBrowser::pickAll()
{
    if (!_picked)
        return;
    // With everything listed already picked, a second call clears the picks but stays in selection
    // mode. An empty listing counts as all picked too.
    const bool all = std::all_of(_entries.cbegin(), _entries.cend(),
                                 [this](const MediaEntry &entry) { return _picked->contains(entry.id); });
    if (all) {
        _picked->clear();
    } else {
        for (const MediaEntry &entry : std::as_const(_entries))
            _picked->insert(entry.id);
    }
    emit changed();
}

void ServerBrowser::closePicking()
{
    _picked.reset();
    emit changed();
}

void ServerBrowser::toggleGrid()
{
    if (!settingsLoaded())
        return;
    AppState::instance().settings().setHomeMediaGrid(!grid());
    emit changed();
}

void ServerBrowser::refresh()
{
    // The endpoint is chosen again only at the root: a change of side in _pick cuts the trail,
    // which would throw the user out of a deeper folder.
    _open(_crumbs.size() == 1);
}

void ServerBrowser::retry()
{
    // Asks for the endpoint again at any depth, so a retry can move to the other side when the
    // current address fails. If the side changes, the trail goes back to the root.
    _open(true);
}

bool ServerBrowser::back()
{
    if (_picked) {
        closePicking();
        return false;
    }
    return !up();
}

QVariantMap ServerBrowser::gridMetrics(double width, double textScale) const
{
    return gridMetrics(width, textScale, _photoFolder);
}

QVariantMap ServerBrowser::gridMetrics(double width, double textScale, bool photoFolder) const
{
    const BrowserGridMetrics m = BrowserGridMetrics::of(width, textScale, photoFolder);
    return {{QStringLiteral("columns"), m.columns},
            {QStringLiteral("cardWidth"), m.cardWidth},
            {QStringLiteral("cardHeight"), m.cardHeight},
            {QStringLiteral("aspect"), m.aspect},
            {QStringLiteral("spacing"), BrowserGridMetrics::spacing}};
}

// Ids below the root came from the endpoint that listed them, so the trail is cut whenever the
// endpoint changes sides. The root crumb has no id and can stay.
void ServerBrowser::_cutToRoot()
{
    if (_crumbs.size() > 1)
        _crumbs = {_crumbs.first()};
}

void ServerBrowser::openFilesView()
{
    const std::optional<MediaConnection> view = _connection.outsideView();
    if (!view)
        return;
    _filesView = true;
    // With _chosen set here, _open skips _pick, and _filesView keeps refresh and retry from
    // replacing this choice. Clearing _passwordLoaded makes _open read the password for the new
    // endpoint before it browses.
    _chosen = view;
    _outside = true;
    _passwordLoaded = false;
    _cutToRoot();
    emit changed();
    emit note(L10n::active()->pick(
                  QStringLiteral("File view: the disk is opened over WebDAV (its outside address) so files can be "
                                 "deleted and moved. The button at the top right brings back the media view."),
                  QStringLiteral("Dosya görünümü: silme ve taşıma için disk WebDAV ile (dış adresiyle) açıldı. "
                                 "Medya görünümüne sağ üstteki düğmeyle dönebilirsiniz.")),
              6000, QStringLiteral("filesViewNote"), false);
    _open();
}

void ServerBrowser::closeFilesView()
{
    _filesView = false;
    // An empty _chosen makes _open run _pick again, which treats the first choice as a change of
    // side and reads the password anew.
    _chosen.reset();
    _outside = false;
    _passwordLoaded = false;
    _cutToRoot();
    emit changed();
    _open();
}

QCoro::Task<void> ServerBrowser::_readPassword()
{
    QPointer<ServerBrowser> self(this);
    // A copy, since _chosen may be replaced while the store is being read.
    const MediaConnection endpoint = _endpoint();
    std::optional<QString> password;
    try {
        auto reading = MediaSourceService::instance().store().password(endpoint);
        password = co_await std::move(reading);
    } catch (...) {
        // A failed read counts as no password. _passwordLoaded is still set below, so browsing
        // goes on without one and the server's answer decides.
        password.reset();
    }
    if (!self)
        co_return;
    _password = password;
    _passwordLoaded = true;
}

QCoro::Task<void> ServerBrowser::_pick()
{
    QPointer<ServerBrowser> self(this);
    std::pair<MediaConnection, bool> picked{_connection, false};
    try {
        auto picking = pickEndpoint(_connection);
        picked = co_await std::move(picking);
    } catch (...) {
        // When the choice fails, the saved connection is used and counted as the inside one.
        picked = {_connection, false};
    }
    if (!self)
        co_return;
    // Compared before _outside is overwritten. If _outside is false and the pick answers true, the
    // password is read again and the trail cut; if the side is the same, both are kept.
    const bool changedSide = !_chosen || picked.second != _outside;
    _chosen = picked.first;
    _outside = picked.second;
    if (changedSide) {
        _passwordLoaded = false;
        auto reading = _readPassword();
        co_await std::move(reading);
        if (!self)
            co_return;
        _cutToRoot();
    }
}

QCoro::Task<void> ServerBrowser::_open(bool repick)
{
    QPointer<ServerBrowser> self(this);
    // Taken before the first wait, so a load started while the endpoint or password is still being
    // fetched overtakes this one.
    const quint64 load = ++_loads;
    // A new choice is made on the first load, or on request when the server can be reached both
    // ways and the file view is closed.
    if (!_chosen || (repick && _connection.reach == MediaReach::both && !_filesView)) {
        _loading = true;
        emit changed();
        auto picking = _pick();
        co_await std::move(picking);
        if (!self || load != _loads)
            co_return;
    }
    // Usually done by _pick already on a first load; after openFilesView, which sets _chosen
    // itself, the password is read here.
    if (!_passwordLoaded) {
        auto reading = _readPassword();
        co_await std::move(reading);
        if (!self || load != _loads)
            co_return;
    }
    _loading = true;
    _error = nullptr;
    emit changed();
    QList<MediaEntry> listed;
    std::exception_ptr failure;
    try {
        auto browsing = MediaSourceService::instance().browse(_endpoint(), _crumbs.last().id, _password);
        listed = co_await std::move(browsing);
    } catch (...) {
        failure = std::current_exception();
    }
    // An overtaken load leaves _loading and _error alone, because they now belong to the newer
    // one.
    if (!self || load != _loads)
        co_return;
    std::sort(listed.begin(), listed.end(),
              [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
    _loading = false;
    _error = failure;
    // A failure empties the listing, so entries of the previous folder do not stay under the new
    // trail.
    _setListing(failure ? QList<MediaEntry>() : std::move(listed));
    emit changed();
    if (!failure)
        _fillPosters();
}

QCoro::Task<std::optional<QByteArray>> ServerBrowser::_readBytes(MediaEntry entry, qint64 cap)
{
    try {
        auto fetching = MediaSourceService::instance().fetchBytes(_endpoint(), entry, cap, _password);
        QByteArray bytes = co_await std::move(fetching);
        co_return bytes;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ServerBrowser::_streamUrlOf(MediaEntry entry)
{
    try {
        auto asking = MediaSourceService::instance().playbackFor(_endpoint(), entry, _password);
        const Playback playback = co_await std::move(asking);
        // A file that must be downloaded first has no address to grab a frame from, so it gets no
        // preview this way.
        co_return playback.needsDownload ? std::nullopt : playback.url;
    } catch (...) {
    }
    co_return std::nullopt;
}

namespace {

// Coroutines of their own, taking their inputs by value: a producer lambda
// with captures would dangle once the thumbnail queue drops it.
QCoro::Task<MediaThumbs::Bytes> grabFrameOf(QPointer<ServerBrowser> browser, MediaEntry entry)
{
    // The stream address (a relay entry for signed-in files) is asked only
    // when the grab's turn comes: the relay keeps few entries.
    if (!browser)
        co_return std::nullopt;
    auto asking = browser->_streamUrlOf(entry);
    const std::optional<QString> url = co_await std::move(asking);
    if (!url)
        co_return std::nullopt;
    std::optional<double> seconds;
    // The duration counts milliseconds and grabFrame takes seconds: 90500 becomes 90.5. Without a
    // duration it is passed as empty.
    if (entry.duration)
        seconds = double(entry.duration->count()) / 1000.0;
    auto grabbing = MediaThumbs::grabFrame(*url, seconds);
    MediaThumbs::Bytes frame = co_await std::move(grabbing);
    // Given back only after the grab has finished reading from the address, whether or not it
    // brought a frame.
    AuthProxy::shared().release(*url);
    co_return frame;
}

QCoro::Task<MediaThumbs::Bytes> readPictureOf(QPointer<ServerBrowser> browser, MediaEntry entry)
{
    if (!browser)
        co_return std::nullopt;
    auto reading = browser->_readBytes(entry, ServerBrowser::kPreviewBytes);
    co_return co_await std::move(reading);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> ServerBrowser::loadPreview(QString cacheKey)
{
    const QString prefix = previewKey(_connection.id, QString());
    // What follows the prefix is the entry id, colons included. A key of another connection, or of
    // an entry no longer listed, gets no preview.
    const MediaEntry *found = cacheKey.startsWith(prefix) ? _entryById(cacheKey.mid(prefix.size())) : nullptr;
    if (!found)
        co_return std::nullopt;
    // Copied because found points into _entries, which may be replaced while the preview is being
    // made.
    const MediaEntry entry = *found;
    const QPointer<ServerBrowser> self(this);
    MediaThumbs::Producer producer;
    // Videos are tested first, so an entry that counts as both video and image gets a grabbed
    // frame instead of being read whole.
    if (entry.isVideo())
        producer = [self, entry] { return grabFrameOf(self, entry); };
    else
        producer = [self, entry] { return readPictureOf(self, entry); };
    auto making = MediaThumbs::instance().bytes(cacheKey, producer);
    co_return co_await std::move(making);
}

} // namespace zelvo
