/*
 * Splits a version at "+" and puts the build part in brackets; "2.0+" and "2.0+3+4" both give
 * "2.0".
 */
#include "state/buildversion.h"

#include <QStringList>

namespace zelvo {

QString appVersionLabel(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('+'));
    if (parts.size() == 2 && !parts.at(1).isEmpty())
        return parts.at(0) + QStringLiteral(" (") + parts.at(1) + QLatin1Char(')');
    return parts.at(0);
}

} // namespace zelvo
