/*
 * Makes short-lived test certificates by running the openssl command line tool, and starts its
 * s_server with them. Files are tied together by name: makeCa() writes ca.key and ca.pem into a
 * folder where makeLeaf() looks for them, and leaf or self-signed pairs are stored as prefix.key
 * and prefix.pem, the names TlsServer::start() builds from its prefix. The certificate functions
 * return an empty string on success, else an error text.
 */
#include "support/homenet/testcerts.h"

#include <QFile>
#include <QProcess>

namespace zelvo::test {

namespace {

// Blocks until the tool ends. Channels are merged because openssl writes its diagnostics to
// stderr, and they belong in the returned text.
QString openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Also false when the program could not be started, so a missing openssl gives this same
    // message.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("openssl did not finish");
    }
    // The exit status comes first, since an exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(process.readAll()));
    return {};
}

// Arguments for a fresh P-256 key, shared by the three certificate makers. `-nodes` leaves the key
// file unencrypted, so no passphrase prompt can stall the run.
const QStringList &ecKey()
{
    static const QStringList args {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return args;
}

} // namespace

// CA:TRUE and keyCertSign are what let a verifier accept this self-signed certificate as the
// issuer of the leaves.
QString TestCerts::makeCa(const QString &dir)
{
    return openssl(QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ecKey()
                   + QStringList {QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                                  dir + QStringLiteral("/ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Zelvo test CA"), QStringLiteral("-addext"),
                                  QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// Works in two steps, a key with a signing request and then the CA's signature, so makeCa() must
// have filled `caDir` before.
QString TestCerts::makeLeaf(const QString &caDir, const QString &prefix, const QString &commonName,
                            const QStringList &sans, bool criticalSan)
{
    QString error = openssl(QStringList {QStringLiteral("req")} + ecKey()
                            + QStringList {QStringLiteral("-keyout"), prefix + QStringLiteral(".key"),
                                           QStringLiteral("-out"), prefix + QStringLiteral(".csr"),
                                           QStringLiteral("-subj"), QStringLiteral("/O=Zelvo/CN=") + commonName});
    if (!error.isEmpty())
        return error;
    // The extensions go in through a file at signing time, because `x509 -req` does not copy them
    // from the request by default.
    QFile ext(prefix + QStringLiteral(".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return ext.errorString();
    QByteArray text = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
    if (!sans.isEmpty())
        text += "subjectAltName=" + QByteArray(criticalSan ? "critical," : "") + sans.join(QLatin1Char(',')).toUtf8() + '\n';
    ext.write(text);
    // Closing flushes the text to disk before the openssl process reads it.
    ext.close();
    return openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), prefix + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), caDir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"),
                    caDir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    prefix + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    prefix + QStringLiteral(".ext")});
}

// Signed by its own key, so it does not chain to the CA of makeCa().
QString TestCerts::makeSelfSigned(const QString &prefix, const QString &commonName)
{
    return openssl(QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ecKey()
                   + QStringList {QStringLiteral("-keyout"), prefix + QStringLiteral(".key"), QStringLiteral("-out"),
                                  prefix + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
}

QString TlsServer::start(const QString &certPrefix, const QString &version, const QString &logFile)
{
    _port = ServerProcess::freePort();
    QStringList args {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(_port),
                      QStringLiteral("-cert"), certPrefix + QStringLiteral(".pem"), QStringLiteral("-key"),
                      certPrefix + QStringLiteral(".key"), QStringLiteral("-www"), QStringLiteral("-quiet")};
    // Passed on as a bare s_server option, such as -tls1_2; empty leaves the protocol choice to
    // openssl.
    if (!version.isEmpty())
        args.append(version);
    return _process.start(QStringLiteral("openssl"), args, {_port}, logFile);
}

} // namespace zelvo::test
