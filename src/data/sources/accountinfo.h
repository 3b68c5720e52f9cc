#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// The provider's account status as the last successful sign-in answered
// it. Immutable. Kept as "account.json" in the account's cache folder.
class AccountInfo {
public:
    // The name of the file in the account's cache folder.
    static constexpr const char *fileName = "account.json";

    AccountInfo() = default;
    AccountInfo(QString status, std::optional<QDateTime> expiry = {},
                std::optional<qint64> maxConnections = {}, std::optional<qint64> activeConnections = {},
                bool trial = false, std::optional<QStringList> outputFormats = {});

    // The provider's status word as sent (active, expired ...); empty when
    // it sent none.
    const QString &status() const { return _status; }
    // End of the subscription, in local time.
    const std::optional<QDateTime> &expiry() const { return _expiry; }
    const std::optional<qint64> &maxConnections() const { return _maxConnections; }
    const std::optional<qint64> &activeConnections() const { return _activeConnections; }
    bool trial() const { return _trial; }
    // The stream containers the provider allows, trimmed and lower-case.
    const std::optional<QStringList> &outputFormats() const { return _outputFormats; }

    // {"status", "exp" (epoch ms or null), "max", "active", "trial", "fmt"};
    // "fmt" only when the formats are known.
    QJsonObject toJson() const;
    // None when the value is not an object or a key holds a value of the
    // wrong type; the caller then shows no account information.
    static std::optional<AccountInfo> fromJson(const QJsonValue &json);

    bool operator==(const AccountInfo &) const = default;

private:
    QString _status;
    std::optional<QDateTime> _expiry;
    std::optional<qint64> _maxConnections;
    std::optional<qint64> _activeConnections;
    bool _trial = false;
    std::optional<QStringList> _outputFormats;
};

} // namespace zelvo
