/*
 * Tells playlist links by the end of their path: "a.M3U8?x=1" counts, "a.ts?f=.m3u8" does not.
 */
#include "data/sources/iptvsource.h"

namespace zelvo {

bool isHlsUrl(const QString &url)
{
    qsizetype end = url.size();
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == u'?' || url.at(i) == u'#') {
            end = i;
            break;
        }
    }
    const QString path = url.left(end).toLower();
    return path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
}

} // namespace zelvo
