/*
 * Reads the devices and new-device alerts of a JSON reply into typed values, and words them for
 * the screen. Reading is lenient: a missing or wrongly typed field becomes none, empty or false,
 * and only an alert without a usable id is dropped. The platform text is kept as sent and
 * interpreted only for display, so an unknown platform still gets a general label and icon.
 */
#include "state/accountdevice.h"

#include "l10n/applocalizations.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

std::optional<QString> textOrNone(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Trimmed, and blank counts as none, so "  " and a missing model are the same to callers;
// textOrNone keeps such text as it is.
std::optional<QString> modelOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString model = value.toString().trimmed();
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

std::optional<QDateTime> localTimeOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // A time with "Z" or an offset is converted: 10:00Z reads as 13:00 on a machine at UTC+3. Text
    // without an offset is already taken as local time and stays unchanged.
    return at.toLocalTime();
}

// A JSON value as the text it names ("key" may come as a number).
QString asText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 9.0e15 a double holds each whole number exactly and the cast cannot overflow.
        // Without this branch the six significant digits of QString::number would turn 1234567
        // into "1.23457e+06".
        if (number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, missing, an array or an object: an empty string, so a device can end up with an empty
    // key.
    return {};
}

} // namespace

AccountDevice AccountDevice::fromJson(const QJsonObject &object)
{
    AccountDevice device;
    device.key = asText(object.value(QStringLiteral("key")));
    device.ref = asText(object.value(QStringLiteral("ref")));
    device.platform = textOrNone(object.value(QStringLiteral("platform")));
    device.model = modelOf(object.value(QStringLiteral("model")));
    device.firstSeen = localTimeOf(object.value(QStringLiteral("first_seen_at")));
    device.lastSeen = localTimeOf(object.value(QStringLiteral("last_seen_at")));
    // Only a JSON true counts; 1 or "true" reads as false.
    device.isThis = object.value(QStringLiteral("this")).toBool(false);
    return device;
}

std::optional<DeviceAlert> DeviceAlert::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    // Stricter than the key of a device: an id sent as the text "12" is refused.
    if (!id.isDouble())
        return std::nullopt;
    const double number = id.toDouble();
    // Refuses 12.5 and numbers too large to be exact, since two different ids rounded to the same
    // value would pass for duplicates in parseDeviceAlerts.
    if (number != std::trunc(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    DeviceAlert alert;
    alert.id = qint64(number);
    alert.platform = textOrNone(object.value(QStringLiteral("platform")));
    alert.model = modelOf(object.value(QStringLiteral("model")));
    alert.at = localTimeOf(object.value(QStringLiteral("at")));
    return alert;
}

QList<AccountDevice> parseAccountDevices(const QJsonValue &value)
{
    QList<AccountDevice> devices;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            devices.append(AccountDevice::fromJson(entry.toObject()));
    }
    return devices;
}

QList<DeviceAlert> parseDeviceAlerts(const QJsonValue &value)
{
    QList<DeviceAlert> alerts;
    QSet<qint64> seen;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        std::optional<DeviceAlert> alert = DeviceAlert::fromJson(entry.toObject());
        if (!alert || seen.contains(alert->id))
            continue;
        seen.insert(alert->id);
        alerts.append(*alert);
    }
    // Ids are unique by now, so no two compare equal: 3, 9, 3, 5 comes out as 9, 5, 3.
    std::stable_sort(alerts.begin(), alerts.end(), [](const DeviceAlert &a, const DeviceAlert &b) { return a.id > b.id; });
    return alerts;
}

namespace {

// Shared by platformLabel and platformIcon, so both agree on what a computer is. The match is
// exact, letter case included.
bool isComputer(const QString &platform)
{
    static const QSet<QString> computers {QStringLiteral("desktop"), QStringLiteral("tv-preview"), QStringLiteral("macos"),
                                          QStringLiteral("windows"), QStringLiteral("linux")};
    return computers.contains(platform);
}

} // namespace

QString platformLabel(const AppLocalizations &l10n, const std::optional<QString> &platform)
{
    // No platform becomes an empty string, which matches none of the names and ends at the unknown
    // device.
    const QString name = platform.value_or(QString());
    if (name == QLatin1String("ios"))
        return QStringLiteral("iPhone / iPad");
    if (name == QLatin1String("android"))
        return QStringLiteral("Android");
    if (name == QLatin1String("android-tv"))
        return QStringLiteral("Android TV");
    if (name == QLatin1String("tizen"))
        return QStringLiteral("Samsung TV");
    if (isComputer(name))
        return l10n.pick(QStringLiteral("Computer"), QStringLiteral("Bilgisayar"));
    return l10n.pick(QStringLiteral("Unknown device"), QStringLiteral("Bilinmeyen cihaz"));
}

PlatformIcon platformIcon(const std::optional<QString> &platform)
{
    const QString name = platform.value_or(QString());
    if (name == QLatin1String("ios") || name == QLatin1String("android"))
        return PlatformIcon::smartphone;
    if (name == QLatin1String("android-tv") || name == QLatin1String("tizen"))
        return PlatformIcon::television;
    if (isComputer(name))
        return PlatformIcon::computer;
    return PlatformIcon::other;
}

QString platformGlyph(const std::optional<QString> &platform)
{
    // Without a default label, so that the compiler can warn when a new PlatformIcon is not
    // handled here.
    switch (platformIcon(platform)) {
    case PlatformIcon::smartphone:
        return QStringLiteral("smartphone");
    case PlatformIcon::television:
        return QStringLiteral("tv");
    case PlatformIcon::computer:
        return QStringLiteral("computer");
    case PlatformIcon::other:
        break;
    }
    return QStringLiteral("devices_other");
}

QString deviceLabel(const AppLocalizations &l10n, const std::optional<QString> &platform,
                    const std::optional<QString> &model)
{
    const QString label = platformLabel(l10n, platform);
    // Trimmed here too, since a caller may pass a model that did not come through modelOf.
    // "android" with " X1 " gives "Android · X1".
    const QString trimmed = model.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? label : label + QStringLiteral(" · ") + trimmed;
}

} // namespace zelvo
