/*
 * Handles a media server's address for use away from home: it normalises what the user typed,
 * words the check errors and reach labels, and runs the dialogue that sets up outside use.
 * askOutsideUse alternates between a reach sheet and a sign-in sheet, both supplied by the caller.
 * It stores nothing itself but returns the changed connection, with the password beside it when
 * one was entered.
 */
#include "features/remoteaccess/outsideaccess.h"

#include "features/remoteaccess/remoteaccessdetector.h"

#include <QUrl>

namespace zelvo {

std::optional<QString> parseOutsideAddress(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only text without a scheme gets https. An explicit http address is not upgraded; it goes on
    // to the isSecureUrl check as typed.
    if (!t.contains(QLatin1String("://")))
        t.prepend(QStringLiteral("https://"));
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || !RemoteEndpoint::isSecureUrl(url))
        return std::nullopt;
    // The path always ends in a slash, so "host/dav" and "host/dav/" give the same result and
    // names can be resolved below it.
    QString path = url.path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    else if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Rebuilt from scheme, host, port and path alone, so a user name, password, query or fragment
    // typed into the address is dropped.
    QUrl out;
    out.setScheme(url.scheme());
    out.setHost(url.host());
    // -1 means that no port was written; it is left out so the scheme's default applies.
    if (url.port() != -1)
        out.setPort(url.port());
    out.setPath(path);
    return out.toString();
}

bool isCleartextAddress(const QString &text)
{
    // Text without a scheme is not cleartext here, in line with parseOutsideAddress, which reads
    // it as https.
    return text.trimmed().toLower().startsWith(QLatin1String("http://"));
}

QString remoteCheckError(const AppLocalizations &l10n, WebdavCheck check)
{
    switch (check) {
    case WebdavCheck::badLogin:
    case WebdavCheck::forbidden:
        return l10n.pick(QStringLiteral("Wrong user name or password."), QStringLiteral("Kullanıcı adı veya şifre yanlış."));
    case WebdavCheck::notWebdav:
        return l10n.pick(QStringLiteral("This address doesn't answer as a WebDAV server."),
                         QStringLiteral("Bu adres bir WebDAV sunucusu gibi yanıt vermiyor."));
    case WebdavCheck::insecure:
        return l10n.pick(QStringLiteral("Use an https:// address: the password is never sent over the internet unencrypted."),
                         QStringLiteral("Adres https:// ile başlamalı: şifreniz internette asla şifrelenmeden gönderilmez."));
    case WebdavCheck::unreachable:
    // ok has no text of its own and would get the unreachable message, so call this only after a
    // failed check.
    case WebdavCheck::ok:
        break;
    }
    return l10n.pick(QStringLiteral("Can't reach this address. Check it and your internet connection, then try again."),
                     QStringLiteral("Bu adrese ulaşılamıyor. Adresi ve internet bağlantınızı kontrol edip tekrar deneyin."));
}

std::optional<QString> remoteReachTag(const AppLocalizations &l10n, const MediaConnection &connection)
{
    // Without an outside endpoint there is no label, whatever the reach says.
    if (!connection.outside || connection.reach == MediaReach::inside)
        return std::nullopt;
    if (connection.reach == MediaReach::both)
        return l10n.pick(QStringLiteral("Home + Outside"), QStringLiteral("Evde + Dışarıda"));
    return l10n.pick(QStringLiteral("Outside"), QStringLiteral("Dışarıda"));
}

namespace {

RemoteEndpoint endpointOf(const OutsideLogin &login)
{
    // The password is not put into the endpoint; askOutsideUse returns it separately.
    return RemoteEndpoint {login.address, login.username, QString()};
}

} // namespace

QCoro::Task<std::optional<OutsideUse>> askOutsideUse(OutsideSheets sheets, MediaConnection connection, QString address,
                                                     std::optional<MediaReach> current)
{
    // Signed in needs a current choice that includes outside and a stored endpoint; a stored
    // endpoint alone is not enough.
    const bool signedIn = current && *current != MediaReach::inside && connection.outside.has_value();
    // Asked after each sheet closes, because the screen behind it may have gone in the meantime.
    // Without a callback the screen counts as shown.
    const auto shown = [&sheets] { return !sheets.shown || sheets.shown(); };
    // Each closed sign-in sheet shows the reach sheet again: the user ends
    // the loop by choosing or closing.
    while (true) {
        const std::optional<_ReachPick> pick = co_await sheets.reach(displayRemoteUrl(address), current, signedIn);
        if (!pick || !shown())
            co_return std::nullopt;
        // A pick without a reach asks for a sign-in only. The current reach is kept, or both is
        // used when there is none yet.
        if (!pick->reach) {
            const RemoteEndpoint stored = connection.outside.value_or(RemoteEndpoint {address, std::nullopt, QString()});
            const std::optional<OutsideLogin> login = co_await sheets.signIn(stored.url, stored.username);
            if (!shown())
                co_return std::nullopt;
            if (login)
                co_return OutsideUse {connection.withReach(current.value_or(MediaReach::both), endpointOf(*login)),
                                      login->password};
            continue;
        }
        const MediaReach reach = *pick->reach;
        // Choosing inside passes no outside endpoint on and needs no sign-in.
        if (reach == MediaReach::inside)
            co_return OutsideUse {connection.withReach(MediaReach::inside, std::nullopt), std::nullopt};
        // Someone already signed in can switch reach without a new login, so the stored endpoint
        // is reused and no password is returned.
        if (signedIn)
            co_return OutsideUse {connection.withReach(reach, connection.outside), std::nullopt};
        // A stored user name is offered again, but the address is the one passed in, not the
        // stored one.
        std::optional<QString> user;
        if (connection.outside)
            user = connection.outside->username;
        const std::optional<OutsideLogin> login = co_await sheets.signIn(address, user);
        if (!shown())
            co_return std::nullopt;
        if (login)
            co_return OutsideUse {connection.withReach(reach, endpointOf(*login)), login->password};
    }
}

} // namespace zelvo
