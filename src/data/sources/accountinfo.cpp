/*
 * Turns the account status into a JSON object and back. Reading checks types strictly: a wrong
 * kind of "status", "exp", "max", "active" or "trial" rejects the whole value, while an "fmt" that
 * is no array just leaves the formats unknown. Absent numbers are written as null and read back as
 * absent, so a round trip keeps the difference between none and zero.
 */
#include "data/sources/accountinfo.h"

#include "data/sources/jsontext.h"

#include <QJsonArray>
#include <QVariant>

namespace zelvo {

namespace {

// An integer or null (or missing); false for a value of another type.
bool readInteger(const QJsonObject &json, QLatin1String key, std::optional<qint64> &out)
{
    // Missing and null succeed without touching out, so the caller's empty optional stays empty.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const QVariant number = value.toVariant();
    // isDouble holds for any JSON number; the variant's type tells integers from reals, so 5
    // passes and 2.5 is refused.
    if (!value.isDouble() || number.typeId() != QMetaType::LongLong)
        return false;
    out = number.toLongLong();
    return true;
}

QJsonValue optionalInteger(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

AccountInfo::AccountInfo(QString status, std::optional<QDateTime> expiry,
                         std::optional<qint64> maxConnections, std::optional<qint64> activeConnections,
                         bool trial, std::optional<QStringList> outputFormats)
    : _status(std::move(status))
    , _expiry(std::move(expiry))
    , _maxConnections(maxConnections)
    , _activeConnections(activeConnections)
    , _trial(trial)
    , _outputFormats(std::move(outputFormats))
{
}

QJsonObject AccountInfo::toJson() const
{
    QJsonObject json{
        {QStringLiteral("status"), _status},
        {QStringLiteral("exp"),
         optionalInteger(_expiry ? std::optional<qint64>(_expiry->toMSecsSinceEpoch()) : std::nullopt)},
        {QStringLiteral("max"), optionalInteger(_maxConnections)},
        {QStringLiteral("active"), optionalInteger(_activeConnections)},
        {QStringLiteral("trial"), _trial},
    };
    // A known but empty list is written as [] and stays distinct from unknown formats, which leave
    // the key out.
    if (_outputFormats)
        json.insert(QStringLiteral("fmt"), QJsonArray::fromStringList(*_outputFormats));
    return json;
}

std::optional<AccountInfo> AccountInfo::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();

    // Missing or null passes here and becomes an empty status through toString below.
    const QJsonValue status = json.value(QLatin1String("status"));
    if (!status.isUndefined() && !status.isNull() && !status.isString())
        return std::nullopt;

    std::optional<qint64> exp, max, active;
    if (!readInteger(json, QLatin1String("exp"), exp) || !readInteger(json, QLatin1String("max"), max)
        || !readInteger(json, QLatin1String("active"), active))
        return std::nullopt;

    const QJsonValue trial = json.value(QLatin1String("trial"));
    if (!trial.isUndefined() && !trial.isNull() && !trial.isBool())
        return std::nullopt;

    std::optional<QStringList> formats;
    const QJsonValue fmt = json.value(QLatin1String("fmt"));
    if (fmt.isArray()) {
        QStringList list;
        // jsonText also gives text for elements that are not strings, so a number in the list is
        // kept in decimal form.
        for (const QJsonValue &element : fmt.toArray())
            list.append(jsonText(element));
        formats = std::move(list);
    }

    std::optional<QDateTime> expiry;
    // The stored milliseconds carry no time zone; the date comes back in local time.
    if (exp)
        expiry = QDateTime::fromMSecsSinceEpoch(*exp);
    return AccountInfo(status.toString(), std::move(expiry), max, active, trial.toBool(), std::move(formats));
}

} // namespace zelvo
