/*
 * Checks how an address or a host name is judged local or not. addresses() feeds literals both to
 * isLocalAddress() and to resolvesLocally(), and names() feeds resolvesLocally() one name whose
 * addresses the row supplies. Both replace the host look-up, which is state shared by the whole
 * process, so cleanup() has to clear it between rows.
 */
#include "homenet/net/locality.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_locality {

using namespace zelvo;

class LocalityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every data row, passed or failed.
    void cleanup() { setHostLookupForTest({}); }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("loopback, other") << "127.8.9.10" << true;
        QTest::newRow("10/8") << "10.255.0.1" << true;
        QTest::newRow("172.16/12 low") << "172.16.0.1" << true;
        QTest::newRow("172.16/12 high") << "172.31.255.254" << true;
        QTest::newRow("past 172.16/12") << "172.32.0.1" << false;
        QTest::newRow("192.168/16") << "192.168.1.20" << true;
        QTest::newRow("192.169") << "192.169.0.1" << false;
        QTest::newRow("link-local") << "169.254.3.4" << true;
        QTest::newRow("documentation") << "203.0.113.7" << false;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("unique local fc") << "fc00::1" << true;
        QTest::newRow("unique local fd") << "fd12:3456::1" << true;
        QTest::newRow("IPv6 link-local") << "fe80::1" << true;
        QTest::newRow("IPv6 global") << "2001:db8::1" << false;
        QTest::newRow("mapped private") << "::ffff:192.168.0.1" << true;
        QTest::newRow("mapped public") << "::ffff:8.8.8.8" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QCOMPARE(isLocalAddress(QHostAddress(address)), local);
        // A literal is judged as it stands, never looked up.
        setHostLookupForTest([](const QString &) -> std::optional<QList<QHostAddress>> {
            return QList<QHostAddress>{QHostAddress::LocalHost};
        });
        QCOMPARE(QCoro::waitFor(resolvesLocally(address)), local);
    }

    void names_data()
    {
        QTest::addColumn<QStringList>("resolved"); // empty: the look-up failed
        QTest::addColumn<bool>("local");
        QTest::newRow("all at home") << QStringList{"192.168.1.2", "fd00::2"} << true;
        QTest::newRow("one outside") << QStringList{"192.168.1.2", "2001:db8::2"} << false;
        QTest::newRow("look-up failed") << QStringList{} << false;
    }
    void names()
    {
        QFETCH(QStringList, resolved);
        QFETCH(bool, local);
        // A wrong host name fails the look-up too, so "all at home" also proves that the name
        // arrives unchanged.
        setHostLookupForTest([resolved](const QString &host) -> std::optional<QList<QHostAddress>> {
            if (host != QLatin1String("nas.home.arpa") || resolved.isEmpty())
                return std::nullopt;
            QList<QHostAddress> addresses;
            for (const QString &a : resolved)
                addresses.append(QHostAddress(a));
            return addresses;
        });
        QCOMPARE(QCoro::waitFor(resolvesLocally(QStringLiteral("nas.home.arpa"))), local);
    }
};

ZELVO_TEST_GUILESS_MAIN(LocalityTest)

#include "tst_locality.moc"
} // namespace tst_locality
