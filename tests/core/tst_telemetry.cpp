// The crash-report hooks: silent until a reporter is installed, the message
// hook masking what it forwards, and the host class of account addresses.
#include "core/telemetry.h"
#include "support/testmain.h"

#include <QTest>
#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_telemetry {

using namespace zelvo;

class TelemetryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Telemetry::reset(); }

    void hooksForwardOnlyToAnInstalledReporter()
    {
        QStringList seen;
        Telemetry::capture(RedactedError(std::runtime_error("before")));
        Telemetry::tag(QStringLiteral("k"), QStringLiteral("v"));

        Telemetry::Reporter reporter;
        reporter.captureException = [&seen](const RedactedError &error, const QString &stack) {
            seen.append(error.message() + QLatin1Char('|') + stack);
        };
        reporter.setTag = [&seen](const QString &key, const QString &value) { seen.append(key + QLatin1Char('=') + value); };
        reporter.captureMessage = [&seen](const QString &message, const QStringList &fingerprint,
                                          const Telemetry::Tags &tags) {
            seen.append(message + QLatin1Char('|') + fingerprint.join(QLatin1Char(',')) + QLatin1Char('|')
                        + tags.value(QStringLiteral("url")));
        };
        Telemetry::installReporter(reporter);
        Telemetry::capture(RedactedError(std::runtime_error("after")), QStringLiteral("frames"));
        Telemetry::tag(QStringLiteral("k"), QStringLiteral("v"));
        Telemetry::breadcrumb(QStringLiteral("no breadcrumb hook"), QStringLiteral("nav"));
        Telemetry::message(QStringLiteral("stalled http://u:secret@10.0.0.2:8080/live/u/secret/7.ts"),
                           QStringLiteral("stall"),
                           {{QStringLiteral("url"), QStringLiteral("http://10.0.0.2/get.php?username=u&password=secret")}});

        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(0), QStringLiteral("after|frames"));
        QCOMPARE(seen.at(1), QStringLiteral("k=v"));
        QVERIFY2(!seen.at(2).contains(QLatin1String("secret")), qPrintable(seen.at(2)));
        QCOMPARE(seen.at(2).section(QLatin1Char('|'), 1, 1), QStringLiteral("stall"));
    }

    void hostClass_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("private 192.168") << "http://192.168.1.5:8080/" << "http-lan";
        QTest::newRow("mixed-case name, blanks") << "  https://IPTV.Example.COM/x  " << "https-domain";
        QTest::newRow("172.32 is public") << "http://172.32.0.1" << "http-ip";
        QTest::newRow("172.16 is private") << "http://172.16.4.1" << "http-lan";
        QTest::newRow("carrier-grade NAT") << "http://100.64.0.1" << "http-lan";
        QTest::newRow("100.128 is public") << "http://100.128.0.1" << "http-ip";
        QTest::newRow("link-local") << "http://169.254.3.3" << "http-lan";
        QTest::newRow("loopback") << "http://127.0.0.1:8000" << "http-lan";
        QTest::newRow("public address") << "https://8.8.8.8" << "https-ip";
        QTest::newRow("localhost") << "http://localhost:9000" << "http-lan";
        QTest::newRow(".local") << "http://box.local" << "http-lan";
        QTest::newRow(".home.arpa") << "http://nas.home.arpa" << "http-lan";
        QTest::newRow("ipv6 unique local") << "http://[fd00::1]:8080/" << "http-lan";
        QTest::newRow("ipv6 loopback") << "http://[::1]/" << "http-lan";
        QTest::newRow("ipv6 link-local") << "http://[fe80::1]/" << "http-lan";
        QTest::newRow("ipv6 public") << "http://[2001:db8::1]/" << "http-ip";
        QTest::newRow("other scheme counts as http") << "rtmp://example.com/live" << "http-domain";
        QTest::newRow("empty") << "" << "invalid";
        QTest::newRow("no host") << "http://" << "invalid";
        QTest::newRow("bare path") << "just-text" << "invalid";
        QTest::newRow("does not parse") << "http://exa mple.com" << "invalid";
    }

    void hostClass()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(Telemetry::hostClass(url), expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(TelemetryTest)

#include "tst_telemetry.moc"
} // namespace tst_telemetry
