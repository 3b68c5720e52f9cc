#pragma once

#include "features/remoteaccess/davprobe.h"
#include "features/remoteaccess/remotenet.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

// Where an outside address came from.
enum class RemoteSource { ptr, portMapping, tls, keenetic };
QString remoteSourceName(RemoteSource source); // "portMapping"
QString printedName(RemoteSource source);      // "RemoteSource.portMapping"

// One outside address of one server.
struct RemoteCandidate {
    QString host; // lower case; the router's public IPv4 for port mappings
    int port = 443;
    QList<RemoteSource> sources; // each once, in the order recorded

    // host for 443, else "<host>:<port>".
    QString authority() const;
    // "nas.example.net:5006 (tls)", "nas.example.net (ptr+tls)".
    QString toString() const;
    bool operator==(const RemoteCandidate &) const = default;
};

// The chosen outside address.
struct RemoteOffer {
    QString url;
    bool needsSignIn = false;
    bool operator==(const RemoteOffer &) const = default;
};

// What outside-access detection found for one server.
struct RemoteAccessReport {
    QList<RemoteCandidate> candidates;
    QList<DavProbeResult> probes; // by candidate, then path
    bool incomplete = false;
    QStringList notes;
    std::chrono::milliseconds elapsed {0};

    // The best https address answering as an open share or with a Basic
    // challenge: first by candidate, then by path; never a Digest-only one.
    std::optional<RemoteOffer> offer() const;
};

// Host, ":<port>" when it is not the scheme's usual one, then the path ("/"
// when empty); no scheme.
QString displayRemoteUrl(const QString &url);

using DavProbe = std::function<QCoro::Task<DavProbeResult>(QNetworkAccessManager *client, QString uri,
                                                           std::chrono::milliseconds limit)>;

struct RemoteAccessSettings {
    std::shared_ptr<RemoteNet> net = std::make_shared<IoRemoteNet>();
    std::chrono::milliseconds budget {4000};
    std::chrono::milliseconds lookupTimeout {1200};
    std::chrono::milliseconds tlsTimeout {1200};
    std::chrono::milliseconds probeTimeout {1600};
    QList<int> certPorts {443, 5001, 8443};
    int maxProbesPerHost = 18;
    // The fixed address a Keenetic router answers on from its own LAN, with
    // a redirect to its public name and a certificate for it. A setting so
    // that it can follow the maker; its default is a documentation-range
    // address, which ipv4Kind itself calls reserved.
    QString keeneticAddress = QStringLiteral("198.51.100.11");
    // The WebDAV probe; probeWebdav unless a test counts its probes.
    DavProbe probe = probeWebdav;
    // What the whole run may take beyond the budget before it is cut off.
    std::chrono::milliseconds cutoffGrace {600};
};

// Finds the outside https WebDAV addresses of home servers from what the
// home network tells (reverse DNS, UPnP port mappings, certificates, a
// Keenetic router's own names), and probes them. Configures nothing.
class RemoteAccessDetector {
public:
    using Cancelled = std::function<bool()>;

    explicit RemoteAccessDetector(RemoteAccessSettings settings = RemoteAccessSettings());
    virtual ~RemoteAccessDetector();

    const RemoteAccessSettings &settings() const { return _settings; }

    // Each distinct host's report, within budget + 0.6 s; never fails:
    // the time limit, an error or a cancel give reports flagged incomplete.
    virtual QCoro::Task<QHash<QString, RemoteAccessReport>> detectAll(QStringList hosts, Cancelled cancelled = {});
    // An empty, complete report when the run gave none for the host.
    QCoro::Task<RemoteAccessReport> detect(QString host, Cancelled cancelled = {});

    // Cleaned (trimmed, lower case, no trailing dots), wildcards and names
    // that are not public dropped, each once.
    static QStringList usableCertNames(const QStringList &names);

private:
    RemoteAccessSettings _settings;
};

} // namespace zelvo
