#pragma once

#include "features/remoteaccess/addressrules.h"
#include "features/remoteaccess/remotenet.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace zelvo {

// The router's WAN connection service, from its device description.
struct IgdService {
    QString location;
    QString controlUrl;
    QString serviceType;
    std::optional<QString> server;
    std::optional<QString> modelName;

    QString host() const;
    bool operator==(const IgdService &) const = default;
};

struct IgdPortMapping {
    int externalPort = 0;
    QString protocol; // upper case
    QString internalClient;
    bool enabled = true;
    int internalPort = 0;
    QString remoteHost;
    QString description;

    bool operator==(const IgdPortMapping &) const = default;
};

struct IgdStatus {
    std::optional<QString> externalAddress;
    std::optional<Ipv4Kind> externalKind() const;
    bool publicAddress() const { return externalKind() == Ipv4Kind::public_; }
};

// The SSDP server text of the answer and the service found.
using IgdFound = std::pair<std::optional<QString>, IgdService>;

// A read-only UPnP Internet Gateway Device client: it sends only actions
// whose names begin with "Get", so the router's set-up is never changed.
// Descriptions and replies come from the LAN and are bounded in size.
class IgdClient {
public:
    explicit IgdClient(QNetworkAccessManager *client)
        : _client(client)
    {
    }

    static constexpr qint64 kMaxBodyBytes = 262144;

    // Never fails.
    QCoro::Task<std::optional<IgdService>> describe(QString location, std::optional<QString> server,
                                                    std::chrono::milliseconds limit);
    static std::optional<IgdService> parseDescription(const QString &xml, const QString &location,
                                                      const std::optional<QString> &server);
    // Throws std::invalid_argument "read-only: Get* actions only" before any
    // traffic for another action; otherwise never fails.
    QCoro::Task<std::optional<QHash<QString, QString>>> get(IgdService service, QString action,
                                                            std::chrono::milliseconds limit,
                                                            QList<std::pair<QString, QString>> args = {});
    static QHash<QString, QString> parseSoapResponse(const QString &text);
    static QByteArray soapEnvelope(const QString &serviceType, const QString &action,
                                   const QList<std::pair<QString, QString>> &args);
    QCoro::Task<std::optional<QString>> externalIp(IgdService service, std::chrono::milliseconds limit);
    // At most 32 entries, 600 ms each; no request starts after the deadline.
    QCoro::Task<QList<IgdPortMapping>> mappings(IgdService service, QDeadlineTimer deadline);

    static std::optional<QString> _tag(const QString &xml, const QString &name);

private:
    // The body of a 200 reply of at most kMaxBodyBytes, with its Server
    // header; none otherwise.
    QCoro::Task<std::optional<std::pair<QByteArray, QString>>> _fetch(QNetworkRequest request, QByteArray method,
                                                                     QByteArray body, std::chrono::milliseconds limit);

    QNetworkAccessManager *_client;
};

// Gateway discovery: SSDP for two thirds of the limit (answers from the
// guesses first), then at most three descriptions with the remaining third
// each. Never fails.
QCoro::Task<std::optional<IgdFound>> _findIgd(QNetworkAccessManager *client, RemoteNet *net, QStringList guesses,
                                              std::chrono::milliseconds limit);

} // namespace zelvo
