#include "state/platformkind.h"

namespace zelvo {

namespace {
QString &slot()
{
    static QString kind = QStringLiteral("desktop");
    return kind;
}
} // namespace

QString platformKind()
{
    return slot();
}

void setPlatformKind(const QString &kind)
{
    slot() = kind;
}

} // namespace zelvo
