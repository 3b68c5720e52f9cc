#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

// One device on the IPTV login, as the maker's server lists it.
struct AccountDevice {
    QString key; // names the device to forget
    QString ref; // a short reference shown to the user
    std::optional<QString> platform;
    std::optional<QString> model;
    std::optional<QDateTime> firstSeen; // local time
    std::optional<QDateTime> lastSeen;
    bool isThis = false; // the asking device itself

    static AccountDevice fromJson(const QJsonObject &object);
};

// A new-device alert of the login.
struct DeviceAlert {
    qint64 id = 0;
    std::optional<QString> platform;
    std::optional<QString> model;
    std::optional<QDateTime> at;

    // None without an integer "id".
    static std::optional<DeviceAlert> fromJson(const QJsonObject &object);
};

// The devices of a reply list in server order; entries that are not
// objects are skipped; not a list: none.
QList<AccountDevice> parseAccountDevices(const QJsonValue &value);
// The valid alerts of a reply list, the first of each id kept, highest id
// first.
QList<DeviceAlert> parseDeviceAlerts(const QJsonValue &value);

enum class PlatformIcon { smartphone, television, computer, other };

QString platformLabel(const AppLocalizations &l10n, const std::optional<QString> &platform);
PlatformIcon platformIcon(const std::optional<QString> &platform);
// The icon font's name for a device kind ("smartphone", "tv", "computer",
// "devices_other").
QString platformGlyph(const std::optional<QString> &platform);
// The platform label, then " · " and the model when it is not blank.
QString deviceLabel(const AppLocalizations &l10n, const std::optional<QString> &platform,
                    const std::optional<QString> &model);

} // namespace zelvo
