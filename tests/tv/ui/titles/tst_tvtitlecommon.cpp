// What the television's title pages share, and the movie page's values: the
// summary line, the resume and play labels and the information's fallbacks
// in both languages, and when a page state rebuilds (after the frame while
// one of its rebuilds is being read, never once its page has gone, after
// the player closed).
#include "app/entry.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "tv/ui/kit/tvhooks.h"
#include "tv/ui/titles/tvmoviepage.h"
#include "tv/ui/titles/tvtitlecommon.h"
#include "ui/viewtestkit.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_tvtitlecommon {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

L10nPtr l10n(bool turkish)
{
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

Movie movie(double rating = 0, std::optional<int> year = std::nullopt)
{
    Movie movie;
    movie.section = Section::movies;
    movie.streamId = 7;
    movie.key = u"movie:7"_s;
    movie.name = movie.title = u"Paper Boats"_s;
    movie.rating = rating;
    movie.year = year;
    return movie;
}

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Stands in for the player: keeps what it was asked and returns when told.
class PlayerStandIn : public QObject {
    Q_OBJECT
public:
    QList<TvPlayerRequest> asked;

    QCoro::Task<void> open(QQuickItem *, TvPlayerRequest screen)
    {
        asked.append(std::move(screen));
        auto closing = qCoro(this, &PlayerStandIn::closed);
        co_await std::move(closing);
    }

Q_SIGNALS:
    void closed();
};

} // namespace

class TvTitleCommonTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    std::unique_ptr<UserStore> _store;

    UserStore &store()
    {
        if (!_store) {
            _store = std::make_unique<UserStore>(_dir->file(u"user_a.json"_s));
            QCoro::waitFor(_store->load());
        }
        return *_store;
    }

private Q_SLOTS:
    void init() { _dir = std::make_unique<test::SupportDir>(); }
    void cleanup()
    {
        TvHooks::openPlayer = nullptr;
        _store.reset();
        _dir.reset();
    }

    void detailMeta_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("year"); // 0: none
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("released"); // "-": none
        QTest::addColumn<qint64>("runtimeSecs"); // 0: none
        QTest::addColumn<QString>("runtimeText"); // "-": none
        QTest::addColumn<QString>("imdb"); // "-": none
        QTest::addColumn<QString>("meta");
        QTest::newRow("every part") << false << u" Drama "_s << 2019 << 7.44 << u"2019-05-10"_s << qint64(5400)
                                    << u"01:30:00"_s << u"8.8"_s << u"2019 • 1 h 30 min • Drama • ★ 7.4/10 • IMDb 8.8"_s;
        QTest::newRow("Turkish") << true << u"Dram"_s << 2019 << 0.0 << u"-"_s << qint64(5400) << u"-"_s << u"-"_s
                                 << u"2019 • 1 sa 30 dk • Dram"_s;
        QTest::newRow("release date, raw running time") << false << QString() << 0 << 6.0 << u" 2019-05-10 "_s
                                                         << qint64(0) << u" 95 min "_s << u"-"_s
                                                         << u"2019-05-10 • 95 min • ★ 6.0/10"_s;
        QTest::newRow("blanks and a rating of 0 leave their parts out")
            << false << u"  "_s << 0 << 0.0 << u" "_s << qint64(0) << u""_s << u" "_s << QString();
        QTest::newRow("IMDb alone") << false << QString() << 0 << 0.0 << u"-"_s << qint64(0) << u"-"_s << u"7.1"_s
                                    << u"IMDb 7.1"_s;
    }

    void detailMeta()
    {
        QFETCH(bool, turkish);
        QFETCH(QString, genre);
        QFETCH(int, year);
        QFETCH(double, rating);
        QFETCH(QString, released);
        QFETCH(qint64, runtimeSecs);
        QFETCH(QString, runtimeText);
        QFETCH(QString, imdb);
        QFETCH(QString, meta);
        const auto given = [](const QString &text) {
            return text == u"-"_s ? std::nullopt : std::optional<QString>(text);
        };
        QCOMPARE(tvDetailMeta(*l10n(turkish), genre, year ? std::optional<int>(year) : std::nullopt, rating,
                              given(released), runtimeSecs ? std::optional<qint64>(runtimeSecs) : std::nullopt,
                              given(runtimeText), given(imdb)),
                 meta);
    }

    // Resume from above 15 s until the movie is finished (its last 90 s,
    // or 95 %), with the position as the television's clock shows it.
    void resumeAndPlayLabels_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<qint64>("positionMs"); // -1: nothing stored
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("resume"); // empty: no Resume
        QTest::addColumn<QString>("play");
        QTest::newRow("nothing stored") << false << qint64(-1) << qint64(0) << QString() << u"Play"_s;
        QTest::newRow("exactly 15 s") << false << qint64(15000) << qint64(5400000) << QString() << u"Play"_s;
        QTest::newRow("04:59") << false << qint64(299000) << qint64(5400000) << u"Resume (04:59)"_s
                               << u"Play from start"_s;
        QTest::newRow("1:00:00") << false << qint64(3600000) << qint64(5400000) << u"Resume (1:00:00)"_s
                                 << u"Play from start"_s;
        QTest::newRow("within 90 s of the end") << false << qint64(5311000) << qint64(5400000) << QString()
                                                << u"Play"_s;
        QTest::newRow("Turkish resume") << true << qint64(299000) << qint64(5400000) << u"Devam et (04:59)"_s
                                        << u"Baştan oynat"_s;
        QTest::newRow("Turkish play") << true << qint64(-1) << qint64(0) << QString() << u"Oynat"_s;
    }

    void resumeAndPlayLabels()
    {
        QFETCH(bool, turkish);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        QFETCH(QString, resume);
        QFETCH(QString, play);
        if (positionMs >= 0)
            store().saveProgress(u"movie:7"_s, positionMs, durationMs);
        const QVariantMap head = TvMoviePage::headOf(*l10n(turkish), movie(), {}, &store(), std::nullopt);
        QCOMPARE(head.value(u"canResume"_s).toBool(), !resume.isEmpty());
        QCOMPARE(head.value(u"resumeLabel"_s).toString(), resume);
        QCOMPARE(head.value(u"playLabel"_s).toString(), play);
    }

    // The information's keys in their fallback order, the running time
    // from seconds or from the text, the catalogue's rating when the
    // information has none it can read.
    void movieInformation_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("rows"); // "label=value|…"
        QTest::addColumn<QString>("plot");
        QTest::newRow("seconds") << false
                                 << QByteArray(R"({"duration_secs": 5400, "duration": "02:00:00", "genre": "Drama",
                                                   "rating": "7.9", "director": "D. D", "cast": "A, B",
                                                   "actors": "C", "plot": "P", "description": "Q"})")
                                 << u"2021 • 1 h 30 min • Drama • ★ 7.9/10"_s << u"Director=D. D|Cast=A, B"_s << u"P"_s;
        QTest::newRow("the text, fallbacks")
            << false << QByteArray(R"({"duration": "01:30:00", "actors": "C", "description": "Q", "rating": ""})")
            << u"2021 • 1 h 30 min • ★ 6.8/10"_s << u"Cast=C"_s << u"Q"_s;
        QTest::newRow("a rating of 0") << false << QByteArray(R"({"rating": 0})") << u"2021"_s << QString() << QString();
        QTest::newRow("unreadable rating") << false << QByteArray(R"({"rating": "n/a"})") << u"2021 • ★ 6.8/10"_s
                                           << QString() << QString();
        QTest::newRow("Turkish") << true << QByteArray(R"({"duration_secs": "5400", "director": "D", "cast": "A"})")
                                 << u"2021 • 1 sa 30 dk • ★ 6.8/10"_s << u"Yönetmen=D|Oyuncular=A"_s << QString();
    }

    void movieInformation()
    {
        QFETCH(bool, turkish);
        QFETCH(QByteArray, info);
        QFETCH(QString, meta);
        QFETCH(QString, rows);
        QFETCH(QString, plot);
        const QVariantMap head = TvMoviePage::headOf(*l10n(turkish), movie(6.8, 2021), json(info), nullptr, std::nullopt);
        QCOMPARE(head.value(u"meta"_s).toString(), meta);
        QStringList shown;
        for (const QVariant &row : head.value(u"infoRows"_s).toList())
            shown.append(row.toMap().value(u"label"_s).toString() + u'=' + row.toMap().value(u"value"_s).toString());
        QCOMPARE(shown.join(u'|'), rows);
        QCOMPARE(head.value(u"plot"_s).toString(), plot);
    }

    void buttonTexts_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QStringList>("texts"); // watched off, on; favourite off, on
        QTest::newRow("English") << false
                                 << QStringList{u"Mark as watched"_s, u"Mark as unwatched"_s, u"Add to Favorites"_s,
                                                u"Remove from Favorites"_s};
        QTest::newRow("Turkish") << true
                                 << QStringList{u"İzlendi olarak işaretle"_s, u"İzlenmedi olarak işaretle"_s,
                                                u"Favorilere ekle"_s, u"Favorilerden çıkar"_s};
    }

    void buttonTexts()
    {
        QFETCH(bool, turkish);
        QFETCH(QStringList, texts);
        const L10nPtr l = l10n(turkish);
        QCOMPARE(TvMoviePage::headOf(*l, movie(), {}, &store(), std::nullopt).value(u"watchedLabel"_s).toString(),
                 texts.at(0));
        store().markWatched(u"movie:7"_s);
        QCOMPARE(TvMoviePage::headOf(*l, movie(), {}, &store(), std::nullopt).value(u"watchedLabel"_s).toString(),
                 texts.at(1));
        QCOMPARE(TvTitlePageBase::favoriteText(*l, false), texts.at(2));
        QCOMPARE(TvTitlePageBase::favoriteText(*l, true), texts.at(3));
    }

    // A rebuild asked for while the views read the last one comes after the
    // next frame, once; a page whose view has gone rebuilds no more.
    void rebuildsAfterTheFrameAndNotOnceGone()
    {
        QQuickWindow window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *view = new QQuickItem(window.contentItem());
        TvMoviePage page;
        page.setView(view);
        int rebuilds = 0;
        int askedDuring = 0;
        connect(&page, &TvTitlePageBase::rebuilt, &page, [&] {
            ++rebuilds;
            // As a binding that changes user data while it is read.
            if (askedDuring < 2) {
                ++askedDuring;
                page.onUserData();
                page.onUserData();
            }
        });
        page.onUserData();
        QCOMPARE(rebuilds, 1);
        QVERIFY(test::waitFrameSwapped(&window));
        QTRY_COMPARE(rebuilds, 2);
        QVERIFY(test::waitFrameSwapped(&window));
        QTRY_COMPARE(rebuilds, 3);
        QTest::qWait(50);
        QCOMPARE(rebuilds, 3);

        delete view;
        page.onUserData();
        QVERIFY(test::waitFrameSwapped(&window));
        QTest::qWait(20);
        QCOMPARE(rebuilds, 3);
    }

    // Play waits for the player page and rebuilds once it has closed; with
    // the player gone first, nothing is left to rebuild.
    void openPageRebuildsAfterThePlayer()
    {
        PlayerStandIn player;
        TvHooks::openPlayer = [&player](QQuickItem *context, TvPlayerRequest screen) {
            return player.open(context, std::move(screen));
        };
        auto page = std::make_unique<TvMoviePage>();
        QSignalSpy rebuilt(page.get(), &TvTitlePageBase::rebuilt);
        TvPlayerRequest screen;
        screen.startMs = 1234;
        page->openPage(nullptr, screen);
        QCOMPARE(player.asked.size(), 1);
        QCOMPARE(player.asked.first().startMs, 1234);
        QCOMPARE(rebuilt.count(), 0);
        Q_EMIT player.closed();
        QTRY_COMPARE(rebuilt.count(), 1);

        page->openPage(nullptr, screen);
        page.reset();
        Q_EMIT player.closed();
        QTest::qWait(20);
        QCOMPARE(player.asked.size(), 2);
    }
};

ZELVO_TEST_FUNCTION(tst_tvtitlecommon)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvTitleCommonTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvtitlecommon.moc"
} // namespace tst_tvtitlecommon
