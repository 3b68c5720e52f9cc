/*
 * Turns the text fields of a home server form into a MediaConnection, tests it and closes with a
 * result to store. _build reads the fields; _test runs the server check on what was built, writes
 * the findings back into the fields and records their signature. _save tests again unless that
 * signature still matches, asks about outside use for a new server and ends in _finish. The form
 * can be deleted while a coroutine waits, so _test and _save recheck self after their awaits
 * before using a field.
 */
#include "ui/homemedia/servers/serverform.h"

#include "data/friendlyerror.h"
#include "features/mediasources/mediasourceservice.h"
#include "ui/homemedia/servers/outsidesheets.h"
#include "ui/homemedia/servers/serverscreen.h"
#include "ui/kit/l10n.h"

#include <QUrl>

namespace zelvo {

// The switch has no default, so a compiler can warn about a new type that lacks a case; the empty
// string only covers values outside the enum. The labels are protocol names and need no
// translation.
QString homeMediaTypeLabel(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna:
        return QStringLiteral("DLNA");
    case MediaSourceType::webdav:
        return QStringLiteral("WebDAV");
    case MediaSourceType::smb:
        return QStringLiteral("SMB");
    case MediaSourceType::ftp:
        return QStringLiteral("FTP");
    }
    return {};
}

QString homeMediaTypeIcon(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna:
        return QStringLiteral("cast");
    case MediaSourceType::webdav:
        return QStringLiteral("cloud");
    case MediaSourceType::smb:
        return QStringLiteral("folder_shared");
    case MediaSourceType::ftp:
        return QStringLiteral("storage");
    }
    return {};
}

// pick takes the English text first and the Turkish text second, so a new type needs both.
QString homeMediaTypeNote(const AppLocalizations &l10n, MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna:
        return l10n.pick(QStringLiteral("Plays directly on this device and in the TV app. Most NAS boxes, Plex, "
                                        "Jellyfin and Emby offer DLNA."),
                         QStringLiteral("Bu cihazda ve TV uygulamasında doğrudan oynar. Çoğu NAS, Plex, Jellyfin ve "
                                        "Emby DLNA sunar."));
    case MediaSourceType::webdav:
        return l10n.pick(QStringLiteral("Without a login, files play directly here and in the TV app. With a username "
                                        "and password they are downloaded to this device before they play, and the "
                                        "TV app can't play them."),
                         QStringLiteral("Giriş gerekmiyorsa dosyalar burada ve TV uygulamasında doğrudan oynar. "
                                        "Kullanıcı adı ve şifre varsa oynatılmadan önce bu cihaza indirilir; TV "
                                        "uygulaması bunları oynatamaz."));
    case MediaSourceType::smb:
        return l10n.pick(QStringLiteral("Windows and macOS shared folders. Files are downloaded to this device before "
                                        "they play; the TV app can't open SMB."),
                         QStringLiteral("Windows ve macOS paylaşılan klasörleri. Dosyalar oynatılmadan önce bu cihaza "
                                        "indirilir; TV uygulaması SMB açamaz."));
    case MediaSourceType::ftp:
        return l10n.pick(QStringLiteral("Without a login, files play directly on this device. With a username and "
                                        "password they are downloaded before they play. The TV app may not play FTP."),
                         QStringLiteral("Giriş gerekmiyorsa dosyalar bu cihazda doğrudan oynar. Kullanıcı adı ve şifre "
                                        "varsa oynatılmadan önce indirilir. TV uygulaması FTP'yi oynatamayabilir."));
    }
    return {};
}

namespace {
// The default for askOutside. The arguments are taken by value so that the coroutine frame owns
// them while the sheets are open, and the context is a QPointer because its item may be destroyed
// meanwhile. The final nullopt says that no reach is in force yet, as for a new server.
QCoro::Task<std::optional<OutsideUse>> sheetsAsk(QPointer<QQuickItem> context, MediaConnection connection,
                                                 QString address)
{
    auto asking = askOutsideUse(context, std::move(connection), std::move(address), std::nullopt);
    std::optional<OutsideUse> use = co_await std::move(asking);
    co_return use;
}

QString hostMessage()
{
    return L10n::active()->pick(QStringLiteral("Please enter the host or IP address."),
                                QStringLiteral("Lütfen ana bilgisayar veya IP adresini girin."));
}
} // namespace

ServerForm::AskOutside ServerForm::askOutside = sheetsAsk;

// An existing server wins over a prefill. The prefill only seeds the fields and is not kept, so
// such a form still counts as new: editing is false and _build starts from a blank connection.
ServerForm::ServerForm(std::optional<MediaConnection> existing, std::optional<MediaConnection> prefill,
                       QObject *parent)
    : QObject(parent)
    , _existing(std::move(existing))
{
    // Reads the member, because the parameter existing has already been moved from.
    const std::optional<MediaConnection> &source = _existing ? _existing : prefill;
    if (source) {
        _type = source->type;
        _name = source->name;
        _host = source->host;
        _path = source->basePath.value_or(QString());
        _share = source->share.value_or(QString());
        _user = source->username.value_or(QString());
        _domain = source->domain.value_or(QString());
        _port = QString::number(source->port);
        _secure = source->secure;
    } else {
        _port = QString::number(defaultPort(_type));
    }
    // Written straight to the field, not through setPass, so _passEdited stays false. The bullets
    // only show that a password is stored; they are neither tested nor saved as one.
    if (_existing && _existing->hasPassword())
        _pass = kBullets;
    if (_existing) {
        // The section starts open only when an edited server has something in it that differs from
        // the plain case, such as a path, a share or an unusual port.
        _advancedOpen = !_path.isEmpty() || !_share.isEmpty() || _existing->port != defaultPort(_existing->type);
    }
}

// An unchanged text emits nothing, which lets a two-way binding between a text field and its
// property settle.
void ServerForm::_set(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    emit changed();
}

void ServerForm::setName(const QString &text) { _set(_name, text); }
void ServerForm::setHost(const QString &text) { _set(_host, text); }
void ServerForm::setPort(const QString &text) { _set(_port, text); }
void ServerForm::setPath(const QString &text) { _set(_path, text); }
void ServerForm::setShare(const QString &text) { _set(_share, text); }
void ServerForm::setUser(const QString &text) { _set(_user, text); }
void ServerForm::setDomain(const QString &text) { _set(_domain, text); }

// The edited mark is never taken back, even if the old text is typed again. Deleting the bullets
// therefore gives an edited, empty password, which _passwordToSave passes on as a request to
// delete the stored one.
void ServerForm::setPass(const QString &text)
{
    if (_pass == text)
        return;
    _pass = text;
    _passEdited = true;
    emit changed();
}

void ServerForm::setSecure(bool on)
{
    if (_secure == on)
        return;
    _secure = on;
    emit changed();
}

void ServerForm::setAnchor(QQuickItem *anchor)
{
    _anchor = anchor;
    // Remembered for good, since _anchor turns null when its item is destroyed. That is how _shown
    // tells a sheet that has gone from a form that never had one.
    _hadAnchor = _hadAnchor || anchor;
}

bool ServerForm::_shown() const
{
    return !_hadAnchor || outsidePageShown(_anchor);
}

// An empty host counts as local, so the answer is false only for a typed host that is not a LAN
// host.
bool ServerForm::hostLocal() const
{
    const QString host = _host.trimmed();
    return host.isEmpty() || MediaSourceService::isLanHost(host);
}

QString ServerForm::typeNote() const
{
    return homeMediaTypeNote(*L10n::active(), _type);
}

// Works on the connection the fields would give now, so the hint follows type and login as they
// are typed. Without a host nothing can be built and the hint is empty.
QString ServerForm::downloadHint() const
{
    if (const std::optional<MediaConnection> built = _build(); built && MediaSourceService::downloadsBeforePlay(*built)) {
        return L10n::active()->pick(QStringLiteral("Files from this server are downloaded before they play."),
                                    QStringLiteral("Bu sunucudaki dosyalar oynatılmadan önce indirilir."));
    }
    return {};
}

// An unknown name changes nothing. Choosing the current type again still clears the last test
// outcome.
void ServerForm::chooseType(const QString &name)
{
    for (MediaSourceType type :
         {MediaSourceType::dlna, MediaSourceType::webdav, MediaSourceType::smb, MediaSourceType::ftp}) {
        if (wireName(type) == name)
            _onTypeChange(type);
    }
}

void ServerForm::_onTypeChange(MediaSourceType type)
{
    const QString port = _port.trimmed();
    // Must be worked out before _type changes, because it compares with the old type's default. A
    // port typed by hand, say 8080 where that is not the default, survives the change; an empty or
    // default one moves to the new type's default.
    const bool replace = port.isEmpty() || port == QString::number(defaultPort(_type));
    _type = type;
    if (replace)
        _port = QString::number(defaultPort(type));
    // The outcome belonged to the old type. The tested signature can stay, because it contains the
    // type and so no longer matches.
    _testOk.reset();
    _error.reset();
    _found.reset();
    _shares.clear();
    _offerAnyway = false;
    emit changed();
}

std::optional<QString> ServerForm::_emptyToNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Gives nothing only when the host is blank. Fields that the chosen type does not use are dropped
// here but stay in the form, so they reappear when the user switches back.
std::optional<MediaConnection> ServerForm::_build() const
{
    const QString host = _host.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    bool number = false;
    const int port = _port.trimmed().toInt(&number);
    // An edited server starts from its stored copy, so whatever the form has no field for, such as
    // its outside entry, is carried over.
    MediaConnection c = _existing ? *_existing : MediaSourceService::blank(_type);
    c.type = _type;
    c.host = host;
    // A port that is not a whole number, such as "80a" or an empty text, falls back to the type's
    // default.
    c.port = number ? port : defaultPort(_type);
    const QString name = _name.trimmed();
    c.name = name.isEmpty() ? host : name;
    const bool dlna = _type == MediaSourceType::dlna;
    c.basePath = dlna ? std::nullopt : _emptyToNull(_path);
    c.share = _type == MediaSourceType::smb ? _emptyToNull(_share) : std::nullopt;
    c.username = dlna ? std::nullopt : _emptyToNull(_user);
    c.domain = _type == MediaSourceType::smb ? _emptyToNull(_domain) : std::nullopt;
    c.secure = _type == MediaSourceType::webdav && _secure;
    if (!_existing) {
        c.secretRef.clear();
        c.outside.reset();
    }
    // Without an outside entry there is nothing to reach from outside, so the reach must be
    // inside.
    if (!c.outside)
        c.reach = MediaReach::inside;
    // The device description and identity belong to what a scan saw, not
    // to what the form says: the check finds the server anew.
    c.descUrl.reset();
    c.udn.reset();
    c.viaOutside = false;
    return c;
}

// Covers the inputs that matter to the connection. The display name is left out, so renaming a
// server needs no new test. An unedited password counts as empty, because the bullets are not a
// password.
QString ServerForm::_signature() const
{
    const QStringList parts {wireName(_type), _host.trimmed(), _port.trimmed(), _path.trimmed(), _share.trimmed(),
                             _user.trimmed(), _passEdited ? _pass : QString(), _domain.trimmed(),
                             _secure ? QStringLiteral("true") : QStringLiteral("false")};
    // The control character keeps neighbouring fields apart: "ab" and "c" must not give the same
    // signature as "a" and "bc".
    return parts.join(QChar(1));
}

// DLNA has no login, so it gives an empty password, which removes one left from an earlier type.
// An unedited password gives nullopt, which keeps the stored one.
std::optional<QString> ServerForm::_passwordToSave() const
{
    if (_type == MediaSourceType::dlna)
        return QString();
    if (!_passEdited)
        return std::nullopt;
    return _pass;
}

QString ServerForm::_describe(const MediaConnection &c)
{
    switch (c.type) {
    case MediaSourceType::dlna:
        return c.host;
    case MediaSourceType::webdav: {
        const QString scheme = c.secure ? QStringLiteral("https") : QStringLiteral("http");
        const bool usual = (c.secure && c.port == 443) || (!c.secure && c.port == 80);
        return scheme + QStringLiteral("://") + c.host + (usual ? QString() : QStringLiteral(":%1").arg(c.port))
            + c.basePath.value_or(QStringLiteral("/"));
    }
    case MediaSourceType::smb:
        return c.host + QStringLiteral(" · ") + c.share.value_or(QString());
    case MediaSourceType::ftp:
        return c.host + (c.port == 21 ? QString() : QStringLiteral(":%1").arg(c.port))
            + c.basePath.value_or(QStringLiteral("/"));
    }
    return c.host;
}

QString ServerForm::_failureText(const AppLocalizations &l10n, AutodetectFailure failure, MediaSourceType type)
{
    const QString label = homeMediaTypeLabel(type);
    switch (failure) {
    case AutodetectFailure::unreachable:
        return l10n.pick(QStringLiteral("Couldn't reach the server. Is the address right and the device on? ") + label
                             + QStringLiteral(" may be off on this device."),
                         QStringLiteral("Sunucuya ulaşılamadı. Adres doğru mu, cihaz açık mı? Bu cihazda ") + label
                             + QStringLiteral(" açık olmayabilir."));
    case AutodetectFailure::badLogin:
        return l10n.pick(QStringLiteral("The user name or password was not accepted. Make sure this user may use ")
                             + label + QStringLiteral(" on this device."),
                         QStringLiteral("Kullanıcı adı veya şifre kabul edilmedi. Bu kullanıcının bu cihazda ") + label
                             + QStringLiteral(" izni olduğundan emin olun."));
    case AutodetectFailure::notFound:
        return l10n.pick(QStringLiteral("No ") + label + QStringLiteral(" found at this address."),
                         QStringLiteral("Bu adreste ") + label + QStringLiteral(" bulunamadı."));
    case AutodetectFailure::noShares:
        return l10n.pick(QStringLiteral("This user can't see any share."),
                         QStringLiteral("Bu kullanıcının görebildiği bir paylaşım yok."));
    case AutodetectFailure::chooseShare:
        return l10n.pick(QStringLiteral("This server has several shares; pick one."),
                         QStringLiteral("Bu sunucuda birden fazla paylaşım var; birini seçin."));
    }
    return {};
}

// Writes the fields directly and emits nothing; _test sends one changed after all results are in
// place. Type, name, user, password and domain stay as typed.
void ServerForm::_apply(const MediaConnection &found)
{
    _host = found.host;
    _port = QString::number(found.port);
    _path = found.basePath.value_or(QString());
    _share = found.share.value_or(QString());
    _secure = found.secure;
}

// An edited password is used as typed, even when empty. Otherwise the stored one is read, so an
// edited server can be tested without typing its password again.
QCoro::Task<std::optional<QString>> ServerForm::_testPassword(MediaConnection connection)
{
    // A copy: co_return moves from an lvalue, and this one is the field.
    if (_passEdited)
        co_return std::optional<QString>(_pass);
    auto reading = MediaSourceService::instance().store().password(connection);
    std::optional<QString> stored = co_await std::move(reading);
    co_return stored;
}

// The task is dropped on purpose of a plain call from QML: a QCoro coroutine starts at once and
// runs on without being awaited.
void ServerForm::test()
{
    _test();
}

void ServerForm::chooseShare(const QString &share)
{
    _share = share;
    emit changed();
    _test();
}

// Returns true only when the server answered as wanted. It returns false for a blank host, a
// failed check and a form or sheet that went away while waiting.
QCoro::Task<bool> ServerForm::_test()
{
    QPointer<ServerForm> self(this);
    const std::optional<MediaConnection> built = _build();
    if (!built) {
        emit note(hostMessage(), true);
        co_return false;
    }
    // A fixed copy for the whole run, so typing in the form during the test does not change what
    // is being tested.
    const MediaConnection connection = *built;
    _testing = true;
    _testOk.reset();
    _error.reset();
    _found.reset();
    _offerAnyway = false;
    emit changed();

    auto reading = _testPassword(connection);
    const std::optional<QString> password = co_await std::move(reading);
    if (!self)
        co_return false;
    bool ok = false;
    std::optional<QString> message;
    // DLNA is tested by listing the server's top level. The listing itself is thrown away; only
    // whether it throws matters.
    if (connection.type == MediaSourceType::dlna) {
        try {
            auto listing = MediaSourceService::instance().browse(connection, std::nullopt, password);
            co_await std::move(listing);
            ok = true;
        } catch (...) {
            message = friendlyError(std::current_exception(), *L10n::active());
        }
        if (!self || !_shown())
            co_return false;
    } else {
        // The checker is owned by the coroutine frame, so it lives until its run has been awaited.
        std::unique_ptr<ServerAutodetect> checker = ServerScreen::autodetect();
        auto running = checker->run(connection, password);
        const AutodetectResult result = co_await std::move(running);
        if (!self || !_shown())
            co_return false;
        if (result.connection) {
            ok = true;
            _apply(*result.connection);
            _found = _describe(*result.connection);
            _shares.clear();
        } else if (result.failure == AutodetectFailure::chooseShare) {
            // Filling the list lets the user pick one; chooseShare then puts it in and runs the
            // test again.
            _shares = result.shares;
            message = _failureText(*L10n::active(), AutodetectFailure::chooseShare, connection.type);
        } else {
            // A failure without a stated reason is reported as unreachable.
            message = _failureText(*L10n::active(), result.failure.value_or(AutodetectFailure::unreachable),
                                   connection.type);
        }
    }
    _testing = false;
    _testOk = ok;
    _error = ok ? std::nullopt : message;
    // Must come after _apply, so that it describes the rewritten fields. If the check moved port
    // 80 to 5005, the signature holds 5005, and a save right after it matches and skips a second
    // test.
    _testedSignature = ok ? std::optional<QString>(_signature()) : std::nullopt;
    emit changed();
    co_return ok;
}

void ServerForm::save(bool anyway)
{
    _save(anyway);
}

// Saves in up to three steps: a test where one is needed, the outside offer for a new server, then
// _finish. Leaving early sets no result, so the form stays open.
QCoro::Task<void> ServerForm::_save(bool anyway)
{
    QPointer<ServerForm> self(this);
    if (!_build()) {
        emit note(hostMessage(), true);
        co_return;
    }
    // Without a passed test _testedSignature is empty and matches no signature, so a test runs.
    // DLNA is saved untested, and so is a save the user insists on.
    if (!anyway && _type != MediaSourceType::dlna && _signature() != _testedSignature) {
        auto testing = _test();
        const bool ok = co_await std::move(testing);
        if (!self || !_shown())
            co_return;
        if (!ok) {
            // Saving anyway is not offered while shares are listed, because the user should pick
            // one of them instead.
            _offerAnyway = _shares.isEmpty();
            emit changed();
            co_return;
        }
    }
    // Built again because a test may have rewritten host, port, path, share or secure.
    const MediaConnection connection = *_build();
    if (!_existing && MediaSourceService::canHaveOutside(connection.host)) {
        _checkingOutside = true;
        emit changed();
        // Lets the search stop early once the form is deleted or its sheet is no longer shown.
        auto cancelled = [self] { return !self || !self->_shown(); };
        auto finding = MediaSourceService::instance().findOutside(connection.host, cancelled);
        const std::optional<RemoteOffer> offer = co_await std::move(finding);
        if (!self || !_shown())
            co_return;
        _checkingOutside = false;
        emit changed();
        if (offer) {
            auto asking = askOutside(_anchor, connection, offer->url);
            const std::optional<OutsideUse> use = co_await std::move(asking);
            // A dismissed question finishes nothing: the form stays open and the server is not
            // saved without an answer. Otherwise the answer brings its own connection, which
            // replaces the one built here, and the outside password.
            if (use && self && _shown())
                _finish(_FormResult {use->first, _passwordToSave(), use->second});
            co_return;
        }
    }
    _finish(_FormResult {connection, _passwordToSave(), std::nullopt});
}

void ServerForm::_finish(_FormResult result)
{
    // Set before the signal, because whoever handles finished may read the result at once.
    _result = std::move(result);
    emit finished();
}

} // namespace zelvo
