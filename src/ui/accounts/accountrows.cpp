#include "ui/accounts/accountrows.h"

#include "data/formatting.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace zelvo {

QString accountInitial(const QString &name, const AppLocalizations &l)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return UpperL10n::upper(l, name.left(end > 0 ? end : 1));
}

QString accountHost(const Profile &profile)
{
    const QString server = profile.kind() == ProfileKind::m3u ? profile.playlistUrl() : profile.base();
    const QUrl url(server);
    return url.isValid() ? url.host() : QString();
}

QString accountSecondLine(const Profile &profile)
{
    static const QString dot = QStringLiteral(" • ");
    const QString host = accountHost(profile);
    if (profile.kind() == ProfileKind::m3u)
        return QStringLiteral("M3U") + dot + host;
    return host.isEmpty() ? profile.username() : profile.username() + dot + host;
}

} // namespace zelvo
