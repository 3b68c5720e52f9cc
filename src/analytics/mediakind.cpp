#include "analytics/mediakind.h"

namespace zelvo {

QString wireValue(MediaKind kind)
{
    switch (kind) {
    case MediaKind::live:
        return QStringLiteral("live");
    case MediaKind::vod:
        return QStringLiteral("vod");
    case MediaKind::local:
        return QStringLiteral("local");
    }
    return {};
}

} // namespace zelvo
