// The forgot-PIN way out: an account's password or playlist link proves the
// user may remove the PIN.
#include "features/adult/adultlock.h"

#include "core/linkurl.h"
#include "core/playlistlinks.h"

#include <QPointer>
#include <QRegularExpression>

namespace zelvo {

// An M3U account proves itself by its link, any other by its password. A link of blanks counts as
// none, while a password is taken exactly as stored, in line with opensWith().
bool AdultLock::hasRecoverySecret(const Profile &profile)
{
    if (profile.kind() == ProfileKind::m3u)
        return !profile.url().trimmed().isEmpty();
    return !profile.password().isEmpty();
}

// An open account that has a secret is the only one accepted; the other saved accounts count only
// when no account is open or the open one has no secret.
QList<Profile> AdultLock::recoveryAccounts() const
{
    const std::optional<Profile> open = _hooks.openAccount();
    if (open && hasRecoverySecret(*open))
        return {*open};
    QList<Profile> accounts;
    for (const Profile &profile : _hooks.savedAccounts()) {
        if (hasRecoverySecret(profile))
            accounts.append(profile);
    }
    return accounts;
}

bool AdultLock::accountsWithoutPassword() const
{
    return recoveryAccounts().isEmpty() && !_hooks.savedAccounts().isEmpty();
}

// Reduces a link to a form for comparison: blanks and piped headers go, the rest is made
// canonical, and slashes at the end of the part before the query are dropped. So ".../list/?a=1"
// and ".../list?a=1" get the same key, while the query still has to match.
QString AdultLock::_linkKey(const QString &link)
{
    const QString canonical = canonicalM3uLink(splitPipeHeaders(link.trimmed()).link);
    const qsizetype query = canonical.indexOf(QLatin1Char('?'));
    QString address = query < 0 ? canonical : canonical.left(query);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return query < 0 ? address : address + canonical.mid(query);
}

// Finds the first non-empty "password" parameter in the link's query, whatever the case of its
// name: "?username=a&password=b" gives b. The loop runs on after a hit because a later part that
// cannot be decoded still voids the result.
std::optional<QString> AdultLock::_linkPassword(const QString &link)
{
    static const QRegularExpression scheme(QStringLiteral(R"(\A[a-z][a-z0-9+.\-]*://)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString address = splitPipeHeaders(link.trimmed()).link;
    // A link typed without a scheme, such as "host/list?password=b", gets one so that it can be
    // parsed.
    if (!scheme.match(address).hasMatch())
        address.prepend(QStringLiteral("http://"));
    const std::optional<LinkUrl> url = LinkUrl::parse(address);
    if (!url)
        return std::nullopt;
    std::optional<QString> password;
    for (const QStringView part : QStringView(url->query).split(QLatin1Char('&'))) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        bool nameOk = true, valueOk = true;
        const QString name = LinkUrl::percentDecode(eq < 0 ? part : part.left(eq), true, &nameOk);
        const QString value = eq < 0 ? QString() : LinkUrl::percentDecode(part.mid(eq + 1), true, &valueOk);
        // A query that cannot be read gives no password at all.
        if (!nameOk || !valueOk)
            return std::nullopt;
        if (!password && name.toLower() == QLatin1String("password") && !value.isEmpty())
            password = value;
    }
    return password;
}

// An Xtream password must match exactly, blanks included. For an M3U account either the whole
// link, compared by key, or just the password inside it will do.
bool AdultLock::opensWith(const Profile &profile, const QString &text)
{
    if (profile.kind() == ProfileKind::xtream)
        return !text.isEmpty() && text == profile.password();
    const QString typed = text.trimmed();
    const QString url = profile.url().trimmed();
    if (typed.isEmpty() || url.isEmpty())
        return false;
    if (_linkKey(typed) == _linkKey(url))
        return true;
    const std::optional<QString> password = _linkPassword(url);
    return password && typed == *password;
}

bool AdultLock::showsSecretOf(const Profile &profile, const QString &text)
{
    const QString typed = text.trimmed();
    if (profile.kind() != ProfileKind::m3u || typed.isEmpty())
        return false;
    if (opensWith(profile, typed))
        return true;
    const std::optional<QString> password = _linkPassword(profile.url());
    if (!password)
        return false;
    // Looks for the password anywhere in the text, first as typed and then percent-decoded, so
    // "p%40ss" is found to hold "p@ss". Text that cannot be decoded is treated as showing the
    // secret.
    if (typed.contains(*password))
        return true;
    bool ok = true;
    const QString decoded = LinkUrl::percentDecode(typed, false, &ok);
    return !ok || decoded.contains(*password);
}

QCoro::Task<PinCheck> AdultLock::recover(QString text)
{
    if (waitLeft())
        co_return PinCheck::wait;
    const QList<Profile> accounts = recoveryAccounts();
    if (accounts.isEmpty())
        co_return PinCheck::wrong;
    bool matched = false;
    // All accounts are compared before the single _count() call, so one typed text costs one try
    // however many accounts are saved.
    for (const Profile &profile : accounts)
        matched = matched || opensWith(profile, text);
    // The PIN is removed only when _count() answers ok. An exception from removePin() passes to
    // the caller, which can thereby tell a failed removal from a wrong secret.
    const PinCheck answer = _count(matched);
    if (answer == PinCheck::ok)
        co_await removePin();
    co_return answer;
}

QCoro::Task<bool> AdultLock::resetWithoutAccounts()
{
    // Applies only when a PIN exists and no account is saved; with a saved account, recover() is
    // the way.
    if (!hasPin() || !_hooks.savedAccounts().isEmpty())
        co_return false;
    QPointer<AdultLock> self(this);
    // Showing adult content is switched off before the PIN goes, so an exception here leaves the
    // PIN in place. The lock may be destroyed during the await, hence the test of self before the
    // next member call.
    co_await setShowAdult(false);
    if (!self)
        co_return false;
    co_await removePin();
    co_return true;
}

} // namespace zelvo
