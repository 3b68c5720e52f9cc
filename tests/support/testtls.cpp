#include "support/testtls.h"

#include "support/homenet/testcerts.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace zelvo::test {

namespace {

struct Made {
    QTemporaryDir dir;
    QString error;
    QSslConfiguration server;
};

Made &made()
{
    static Made *state = [] {
        auto *m = new Made;
        if (!m->dir.isValid()) {
            m->error = QStringLiteral("no temporary folder");
            return m;
        }
        const QString dir = m->dir.path();
        m->error = TestCerts::makeCa(dir);
        if (m->error.isEmpty())
            m->error = TestCerts::makeLeaf(dir, dir + QStringLiteral("/leaf"), QStringLiteral("127.0.0.1"),
                                           {QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")});
        if (!m->error.isEmpty())
            return m;
        const QList<QSslCertificate> leaf = QSslCertificate::fromPath(dir + QStringLiteral("/leaf.pem"));
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem"));
        QFile keyFile(dir + QStringLiteral("/leaf.key"));
        if (leaf.isEmpty() || ca.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
            m->error = QStringLiteral("the test certificates cannot be read");
            return m;
        }
        const QSslKey key(keyFile.readAll(), QSsl::Ec);
        m->server = QSslConfiguration::defaultConfiguration();
        m->server.setLocalCertificateChain(leaf + ca);
        m->server.setPrivateKey(key);
        m->server.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.addCaCertificates(ca);
        QSslConfiguration::setDefaultConfiguration(client);
        return m;
    }();
    return *state;
}

} // namespace

QString TestTls::ensure()
{
    return made().error;
}

QSslConfiguration TestTls::serverConfig()
{
    return made().server;
}

QString TestTls::caFile()
{
    return made().dir.filePath(QStringLiteral("ca.pem"));
}

} // namespace zelvo::test
