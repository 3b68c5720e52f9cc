// The subtitle picker's state: where it starts, the listings of a server
// folder or a DLNA server's page, the moves between folders, servers and
// twins, and the pick.
#include "ui/homemedia/player/subtitlepicker.h"

#include "features/mediasources/mediasourceservice.h"
#include "player/subtitles/subtitlematch.h"
#include "ui/homemedia/browser/fileactions.h"
#include "ui/kit/l10n.h"

namespace zelvo {

std::optional<MediaEntry> SubtitleFolder::videoIn(const QList<MediaEntry> &entries, const QString &title,
                                                  const QString &url)
{
    // A match by name is just remembered, since a later entry may still match by URL. With two
    // files of the same name, the URL picks the second if that is the one playing; without a URL
    // match the first wins.
    const MediaEntry *named = nullptr;
    for (const MediaEntry &entry : entries) {
        if (entry.isDir)
            continue;
        // An empty URL must not match anything. _loadDlna() passes one on purpose to go by the
        // title alone.
        if (!url.isEmpty() && entry.url && *entry.url == url)
            return entry;
        if (!named && entry.name == title)
            named = &entry;
    }
    return named ? std::optional<MediaEntry>(*named) : std::nullopt;
}

bool NetworkSubtitlePicker::isVobSub(const QString &name)
{
    // These files are shown in the listing but cannot be picked: pick() turns them down.
    return name.toLower().endsWith(QLatin1String(".idx"));
}

NetworkSubtitlePicker::NetworkSubtitlePicker(std::optional<SubtitleFolder> start, QString title, Source fromOnline,
                                             Source fromDevice, QObject *parent)
    : QObject(parent)
    , _start(std::move(start))
    , _title(std::move(title))
    , _fromOnline(std::move(fromOnline))
    , _fromDevice(std::move(fromDevice))
{
}

// To be called once after construction; until then the picker has neither a place nor a listing.
void NetworkSubtitlePicker::initState()
{
    if (_start) {
        _connection = _start->connection;
        _password = _start->password;
        // The path starts with at most two steps, the server and the folder of the video, however
        // deep that folder lies. Going up from there therefore leads straight to the root. The
        // first crumb has no id, which stands for the root.
        _crumbs = {Crumb{std::nullopt, _start->connection.name}};
        if (_start->folder)
            _crumbs.append(Crumb{*_start->folder, _start->label});
    }
    _load();
}

QCoro::Task<void> NetworkSubtitlePicker::_load()
{
    QPointer<NetworkSubtitlePicker> self(this);
    // Each load takes a new number, and just the newest may publish. If load 3 is still waiting
    // when enter() starts load 4, the answer to 3 finds a different number and is dropped.
    const quint64 load = ++_loads;
    _loading = true;
    _error = nullptr;
    emit changed();
    try {
        // No connection means the list of servers is shown, and that needs just the store.
        if (!_connection) {
            MediaSourceStore &store = MediaSourceService::instance().store();
            if (!store.loaded()) {
                auto loading = store.load();
                co_await loading;
            }
        } else if (_connection->type == MediaSourceType::dlna) {
            auto loading = _loadDlna(*_connection, load);
            co_await loading;
        } else {
            // The last crumb is the folder on show, so moving means changing _crumbs and then
            // loading again.
            auto loading = _loadFolder(*_connection, _crumbs.isEmpty() ? std::nullopt : _crumbs.last().id, _password, load);
            co_await loading;
        }
    } catch (...) {
        if (self && load == _loads)
            _error = std::current_exception();
    }
    // An overtaken load must not clear _loading, or the view would look finished while the newer
    // load is still running.
    if (!self || load != _loads)
        co_return;
    _loading = false;
    emit changed();
}

QCoro::Task<void> NetworkSubtitlePicker::_loadFolder(MediaConnection connection, std::optional<QString> folder,
                                                     std::optional<QString> password, quint64 load)
{
    QPointer<NetworkSubtitlePicker> self(this);
    auto browsing = MediaSourceService::instance().browse(connection, folder, password);
    const QList<MediaEntry> listed = co_await std::move(browsing);
    // From here on there is no further wait, so one check is enough before _entries is replaced.
    if (!self || load != _loads)
        co_return;
    QList<MediaEntry> folders;
    QList<MediaEntry> files;
    for (const MediaEntry &entry : listed) {
        if (entry.isDir) {
            folders.append(entry);
            continue;
        }
        if (!isSubtitleFile(entry.name, true) && !isVobSub(entry.name))
            continue;
        // A later entry of the same name takes the first one's place.
        const auto same = std::find_if(files.begin(), files.end(),
                                       [&entry](const MediaEntry &e) { return e.name == entry.name; });
        // Names are therefore unique in files, which the lookup by name after the ranking relies
        // on.
        if (same != files.end())
            *same = entry;
        else
            files.append(entry);
    }
    std::sort(folders.begin(), folders.end(),
              [](const MediaEntry &a, const MediaEntry &b) { return compareMediaEntries(a, b) < 0; });
    QStringList names;
    for (const MediaEntry &file : files)
        names.append(file.name);
    QList<MediaEntry> ranked;
    // Ranking works on names, so each is traced back to its entry. A name the ranking leaves out
    // is not shown.
    for (const QString &name : rankSubtitles(_title, names)) {
        const auto entry = std::find_if(files.begin(), files.end(), [&name](const MediaEntry &e) { return e.name == name; });
        if (entry != files.end())
            ranked.append(*entry);
    }
    // Subtitles come first and folders after them, in one list. The index given to pick() and
    // enter() counts through both.
    _entries = ranked + folders;
}

QCoro::Task<void> NetworkSubtitlePicker::_loadDlna(MediaConnection connection, quint64 load)
{
    QPointer<NetworkSubtitlePicker> self(this);
    MediaSourceService &service = MediaSourceService::instance();
    QList<ExternalSubtitle> captions;
    // The captions only for the video's own server: its entries are known.
    if (_start && _start->connection.id == connection.id) {
        if (const std::optional<MediaEntry> video = SubtitleFolder::videoIn(_start->entries, _title, QString())) {
            auto reading = service.dlnaCaptions(*video);
            const QList<QPair<QString, QByteArray>> linked = co_await std::move(reading);
            for (const auto &[name, bytes] : linked)
                captions.append(ExternalSubtitle{name, bytes, QStringLiteral("utf-8")});
        }
    }
    if (!self || load != _loads)
        co_return;
    auto finding = service.sameDeviceAs(connection);
    const QList<MediaConnection> twins = co_await std::move(finding);
    if (!self || load != _loads)
        co_return;
    // Captions and twins are stored together once both are known, so the view does not see half a
    // page. Such a page has no folder listing, hence the cleared entries.
    _captions = captions;
    _twins = twins;
    _entries.clear();
}

// ---- moving --------------------------------------------------------------

void NetworkSubtitlePicker::openServer(const QString &id)
{
    // An id the store does not know is ignored.
    if (const std::optional<MediaConnection> server = MediaSourceService::instance().store().byId(id))
        _openServer(this, *server);
}

QCoro::Task<void> NetworkSubtitlePicker::_openServer(QPointer<NetworkSubtitlePicker> self, MediaConnection server)
{
    // Taken before the first wait, so a listing already under way can no longer publish while the
    // endpoint is being chosen.
    const quint64 load = ++self->_loads;
    self->_loading = true;
    emit self->changed();
    MediaSourceService &service = MediaSourceService::instance();
    auto choosing = service.activeEndpoint(server);
    const MediaSourceService::Endpoint active = co_await std::move(choosing);
    MediaConnection chosen = active.conn;
    // WebDAV can list subtitle files where DLNA cannot.
    if (chosen.type == MediaSourceType::dlna) {
        if (const std::optional<MediaConnection> outside = server.outsideView())
            chosen = *outside;
    }
    // Asked for after the switch above, because the password must belong to the endpoint that will
    // really be used.
    auto reading = service.store().password(chosen);
    const std::optional<QString> password = co_await std::move(reading);
    // The picker may have closed or moved elsewhere during the three waits; until here nothing but
    // the loading state was touched.
    if (!self || load != self->_loads || self->_finished)
        co_return;
    self->_connection = chosen;
    self->_password = password;
    // Opening a server starts a fresh path, so up() must no longer lead back to a place left
    // through a twin.
    self->_back.reset();
    // Shows the name of the server that was chosen, even if its outside view is the one being
    // browsed.
    self->_crumbs = {Crumb{std::nullopt, server.name}};
    self->_load();
}

void NetworkSubtitlePicker::openTwin(int index)
{
    // The twin is passed by value, so a reload of _twins cannot pull it away during the waits.
    if (index >= 0 && index < _twins.size())
        _openTwin(this, _twins.at(index));
}

QCoro::Task<void> NetworkSubtitlePicker::_openTwin(QPointer<NetworkSubtitlePicker> self, MediaConnection twin)
{
    if (!self->_connection)
        co_return;
    // The present place is saved before anything changes, so that up() can bring back connection,
    // password and path together.
    const auto place = std::make_tuple(*self->_connection, self->_password, self->_crumbs);
    const quint64 load = ++self->_loads;
    self->_loading = true;
    emit self->changed();
    MediaSourceService &service = MediaSourceService::instance();
    auto choosing = service.activeEndpoint(twin);
    const MediaSourceService::Endpoint active = co_await std::move(choosing);
    const MediaConnection endpoint = active.conn;
    auto reading = service.store().password(endpoint);
    const std::optional<QString> password = co_await std::move(reading);
    // The picker may be gone by now; the folder names are then left empty and the check below ends
    // the flow.
    const QStringList names = self && self->_start ? self->_start->names : QStringList();
    auto matching = service.matchFolder(endpoint, names, password);
    const QList<MediaEntry> chain = co_await std::move(matching);
    if (!self || load != self->_loads || self->_finished)
        co_return;
    // Set just when the move really happens; an abandoned move leaves the earlier way back as it
    // was.
    self->_back = place;
    self->_connection = endpoint;
    self->_password = password;
    self->_crumbs = {Crumb{std::nullopt, twin.name}};
    // The matched folders become the path. If Films and Drama are found on the twin, the crumbs
    // read twin, Films, Drama; if none match, the twin opens at its root.
    for (const MediaEntry &folder : chain)
        self->_crumbs.append(Crumb{folder.id, folder.name});
    self->_load();
}

void NetworkSubtitlePicker::enter(int index)
{
    // A subtitle file shares the list with the folders, so the kind is checked as well as the
    // range.
    if (index < 0 || index >= _entries.size() || !_entries.at(index).isDir)
        return;
    _crumbs.append(Crumb{_entries.at(index).id, _entries.at(index).name});
    _load();
}

bool NetworkSubtitlePicker::up()
{
    // Going up tries the nearest step first: the parent folder, then the place left for a twin,
    // then the list of servers. A DLNA page has no folders to climb, so it skips the first.
    if (_crumbs.size() > 1 && !dlna()) {
        _crumbs.removeLast();
        _load();
        return true;
    }
    if (_back) {
        // Taking the place out also clears it, so the next call cannot return to it again.
        auto [connection, password, crumbs] = *std::exchange(_back, std::nullopt);
        _connection = std::move(connection);
        _password = std::move(password);
        _crumbs = std::move(crumbs);
        _load();
        return true;
    }
    // Already at the list of servers; false tells the caller that there is nothing further up.
    if (!_connection)
        return false;
    // All that belonged to the server is dropped before the load, which then finds no connection
    // and shows the list of servers.
    _connection.reset();
    _password.reset();
    _crumbs.clear();
    _entries.clear();
    _captions.clear();
    _twins.clear();
    _load();
    return true;
}

// ---- picking -------------------------------------------------------------

void NetworkSubtitlePicker::pick(int index)
{
    if (!_connection || index < 0 || index >= _entries.size() || _entries.at(index).isDir
        || isVobSub(_entries.at(index).name))
        return;
    _pick(this, _entries.at(index));
}

QCoro::Task<void> NetworkSubtitlePicker::_pick(QPointer<NetworkSubtitlePicker> self, MediaEntry entry)
{
    // Copies, as the user may move to another server while the file is loading. pick() has made
    // sure that there is a connection.
    const MediaConnection connection = *self->_connection;
    const std::optional<QString> password = self->_password;
    QQuickItem *anchor = qobject_cast<QQuickItem *>(self->parent());
    std::function<QCoro::Task<std::optional<QByteArray>>()> task =
        [connection, entry, password]() -> QCoro::Task<std::optional<QByteArray>> {
        // The inner function takes the values as parameters, so they live in its own coroutine
        // even if the task object that captured them is gone before the reading ends.
        return [](MediaConnection c, MediaEntry e, std::optional<QString> p) -> QCoro::Task<std::optional<QByteArray>> {
            auto fetching = MediaSourceService::instance().fetchBytes(c, e, SubtitleSession::kMaxFileBytes, p);
            co_return co_await std::move(fetching);
        }(connection, entry, password);
    };
    auto running = runFileAction<QByteArray>(
        anchor, L10n::active()->pick(QStringLiteral("Loading the subtitle…"), QStringLiteral("Altyazı yükleniyor…")),
        std::move(task));
    const FileActionResult<QByteArray> result = co_await std::move(running);
    // Another answer may have closed the picker while the file was read; the first one counts.
    if (!self || self->_finished)
        co_return;
    if (result.first) {
        self->_finish(ExternalSubtitle{entry.name, *result.first, QStringLiteral("utf-8")});
        co_return;
    }
    bool tooBig = false;
    try {
        // The error arrives as a stored exception, so it is thrown again to read its code. With no
        // exception at all the general message is shown.
        if (result.second)
            std::rethrow_exception(result.second);
    } catch (const MediaSourceException &e) {
        tooBig = e.code() == QLatin1String("tooBig");
    } catch (...) {
    }
    if (tooBig)
        self->_toast(QStringLiteral("This file is too big for a subtitle."),
                     QStringLiteral("Bu dosya altyazı için çok büyük."), true);
    else
        self->_toast(QStringLiteral("This subtitle file couldn't be read."),
                     QStringLiteral("Bu altyazı dosyası okunamadı."), true);
}

void NetworkSubtitlePicker::pickCaption(int index)
{
    if (index >= 0 && index < _captions.size())
        _finish(_captions.at(index));
}

void NetworkSubtitlePicker::other(bool online, QQuickItem *context)
{
    const Source &source = online ? _fromOnline : _fromDevice;
    // A source that was not supplied is an empty function and must not be called.
    if (source)
        _other(this, source, context);
}

QCoro::Task<void> NetworkSubtitlePicker::_other(QPointer<NetworkSubtitlePicker> self, Source source,
                                                QPointer<QQuickItem> context)
{
    auto asking = source(context);
    const std::optional<ExternalSubtitle> subtitle = co_await std::move(asking);
    // An answer counts just while the page that asked is still on show; one that comes after the
    // user has left it is dropped.
    if (self && subtitle && context && context->isVisible())
        self->_finish(subtitle);
}

void NetworkSubtitlePicker::dismiss()
{
    _finish(std::nullopt);
}

void NetworkSubtitlePicker::_finish(std::optional<ExternalSubtitle> subtitle)
{
    // The picker answers once. After a pick, a later dismiss() changes nothing.
    if (_finished)
        return;
    _finished = true;
    _result = std::move(subtitle);
    // Makes loads still under way outdated, so they do not publish into a closed picker.
    ++_loads;
    // Sent last, when _result is already in place for whoever reacts to it.
    emit finished();
}

void NetworkSubtitlePicker::_toast(const QString &english, const QString &turkish, bool error)
{
    emit toastRequested(L10n::active()->pick(english, turkish), error);
}

} // namespace zelvo
