#include "ui/accounts/profileform.h"

#include "analytics/analytics.h"
#include "analytics/playlistsource.h"
#include "core/playlistlinks.h"
#include "data/accountlink.h"
#include "data/friendlyerror.h"
#include "data/profilestoreerror.h"
#include "data/sources/sourcefactory.h"
#include "features/adult/adultlock.h"
#include "state/appstate.h"
#include "ui/accounts/profilelist.h"
#include "ui/kit/l10n.h"

#include <QDateTime>
#include <QUrl>
#include <exception>

namespace zelvo {

// One run of "Connect and save": the source it signs in with, and whether
// the form gave it up.
struct ProfileForm::SignIn {
    std::shared_ptr<IptvSource> source;
    bool cancelled = false;
};

ProfileForm::ApiFactory ProfileForm::apiFactory = [](const Profile &profile) { return sourceFor(profile); };

namespace {

QString required()
{
    return L10n::active()->pick(QStringLiteral("Required"), QStringLiteral("Zorunlu alan"));
}

QString hostOf(const QString &address)
{
    return QUrl(address).host();
}

} // namespace

ProfileForm::ProfileForm(QObject *parent)
    : QObject(parent)
{
}

ProfileForm::~ProfileForm()
{
    cancel();
}

void ProfileForm::setProfileId(const QString &id)
{
    if (id == _profileId)
        return;
    _profileId = id;
    _profile = id.isEmpty() ? std::nullopt : AppState::instance().profiles().byId(id);
    _kind = _profile ? _profile->kind() : ProfileKind::xtream;
    _keptPass.reset();
    _keptLink.reset();
    _keptEpg.reset();
    _url.clear();
    _user.clear();
    _pass.clear();
    _epg.clear();
    _name.clear();
    if (const std::optional<Profile> &p = _profile) {
        // A PIN guards the saved secrets whether or not adult content is
        // unlocked now.
        const bool pin = AdultLock::instance().hasPin();
        if (pin && !p->password().isEmpty())
            _keptPass = p->password();
        if (pin && p->kind() == ProfileKind::m3u && !p->url().trimmed().isEmpty())
            _keptLink = p->url();
        const QString guide = p->epg().value_or(QString());
        if (_keptLink && AdultLock::showsSecretOf(*p, guide))
            _keptEpg = guide;
        if (p->kind() == ProfileKind::m3u)
            _url = _keptLink ? QString() : p->url();
        else
            _url = parseAccountLink(p->url()).server;
        _user = p->username();
        _pass = _keptPass ? QString() : p->password();
        _epg = _keptEpg ? QString() : guide;
        _name = p->name();
    }
    _lastUrl = _url;
    Q_EMIT changed();
}

QString ProfileForm::kind() const
{
    return _kind == ProfileKind::m3u ? QStringLiteral("m3u") : QStringLiteral("xtream");
}

void ProfileForm::editUrl(const QString &text)
{
    _url = text;
    if (text.size() > _lastUrl.size() + 6)
        applyLink();
    _lastUrl = text;
    _error.clear();
    Q_EMIT changed();
}

void ProfileForm::editUsername(const QString &text)
{
    _user = text;
    Q_EMIT changed();
}

void ProfileForm::editPassword(const QString &text)
{
    _pass = text;
    Q_EMIT changed();
}

void ProfileForm::editEpg(const QString &text)
{
    _epg = text;
    Q_EMIT changed();
}

void ProfileForm::editName(const QString &text)
{
    _name = text;
    Q_EMIT changed();
}

void ProfileForm::pickKind(const QString &kind)
{
    _kind = kind == QLatin1String("m3u") ? ProfileKind::m3u : ProfileKind::xtream;
    _kindPicked = true;
    _playlistNote = false;
    _error.clear();
    Q_EMIT changed();
}

bool ProfileForm::autoKind() const
{
    return !_kindPicked && !linkKept() && (!_profile || _url.trimmed() != _profile->url());
}

void ProfileForm::applyLink()
{
    if (autoKind()) {
        if (const std::optional<bool> playlist = isM3uAccountLink(_url)) {
            _kind = *playlist ? ProfileKind::m3u : ProfileKind::xtream;
            _playlistNote = *playlist;
        }
    }
    // A playlist link is stored as it was given, never rewritten.
    if (_kind == ProfileKind::xtream) {
        const ParsedAccountLink parsed = parseAccountLink(_url);
        if (!parsed.server.isEmpty() && parsed.server != _url.trimmed())
            _url = parsed.server;
        if (parsed.hasCredentials()) {
            _user = *parsed.username;
            _pass = *parsed.password;
            _fromLink = true;
        }
    }
    _lastUrl = _url;
    Q_EMIT changed();
}

void ProfileForm::revealPassword()
{
    if (!_keptPass)
        return;
    _pass = *std::exchange(_keptPass, std::nullopt);
    Q_EMIT changed();
}

void ProfileForm::revealLink()
{
    if (!_keptLink)
        return;
    const QString link = *std::exchange(_keptLink, std::nullopt);
    const std::optional<QString> guide = std::exchange(_keptEpg, std::nullopt);
    if (_url.trimmed().isEmpty()) {
        _url = link;
        _lastUrl = _url;
    }
    if (guide && _epg.trimmed().isEmpty())
        _epg = *guide;
    Q_EMIT changed();
}

bool ProfileForm::validate()
{
    const bool m3u = _kind == ProfileKind::m3u;
    const bool urlGiven = !_url.trimmed().isEmpty();
    _urlError = urlGiven || (m3u && _keptLink) ? QString() : required();
    _userError = m3u || !_user.trimmed().isEmpty() ? QString() : required();
    const bool passGiven = !_pass.trimmed().isEmpty() || (_keptPass && _pass.isEmpty());
    _passError = m3u || passGiven ? QString() : required();
    return _urlError.isEmpty() && _userError.isEmpty() && _passError.isEmpty();
}

Profile ProfileForm::build(const QString &id) const
{
    const QString link = _url.trimmed();
    const QString name = _name.trimmed();
    Profile account;
    if (_kind == ProfileKind::m3u) {
        const PipeHeaders split = splitPipeHeaders(linkKept() ? *_keptLink : link);
        QString guide = _epg.trimmed();
        if (guide.isEmpty())
            guide = _keptEpg.value_or(QString()).trimmed();
        // Only the user agent of a link's headers is kept with the account.
        std::optional<QString> ua;
        if (split.headers.contains(QStringLiteral("User-Agent")))
            ua = split.headers.value(QStringLiteral("User-Agent"));
        else if (_profile && _profile->kind() == ProfileKind::m3u && _profile->url() == split.link)
            ua = _profile->ua();
        account = Profile(id, name, split.link, {}, {}, ProfileKind::m3u,
                          guide.isEmpty() ? std::nullopt : std::optional<QString>(guide), ua);
    } else {
        // The password exactly as typed: spaces can belong to it.
        const QString password = !_pass.isEmpty() ? _pass : _keptPass.value_or(QString());
        account = Profile(id, name, link, _user.trimmed(), password, ProfileKind::xtream);
    }
    if (name.isEmpty()) {
        const QString host = hostOf(_kind == ProfileKind::m3u ? account.playlistUrl() : account.base());
        account = account.copyWith(host.isEmpty() ? link : host);
    }
    return account;
}

bool ProfileForm::save()
{
    if (_busy)
        return false;
    applyLink();
    if (!validate()) {
        Q_EMIT changed();
        return false;
    }
    const QString id = _profile ? _profile->id()
                                : QStringLiteral("p") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const Profile account = build(id);
    auto signIn = std::make_shared<SignIn>();
    signIn->source = apiFactory(account);
    _busy = true;
    _error.clear();
    _signIn = signIn;
    Q_EMIT changed();
    run(this, signIn, account, !_profile);
    return true;
}

void ProfileForm::cancel()
{
    const std::shared_ptr<SignIn> signIn = std::exchange(_signIn, nullptr);
    if (!signIn)
        return;
    signIn->cancelled = true;
    if (signIn->source)
        signIn->source->close();
    _busy = false;
}

QString ProfileForm::takeNotice()
{
    return takeSetAsideNotice();
}

void ProfileForm::finish(const std::shared_ptr<SignIn> &signIn, const QString &error)
{
    if (signIn->source)
        signIn->source->close();
    if (_signIn != signIn)
        return;
    _signIn.reset();
    _busy = false;
    _error = error;
    Q_EMIT changed();
}

QCoro::Task<void> ProfileForm::run(QPointer<ProfileForm> self, std::shared_ptr<SignIn> signIn, Profile account,
                                   bool adding)
{
    const L10nPtr l10n = L10n::active();
    std::exception_ptr failure;
    if (!signIn->source) {
        failure = std::make_exception_ptr(std::logic_error("no source for the account"));
    } else {
        try {
            // The account information it answers is not needed here.
            QCoro::Task<AccountInfo> login = signIn->source->login();
            co_await login;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A form closed meanwhile stores nothing for an account the user
    // walked away from.
    if (signIn->cancelled || !self) {
        if (signIn->source)
            signIn->source->close();
        co_return;
    }
    if (failure) {
        self->finish(signIn, friendlyError(failure, *l10n));
        co_return;
    }

    QString error;
    try {
        QCoro::Task<void> storing = AppState::instance().profiles().upsert(account);
        co_await storing;
    } catch (const ProfileStoreError &refusal) {
        error = refusal.sentence();
    } catch (...) {
        error = friendlyError(std::current_exception(), *l10n);
    }
    if (error.isEmpty() && adding)
        Analytics::instance().playlistAdded(playlistSourceOf(account), std::nullopt, account.id());
    if (!self) {
        signIn->source->close();
        co_return;
    }
    self->finish(signIn, error);
    if (error.isEmpty())
        Q_EMIT self->saved(account.id());
}

} // namespace zelvo
