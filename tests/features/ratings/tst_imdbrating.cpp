#include "features/ratings/imdbrating.h"
#include "support/fakeomdb.h"
#include "support/stderrcapture.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTest>

namespace tst_imdbrating {

using namespace zelvo;
using Rating = std::optional<ImdbRating>;

// The lookup's transport and its address: the table of request cases
// runs with the title pages.
class TestImdbRating : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _omdb = std::make_unique<test::FakeOmdb>();
        QVERIFY(_omdb->listen());
    }
    void cleanup() { _omdb.reset(); }

    void onlyHttpsAddresses()
    {
        const QUrl fake = omdbBaseUrl();
        for (const char *refused : {"http://127.0.0.1:1/", "ftp://127.0.0.1/", "https:///", "file:///tmp/x"}) {
            setOmdbBaseUrl(QUrl(QString::fromUtf8(refused)));
            QCOMPARE(omdbBaseUrl(), fake);
        }
    }

    // Titles reach the service as they are, "+" and "&" included, with
    // the year only when there is one.
    void titleAndYear()
    {
        _omdb->answer(QStringLiteral("t=Tom & Jerry + Co&y=1992"), R"({"imdbRating":"5.5","imdbVotes":"3"})");
        QCOMPARE(fetch(QStringLiteral("Tom & Jerry + Co"), 1992), Rating(ImdbRating{"5.5", QStringLiteral("3")}));
        QCOMPARE(fetch(QStringLiteral("Tom & Jerry + Co"), std::nullopt), Rating());
        QCOMPARE(_omdb->asked(), QStringList({"apikey=K-secret&t=Tom & Jerry + Co&y=1992",
                                              "apikey=K-secret&t=Tom & Jerry + Co"}));
    }

    // A failed request gives none, and its address (with the key) is not
    // logged.
    void failuresLogNothing()
    {
        _omdb->answer(QStringLiteral("t=Road"), "<html>busy</html>", 503);
        test::StderrCapture capture;
        QVERIFY(capture.active());
        QCOMPARE(fetch(QStringLiteral("Road"), std::nullopt), Rating());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        setOmdbBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(closed)));
        QCOMPARE(fetch(QStringLiteral("Road"), std::nullopt), Rating());
        QVERIFY(!capture.stop().contains("K-secret"));
    }

private:
    Rating fetch(const QString &title, std::optional<int> year)
    {
        return QCoro::waitFor(fetchImdbRating(QStringLiteral("K-secret"), std::nullopt, title, year));
    }

    std::unique_ptr<test::FakeOmdb> _omdb;
};

ZELVO_TEST_GUILESS_MAIN(TestImdbRating)

#include "tst_imdbrating.moc"
} // namespace tst_imdbrating
