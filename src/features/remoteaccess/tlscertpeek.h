#pragma once

#include "features/remoteaccess/remotenet.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace zelvo {

// An unusable first flight: "first flight too long", "alert", "not a TLS
// handshake", "too many records", "not TLS 1.2", "no certificate", "empty
// certificate list", "bad certificate". Never shown to users.
class TlsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cuts a server's first flight into records and handshake messages until
// the first certificate of its Certificate message is whole.
class TlsFlightReader {
public:
    static constexpr int kMaxRecords = 256;
    static constexpr int kMaxBytes = 262144;

    // The DER of the first certificate once complete; none while more bytes
    // are needed; throws TlsFormatError.
    std::optional<QByteArray> add(const QByteArray &bytes);

private:
    QByteArray _records;
    QByteArray _handshake;
    int _recordsSeen = 0;
    qint64 _bytesSeen = 0;
};

// Reads a server certificate with a TLS 1.2 ClientHello of our own over plain
// TCP, dropping the connection as soon as the certificate has come: no key
// exchange, no cryptography, and no trust in what was read.
struct TlsCertPeek {
    // Never fails: none for every fault.
    static QCoro::Task<std::optional<TlsPeer>> read(QString host, quint16 port, std::optional<QString> serverName,
                                                    std::chrono::milliseconds limit);
    // 127 bytes; a server name of n bytes adds 9 + n.
    static QByteArray clientHello(const std::optional<QString> &serverName);
    // The names of a certificate: its common name when found, then its
    // subjectAltName dNSNames.
    static TlsPeer namesOf(const QByteArray &der);
};

} // namespace zelvo
