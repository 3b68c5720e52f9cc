// Autodetection on the usual WebDAV ports (443, 80, 5005, 5006, 8080), which
// loopback cannot give a test: Apache in the "nas" namespace of a home
// network made here (tests/support/homenet/lanlab.h) on the ports a case
// needs, the detection run inside the client's namespace by a helper. The
// access log shows where the password went.
#include "support/homenet/apache.h"
#include "support/homenet/lanlab.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_autodetectnetns {

using namespace zelvo;
using namespace zelvo::test;

const QString kNas = QStringLiteral("192.168.77.20");

class AutodetectNetnsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LanLab> _lab;

    // The helper's one line, or why it gave none.
    QString detect(const QString &caFile, const QString &host, int port, const QString &user,
                   const QString &password)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_TEST_CA"), caFile);
        if (!password.isEmpty())
            env.insert(QStringLiteral("ZELVO_MEDIA_PASSWORD"), password);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), _lab->ns("cl"),
                                             QStringLiteral(ZELVO_AUTODETECT_RUN), QStringLiteral("webdav"), host,
                                             QString::number(port), user});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(1000);
            return QStringLiteral("the helper did not finish");
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return out.isEmpty() ? QString::fromUtf8(process.readAllStandardError()) : out;
    }

private slots:
    void initTestCase()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        _lab = std::make_unique<LanLab>(QStringLiteral("zad%1").arg(QCoreApplication::applicationPid()));
        const QString made = _lab->make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }

    void cleanupTestCase() { _lab.reset(); }

    void usualPorts_data()
    {
        QTest::addColumn<QList<quint16>>("http");
        QTest::addColumn<QList<quint16>>("https");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("found");
        QTest::addColumn<int>("signedIn"); // requests that carried the user

        const QString right = ApacheServer::password();
        // Nothing but https on 5006: found there, with its folder.
        QTest::newRow("https only on 5006") << QList<quint16>{} << QList<quint16>{5006} << kNas << 80 << right
                                            << "ok https 5006 /dav/" << 1;
        // The typed address is asked first; the password goes to it alone
        // although 80 and 8080 answer too.
        QTest::newRow("typed wins") << QList<quint16>{80, 8080, 9000} << QList<quint16>{443}
                                    << QStringLiteral("http://%1:9000/dav/").arg(kNas) << 0 << right
                                    << "ok http 9000 /dav/" << 1;
        // Among the built-in ones, the first answering in the list order.
        QTest::newRow("443 before 80") << QList<quint16>{80, 5005} << QList<quint16>{443} << kNas << 80 << right
                                       << "ok https 443 /dav/" << 1;
        // A refusal ends the run: the password reaches no second server.
        QTest::newRow("refused once") << QList<quint16>{80, 8080} << QList<quint16>{5006} << kNas << 80
                                      << QStringLiteral("wrong") << "failure AutodetectFailure.badLogin" << 1;
        QTest::newRow("nothing listening") << QList<quint16>{} << QList<quint16>{} << kNas << 80 << right
                                           << "failure AutodetectFailure.unreachable" << 0;
    }

    void usualPorts()
    {
        QFETCH(QList<quint16>, http);
        QFETCH(QList<quint16>, https);
        QFETCH(QString, typed);
        QFETCH(int, port);
        QFETCH(QString, password);
        QFETCH(QString, found);
        QFETCH(int, signedIn);

        QTemporaryDir dir;
        ApacheServer apache;
        if (!http.isEmpty() || !https.isEmpty()) {
            const QString started = apache.start(dir.path(), {_lab->ns("nas"), kNas, http, https, {}});
            QVERIFY2(started.isEmpty(), qPrintable(started));
        }
        const QString line = detect(apache.caFile(), typed, port, ApacheServer::user(), password);
        QCOMPARE(line, found);
        if (http.isEmpty() && https.isEmpty())
            return;
        const QStringList log = apache.accessLog();
        const QStringList withUser = log.filter(QLatin1Char(' ') + ApacheServer::user() + QLatin1Char(' '));
        QVERIFY2(withUser.size() == signedIn, qPrintable(log.join(QLatin1Char('\n'))));
        // Everyone else was only asked without a sign-in.
        QVERIFY(log.size() > withUser.size());
    }
};

ZELVO_TEST_GUILESS_MAIN(AutodetectNetnsTest)
#include "tst_autodetectnetns.moc"

} // namespace tst_autodetectnetns
