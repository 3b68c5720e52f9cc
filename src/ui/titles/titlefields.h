#pragma once

// A reader the movie and series pages share.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zelvo {

// The value as text, trimmed; empty for a missing key or another kind.
inline QString infoText(const QJsonObject &info, const char *key)
{
    const QJsonValue value = info.value(QLatin1String(key));
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace zelvo
