/*
 * Drives the list of home media servers: it shows the stored ones, scans the network for new ones
 * and adds, edits or removes them through the MediaSourceStore. _discover scans, filters out saved
 * servers and lets the user pick a row, which leads to _addFound for DLNA or to _addOrEdit with a
 * prefilled form for the rest. Both end in an upsert and a toast. Sheets and network calls are
 * awaited, and the page may be gone or hidden by the time they return, so the coroutines check
 * self, and where it matters _shown, before going on.
 */
#include "ui/homemedia/servers/serverscreen.h"

#include "core/lifecyclelistener.h"
#include "core/log.h"
#include "data/friendlyerror.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "features/remoteaccess/shared.h"
#include "ui/homemedia/homemediastores.h"
#include "ui/homemedia/servers/outsidesheets.h"
#include "ui/homemedia/servers/serverform.h"
#include "ui/kit/l10n.h"

#include <QQmlEngine>

namespace zelvo {

// Replaceable maker of the checker that ServerForm uses; each test gets a new one.
std::function<std::unique_ptr<ServerAutodetect>()> ServerScreen::autodetect = [] {
    return std::make_unique<ServerAutodetect>();
};

namespace {
// The default for scanner. The cancel test is moved into the service, which can ask it during the
// scan whether the page still wants the result.
QCoro::Task<QList<MediaConnection>> facadeScan(ServerScreenState::CancelTest cancelled)
{
    auto scanning = MediaSourceService::instance().discoverLan(std::move(cancelled));
    QList<MediaConnection> found = co_await std::move(scanning);
    co_return found;
}

QString savedText()
{
    return L10n::active()->pick(QStringLiteral("Server saved"), QStringLiteral("Sunucu kaydedildi"));
}

QString outsideSavedText()
{
    return L10n::active()->pick(QStringLiteral("Outside access saved"),
                                QStringLiteral("Dışarıdan erişim kaydedildi"));
}

// Without an outside entry a server counts as inside whatever its reach says. The answer picks the
// wording of the toast after a save.
bool insideOnly(const MediaConnection &server)
{
    return !server.outside || server.reach == MediaReach::inside;
}
} // namespace

std::function<QCoro::Task<QList<MediaConnection>>(ServerScreenState::CancelTest)> ServerScreenState::scanner =
    facadeScan;

ServerScreenState::ServerScreenState(QObject *parent)
    : QObject(parent)
{
}

ServerScreenState::~ServerScreenState() = default;

// Runs once QML has set the properties. The connection is made before load, so a change signalled
// by the loading is not missed. The lambda has this as its context and is disconnected when the
// page is destroyed.
void ServerScreenState::componentComplete()
{
    MediaSourceStore &store = MediaSourceService::instance().store();
    connect(&store, &MediaSourceStore::changed, this, [this] {
        if (_shown())
            emit changed();
    });
    if (!store.loaded())
        store.load();
}

bool ServerScreenState::_shown() const
{
    return outsidePageShown(_anchor);
}

bool ServerScreenState::loaded() const
{
    return MediaSourceService::instance().store().loaded();
}

// The name is optional, so the host stands in for it wherever a server is named to the user.
QString ServerScreenState::_label(const MediaConnection &server)
{
    return server.name.isEmpty() ? server.host : server.name;
}

// Builds one list entry for QML. A server used only from outside is shown by its outside address
// and a globe-like icon name; others show type and host, such as "SMB · nas".
QVariantMap ServerScreenState::_tile(const MediaConnection &server)
{
    // Held for the whole method, because l10n refers to the object it points to.
    const L10nPtr active = L10n::active();
    const AppLocalizations &l10n = *active;
    const bool outsideOnly = server.outside && server.reach == MediaReach::outside;
    const QString label = _label(server);
    QVariantMap tile;
    tile.insert(QStringLiteral("id"), server.id);
    tile.insert(QStringLiteral("title"), label);
    tile.insert(QStringLiteral("icon"), outsideOnly ? QStringLiteral("public") : homeMediaTypeIcon(server.type));
    tile.insert(QStringLiteral("line"), outsideOnly ? QStringLiteral("WebDAV · ") + server.outside->display()
                                                    : homeMediaTypeLabel(server.type) + QStringLiteral(" · ") + server.host);
    tile.insert(QStringLiteral("tag"), remoteReachTag(l10n, server).value_or(QString()));
    // The note concerns the inside connection, so it is left off when the server is used only from
    // outside.
    tile.insert(QStringLiteral("downloadNote"), !outsideOnly && MediaSourceService::downloadsBeforePlay(server));
    // A server that already has an outside entry keeps its settings, even if its host could not
    // get one now.
    tile.insert(QStringLiteral("outsideEntry"),
                server.outside.has_value() || MediaSourceService::canHaveOutside(server.host));
    tile.insert(QStringLiteral("tooltip"), l10n.pick(QStringLiteral("Options for ") + label,
                                                     label + QStringLiteral(" seçenekleri")));
    return tile;
}

// Built anew from the store at each read, so nothing here can go stale; the changed signal makes
// QML read it again.
QVariantList ServerScreenState::servers() const
{
    QVariantList out;
    for (const MediaConnection &server : MediaSourceService::instance().store().servers())
        out.append(_tile(server));
    return out;
}

// DLNA servers can be added at once, while the other types ask for a sign-in first, and icon,
// label and line follow from that.
QVariantMap ServerScreenState::_foundRow(const MediaConnection &server)
{
    const L10nPtr active = L10n::active();
    const AppLocalizations &l10n = *active;
    const QString label = homeMediaTypeLabel(server.type);
    const bool dlna = server.type == MediaSourceType::dlna;
    const QString signIn = label + l10n.pick(QStringLiteral(" — sign in"), QStringLiteral(" — giriş yap"));
    QVariantMap row;
    row.insert(QStringLiteral("title"), _label(server));
    row.insert(QStringLiteral("icon"), homeMediaTypeIcon(server.type));
    QString line = server.host;
    // A server without a name already has its host as title, so the line leaves it out: "SMB —
    // sign in". With a name it reads "nas · SMB — sign in".
    if (!dlna)
        line = server.name.isEmpty() ? signIn : server.host + QStringLiteral(" · ") + signIn;
    row.insert(QStringLiteral("line"), line);
    row.insert(QStringLiteral("actionIcon"), dlna ? QStringLiteral("add") : QStringLiteral("sign_in"));
    row.insert(QStringLiteral("actionLabel"),
               dlna ? l10n.pick(QStringLiteral("Add server"), QStringLiteral("Sunucu ekle")) : signIn);
    return row;
}

std::optional<MediaConnection> ServerScreenState::_byId(const QString &id) const
{
    return MediaSourceService::instance().store().byId(id);
}

// Messages for a page that is not shown are dropped, not kept for later.
void ServerScreenState::_toast(const QString &text, bool isError)
{
    if (_shown())
        emit note(text, isError);
}

void ServerScreenState::_failed(const std::exception_ptr &error)
{
    _toast(friendlyError(error, *L10n::active()), true);
}

// The id comes from QML and may be out of date; an unknown one does nothing.
void ServerScreenState::edit(const QString &id)
{
    if (const std::optional<MediaConnection> server = _byId(id))
        _addOrEdit(*server, std::nullopt);
}

void ServerScreenState::outsideSettings(const QString &id)
{
    if (const std::optional<MediaConnection> server = _byId(id))
        _outsideSettings(*server);
}

QString ServerScreenState::removeQuestion(const QString &id) const
{
    const std::optional<MediaConnection> server = _byId(id);
    const QString label = server ? _label(*server) : QString();
    return L10n::active()->pick(QStringLiteral("Remove “") + label + QStringLiteral("” from your servers?"),
                                QStringLiteral("“") + label + QStringLiteral("” sunucusu kaldırılsın mı?"));
}

void ServerScreenState::remove(const QString &id)
{
    _remove(id);
}

// The id is taken by value, because the caller's string may be gone before the store has answered.
QCoro::Task<void> ServerScreenState::_remove(QString id)
{
    QPointer<ServerScreenState> self(this);
    try {
        auto removing = MediaSourceService::instance().store().remove(id);
        co_await std::move(removing);
    } catch (...) {
        // The server stays, and so do its resume points and posters.
        if (self)
            _failed(std::current_exception());
        co_return;
    }
    // Only after the store has removed the server, so a failed removal loses nothing. self is not
    // checked here: the cleanup needs only the id and must happen even if the page has closed.
    homeMediaResume().forgetConnection(id);
    homeMediaPosters().forgetConnection(id);
}

// Shows the form for an edit, a prefilled server or a blank one and stores its result. A form that
// is dismissed, or a page destroyed before it closes, stores nothing.
QCoro::Task<void> ServerScreenState::_addOrEdit(std::optional<MediaConnection> existing,
                                                std::optional<MediaConnection> prefill)
{
    QPointer<ServerScreenState> self(this);
    if (!_shown())
        co_return;
    // Read now, because existing is moved into the form on the next line.
    const bool editing = existing.has_value();
    // The page is the parent and deletes the form when it goes; the QPointer notices that.
    QPointer<ServerForm> form = new ServerForm(std::move(existing), std::move(prefill), this);
    // The form is handed to QML, and this keeps the QML engine from taking ownership of it. It is
    // deleted below instead.
    QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
    QVariantMap props;
    props.insert(QStringLiteral("form"), QVariant::fromValue<QObject *>(form.data()));
    auto showing = OutsideSheetOpener::show(_anchor, QStringLiteral("serverForm"), props);
    const QVariant closed = co_await std::move(showing);
    std::optional<_FormResult> result;
    if (form) {
        // Closing without a value means dismissed, so the form's result is not even read.
        if (closed.isValid())
            result = form->result();
        // Deferred, so that code still running in the form or its sheet can finish first.
        form->deleteLater();
    }
    if (!self || !result)
        co_return;
    MediaConnection saved;
    try {
        // The password is passed on as the form decided: none keeps the stored one and an empty
        // one deletes it.
        auto storing = MediaSourceService::instance().store().upsert(result->connection, result->password,
                                                                      result->outsidePassword);
        saved = co_await std::move(storing);
    } catch (...) {
        if (self)
            _failed(std::current_exception());
        co_return;
    }
    if (self)
        _toast(editing || insideOnly(saved) ? savedText() : outsideSavedText());
}

// Adds a scanned DLNA server without a form. If outside access is found the user is asked about it
// first; dismissing that question adds nothing. Without an offer the server is saved as the scan
// found it.
QCoro::Task<void> ServerScreenState::_addFound(MediaConnection server)
{
    QPointer<ServerScreenState> self(this);
    auto cancelled = [self] { return !self || !self->_shown(); };
    auto finding = withRemoteProgress(remoteCheckingDialog(_anchor),
                                      MediaSourceService::instance().findOutside(server.host, cancelled));
    const std::optional<RemoteOffer> offer = co_await std::move(finding);
    if (!self || !_shown())
        co_return;
    MediaConnection toSave = server;
    std::optional<QString> outsidePassword;
    if (offer) {
        auto asking = askOutsideUse(_anchor, server, offer->url, std::nullopt);
        const std::optional<OutsideUse> use = co_await std::move(asking);
        if (!self || !use)
            co_return;
        toSave = use->first;
        outsidePassword = use->second;
    }
    MediaConnection saved;
    try {
        auto storing = MediaSourceService::instance().store().upsert(toSave, std::nullopt, outsidePassword);
        saved = co_await std::move(storing);
    } catch (...) {
        if (self)
            _failed(std::current_exception());
        co_return;
    }
    if (self)
        _toast(insideOnly(saved) ? savedText() : outsideSavedText());
}

// Changes how a stored server is reached. A server with an outside entry goes straight to the
// question with its known address; for one without, the address has to be found first.
QCoro::Task<void> ServerScreenState::_outsideSettings(MediaConnection server)
{
    QPointer<ServerScreenState> self(this);
    QString address;
    if (server.outside) {
        address = server.outside->url;
    } else {
        auto cancelled = [self] { return !self || !self->_shown(); };
        auto finding = withRemoteProgress(remoteCheckingDialog(_anchor),
                                          MediaSourceService::instance().findOutside(server.host, cancelled, true));
        const std::optional<RemoteOffer> offer = co_await std::move(finding);
        if (!self || !_shown())
            co_return;
        if (!offer) {
            _toast(L10n::active()->pick(
                QStringLiteral("No outside access found for this server. It works on your home network."),
                QStringLiteral("Bu sunucu için dışarıdan erişim bulunamadı. Ev ağınızda çalışır.")));
            co_return;
        }
        address = offer->url;
    }
    // Empty for a server without an outside entry, because its reach was never a choice.
    const std::optional<MediaReach> current = server.outside ? std::optional(server.reach) : std::nullopt;
    auto asking = askOutsideUse(_anchor, server, address, current);
    const std::optional<OutsideUse> use = co_await std::move(asking);
    if (!self || !use || !_shown())
        co_return;
    const MediaConnection &chosen = use->first;
    auto urlOf = [](const MediaConnection &c) { return c.outside ? std::optional(c.outside->url) : std::nullopt; };
    // The same reach, the same address and no new password mean nothing changed, so neither the
    // store nor the user is bothered. A new password alone is enough to save.
    if (chosen.reach == server.reach && urlOf(chosen) == urlOf(server) && !use->second)
        co_return;
    MediaConnection saved;
    try {
        auto storing = MediaSourceService::instance().store().upsert(chosen, std::nullopt, use->second);
        saved = co_await std::move(storing);
    } catch (...) {
        if (self)
            _failed(std::current_exception());
        co_return;
    }
    if (self) {
        _toast(insideOnly(saved)
                   ? L10n::active()->pick(QStringLiteral("Now on your home network only"),
                                          QStringLiteral("Artık yalnız ev ağında"))
                   : outsideSavedText());
    }
}

// Turns a failed scan into an empty list and a log line, so callers need no error handling but
// cannot tell a failure from an empty network.
QCoro::Task<QList<MediaConnection>> ServerScreenState::_scanOnce()
{
    QPointer<ServerScreenState> self(this);
    try {
        auto scanning = scanner([self] { return !self || !self->_shown(); });
        QList<MediaConnection> found = co_await std::move(scanning);
        co_return found;
    } catch (const std::exception &error) {
        zlog("homemedia", QStringLiteral("scan failed: %1").arg(QString::fromUtf8(error.what())), LogLevel::warning);
    } catch (...) {
        zlog("homemedia", QStringLiteral("scan failed"), LogLevel::warning);
    }
    co_return QList<MediaConnection> {};
}

// Scans once and, if the app was left during that scan, once more after the return, since the
// interrupted scan may have missed servers. Leaving during the second scan does not start a third.
QCoro::Task<QList<MediaConnection>> ServerScreenState::_scanWatchingLifecycle()
{
    QPointer<ServerScreenState> self(this);
    // Shared between the coroutine and the listener's callbacks, so it stays valid whichever ends
    // first. away stays true once the app was left, while resumed follows the current state and
    // back wakes the waiting coroutine.
    struct Watch {
        bool away = false;
        bool resumed = true;
        std::shared_ptr<remote::Shared<bool>> back = std::make_shared<remote::Shared<bool>>();
    };
    auto watch = std::make_shared<Watch>();
    auto leave = [watch] {
        watch->away = true;
        watch->resumed = false;
    };
    QPointer<LifecycleListener> listener = new LifecycleListener(leave, leave, [watch] {
        watch->resumed = true;
        if (watch->away)
            watch->back->set(true);
    }, this);
    // A page that goes takes its listener: nothing waits for a return then.
    connect(listener, &QObject::destroyed, [watch] { watch->back->set(true); });
    _lifecycle = listener;
    // Every way out calls this. The listener may already have been deleted with the page, hence
    // the check.
    auto done = [listener] {
        if (listener) {
            listener->dispose();
            listener->deleteLater();
        }
    };

    auto first = _scanOnce();
    const QList<MediaConnection> found = co_await std::move(first);
    if (!self || !watch->away || !_shown()) {
        done();
        co_return found;
    }
    // If the user left and returned before the first scan ended, resumed is true again and the
    // second scan starts without waiting.
    if (!watch->resumed)
        co_await *watch->back;
    if (!self || !_shown()) {
        done();
        co_return found;
    }
    auto second = _scanOnce();
    const QList<MediaConnection> again = co_await std::move(second);
    done();
    // An empty second scan does not wipe out what the first one found.
    co_return again.isEmpty() ? found : again;
}

QCoro::Task<void> ServerScreenState::_discover()
{
    QPointer<ServerScreenState> self(this);
    // One scan at a time: a second call returns at once and leaves the running one alone.
    if (_scanning)
        co_return;
    _scanning = true;
    emit changed();
    auto scanning = _scanWatchingLifecycle();
    const QList<MediaConnection> found = co_await std::move(scanning);
    if (!self)
        co_return;
    // Cleared also while the page is out of sight: a later visit scans again.
    _scanning = false;
    emit changed();
    if (!_shown())
        co_return;
    MediaSourceService &service = MediaSourceService::instance();
    const QList<MediaConnection> fresh = MediaSourceService::notYetSaved(found, service.store().servers());
    if (fresh.isEmpty()) {
        _toast(L10n::active()->pick(
            QStringLiteral("No media servers found. Make sure this device is on the same Wi-Fi, or add the server by "
                           "its address."),
            QStringLiteral("Medya sunucusu bulunamadı. Bu cihazın aynı Wi-Fi'da olduğundan emin olun ya da sunucuyu "
                           "adresiyle ekleyin.")));
        co_return;
    }
    QStringList hosts;
    QVariantList rows;
    // Rows are added in the order of fresh, because the sheet answers with an index into it.
    for (const MediaConnection &server : fresh) {
        hosts.append(server.host);
        rows.append(_foundRow(server));
    }
    // Handed over before the sheet opens, so the lookups need not wait for the user's choice.
    service.prefetchOutside(hosts, [self] { return !self || !self->_shown(); });
    QVariantMap props;
    props.insert(QStringLiteral("rows"), rows);
    auto showing = OutsideSheetOpener::show(_anchor, QStringLiteral("foundServers"), props);
    const QVariant picked = co_await std::move(showing);
    if (!self || !picked.isValid())
        co_return;
    bool number = false;
    const int index = picked.toInt(&number);
    // The answer is an index from QML: with three rows 0 to 2 are accepted, and anything else is
    // ignored.
    if (!number || index < 0 || index >= fresh.size())
        co_return;
    const MediaConnection server = fresh.at(index);
    if (server.type == MediaSourceType::dlna) {
        auto adding = _addFound(server);
        co_await std::move(adding);
    } else {
        // These types may need a login, so the find only fills in the form and nothing is stored
        // until the user saves it.
        auto adding = _addOrEdit(std::nullopt, server);
        co_await std::move(adding);
    }
}

} // namespace zelvo
