#include "state/devicecode.h"

#include <QStringList>

namespace zelvo {

QString DeviceCode::format(const QString &text)
{
    QStringList groups;
    for (qsizetype at = 0; at < text.size(); at += 4)
        groups.append(text.mid(at, 4));
    return groups.join(QLatin1Char('-'));
}

} // namespace zelvo
