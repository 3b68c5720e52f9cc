/*
 * Makes a test CA and a leaf certificate in a temporary folder, once per process, and hands out
 * the server configuration, the CA's path and any error text. The three public calls share one
 * lazily built state, so whichever comes first does the work. A step that fails stores its reason
 * there and ends the build before the process's default TLS configuration is touched.
 */
#include "support/testtls.h"

#include "support/homenet/testcerts.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace zelvo::test {

namespace {

// Owns the folder, so the path caFile() gives stays good until static destruction removes it.
struct Made {
    QTemporaryDir dir;
    QString error;
    QSslConfiguration server;
};

Made &made()
{
    static Made state = [] {
        Made m;
        if (!m.dir.isValid()) {
            m.error = QStringLiteral("no temporary folder");
            return m;
        }
        const QString root = m.dir.path();
        m.error = TestCerts::makeCa(root);
        if (m.error.isEmpty())
            m.error = TestCerts::makeLeaf(root, root + QStringLiteral("/leaf"), QStringLiteral("127.0.0.1"),
                                          {QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")});
        if (!m.error.isEmpty())
            return m;
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(root + QStringLiteral("/ca.pem"));
        const QList<QSslCertificate> leaf = QSslCertificate::fromPath(root + QStringLiteral("/leaf.pem"));
        QFile keyFile(root + QStringLiteral("/leaf.key"));
        if (ca.isEmpty() || leaf.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
            m.error = QStringLiteral("the test certificates cannot be read");
            return m;
        }
        // QSslKey does not detect the algorithm: Ec must match the key makeLeaf writes, or the key
        // is null.
        const QSslKey key(&keyFile, QSsl::Ec);
        if (key.isNull()) {
            m.error = QStringLiteral("the test key cannot be read");
            return m;
        }
        // Extends the current default, so CAs already listed in it stay.
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificates(ca);
        QSslConfiguration::setDefaultConfiguration(trusted);

        m.server = QSslConfiguration::defaultConfiguration();
        m.server.setLocalCertificate(leaf.first());
        m.server.setPrivateKey(key);
        m.server.setPeerVerifyMode(QSslSocket::VerifyNone);
        return m;
    }();
    return state;
}

} // namespace

QString TestTls::setUp()
{
    return made().error;
}

QSslConfiguration TestTls::serverConfiguration()
{
    return made().server;
}

QString TestTls::caFile()
{
    return made().dir.path() + QStringLiteral("/ca.pem");
}

} // namespace zelvo::test
