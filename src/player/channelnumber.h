#pragma once

#include <QVariant>

#include <cmath>
#include <optional>

namespace zelvo {

// A number sent over a native channel, rounded; none for any other type, a
// value that is not finite, or one outside [lowest, highest].
inline std::optional<qint64> channelNumber(const QVariant &value, qint64 lowest, qint64 highest)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double number = std::round(value.toDouble());
    if (!std::isfinite(number) || number < double(lowest) || number > double(highest))
        return std::nullopt;
    return qint64(number);
}

} // namespace zelvo
