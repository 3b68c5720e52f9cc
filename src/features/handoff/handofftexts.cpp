/*
 * Turns the state and the payload of a handoff into strings: fixed names for the views to switch
 * on, and sentences picked in English or Turkish through the localisation passed in. No function
 * keeps state between calls apart from a constant list and a compiled pattern, so a text follows
 * the language of the object given with that call. The sentence about an incoming payload is built
 * on the label for its sender, which comes from two strings of the payload. Account names and the
 * countdown read the same in both languages.
 */
#include "features/handoff/handofftexts.h"

#include "l10n/applocalizations.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace zelvo {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a stage is added. The empty string after it is left for a value outside the enumeration.
QString handoffStageName(HandoffStage stage)
{
    switch (stage) {
    case HandoffStage::opening: return QStringLiteral("opening");
    case HandoffStage::waiting: return QStringLiteral("waiting");
    case HandoffStage::received: return QStringLiteral("received");
    case HandoffStage::applying: return QStringLiteral("applying");
    case HandoffStage::done: return QStringLiteral("done");
    case HandoffStage::failed: return QStringLiteral("failed");
    case HandoffStage::expired: return QStringLiteral("expired");
    }
    return {};
}

QString handoffFailureName(HandoffFailure failure)
{
    switch (failure) {
    case HandoffFailure::noService: return QStringLiteral("noService");
    case HandoffFailure::network: return QStringLiteral("network");
    case HandoffFailure::rateLimited: return QStringLiteral("rateLimited");
    case HandoffFailure::device: return QStringLiteral("device");
    case HandoffFailure::unbound: return QStringLiteral("unbound");
    case HandoffFailure::server: return QStringLiteral("server");
    case HandoffFailure::unreadable: return QStringLiteral("unreadable");
    case HandoffFailure::apply: return QStringLiteral("apply");
    }
    return {};
}

QString handoffFailureText(const AppLocalizations &l10n, HandoffFailure failure)
{
    switch (failure) {
    case HandoffFailure::noService:
        return l10n.pick(QStringLiteral("This build of Zelvo Player has no device service, so it can't receive "
                                        "accounts or settings from another device."),
                         QStringLiteral("Zelvo Player'ın bu sürümünde cihaz hizmeti yok; bu yüzden başka bir "
                                        "cihazdan hesap ya da ayar alamaz."));
    case HandoffFailure::network:
        return l10n.pick(QStringLiteral("Couldn't reach Zelvo Player's server. Check the internet connection and try again."),
                         QStringLiteral("Zelvo Player sunucusuna ulaşılamadı. İnternet bağlantısını kontrol edip yeniden deneyin."));
    case HandoffFailure::rateLimited:
        return l10n.pick(QStringLiteral("Too many tries. Wait a few minutes and try again."),
                         QStringLiteral("Çok fazla deneme yapıldı. Birkaç dakika bekleyip yeniden deneyin."));
    case HandoffFailure::device:
        return l10n.pick(QStringLiteral("This device couldn't be verified with the server. Try again in a moment."),
                         QStringLiteral("Bu cihaz sunucuda doğrulanamadı. Biraz sonra yeniden deneyin."));
    case HandoffFailure::unbound:
        return l10n.pick(QStringLiteral("This device can't receive from a phone yet. Add an IPTV account to it by hand "
                                        "first; after that, transfers from the phone work."),
                         QStringLiteral("Bu cihaz henüz telefondan aktarım alamıyor. Önce bir IPTV hesabını elle "
                                        "ekleyin; ondan sonra telefondan aktarım çalışır."));
    case HandoffFailure::unreadable:
        return l10n.pick(QStringLiteral("What arrived couldn't be read. Send it again from the phone."),
                         QStringLiteral("Gelen bilgiler okunamadı. Telefondan yeniden gönderin."));
    case HandoffFailure::apply:
        return l10n.pick(QStringLiteral("Couldn't save what arrived. Try again."),
                         QStringLiteral("Gelen bilgiler kaydedilemedi. Yeniden deneyin."));
    // Leaves the switch to share the general sentence below with a value that no case knows, so
    // the page has something to show for either.
    case HandoffFailure::server:
        break;
    }
    return l10n.pick(QStringLiteral("Something went wrong on the server. Try again."),
                     QStringLiteral("Sunucuda bir sorun oluştu. Yeniden deneyin."));
}

// The platform decides first; the device only refines it on "ios" and "android". Comparisons are
// exact, so "iOS" would end as "Another device".
QString handoffFromLabel(const AppLocalizations &l10n, const QString &platform, const QString &device)
{
    const bool phone = device == QLatin1String("phone");
    const bool tablet = device == QLatin1String("tablet");
    if (platform == QLatin1String("ios")) {
        // A product name reads the same in both languages, so no pick is needed here.
        if (phone)
            return QStringLiteral("iPhone");
        if (tablet)
            return QStringLiteral("iPad");
        return l10n.pick(QStringLiteral("An iPhone or iPad"), QStringLiteral("iPhone ya da iPad"));
    }
    if (platform == QLatin1String("android")) {
        if (phone)
            return l10n.pick(QStringLiteral("An Android phone"), QStringLiteral("Android telefon"));
        if (tablet)
            return l10n.pick(QStringLiteral("An Android tablet"), QStringLiteral("Android tablet"));
        return l10n.pick(QStringLiteral("An Android device"), QStringLiteral("Android cihaz"));
    }
    static const QStringList computers{QStringLiteral("desktop"), QStringLiteral("macos"), QStringLiteral("windows"),
                                       QStringLiteral("linux")};
    if (computers.contains(platform))
        return l10n.pick(QStringLiteral("A computer"), QStringLiteral("Bilgisayar"));
    return l10n.pick(QStringLiteral("Another device"), QStringLiteral("Başka bir cihaz"));
}

// Collects the parts in a fixed order (accounts, settings, PIN, servers), joins them, then puts
// the sender in front.
QString handoffIncomingText(const AppLocalizations &l10n, const HandoffPayload &payload)
{
    const bool tr = l10n.isTurkish();
    QStringList parts;
    // Turkish keeps the noun singular after a number, so only English needs its own form for 1.
    if (const qsizetype n = payload.accounts.size(); n > 0) {
        if (tr)
            parts << QStringLiteral("%1 hesap").arg(n);
        else
            parts << (n == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(n));
    }
    const QString settings = l10n.pick(QStringLiteral("settings"), QStringLiteral("ayarlar"));
    if (!payload.settings.isEmpty())
        parts << settings;
    // An adult section without a PIN adds nothing to the sentence.
    if (payload.adult && payload.adult->pin)
        parts << l10n.pick(QStringLiteral("the adult content PIN"), QStringLiteral("yetişkin içerik PIN'i"));
    if (payload.media && !payload.media->isEmpty()) {
        const qsizetype n = payload.media->size();
        if (tr)
            parts << QStringLiteral("%1 Ev Ağı sunucusu").arg(n);
        else
            parts << (n == 1 ? QStringLiteral("1 Home Media server") : QStringLiteral("%1 Home Media servers").arg(n));
    }
    // This also keeps parts.last() below valid, which must not be called on an empty list.
    if (parts.isEmpty())
        parts << settings;

    QString joined = parts.last();
    // With three parts, takeLast removes the third, the comma joins the first two, and the result
    // is "2 accounts, settings and the adult content PIN". A single part stays as it is.
    if (parts.size() > 1) {
        const QString last = parts.takeLast();
        joined = parts.join(QStringLiteral(", ")) + l10n.pick(QStringLiteral(" and "), QStringLiteral(" ve ")) + last;
    }
    // A missing device becomes an empty string, which matches neither "phone" nor "tablet", so
    // "android" then gives "An Android device".
    const QString from = handoffFromLabel(l10n, payload.platform, payload.device.value_or(QString()));
    // The Turkish verb stands at the end, so the two languages need separate sentences rather than
    // one translated verb: "Android telefon 2 hesap ve ayarlar gönderiyor."
    if (tr)
        return from + QLatin1Char(' ') + joined + QStringLiteral(" gönderiyor.");
    return from + QStringLiteral(" is sending ") + joined + QLatin1Char('.');
}

QString handoffAccountNames(const HandoffPayload &payload)
{
    // Requiring "://" keeps "example.com:8080" from being read as an address whose scheme is
    // "example.com".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QStringList names;
    for (const HandoffAccount &account : payload.accounts) {
        if (!account.name.isEmpty()) {
            names << account.name;
            continue;
        }
        QString url = account.url.trimmed();
        if (!scheme.match(url).hasMatch())
            url.prepend(QStringLiteral("http://"));
        // Only the host is taken, so a port, a path or user data in the address stays off the
        // screen. An address that strict parsing refuses adds an empty entry.
        const QUrl parsed(url, QUrl::StrictMode);
        names << (parsed.isValid() ? parsed.host() : QString());
    }
    return names.join(QStringLiteral(" • "));
}

// A negative time counts as zero. Adding 999 before the integer division rounds up: 1 ms gives
// 1000 / 1000 = 1, 1000 ms gives 1999 / 1000 = 1, and 1001 ms gives 2000 / 1000 = 2.
QString handoffClock(std::chrono::milliseconds left)
{
    const qint64 ms = qMax<qint64>(0, left.count());
    const qint64 seconds = (ms + 999) / 1000;
    // Seconds are padded to two digits, minutes are not, and there is no hour field: 3661 seconds
    // show as "61:01".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace zelvo
