// The movie and series pages on a real account of the loopback provider in
// a window under Xvfb: the series page shows its seasons and episode rows
// (with the row of the episode where the user left off marked), the movie
// page the provider's information; no QML warnings.
#include "../kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "ui/viewtestkit.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace zelvo;
using namespace Qt::StringLiterals;

class TitlePagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<test::QmlHarness> _harness;

    QQuickWindow *show(const QByteArray &page)
    {
        return _harness->load("import QtQuick\nimport Zelvo.Titles\nWindow { width: 900; height: 700; visible: true\n"
                              + page + "\n}");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
    }

    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // The fixture folder has no pictures: the addresses its lists name get one.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        for (const char *path : {"/covers/501.jpg", "/stills/5001.jpg", "/posters/1001.jpg"})
            _account->provider().setPage(QString::fromLatin1(path), "image/png", png);
        _harness = std::make_unique<test::QmlHarness>();
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    void cleanup()
    {
        _harness.reset();
        _account.reset();
    }

    void seriesPageShowsEpisodes()
    {
        _account->state().userStore()->setSeriesPointer(501, u"5002"_s, 1, 2);
        _account->state().userStore()->saveEpisodeProgress(u"series:501"_s, u"5001"_s, 16'000, 2'700'000);
        QVERIFY(show(R"(SeriesDetailScreen { anchors.fill: parent; series: "series:501" })"));
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"episodeTile5002"_s), 10'000);
        QCOMPARE(_harness->item(u"seriesTitle"_s)->property("text").toString(), u"Harbour Lights"_s);
        QVERIFY(_harness->item(u"season1"_s));
        QQuickItem *first = _harness->item(u"episodeTile5001"_s);
        QVERIFY(first);
        QCOMPARE(first->property("current").toBool(), false);
        QCOMPARE(_harness->item(u"episodeTile5002"_s)->property("current").toBool(), true);
        const QStringList meta = _harness->item(u"episodeMeta5001"_s)->property("texts").toStringList();
        QCOMPARE(meta, QStringList({u"2 sec"_s, u"00:16 watched"_s}));
        QVERIFY(_harness->item(u"episodeMeta5002"_s)->property("texts").toStringList().contains(u"Where you left off"_s));
        QCOMPARE(_harness->item(u"seriesError"_s)->isVisible(), false);
        // The head has only the cover: drawn blurred.
        QTRY_VERIFY_WITH_TIMEOUT(_harness->item(u"artworkBlur"_s)->property("ready").toBool(), 10'000);
    }

    void moviePageShowsInfo()
    {
        QVERIFY(show(R"(MovieDetailScreen { anchors.fill: parent; movie: "movie:1001" })"));
        QTRY_COMPARE_WITH_TIMEOUT(_harness->item(u"moviePlot"_s)->property("text").toString(),
                                  u"Two strangers share a drive across the country."_s, 10'000);
        QCOMPARE(_harness->item(u"movieTitle"_s)->property("text").toString(), u"The Long Road"_s);
        QCOMPARE(_harness->item(u"movieLoading"_s)->isVisible(), false);
        QCOMPARE(_harness->item(u"movieImdb"_s)->isVisible(), false);
        QVERIFY(_harness->item(u"movieMeta"_s)->property("texts").toStringList().contains(u"Action, Drama"_s));
    }
};

QTEST_MAIN(TitlePagesTest)
#include "tst_titlepages.moc"
