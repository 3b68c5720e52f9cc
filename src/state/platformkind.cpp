#include "state/platformkind.h"

namespace zelvo {

namespace {
QString &platformKindSlot()
{
    static QString kind = QStringLiteral("desktop");
    return kind;
}
} // namespace

QString platformKind()
{
    return platformKindSlot();
}

void setPlatformKind(const QString &kind)
{
    platformKindSlot() = kind;
}

} // namespace zelvo
