// The scan in a home network of namespaces (tests/support/homenet/lanlab):
// smbd, vsftpd, Apache WebDAV and minidlna on the NAS, a host that resets,
// one that drops, one unreachable; the program runs in the client's
// namespace. One lab and one scan serve every case.
#include "support/homenet/lanlab.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/samba.h"
#include "support/homenet/serverprocess.h"
#include "support/homenet/vsftpd.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace tst_lanlab {

using namespace zelvo::test;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Apache on 5005 of the NAS with WebDAV at /webdav/, open or behind Basic.
class LabDav {
public:
    QString start(const LanLab &lab, const QString &dir, bool basic)
    {
        _process.stop();
        QDir().mkpath(dir + QStringLiteral("/www/webdav"));
        QDir().mkpath(dir + QStringLiteral("/run"));
        QDir().mkpath(dir + QStringLiteral("/locks"));
        const passwd *worker = ::getpwnam("www-data");
        if (!worker)
            return QStringLiteral("no www-data account for Apache's workers");
        if (::chown(QFile::encodeName(dir + QStringLiteral("/locks")).constData(), worker->pw_uid, worker->pw_gid) != 0)
            return QStringLiteral("cannot hand the lock folder to www-data");
        QString modules;
        for (const char *module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                                   "dav", "dav_fs", "mime"})
            modules += QStringLiteral("LoadModule %1_module /usr/lib/apache2/modules/mod_%1.so\n").arg(QLatin1String(module));
        const QString guard = basic ? QStringLiteral("  AuthType Basic\n  AuthName \"nas\"\n  AuthBasicProvider file\n"
                                                     "  AuthUserFile \"%1/htpasswd\"\n  Require valid-user\n")
                                          .arg(dir)
                                    : QString();
        const QString conf = QStringLiteral("ServerRoot \"%1\"\n%2User www-data\nGroup www-data\nServerName nas\n"
                                            "PidFile \"%1/run/apache.pid\"\nDefaultRuntimeDir \"%1/run\"\n"
                                            "Mutex file:%1/locks default\nListen 5005\nErrorLog \"%1/error.log\"\n"
                                            "TypesConfig /dev/null\nDocumentRoot \"%1/www\"\n"
                                            "DavLockDB \"%1/locks/DavLock\"\n"
                                            "<Directory \"%1/www\">\n  Require all granted\n</Directory>\n"
                                            "<Location /webdav/>\n  Dav On\n%3</Location>\n")
                                 .arg(dir, modules, guard);
        if (!writeFile(dir + QStringLiteral("/httpd.conf"), conf.toUtf8())
            || !writeFile(dir + QStringLiteral("/htpasswd"), "alice:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n"))
            return QStringLiteral("cannot write the Apache configuration in ") + dir;
        _process.setNetns(lab.ns(QStringLiteral("nas")));
        return _process.start(QStringLiteral("/usr/sbin/apache2"),
                              {QStringLiteral("-f"), dir + QStringLiteral("/httpd.conf"), QStringLiteral("-DFOREGROUND")},
                              {5005}, dir + QStringLiteral("/stderr.log"));
    }
    void stop() { _process.stop(); }

private:
    ServerProcess _process;
};

class LanLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = LanLab::unavailable();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(_dir.isValid());
        _lab = std::make_unique<LanLab>(QStringLiteral("zls%1").arg(QCoreApplication::applicationPid()));
        const QString made = _lab->make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QString nas = _lab->ns(QStringLiteral("nas"));

        Minidlna::Options dlna;
        dlna.netns = nas;
        dlna.interface = QStringLiteral("eth0");
        dlna.host = QStringLiteral("192.168.77.20");
        dlna.name = QStringLiteral("Lab NAS");
        QDir().mkpath(_dir.path() + QStringLiteral("/dlna"));
        _minidlna = std::make_unique<Minidlna>(_dir.path() + QStringLiteral("/dlna"), dlna);
        QString started = _minidlna->start(0);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        Samba::Options smb;
        smb.netns = nas;
        QDir().mkpath(_dir.path() + QStringLiteral("/smb"));
        _samba = std::make_unique<Samba>(_dir.path() + QStringLiteral("/smb"), smb);
        started = _samba->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        Vsftpd::Options ftp;
        ftp.netns = nas;
        QDir().mkpath(_dir.path() + QStringLiteral("/ftp/root"));
        _vsftpd = std::make_unique<Vsftpd>(_dir.path() + QStringLiteral("/ftp/root"), _dir.path() + QStringLiteral("/ftp"),
                                           ftp);
        started = _vsftpd->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));

        started = _dav.start(*_lab, _dir.path() + QStringLiteral("/dav"), false);
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanupTestCase()
    {
        _dav.stop();
        _vsftpd.reset();
        _samba.reset();
        _minidlna.reset();
        if (_lab)
            _lab->remove();
    }

    void probeTcpTellsTheFourOutcomes()
    {
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_LAN_PROBE),
                                    {"192.168.77.20:445", "192.168.77.40:445", "192.168.77.50:445", "192.168.77.60:445"});
        QCOMPARE(ran.code, 0);
        QCOMPARE(ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList {"open", "closed", "silent", "unreachable"}));
    }

    void scanFindsEveryServerOfTheNas_data()
    {
        QTest::addColumn<bool>("basic");
        QTest::addColumn<QString>("davPath");
        QTest::newRow("open WebDAV") << false << "/webdav/";
        QTest::newRow("Basic in front of 5005") << true << "/";
    }
    void scanFindsEveryServerOfTheNas()
    {
        QFETCH(bool, basic);
        QFETCH(QString, davPath);
        if (basic) {
            const QString started = _dav.start(*_lab, _dir.path() + QStringLiteral("/dav"), true);
            QVERIFY2(started.isEmpty(), qPrintable(started));
        }
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_TOOL_PATH), {"lan-scan"}, 30000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        // Standard error comes in the same stream: log lines of the run are
        // not findings.
        static const QRegularExpression record(QStringLiteral("^(dlna|smb|ftp|webdav|ms)\t"));
        QStringList lines = ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(record);
        QVERIFY2(!lines.isEmpty() && lines.last().startsWith(QLatin1String("ms\t")), qPrintable(ran.output));
        const int ms = lines.takeLast().section(QLatin1Char('\t'), 1).toInt();
        const QStringList expected {"dlna\t192.168.77.20\t8200\tLab NAS\t", "smb\t192.168.77.20\t445\tLab NAS\t",
                                    "ftp\t192.168.77.20\t21\tLab NAS\t",
                                    "webdav\t192.168.77.20\t5005\tLab NAS\t" + davPath};
        QVERIFY2(lines == expected, qPrintable(ran.output));
        // The 6.5 s target is the benchmark's; here only that nothing waits far beyond it.
        QVERIFY2(ms < 12000, qPrintable(ran.output));
    }

    void scanThroughTheSeam_data()
    {
        QTest::addColumn<int>("cancelAt"); // ms; -1: never
        QTest::newRow("whole") << -1;
        QTest::newRow("cancelled at 1 s") << 1000;
    }
    void scanThroughTheSeam()
    {
        QFETCH(int, cancelAt);
        const Ran ran = _lab->runIn(QStringLiteral("cl"), QStringLiteral(ZELVO_LAN_PROBE),
                                    {"scan", QString::number(cancelAt)}, 30000);
        QVERIFY2(ran.code == 0, qPrintable(ran.output));
        QHash<QString, QString> got;
        for (const QString &line : ran.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            got.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
        const int ms = got.value("ms").toInt();
        QCOMPARE(got.value("late"), QStringLiteral("0"));
        if (cancelAt < 0) {
            QCOMPARE(got.value("servers"), QStringLiteral("http://192.168.77.20:8200/rootDesc.xml"));
            // Only eth0's /24: docker0 and tailscale0 are left out.
            QCOMPARE(got.value("swept"), QStringLiteral("254"));
            // The NAS and the host that resets; never the machine itself.
            QCOMPARE(got.value("up"), QStringLiteral("192.168.77.20,192.168.77.40"));
        } else {
            // The answer comes when the multicast window closes.
            QVERIFY2(ms >= 2900 && ms < 6000, qPrintable(ran.output));
        }
    }

private:
    QTemporaryDir _dir;
    std::unique_ptr<LanLab> _lab;
    std::unique_ptr<Minidlna> _minidlna;
    std::unique_ptr<Samba> _samba;
    std::unique_ptr<Vsftpd> _vsftpd;
    LabDav _dav;
};

ZELVO_TEST_GUILESS_MAIN(LanLabTest)
#include "tst_lanlab.moc"

} // namespace tst_lanlab
