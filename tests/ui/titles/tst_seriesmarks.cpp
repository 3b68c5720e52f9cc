// The series page's watched marks, selection and actions on a real account
// of the loopback provider: a series whose episodes come in the map form
// with seasons "1", "2", "10" and a key that is no number (read as season
// 1), and a user store that holds a watched episode the provider no
// longer lists.
#include "../kit/kitaccount.h"

#include "data/settings/settingsstore.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "features/downloads/downloadservice.h"
#include "support/settle.h"
#include "support/testmain.h"
#include "ui/titles/seriesmarks.h"
#include "ui/titles/seriespage.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_seriesmarks {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Seasons 1 (101, 102 and the extra 105), 2 (201 to 204) and 10 (1001).
const QByteArray kSeries = R"({"info": {"name": "Harbour Lights"}, "episodes": {
    "2": [{"id": "201", "episode_num": 1, "title": "B1"}, {"id": "202", "episode_num": 2, "title": "B2"},
          {"id": "203", "episode_num": 3, "title": ""}, {"id": "204", "episode_num": 4, "title": "B4"}],
    "10": [{"id": "1001", "episode_num": 1, "title": "J1", "container_extension": "mkv"}],
    "1": [{"id": "101", "episode_num": 1, "title": "A1", "info": {"duration_secs": 60}},
          {"id": "102", "episode_num": 2, "title": "A2"}],
    "specials": [{"id": "105", "episode_num": 5, "title": "Extra"}]}})";

// In display order: by season number, then by episode number. Tests compare against this order, so
// 105 has to stay after 102 and 1001 at the end.
const QStringList kAll{u"101"_s, u"102"_s, u"105"_s, u"201"_s, u"202"_s, u"203"_s, u"204"_s, u"1001"_s};
// Stored as watched for the series; the provider lists it no more.
const QString kUnlisted = u"777"_s;

// A download manager that queues each key once and keeps what it was asked.
class FakeDownloads : public DownloadService {
public:
    // Each request is recorded before the duplicate check, so a refused one still appears in
    // requests, while keys holds a key once. The returned false is how the caller learns that
    // nothing was added.
    bool enqueue(const DownloadRequest &request) override
    {
        requests.append(request);
        if (keys.contains(request.key))
            return false;
        keys.append(request.key);
        return true;
    }
    QList<DownloadRequest> requests;
    QStringList keys;
};

// Follows in the open store, as the follow service does once its episode count is in.
class FakeFollows : public FollowService {
public:
    // Finishes without suspending, so the follow is in the store by the time the call returns. The
    // 8 equals the number of episodes in kAll.
    QCoro::Task<void> followSeries(SeriesPtr series) override
    {
        AppState::instance().userStore()->followSeries(series->seriesId, series->name, 8, 1);
        co_return;
    }
    void unfollowSeries(qint64 seriesId) override { AppState::instance().userStore()->unfollowSeries(seriesId); }
};

// Reduces a sheet to the keys of its rows, in order, so the tests compare which choices are
// offered without depending on their wording. A menu without rows gives an empty list.
QStringList codes(const QVariantMap &menu)
{
    QStringList out;
    for (const QVariant &row : menu.value(u"rows"_s).toList())
        out.append(row.toMap().value(u"key"_s).toString());
    return out;
}

} // namespace

class SeriesMarksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::KitAccount> _account;
    std::unique_ptr<SeriesPage> _page;
    std::unique_ptr<SeriesMarks> _marks;
    // Not owned: the object belongs to DownloadService from init() on. The pointer is stale once
    // cleanup() has cleared the instance, and the next init() sets it anew.
    FakeDownloads *_downloads = nullptr;

    UserStore &store() { return *_account->state().userStore(); }

    // Asks the store about each known id, the unlisted one last. The result follows display order
    // and not the order of marking, so expected lists have to be written that way too.
    QStringList watched()
    {
        QStringList out;
        for (const QString &id : kAll + QStringList{kUnlisted}) {
            if (store().isWatched(u"ep:"_s + id))
                out.append(id);
        }
        return out;
    }

    // Opens the series on a new page with new marks over the account that is already open. A test
    // can call it again to see what outlives a page.
    void openPage()
    {
        _page = std::make_unique<SeriesPage>();
        _page->setSeries(u"series:501"_s);
        QVERIFY(test::succeeds(_page->loadNow()));
        // The seasons sort as numbers, since as text "10" would come before "2". The "specials"
        // key adds no season of its own.
        QCOMPARE(_page->seasons(), QVariantList({1, 2, 10}));
        _marks = std::make_unique<SeriesMarks>();
        _marks->setPage(_page.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }

    void init()
    {
        _data = std::make_unique<QTemporaryDir>();
        const QString dir = test::providerCopy(_data->path(), [](const QString &path, QJsonDocument &doc) {
            if (path == u"series_info/501.json")
                doc = QJsonDocument::fromJson(kSeries);
        });
        QVERIFY(!dir.isEmpty());
        _account = std::make_unique<test::KitAccount>(dir);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        // Stored before the page loads, so every test starts with one watched mark that the page's
        // own episode list cannot account for.
        store().markEpisodesWatched(u"series:501"_s, {{kUnlisted, 0}});
        auto downloads = std::make_unique<FakeDownloads>();
        // The plain pointer has to be taken before the move on the next line, which leaves the
        // unique_ptr empty.
        _downloads = downloads.get();
        DownloadService::setInstance(std::move(downloads));
        openPage();
    }

    void cleanup()
    {
        // The replaced services go first. After that the marks go before the page they were given,
        // and the page before the account it reads from.
        DownloadService::setInstance(nullptr);
        FollowService::setInstance(nullptr);
        _marks.reset();
        _page.reset();
        _account.reset();
        _data.reset();
    }

    void markUpToHere()
    {
        // The row keys are not the commands: the "markUpTo" row is run as "upTo", and
        // "pickEpisodes" as "pick". The sheet is opened before the choice is run, as the interface
        // does it.
        QCOMPARE(codes(_marks->episodeMenu(u"203"_s)), QStringList({u"one"_s, u"markUpTo"_s, u"pickEpisodes"_s}));
        QCOMPARE(_marks->runEpisode(u"203"_s, u"upTo"_s), u"Marked as watched"_s);
        // "Up to here" crosses seasons: for 203 it takes the whole of season 1, the extra 105
        // included, and then 201 to 203. 204 and season 10 stay unmarked.
        QCOMPARE(watched(), QStringList({u"101"_s, u"102"_s, u"105"_s, u"201"_s, u"202"_s, u"203"_s, kUnlisted}));
        // Durations come from the episodes.
        QCOMPARE(store().progress(u"ep:101"_s)->durationMs, 60'000);
        // On the very first episode it marks that one alone.
        QCOMPARE(_marks->runWatched(QVariant()), QString());
        // Clears the marks for the second half of the test. The id 777 is not in the list passed
        // here, yet it is missing from the last comparison as well: the call clears the series'
        // unlisted marks too.
        store().markSeriesUnwatched(u"series:501"_s, kAll);
        _marks->episodeMenu(u"101"_s);
        _marks->runEpisode(u"101"_s, u"upTo"_s);
        QCOMPARE(watched(), QStringList({u"101"_s}));
    }

    void markAllUnwatchedClearsUnlisted()
    {
        // Only the unlisted episode is watched: the sheet still offers clearing.
        _page->pickSeason(2);
        // "allOff" is offered although no listed episode is watched, because the stored mark on
        // 777 counts. There is no "seasonOff", as season 2 has nothing to clear.
        QCOMPARE(codes(_marks->watchedMenu()),
                 QStringList({u"seasonOn"_s, u"allOn"_s, u"allOff"_s, u"pickEpisodes"_s}));
        QCOMPARE(_marks->runWatched(u"seasonOn"_s), u"Marked as watched"_s);
        QCOMPARE(codes(_marks->watchedMenu()), QStringList({u"seasonOff"_s, u"allOn"_s, u"allOff"_s, u"pickEpisodes"_s}));
        QCOMPARE(_marks->runWatched(u"allOff"_s), u"Marked as unwatched"_s);
        // The four marks of season 2 and the one on 777 are gone together.
        QCOMPARE(watched(), QStringList());
        // The store's own count is checked as well, since watched() sees only the ids it asks
        // about.
        QCOMPARE(store().watchedEpisodeCount(u"series:501"_s), 0);
    }

    void sheetsFollowTheMarks()
    {
        _marks->watchedMenu();
        _marks->runWatched(u"allOn"_s);
        _page->pickSeason(10);
        // With everything marked there is nothing left to switch on, so both "on" rows are gone.
        QCOMPARE(codes(_marks->watchedMenu()), QStringList({u"seasonOff"_s, u"allOff"_s, u"pickEpisodes"_s}));
        // The sheet of a single season has no rows for the whole series and none for picking.
        QCOMPARE(codes(_marks->seasonMenu(2)), QStringList({u"seasonOff"_s}));
        QCOMPARE(_marks->seasonMenu(2).value(u"title"_s).toString(), u"Harbour Lights · Season 2"_s);
        QCOMPARE(_marks->runSeason(2, false), u"Marked as unwatched"_s);
        QVERIFY(!store().isWatched(u"ep:204"_s));
        // Clearing season 2 must leave the marks of the other seasons alone.
        QVERIFY(store().isWatched(u"ep:101"_s));
        QCOMPARE(codes(_marks->episodeMenu(u"204"_s)).first(), u"one"_s);
        QCOMPARE(_marks->runEpisode(u"204"_s, u"one"_s), u"Marked as watched"_s);
        // "one" toggles. The same command run again, without opening the sheet anew, goes the
        // other way, so the direction follows the mark at the time of running.
        QCOMPARE(_marks->runEpisode(u"204"_s, u"one"_s), u"Marked as unwatched"_s);
        // A season that does not exist opens no sheet; a title-less episode is named by its number.
        QVERIFY(_marks->seasonMenu(4).isEmpty());
        // Episode 203 has an empty title, so its number fills in: "Episode 3".
        QCOMPARE(_marks->episodeMenu(u"203"_s).value(u"title"_s).toString(), u"S2 E3 · Episode 3"_s);
    }

    void sheetOfAnotherStoreIsIgnored()
    {
        _marks->watchedMenu();
        // Another account opens while the sheet is up.
        QCOMPARE(_account->open(u"b"_s).kind, RefreshOutcomeKind::ok);
        // The sheet was opened on the first account's store. Its choice is dropped without a
        // message, so one account's sheet cannot mark episodes in another.
        QCOMPARE(_marks->runWatched(u"allOn"_s), QString());
        // store() looks up the open account at each call, so this reads the second account. The
        // mark on 777 stayed behind with the first.
        QCOMPARE(watched(), QStringList());
    }

    void selectionSpansSeasons()
    {
        // Outside a selection the state is null, which differs from false: the row is not
        // selectable at all, rather than selectable and not picked.
        QVERIFY(_marks->pickState(u"101"_s).isNull());
        _marks->watchedMenu();
        // Starting a selection changes no marks, so there is no message to show.
        QCOMPARE(_marks->runWatched(u"pick"_s), QString());
        QVERIFY(_marks->selecting());
        _page->pickSeason(1);
        _marks->togglePicked(u"101"_s);
        _marks->togglePicked(u"102"_s);
        _page->pickSeason(2);
        _marks->togglePicked(u"201"_s);
        QCOMPARE(_marks->pickedCount(), 3);
        QCOMPARE(_marks->pickState(u"102"_s), QVariant(true));
        // Select All adds the listed season, then takes exactly it out again.
        _marks->pickAll();
        // 101, 102 and 201 were picked. Season 2 adds 202, 203 and 204, and 201 is not counted
        // twice: 3 + 3 = 6.
        QCOMPARE(_marks->pickedCount(), 6);
        QVERIFY(_marks->seasonAllPicked());
        _marks->pickAll();
        // All four episodes of season 2 go, 201 included although it was picked by hand, which
        // leaves 101 and 102: 6 - 4 = 2.
        QCOMPARE(_marks->pickedCount(), 2);
        _marks->togglePicked(u"203"_s);
        // Marking the picked episodes also ends the selection, as the next check shows.
        QCOMPARE(_marks->markPicked(true), u"Marked as watched"_s);
        QVERIFY(!_marks->selecting());
        QCOMPARE(watched(), QStringList({u"101"_s, u"102"_s, u"203"_s, kUnlisted}));
        // A back request ends a selection first, then leaves.
        _marks->episodeMenu(u"204"_s);
        _marks->runEpisode(u"204"_s, u"pick"_s);
        // A selection started from an episode's sheet begins with that episode picked.
        QCOMPARE(_marks->pickedCount(), 1);
        // True means that the request was used up by ending the selection; false, as in the last
        // line, leaves the page free to close.
        QVERIFY(_marks->back());
        QVERIFY(!_marks->selecting());
        QVERIFY(!_marks->back());
    }

    void playChoices()
    {
        QCOMPARE(_page->actionRow().value(u"play"_s).toString(), u"Play first episode"_s);
        QCOMPARE(_page->actionRow().value(u"episodeId"_s).toString(), u"101"_s);
        // The mark on 777 is stored already, but a watched mark of an unlisted episode does not by
        // itself bring up the delete choice.
        QCOMPARE(_page->actionRow().value(u"deleteHistory"_s).toBool(), false);
        // The pointer names the episode to go on with: 203, which is season 2, episode 3.
        store().setSeriesPointer(501, u"203"_s, 2, 3);
        store().saveEpisodeProgress(u"series:501"_s, u"203"_s, 15'000, 2'700'000);
        // At 15 s the episode plays from its start, without a sheet.
        QVERIFY(_page->resumeOffer(u"203"_s).isEmpty());
        QCOMPARE(_page->actionRow().value(u"play"_s).toString(), u"Play · S2 E3"_s);
        // One millisecond past the 15 s limit is enough for an offer. The label drops the
        // fraction, so 15,001 ms reads 00:15.
        store().saveEpisodeProgress(u"series:501"_s, u"203"_s, 15'001, 2'700'000);
        QCOMPARE(_page->resumeOffer(u"203"_s).value(u"label"_s).toString(), u"Resume (00:15)"_s);
        const QVariantMap row = _page->actionRow();
        QCOMPARE(row.value(u"play"_s).toString(), u"Resume · S2 E3"_s);
        QCOMPARE(row.value(u"startMs"_s).toDouble(), 15'001.0);
        QCOMPARE(row.value(u"fromStart"_s).toBool(), true);
        QCOMPARE(row.value(u"deleteHistory"_s).toBool(), true);
        // The player gets every episode of every season, in order.
        const QVariantMap args = _page->playArgs(u"203"_s, 15'001);
        QCOMPARE(args.value(u"item"_s).toString(), u"series:501"_s);
        QCOMPARE(args.value(u"episode"_s).toString(), u"203"_s);
        // The list holds all 8 episodes and not just season 2, so playback can run on into the
        // next season.
        QCOMPARE(args.value(u"episodes"_s).toList().size(), kAll.size());
        // Index 2 is the extra: its number 5 puts it after 101 and 102 within season 1.
        QCOMPARE(args.value(u"episodes"_s).toList().at(2).toMap().value(u"id"_s).toString(), u"105"_s);
        QCOMPARE(args.value(u"startMs"_s).toDouble(), 15'001.0);
        // Deleting the history takes the unlisted episode along.
        _page->forgetHistory();
        QCOMPARE(_page->actionRow().value(u"deleteHistory"_s).toBool(), false);
        QCOMPARE(watched(), QStringList());
    }

    void seasonDownloadCounts()
    {
        _account->state().settings().setOfflineTermsAcceptedAt(1);
        _page->pickSeason(10);
        QCOMPARE(_page->downloadSeason(), u"1 episode added to the download queue."_s);
        // A reference into the list of requests. The next downloadSeason() appends to that list
        // and may move its contents, so the reference must not be used past that call.
        const DownloadRequest &first = _downloads->requests.first();
        QCOMPARE(first.key, u"ep:1001"_s);
        QCOMPARE(first.item, u"series:501"_s);
        QCOMPARE(first.sub, std::optional<QString>(u"S10 E1 · J1"_s));
        QCOMPARE(first.ext, u"mkv"_s);
        QCOMPARE(first.ep->value(u"season"_s).toInteger(), 10);
        QCOMPARE(first.profile, _account->state().profile()->id());
        _page->pickSeason(2);
        QCOMPARE(_page->downloadSeason(), u"4 episodes added to the download queue."_s);
        // The same four keys are refused this time, so the number added is 0 and another text
        // takes the place of a count.
        QCOMPARE(_page->downloadSeason(), u"All episodes of this season are already downloaded or queued."_s);
        const L10nPtr turkish = lookupAppLocalizations(QLocale(QLocale::Turkish));
        // Turkish keeps the noun in the same form after a number, so 1 and 4 give the same
        // sentence apart from the digit.
        QCOMPARE(SeriesPage::downloadToast(*turkish, 1), u"1 bölüm indirme kuyruğuna eklendi."_s);
        QCOMPARE(SeriesPage::downloadToast(*turkish, 4), u"4 bölüm indirme kuyruğuna eklendi."_s);
    }

    void collapseIsRemembered()
    {
        QVERIFY(!_page->collapsed());
        _page->toggleCollapsed();
        // A new page on the same account: the collapsed state has to come from something that
        // outlives the page.
        openPage();
        QVERIFY(_page->collapsed());
    }

    void followBell()
    {
        FollowService::setInstance(std::make_unique<FakeFollows>());
        QSignalSpy toasts(_page.get(), &SeriesPage::toast);
        _page->toggleFollow();
        // Following runs through a task, so its message is waited for. Unfollowing is a plain
        // call, and its message is there as soon as toggleFollow() returns.
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), u"We'll let you know when a new episode is added"_s);
        QVERIFY(_page->head().value(u"following"_s).toBool());
        _page->toggleFollow();
        QCOMPARE(toasts.at(1).at(0).toString(), u"Unfollowed"_s);
        QVERIFY(!_page->head().value(u"following"_s).toBool());
    }

    void headTexts()
    {
        // The space is a no-break one, so the number and its word stay on one line. The count is
        // 3, as "specials" is folded into season 1.
        QCOMPARE(_page->head().value(u"meta"_s).toStringList().last(), u"3\u00A0seasons"_s);
    }
};

ZELVO_TEST_MAIN(SeriesMarksTest)

#include "tst_seriesmarks.moc"
} // namespace tst_seriesmarks
