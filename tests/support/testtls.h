#pragma once

#include <QSslConfiguration>
#include <QString>

namespace zelvo::test {

// https for loopback fakes of outside services: a CA and a leaf for
// 127.0.0.1 that openssl makes once per test process. ensure() also makes
// the process's default TLS configuration trust the CA, so that the
// program's own clients accept the fakes and nothing else changes.
struct TestTls {
    // Empty when ready, else why not.
    static QString ensure();
    // The leaf and its key, for HttpServer::setTls.
    static QSslConfiguration serverConfig();
    static QString caFile();
};

} // namespace zelvo::test
