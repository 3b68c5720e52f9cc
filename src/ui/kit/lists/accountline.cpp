/*
 * Builds the line under an account's title from its kind, user name and server host.
 */
#include "ui/kit/lists/accountline.h"

#include <QUrl>

namespace zelvo {

QString accountHost(const Profile &profile)
{
    const QString server = profile.kind() == ProfileKind::m3u ? profile.playlistUrl() : profile.base();
    const QUrl url(server);
    // A valid URL can lack a host too, as a bare file name does, so callers must expect an empty
    // result.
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
