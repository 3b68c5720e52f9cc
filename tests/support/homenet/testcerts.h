#pragma once

#include "support/homenet/serverprocess.h"

#include <QString>
#include <QStringList>

namespace zelvo::test {

// Certificates made with openssl at test time: a CA, and leaves it signs
// with the common name and subjectAltName entries a test chooses.
struct TestCerts {
    // A CA ("CN=Zelvo test CA") as <dir>/ca.pem and <dir>/ca.key; empty when
    // made, else why not.
    static QString makeCa(const QString &dir);
    // <prefix>.pem and <prefix>.key signed by the CA in caDir (ca.pem,
    // ca.key); `sans` as openssl writes them ("DNS:a.example.net",
    // "IP:10.0.0.1"), none: no subjectAltName. Empty when made.
    static QString makeLeaf(const QString &caDir, const QString &prefix, const QString &commonName,
                            const QStringList &sans, bool criticalSan = false);
    // A self-signed leaf, no CA.
    static QString makeSelfSigned(const QString &prefix, const QString &commonName);
};

// openssl s_server on 127.0.0.1 with a certificate; `version` "-tls1_2",
// "-tls1_3" or empty. Ended by its PID.
class TlsServer {
public:
    QString start(const QString &certPrefix, const QString &version, const QString &logFile);
    quint16 port() const { return _port; }

private:
    ServerProcess _process;
    quint16 _port = 0;
};

} // namespace zelvo::test
