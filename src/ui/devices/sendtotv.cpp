/*
 * Sends chosen accounts, settings, PIN and media servers to a waiting receiver as one sealed
 * envelope. Control moves along _step: a typed code or a given target goes to _lookUp, its answer
 * opens the form, send() may stop for the PIN, _deliver seals and posts, and _follow polls until
 * the envelope is taken, refused or expired. These three coroutines are static and carry a
 * QPointer and the _generation they began with; both are checked after a wait, before the object
 * is touched. Raising _generation therefore cancels whatever is still under way. The getters read
 * the stores at call time, so the changed signal refreshes them.
 */
#include "ui/devices/sendtotv.h"

#include "core/log.h"
#include "features/adult/adultlock.h"
#include "features/handoff/handoffbuild.h"
#include "features/handoff/handoffcrypto.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/accountdevice.h"
#include "state/appstate.h"
#include "state/devicecode.h"
#include "ui/kit/lists/accountline.h"
#include "ui/kit/l10n.h"

#include <QVariantMap>

namespace zelvo {

namespace {

// Picks by the language active at the moment of the call. A text stored in _error keeps that
// language even if the user switches afterwards.
QString pick(const char *english, const char *turkish)
{
    return L10n::active()->pick(QString::fromUtf8(english), QString::fromUtf8(turkish));
}

// For a typed code, "expired" gets its own wording: the user may simply have mistyped it, so the
// text asks for a check as well as a new code.
QString lookupExpiredText()
{
    return pick("No device is waiting with this code. Check it, or show a new code on the screen.",
                "Bu kodla bekleyen bir cihaz yok. Kodu kontrol edin ya da ekranda yeni kod gösterin.");
}

bool tvPlatform(const QString &platform)
{
    return platform == QLatin1String("android-tv") || platform == QLatin1String("tizen")
           || platform == QLatin1String("tv-preview");
}

} // namespace

// Expects a normalised code: the alphabet test is case-sensitive, so lower-case letters would be
// refused. "ABCD1FGH" stops at the 1 with the digit sentence, "ABCD" passes the loop and fails on
// its length of 4, and an empty code gets the length sentence too.
std::optional<QString> SendToTv::codeRefusal(const AppLocalizations &l, const QString &code)
{
    for (const QChar c : code) {
        if (HandoffCode::kAlphabet.contains(c))
            continue;
        const QString shown = QStringLiteral("“") + c + QStringLiteral("”");
        if (c.isDigit())
            return l.pick(QStringLiteral("Codes never contain the digit %1. Check the code shown under the QR code."),
                          QStringLiteral("Kodlarda %1 rakamı bulunmaz. QR kodun altındaki kodu kontrol edin."))
                .arg(shown);
        return l.pick(QStringLiteral("Codes never contain the letter %1. Check the code shown under the QR code."),
                      QStringLiteral("Kodlarda %1 harfi bulunmaz. QR kodun altındaki kodu kontrol edin."))
            .arg(shown);
    }
    if (code.size() != 8)
        return l.pick(QStringLiteral("Enter the 8-character code shown under the QR code."),
                      QStringLiteral("QR kodun altındaki 8 karakterlik kodu girin."));
    return std::nullopt;
}

QString SendToTv::errorTextOf(const AppLocalizations &l, HandoffError error)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when HandoffError grows. The errors listed last share the general sentence below the switch.
    switch (error) {
    case HandoffError::noService:
        return l.pick(QStringLiteral("This build of Zelvo Player has no device service, so it can't send to a TV or "
                                     "another device."),
                      QStringLiteral("Zelvo Player'ın bu sürümünde cihaz hizmeti yok; bu yüzden TV'ye ya da başka bir "
                                     "cihaza gönderemez."));
    case HandoffError::expired:
        return l.pick(QStringLiteral("The code on the screen has expired. Show a new one and scan it again."),
                      QStringLiteral("Ekrandaki kodun süresi doldu. Yeni kod gösterip yeniden okutun."));
    case HandoffError::alreadySent:
        return l.pick(QStringLiteral("Something was already sent to this code. Show a new code on the screen."),
                      QStringLiteral("Bu koda zaten gönderim yapıldı. Ekranda yeni kod gösterin."));
    case HandoffError::tooBig:
        return l.pick(QStringLiteral("What you ticked is too big to send at once. Untick some accounts or the Home "
                                     "Media servers."),
                      QStringLiteral("Seçilenler bir seferde gönderilemeyecek kadar büyük. Bazı hesapların ya da Ev "
                                     "Ağı sunucularının işaretini kaldırın."));
    case HandoffError::network:
        return l.pick(QStringLiteral("Couldn't reach Zelvo Player's server. Check the internet connection and try "
                                     "again."),
                      QStringLiteral("Zelvo Player sunucusuna ulaşılamadı. İnternet bağlantısını kontrol edip yeniden "
                                     "deneyin."));
    case HandoffError::rateLimited:
        return l.pick(QStringLiteral("Too many tries. Wait a few minutes and try again."),
                      QStringLiteral("Çok fazla deneme yapıldı. Birkaç dakika bekleyip yeniden deneyin."));
    case HandoffError::server:
    case HandoffError::forbidden:
    case HandoffError::badSecret:
    case HandoffError::checkinFirst:
    case HandoffError::secretUnbound:
        break;
    }
    return l.pick(QStringLiteral("Something went wrong on the server. Try again."),
                  QStringLiteral("Sunucuda bir sorun oluştu. Yeniden deneyin."));
}

SendToTv::SendToTv(QObject *parent)
    : QObject(parent)
{
    // The getters keep no copies of accounts, PIN state or servers, so a change in any of these
    // stores must make the page read them again. The connections come before load() so that its
    // change signal is not missed.
    AppState &state = AppState::instance();
    connect(&state.profiles(), &ProfileStore::changed, this, &SendToTv::changed);
    connect(&state, &AppState::changed, this, &SendToTv::changed);
    connect(&AdultLock::instance(), &AdultLock::changed, this, &SendToTv::changed);
    MediaSourceStore &servers = MediaSourceService::instance().store();
    connect(&servers, &MediaSourceStore::changed, this, &SendToTv::changed);
    // The servers row shows once the list is known; a load that fails
    // leaves it hidden.
    if (!servers.loaded())
        servers.load();
}

SendToTv::~SendToTv()
{
    dispose();
}

// The client is created at the first request and then shared. Each coroutine holds its own
// shared_ptr to it, so a request still running outlives the page that started it.
std::shared_ptr<HandoffClient> SendToTv::_client()
{
    if (!_relay)
        _relay = handoffClientFactory()(HandoffClientOptions{});
    return _relay;
}

QString SendToTv::step() const
{
    switch (_step) {
    case Step::connect:
        return QStringLiteral("connect");
    case Step::loading:
        return QStringLiteral("loading");
    case Step::form:
        return QStringLiteral("form");
    case Step::sending:
        return QStringLiteral("sending");
    case Step::sent:
        return QStringLiteral("sent");
    case Step::received:
        return QStringLiteral("received");
    case Step::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString SendToTv::targetIcon() const
{
    // Until a lookup has succeeded there is no _info, and the glyph is chosen for an unknown
    // platform.
    return platformGlyph(_info ? std::optional<QString>(_info->platform) : std::nullopt);
}

QString SendToTv::targetText() const
{
    const L10nPtr l = L10n::active();
    const QString device = platformLabel(*l, _info ? std::optional<QString>(_info->platform) : std::nullopt);
    return l->pick(QStringLiteral("Sending to: "), QStringLiteral("Gönderilecek cihaz: ")) + device;
}

bool SendToTv::toTv() const
{
    return _info && tvPlatform(_info->platform);
}

// Filled at the first call, from const getters too, which is why _accounts is mutable. From then
// on it is a fixed set: an account added later starts unticked, and the id of a removed one stays
// behind without effect because readers walk the profile list, not this set.
QSet<QString> &SendToTv::_ticked() const
{
    if (!_accounts) {
        QSet<QString> all;
        for (const Profile &profile : AppState::instance().profiles().profiles())
            all.insert(profile.id());
        _accounts = std::move(all);
    }
    return *_accounts;
}

// Keeps the order of the account list; the set itself has no order.
QList<Profile> SendToTv::_chosenAccounts() const
{
    QList<Profile> chosen;
    const QSet<QString> &ticked = _ticked();
    for (const Profile &profile : AppState::instance().profiles().profiles()) {
        if (ticked.contains(profile.id()))
            chosen.append(profile);
    }
    return chosen;
}

QVariantList SendToTv::accounts() const
{
    const QSet<QString> &ticked = _ticked();
    QVariantList rows;
    for (const Profile &profile : AppState::instance().profiles().profiles()) {
        rows.append(QVariantMap{{QStringLiteral("id"), profile.id()},
                                {QStringLiteral("name"), profile.name()},
                                {QStringLiteral("subtitle"), accountSecondLine(profile)},
                                {QStringLiteral("ticked"), ticked.contains(profile.id())}});
    }
    return rows;
}

bool SendToTv::pinShown() const
{
    return AdultLock::instance().pinRecord().has_value();
}

bool SendToTv::serversShown() const
{
    return !MediaSourceService::instance().store().servers().isEmpty();
}

// The PIN and servers switches count only while their rows are shown. _includePin starts as true,
// so without pinShown() a device with no PIN would seem to have something to send when nothing is
// ticked.
bool SendToTv::somethingChosen() const
{
    return !_chosenAccounts().isEmpty() || _includeSettings || (_includePin && pinShown())
           || (_includeServers && serversShown());
}

QString SendToTv::formatCode(const QString &text)
{
    // Normalising comes before the cut, so separators don't use up the eight places: "ABCD-EFGHJK"
    // becomes "ABCDEFGH" and is shown as "ABCD-EFGH".
    return DeviceCode::format(DeviceCode::normalize(text).left(8));
}

void SendToTv::editCode(const QString &text)
{
    const QString formatted = formatCode(text);
    const bool hadError = _error.has_value();
    _error.reset();
    // The field shows this text even when it equals the last one: the
    // edit may have added only characters that were dropped.
    _code = formatted;
    // codeChanged goes out on every edit, while changed, which makes the whole page read again,
    // follows only if an error was cleared.
    Q_EMIT codeChanged();
    if (hadError)
        Q_EMIT changed();
}

// Set _error, _target and _info before calling this: the signal makes the page read them at once,
// together with the new step.
void SendToTv::_go(Step step)
{
    _step = step;
    Q_EMIT changed();
}

// The two flags decide which buttons the failed step offers. They are replaced together on each
// failure, so nothing carries over from an earlier one.
void SendToTv::_fail(QString text, bool retry, bool edit)
{
    _error = std::move(text);
    _retryAllowed = retry;
    _editAllowed = edit;
    _go(Step::failed);
}

void SendToTv::submitCode()
{
    if (_disposed)
        return;
    const QString code = DeviceCode::normalize(_code);
    // A refused code leaves the step as it is and asks the relay nothing. The text is set before
    // the signals so that it is already readable when the field takes the focus.
    if (std::optional<QString> refused = codeRefusal(*L10n::active(), code)) {
        _error = std::move(refused);
        Q_EMIT changed();
        Q_EMIT codeRefused();
        return;
    }
    _error.reset();
    _go(Step::loading);
    // Raising the generation here makes an older lookup's answer worthless, so the latest code
    // wins even if the answers arrive out of order. _target stays unset until the answer brings
    // it.
    _lookUp(this, ++_generation, code, std::nullopt);
}

void SendToTv::use(const QString &sid, const QString &pub)
{
    if (_disposed)
        return;
    // Kept before the answer arrives, because canRetry() needs a target when this lookup fails on
    // the network and tryAgain() repeats it with the same sid and pub.
    _target = HandoffTarget{sid, pub};
    _go(Step::loading);
    _lookUp(this, ++_generation, std::nullopt, *_target);
}

// Exactly one of code and target is given. The arguments are taken by value since the coroutine
// lives on after the caller has returned, and self turns null if the page is deleted meanwhile.
QCoro::Task<void> SendToTv::_lookUp(QPointer<SendToTv> self, quint64 generation, std::optional<QString> code,
                                    std::optional<HandoffTarget> target)
{
    const std::shared_ptr<HandoffClient> client = self->_client();
    std::optional<HandoffInfo> found;
    std::optional<HandoffError> error;
    try {
        QCoro::Task<HandoffInfo> asking =
            client->info(code, target ? std::optional<QString>(target->sid) : std::nullopt);
        HandoffInfo info = co_await std::move(asking);
        // A typed code's answer names the receiver; a given target is its own.
        if (code && (!validHandoffSid(info.sid) || !validHandoffPub(info.pub)))
            throw HandoffException(HandoffError::server);
        // Any state other than "waiting" means this session can't take another envelope, and is
        // reported like a send that was already made.
        if (info.state != QLatin1String("waiting"))
            throw HandoffException(HandoffError::alreadySent);
        found = std::move(info);
    } catch (const HandoffException &e) {
        error = e.error();
    }
    // The null test must come first: the generation is read through self.
    if (!self || generation != self->_generation)
        co_return;
    // A typed code goes back to connect with the message under the field, where it can be
    // corrected. A given target has no field to return to, so it ends in failed, with a retry only
    // for network trouble.
    if (error && code) {
        self->_error = *error == HandoffError::expired ? lookupExpiredText() : errorTextOf(*L10n::active(), *error);
        self->_go(Step::connect);
        co_return;
    }
    if (error) {
        self->_fail(errorTextOf(*L10n::active(), *error), *error == HandoffError::network, false);
        co_return;
    }
    // The sid and pub from a typed code's answer become the target only here, after the check
    // above. A target passed to use() is kept as it was and not replaced by the relay's answer.
    if (code)
        self->_target = HandoffTarget{found->sid, *found->pub};
    self->_info = found;
    self->_go(Step::form);
}

void SendToTv::tickAccount(const QString &id, bool on)
{
    if (on)
        _ticked().insert(id);
    else
        _ticked().remove(id);
    Q_EMIT changed();
}

void SendToTv::setIncludeSettings(bool on)
{
    _includeSettings = on;
    Q_EMIT changed();
}

void SendToTv::setIncludeServers(bool on)
{
    _includeServers = on;
    Q_EMIT changed();
}

void SendToTv::setIncludePin(bool on)
{
    // Only turning the switch off is held back, and only until the PIN has passed once;
    // _pinEntered then lets it move freely until again() clears it.
    if (!on && AdultLock::instance().hasPin() && !_pinEntered) {
        Q_EMIT pinWanted(QStringLiteral("keepOff"), pick("Enter the adult content PIN to send without it.",
                                                         "PIN olmadan göndermek için yetişkin içerik PIN'ini girin."));
        // The switch shows on until the PIN passed.
        Q_EMIT changed();
        return;
    }
    _includePin = on;
    Q_EMIT changed();
}

void SendToTv::pinAnswered(const QString &purpose, bool passed)
{
    // A wrong or cancelled PIN changes nothing: the form stays open and the switch stays on.
    if (!passed || _disposed)
        return;
    // One correct answer serves both purposes, so a user who gave the PIN to leave it out is not
    // asked again by send().
    _pinEntered = true;
    if (purpose == QLatin1String("keepOff")) {
        _includePin = false;
        Q_EMIT changed();
    } else if (purpose == QLatin1String("send") && _target) {
        // Goes straight to sending because send() checked the choice before it asked. _target is
        // tested again, as again() may have cleared it while the prompt was open.
        _startSend();
    }
}

void SendToTv::send()
{
    if (!_target || _disposed)
        return;
    // An envelope already sealed for this session is a repeat after a failure. Its content is
    // fixed, so neither the ticks nor the PIN are looked at again.
    const bool reuse = _sealed && _sealed->sid == _target->sid;
    if (!reuse) {
        if (!somethingChosen())
            return;
        // The PIN guards the accounts and their passwords; sending settings or servers alone does
        // not ask for it.
        if (!_chosenAccounts().isEmpty() && AdultLock::instance().hasPin() && !_pinEntered) {
            Q_EMIT pinWanted(QStringLiteral("send"),
                             pick("Enter the adult content PIN to send the accounts with their passwords.",
                                  "Hesapları şifreleriyle göndermek için yetişkin içerik PIN'ini girin."));
            return;
        }
    }
    _startSend();
}

// Callers have made sure that _target is set. It is copied into the coroutine, so a later reset of
// the member does not reach the running send.
void SendToTv::_startSend()
{
    _error.reset();
    _go(Step::sending);
    _deliver(this, ++_generation, *_target);
}

// Seals once per session and keeps the result, so a retry posts the very same envelope. That makes
// a lost answer recoverable: the first post arrives but ends as network, the retry has reused set,
// and the relay's alreadySent then counts as success. With a freshly sealed envelope the same
// error is a real failure.
QCoro::Task<void> SendToTv::_deliver(QPointer<SendToTv> self, quint64 generation, HandoffTarget target)
{
    const std::shared_ptr<HandoffClient> client = self->_client();
    bool reused = false;
    std::optional<HandoffError> error;
    bool broken = false;
    try {
        QString envelope;
        if (self->_sealed && self->_sealed->sid == target.sid) {
            envelope = self->_sealed->envelope;
            reused = true;
        } else {
            const std::optional<Profile> active = AppState::instance().profile();
            QCoro::Task<HandoffPayload> building =
                buildHandoffPayload(self->_chosenAccounts(), active, self->_includePin, std::nullopt,
                                    self->_includeServers, self->_includeSettings, target.sid);
            const HandoffPayload payload = co_await std::move(building);
            // Building the payload may take a while. Without this check an abandoned send would
            // write _sealed into a page that is gone or has moved on.
            if (!self || generation != self->_generation)
                co_return;
            envelope = sealHandoff(payload.encode(), b64uDecode(target.pub));
            // The limit applies to the sealed text, not the payload. Throwing before _sealed is
            // set means that nothing too big is kept for reuse.
            if (envelope.size() > HandoffKeyPair::kMaxEnvelope)
                throw HandoffException(HandoffError::tooBig);
            // Stored before posting, since a failed post is just the case in which the envelope is
            // needed again.
            self->_sealed = Sealed{envelope, target.sid};
        }
        QCoro::Task<void> sending = client->send(envelope, target.sid);
        co_await std::move(sending);
    } catch (const HandoffException &e) {
        error = e.error();
    } catch (const std::exception &e) {
        // A stored password that could not be read, a key that would not
        // seal: the user can only try again, which must not spin for ever.
        zlog("handoff", QStringLiteral("send failed: ") + QString::fromUtf8(e.what()));
        broken = true;
    } catch (...) {
        zlog("handoff", QStringLiteral("send failed"));
        broken = true;
    }
    if (!self || generation != self->_generation)
        co_return;
    if (broken) {
        self->_fail(errorTextOf(*L10n::active(), HandoffError::server), true, false);
        co_return;
    }
    if (error && !(*error == HandoffError::alreadySent && reused)) {
        // If the relay finds it too big, the kept envelope must go: its sid would still match
        // after edit(), and send() would post it again without regard to the new ticks.
        if (*error == HandoffError::tooBig)
            self->_sealed.reset();
        // Retry is offered where the same envelope may still get through later. An expired or used
        // session needs a new code, and tooBig leads back to the form instead.
        const bool retry = *error == HandoffError::network || *error == HandoffError::rateLimited
                           || *error == HandoffError::server;
        self->_fail(errorTextOf(*L10n::active(), *error), retry, *error == HandoffError::tooBig);
        co_return;
    }
    // An envelope sent again and refused as already there got through the
    // first time.
    self->_sent(generation, target);
}

void SendToTv::_sent(quint64 generation, HandoffTarget target)
{
    _go(Step::sent);
    // An older timer is removed first, or the assignment below would lose the pointer to it and
    // leave it running.
    _stopTimer();
    _statusTimer = new QTimer(this);
    _statusTimer->setInterval(kPollEveryMs);
    connect(_statusTimer, &QTimer::timeout, this, [this, generation, target] {
        // Only one status request runs at a time. If the one sent at 2 s is answered at 7 s, the
        // ticks at 4 s and 6 s are skipped and the next request goes out at 8 s.
        if (_statusInFlight || generation != _generation)
            return;
        _follow(this, generation, target);
    });
    _statusTimer->start();
}

void SendToTv::_stopTimer()
{
    if (_statusTimer) {
        _statusTimer->stop();
        // Deleted later rather than at once, because this can be reached from the timer's own
        // timeout handler.
        _statusTimer->deleteLater();
        _statusTimer = nullptr;
    }
}

QCoro::Task<void> SendToTv::_follow(QPointer<SendToTv> self, quint64 generation, HandoffTarget target)
{
    self->_statusInFlight = true;
    const std::shared_ptr<HandoffClient> client = self->_client();
    std::optional<HandoffStatus> status;
    std::optional<HandoffError> error;
    try {
        QCoro::Task<HandoffStatus> asking = client->status(target.sid);
        status = co_await std::move(asking);
    } catch (const HandoffException &e) {
        error = e.error();
    }
    if (!self)
        co_return;
    // Cleared before the generation check: an outdated answer must still release the flag, or the
    // timer of a newer send would skip every tick.
    self->_statusInFlight = false;
    if (generation != self->_generation)
        co_return;
    if (status && status->received()) {
        self->_stopTimer();
        self->_go(Step::received);
    } else if (status && status->failed()) {
        // The generation stays the same on a final result, so the timer has to be stopped here or
        // it would keep asking. Neither retry nor edit is offered, which leaves again() with a new
        // code.
        self->_stopTimer();
        self->_fail(pick("The device refused it, or couldn't read it.", "Cihaz kabul etmedi ya da okuyamadı."), false,
                    false);
    } else if (error == HandoffError::expired) {
        self->_stopTimer();
        self->_fail(errorTextOf(*L10n::active(), HandoffError::expired), false, false);
    }
    // Anything else: the next tick asks again.
}

void SendToTv::tryAgain()
{
    if (!canRetry() || _disposed)
        return;
    // With _info present the lookup had succeeded and the send failed, so the send is repeated.
    // Otherwise the lookup of the given target is what failed.
    if (_info)
        send();
    else
        use(_target->sid, _target->pub);
}

void SendToTv::edit()
{
    if (!canEdit())
        return;
    _editAllowed = false;
    _error.reset();
    _go(Step::form);
}

// Forgets the session and the entered PIN, so the next receiver needs a new code and the PIN
// again. The ticked accounts and the include switches keep their values.
void SendToTv::again()
{
    ++_generation;
    _stopTimer();
    _sealed.reset();
    _pinEntered = false;
    _target.reset();
    _info.reset();
    _error.reset();
    _code.clear();
    Q_EMIT codeChanged();
    _go(Step::connect);
}

// Final, since _disposed is never set back. It may run twice, once from the page and once from the
// destructor; the second call finds no timer and only raises the generation.
void SendToTv::dispose()
{
    _disposed = true;
    ++_generation;
    _stopTimer();
}

} // namespace zelvo
