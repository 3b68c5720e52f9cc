#pragma once

#include <QSslConfiguration>
#include <QString>

namespace zelvo::test {

// https for the loopback fakes of outside services: a test CA and a leaf
// for 127.0.0.1 and localhost, made once per process with openssl, and the
// CA trusted by the process's default QSslConfiguration, so that the
// program's own clients accept the fakes without any switch of their own.
struct TestTls {
    // Makes the certificates and trusts the CA; empty when ready, else why
    // not. Later calls answer the first one's result.
    static QString setUp();
    // What an HttpServer in TLS mode serves with (after setUp()).
    static QSslConfiguration serverConfiguration();
    // The CA certificate file, for curl and python3 clients.
    static QString caFile();
};

} // namespace zelvo::test
