// The outside sign-in check against Apache over https; an address that is
// not https never reaches the server.
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/apache.h"
#include "support/homenet/awaited.h"
#include "support/homenet/serverprocess.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_checkoutside {

using namespace zelvo;
using test::ApacheServer;
using test::awaited;

// One Apache serves all the tests. Qt Test runs initTestCase before the first data function, so
// answers_data can already read the port.
class CheckOutsideTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared after _dir and so destroyed before it, while its folder still exists.
    ApacheServer _apache;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QCOMPARE(_apache.start(_dir.path()), QString());
        // The https rows need Apache's certificate to be accepted; otherwise they could not get as
        // far as the answers they expect.
        ApacheServer::trustCa(_apache.caFile());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<WebdavCheck>("check");
        const QString https = QStringLiteral("https://127.0.0.1:%1").arg(_apache.httpsPort());
        QTest::newRow("signed in") << https + "/dav/" << ApacheServer::password() << WebdavCheck::ok;
        // Apache does answer at this address, so the result is notWebdav and not unreachable.
        QTest::newRow("no path") << https << ApacheServer::password() << WebdavCheck::notWebdav;
        QTest::newRow("wrong password") << https + "/dav/" << "nope" << WebdavCheck::badLogin;
        QTest::newRow("not WebDAV") << https + "/plain/" << ApacheServer::password() << WebdavCheck::notWebdav;
        QTest::newRow("nothing listening")
            << QStringLiteral("https://127.0.0.1:%1/dav/").arg(test::ServerProcess::freePort())
            << ApacheServer::password() << WebdavCheck::unreachable;
    }

    void answers()
    {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(WebdavCheck, check);
        MediaSourceService service;
        QCOMPARE(awaited(service.checkOutside(address, ApacheServer::user(), password)), check);
    }

    void cleartextIsNeverSent()
    {
        MediaSourceService service;
        // answers() may have left requests in the log already, so the later count is compared with
        // this one and not with zero.
        const qsizetype before = _apache.accessLog().size();
        const QString http = QStringLiteral("http://127.0.0.1:%1/dav/").arg(_apache.httpPort());
        // The https scheme alone is not enough: the third address has it but no host, and gets the
        // same insecure as ftp and as http in small or capital letters.
        for (const QString &address : {http, QStringLiteral("HTTP://127.0.0.1:%1/dav/").arg(_apache.httpPort()),
                                       QStringLiteral("https:///dav/"), QStringLiteral("ftp://127.0.0.1/")})
            QCOMPARE(awaited(service.checkOutside(address, ApacheServer::user(), ApacheServer::password())),
                     WebdavCheck::insecure);
        // Equal counts mean that none of the four addresses led to a logged request.
        QCOMPARE(_apache.accessLog().size(), before);
    }
};

ZELVO_TEST_GUILESS_MAIN(CheckOutsideTest)
#include "tst_checkoutside.moc"

} // namespace tst_checkoutside
