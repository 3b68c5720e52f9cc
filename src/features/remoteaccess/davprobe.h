#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

enum class DavProbeKind { open, needsSignIn, notDav, unreachable };
QString printedName(DavProbeKind kind); // "DavProbeKind.open"

// What one https address answered to a WebDAV PROPFIND.
struct DavProbeResult {
    QString uri;
    DavProbeKind kind = DavProbeKind::unreachable;
    std::optional<int> status;     // none when no reply arrived
    std::optional<QString> scheme; // "Basic" or "Digest" for needsSignIn
    std::optional<QString> realm;
    std::optional<QString> error;  // "timeout", "tls" or "network" for unreachable

    // For diagnostics: "207 (open WebDAV)", "401 Basic realm=\"NAS\" (sign-in needed)".
    QString toString() const;
    bool operator==(const DavProbeResult &) const = default;
};

// One PROPFIND of depth 0, redirects not followed, the certificate checked
// as the platform does; at most 2048 bytes of the body are read. Never fails.
QCoro::Task<DavProbeResult> probeWebdav(QNetworkAccessManager *client, QString uri,
                                        std::chrono::milliseconds limit);
// `headers`: lower-case names.
DavProbeResult classifyDavProbe(const QString &uri, int status, const QHash<QString, QString> &headers);
// Lower-case scheme names of a WWW-Authenticate value; quoted parameter
// values are not read.
QSet<QString> parseAuthSchemes(const QString &header);

// The error word of a failed request: "tls" for handshake and certificate
// faults, "timeout", else "network".
QString davErrorWord(int networkError, const QString &errorText);

constexpr int kDavProbeHeadBytes = 2048;

} // namespace zelvo
