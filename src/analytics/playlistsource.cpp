#include "analytics/playlistsource.h"

#include <QUrl>

namespace zelvo {

QString wireValue(PlaylistSource source)
{
    switch (source) {
    case PlaylistSource::m3uUrl:
        return QStringLiteral("m3u_url");
    case PlaylistSource::m3uFile:
        return QStringLiteral("m3u_file");
    case PlaylistSource::xtream:
        return QStringLiteral("xtream");
    }
    return {};
}

PlaylistSource playlistSourceOf(const Profile &profile)
{
    if (profile.kind() == ProfileKind::xtream)
        return PlaylistSource::xtream;
    const QUrl url(profile.playlistUrl());
    if (url.isValid() && url.scheme().toLower() == QLatin1String("file"))
        return PlaylistSource::m3uFile;
    return PlaylistSource::m3uUrl;
}

} // namespace zelvo
