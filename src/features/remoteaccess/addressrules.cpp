/*
 * Judges host texts by their spelling alone, without any DNS lookup or network access. Dotted IPv4
 * texts are sorted into address ranges, and names are tested for whether they could belong to the
 * public DNS. The name test first rules out IP literals and known router names, then checks each
 * label, and last the ending against the local suffixes.
 */
#include "features/remoteaccess/addressrules.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

namespace zelvo {

namespace {

// Compared with the last label and with the last two joined by a dot, so entries need lower case
// and no leading dot.
const QSet<QString> &localSuffixes()
{
    static const QSet<QString> suffixes {
        QStringLiteral("local"),       QStringLiteral("lan"),       QStringLiteral("home"),
        QStringLiteral("arpa"),        QStringLiteral("localdomain"), QStringLiteral("internal"),
        QStringLiteral("intranet"),    QStringLiteral("corp"),      QStringLiteral("private"),
        QStringLiteral("localhost"),   QStringLiteral("test"),      QStringLiteral("invalid"),
        QStringLiteral("example"),     QStringLiteral("router"),    QStringLiteral("box"),
        QStringLiteral("gateway"),     QStringLiteral("domain"),    QStringLiteral("workgroup"),
        QStringLiteral("home.arpa"),
    };
    return suffixes;
}

} // namespace

const QStringList &routerSetupNames()
{
    static const QStringList names {
        QStringLiteral("routerlogin.net"),    QStringLiteral("routerlogin.com"),
        QStringLiteral("www.routerlogin.net"), QStringLiteral("www.routerlogin.com"),
        QStringLiteral("orbilogin.net"),      QStringLiteral("orbilogin.com"),
        QStringLiteral("mywifiext.net"),      QStringLiteral("mywifiext.com"),
        QStringLiteral("tplinkwifi.net"),     QStringLiteral("tplinklogin.net"),
        QStringLiteral("tplinkrepeater.net"), QStringLiteral("tplinkmodem.net"),
        QStringLiteral("router.asus.com"),    QStringLiteral("www.asusrouter.com"),
        QStringLiteral("linksyssmartwifi.com"), QStringLiteral("my.keenetic.net"),
    };
    return names;
}

Ipv4Kind ipv4Kind(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return Ipv4Kind::invalid;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    int n[4];
    for (int i = 0; i < 4; ++i) {
        if (!digits.match(parts[i]).hasMatch())
            return Ipv4Kind::invalid;
        n[i] = parts[i].toInt();
        if (n[i] > 255)
            return Ipv4Kind::invalid;
    }
    // The fourth number is only checked for its range; none of the blocks below depends on it.
    const int a = n[0], b = n[1], c = n[2];
    if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
        return Ipv4Kind::private_;
    // The shared range of carrier NAT, 100.64 to 100.127; the rest of 100.x is public.
    if (a == 100 && b >= 64 && b <= 127)
        return Ipv4Kind::cgnat;
    if (a == 127)
        return Ipv4Kind::loopback;
    if (a == 169 && b == 254)
        return Ipv4Kind::linkLocal;
    // From 224 up lie multicast and the reserved space including broadcast. The others are "this
    // network", the documentation and benchmark blocks and 192.0.0.x. What passes this last test
    // is taken as public.
    if (a == 0 || a >= 224 || (a == 192 && b == 0 && c == 2) || (a == 198 && b == 51 && c == 100)
        || (a == 203 && b == 0 && c == 113) || (a == 198 && (b == 18 || b == 19)) || (a == 192 && b == 0 && c == 0))
        return Ipv4Kind::reserved;
    return Ipv4Kind::public_;
}

QString ipv4KindName(Ipv4Kind kind)
{
    // There is no default branch, so a compiler can warn when a new kind lacks its name; the empty
    // text after the switch is only for values outside the enum.
    switch (kind) {
    case Ipv4Kind::invalid: return QStringLiteral("invalid");
    case Ipv4Kind::loopback: return QStringLiteral("loopback");
    case Ipv4Kind::private_: return QStringLiteral("private");
    case Ipv4Kind::linkLocal: return QStringLiteral("linkLocal");
    case Ipv4Kind::cgnat: return QStringLiteral("cgnat");
    case Ipv4Kind::reserved: return QStringLiteral("reserved");
    case Ipv4Kind::public_: return QStringLiteral("public");
    }
    return {};
}

QString printedName(Ipv4Kind kind)
{
    return QStringLiteral("Ipv4Kind.") + ipv4KindName(kind);
}

bool isIpLiteral(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text.trimmed());
}

QString normalizeName(const QString &name)
{
    QString out = name.trimmed().toLower();
    // Unlike isPublicName, which drops a single dot, this removes them all: "NAS.Example.com.."
    // gives "nas.example.com", and a text of only dots gives an empty one.
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

bool isPublicName(const QString &name)
{
    QString n = name.trimmed().toLower();
    // One trailing dot is the DNS root and allowed. After a second one an empty last label
    // remains, which the loop below refuses.
    if (n.endsWith(QLatin1Char('.')))
        n.chop(1);
    // The dot required here guarantees at least two labels, which the index for lastTwo relies on.
    // 253 and 63 are the DNS length limits for a name and a label.
    if (n.isEmpty() || n.size() > 253 || isIpLiteral(n) || !n.contains(QLatin1Char('.')))
        return false;
    if (routerSetupNames().contains(n))
        return false;
    // An underscore may only come first, and a hyphen neither first nor last: "_dav" passes, "a_b"
    // and "nas-" do not.
    static const QRegularExpression labelPattern(QStringLiteral("^[a-z0-9_]([a-z0-9-]*[a-z0-9])?$"));
    const QStringList labels = n.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || !labelPattern.match(label).hasMatch())
            return false;
    }
    const QString &last = labels.last();
    const QString lastTwo = labels[labels.size() - 2] + QLatin1Char('.') + last;
    if (localSuffixes().contains(last) || localSuffixes().contains(lastTwo))
        return false;
    static const QRegularExpression topPattern(QStringLiteral("^[a-z]{2,63}$"));
    return topPattern.match(last).hasMatch() || last.startsWith(QLatin1String("xn--"));
}

} // namespace zelvo
