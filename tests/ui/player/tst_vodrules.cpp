// The on-demand rules that need no player: when progress is booked and
// with which position, the resume threshold, which episode of a series
// resumes, and the quality sheet's texts in both languages.
#include "data/catalog/catalog.h"
#include "data/userstore/userstore.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"
#include "ui/player/errorcard.h"
#include "ui/player/playerscreen.h"
#include "ui/player/sidelistrules.h"
#include "ui/player/vodprogress.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_vodrules {

using namespace zelvo;

namespace {

using Booked = std::optional<std::pair<qint64, qint64>>;

// A title that plays, started, in the current slot, at 42 s of 600 s.
VodBookingView playing()
{
    // Fields not set here (stopped, resuming, dropped, handingOff and the two seeks) keep their
    // defaults, and those have to let a booking through: the plain "playing" row expects one from
    // this view as it stands.
    VodBookingView view;
    view.hasTitle = true;
    view.hasPlayer = true;
    view.started = true;
    view.slotPlaysTitle = true;
    // Seconds as the player counts them, while bookings are whole milliseconds: 42.0 here becomes
    // 42000 in the expected pair, and 600.0 becomes 600000.
    view.position = 42.0;
    view.duration = 600.0;
    return view;
}

// The season is fixed at 1 and the title stays empty, so the tests tell episodes apart by id, with
// the number giving their place in the season.
Episode episode(const QString &id, int number)
{
    Episode e;
    e.id = id;
    e.season = 1;
    e.number = number;
    return e;
}

// Each id is a letter followed by the episode's number. seriesTarget relies on that form when it
// cuts the pointer's number out of its id.
QList<Episode> fourEpisodes()
{
    return {episode(QStringLiteral("e1"), 1), episode(QStringLiteral("e2"), 2), episode(QStringLiteral("e3"), 3),
            episode(QStringLiteral("e4"), 4)};
}

constexpr qint64 kLength = 2400000; // 40 min

} // namespace

// Table-driven checks of free functions and static helpers, with no player or window. Only the
// resume cases read the user store; the others build a small state, pass it in and compare what
// comes back.
class VodRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every data row, not just once per test function, so progress saved
    // by one row cannot decide the result of the next.
    void init()
    {
        QVERIFY(_dir.isValid());
        // The counter gives user_1.json, user_2.json and so on. A reused name could let a store
        // load what an earlier row had written.
        _store = std::make_unique<UserStore>(_dir.filePath(QStringLiteral("user_%1.json").arg(++_n)));
        // Loading is a coroutine. Waiting for it here lets the test bodies save and read the store
        // in plain sequence.
        QCoro::waitFor(_store->load());
    }
    void cleanup()
    {
        // Disposed while the object still exists, then destroyed; the next init builds a new store
        // on another file.
        _store->dispose();
        _store.reset();
    }

    // What the 5 s timer (and every other save) hands to the booking.
    void progressToBook_data()
    {
        QTest::addColumn<VodBookingView>("view");
        QTest::addColumn<Booked>("booked");
        // Changes a fresh copy of the playing view. Each row that expects no booking flips one
        // condition only, so its name points straight at the guard that stopped working.
        const auto with = [](auto change) {
            VodBookingView view = playing();
            change(view);
            return view;
        };
        // The pair is position first, then duration. An empty Booked() in the rows below means
        // nothing is handed on at all, which differs from a pair holding a zero.
        QTest::newRow("playing") << playing() << Booked({42000, 600000});
        QTest::newRow("no title") << with([](auto &v) { v.hasTitle = false; }) << Booked();
        QTest::newRow("no player") << with([](auto &v) { v.hasPlayer = false; }) << Booked();
        QTest::newRow("not started yet") << with([](auto &v) { v.started = false; }) << Booked();
        QTest::newRow("stopped by the screen") << with([](auto &v) { v.stopped = true; }) << Booked();
        QTest::newRow("reopening a stopped title") << with([](auto &v) { v.resuming = true; }) << Booked();
        QTest::newRow("ended early") << with([](auto &v) { v.dropped = true; }) << Booked();
        QTest::newRow("picture-in-picture hand-off") << with([](auto &v) { v.handingOff = true; }) << Booked();
        // The old slot still reports while the new title opens.
        QTest::newRow("an old slot's event") << with([](auto &v) { v.slotPlaysTitle = false; }) << Booked();
        // The seek's target replaces the 42 s the player still reports. The half second shows that
        // fractions survive: 300.5 s is 300500 ms, where cutting to whole seconds first would give
        // 300000.
        QTest::newRow("seek in flight") << with([](auto &v) { v.inFlightSeek = 300.5; }) << Booked({300500, 600000});
        // With both seeks set, the one still waiting is where playback will end up, so 420.25 s is
        // booked and neither 300.5 s nor 42 s.
        QTest::newRow("waiting seek wins")
            << with([](auto &v) {
                   v.inFlightSeek = 300.5;
                   v.waitingSeek = 420.25;
               })
            << Booked({420250, 600000});
        // The 1000 ms and duration rules come after (vodBookAccepts).
        QTest::newRow("duration unknown")
            << with([](auto &v) { v.duration.reset(); }) << Booked({42000, 0});
    }
    void progressToBook()
    {
        QFETCH(VodBookingView, view);
        QFETCH(Booked, booked);
        QVERIFY(vodProgressToBook(view) == booked);
    }

    // The second gate before a save: position and duration must both be above zero, and the
    // position must lie at least 1000 ms from the saved one, in either direction.
    void bookAccepts_data()
    {
        QTest::addColumn<qint64>("saved"); // -1: nothing booked yet
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("accepted");
        // With nothing saved there is no distance to measure, so even 4.8 s is accepted.
        QTest::newRow("first record") << qint64(-1) << qint64(4800) << qint64(60000) << true;
        QTest::newRow("position zero") << qint64(-1) << qint64(0) << qint64(60000) << false;
        // This is the case an unknown duration leads to: vodProgressToBook hands it on as 0, and
        // it is refused here.
        QTest::newRow("duration zero") << qint64(-1) << qint64(4800) << qint64(0) << false;
        QTest::newRow("resumed at 600 s, 999 ms on") << qint64(600000) << qint64(600999) << qint64(kLength) << false;
        // The limit is inclusive: 601000 - 600000 is exactly 1000 ms and passes, while 999 ms in
        // the row above does not.
        QTest::newRow("resumed at 600 s, 1000 ms on") << qint64(600000) << qint64(601000) << qint64(kLength) << true;
        // Going back counts by distance as well: 600000 - 599001 is 999 ms and is refused, and one
        // millisecond more in the next row is accepted.
        QTest::newRow("999 ms back") << qint64(600000) << qint64(599001) << qint64(kLength) << false;
        QTest::newRow("1000 ms back") << qint64(600000) << qint64(599000) << qint64(kLength) << true;
        QTest::newRow("paused: no change") << qint64(42000) << qint64(42000) << qint64(kLength) << false;
    }
    void bookAccepts()
    {
        QFETCH(qint64, saved);
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, accepted);
        // Only a negative value stands for "no record". A saved 0 would stay a real position and
        // be compared as one.
        const std::optional<qint64> savedMs = saved < 0 ? std::nullopt : std::optional<qint64>(saved);
        QCOMPARE(vodBookAccepts(savedMs, position, duration), accepted);
    }

    // A saved position resumes only above 15 s and while not finished.
    void resumeThreshold_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("start");
        // The limit itself does not count: exactly 15 s starts from the beginning, and 15,001 ms
        // is the first position that resumes, at that very millisecond.
        QTest::newRow("15,000 ms") << qint64(15000) << qint64(kLength) << qint64(0);
        QTest::newRow("15,001 ms") << qint64(15001) << qint64(kLength) << qint64(15001);
        // 2,310,000 of 2,400,000 ms, which is 96.25 % of the length. It counts as finished, so the
        // title starts over.
        QTest::newRow("90 s before the end") << kLength - 90000 << kLength << qint64(0);
        // 190 of 200 s is exactly 95 %, with 10 s left, and already counts as finished.
        QTest::newRow("95 % of a short title") << qint64(190000) << qint64(200000) << qint64(0);
        QTest::newRow("middle") << qint64(1200000) << kLength << qint64(1200000);
    }
    void resumeThreshold()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(qint64, start);
        // Saved under the same key the movie gets below, so resumeStart and moviePick read one
        // record and have to agree on the start.
        _store->saveProgress(QStringLiteral("movie:7"), position, duration);
        QCOMPARE(resumeStart(_store.get(), QStringLiteral("movie:7")).count(), start);
        auto movie = std::make_shared<Movie>();
        movie->key = QStringLiteral("movie:7");
        movie->streamId = 7;
        QCOMPARE(moviePick(movie, _store.get(), {}).start.count(), start);
        // The episode shares the number 7 with the movie but has no progress of its own. It starts
        // at 0 in every row, even where the movie resumes, so a movie's position must not leak
        // into an episode.
        QCOMPARE(episodePick(movie, episode(QStringLiteral("7"), 1), {}, _store.get()).start.count(), 0);
    }

    // Which episode a series resumes: "p" pointer episode, "w" watched
    // episodes, "m" an episode left in its middle.
    void seriesTarget_data()
    {
        // Qt Test stores a plain literal streamed into a row as a QString, so the text columns
        // have to be declared with that type.
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("target"); // "" none
        QTest::addColumn<qint64>("start");
        // Differs from "target" only in the last two rows: where seriesResumeTarget finds nothing
        // to resume, seriesResume still offers the first episode.
        QTest::addColumn<QString>("resume"); // seriesResume
        const QStringList none;
        QTest::newRow("pointer in the middle of e2") << "e2" << none << "e2" << "e2" << qint64(600000) << "e2";
        // A watched pointer episode hands over to a later one. The next row shows that watched
        // episodes on the way are skipped: from e2 past e3 to e4.
        QTest::newRow("pointer on watched e3, e4 not") << "e3" << QStringList{"e1", "e2", "e3"} << "" << "e4"
                                                      << qint64(0) << "e4";
        QTest::newRow("pointer on watched e2, e3 watched, e4 not")
            << "e2" << QStringList{"e2", "e3"} << "" << "e4" << qint64(0) << "e4";
        // No later episode is left unwatched, so the direct successor e3 is taken, from its
        // beginning.
        QTest::newRow("pointer on watched e2, all later watched")
            << "e2" << QStringList{"e2", "e3", "e4"} << "" << "e3" << qint64(0) << "e3";
        // The last episode has no successor, so it is offered again from 0 instead of at its saved
        // end.
        QTest::newRow("pointer on the watched last") << "e4" << QStringList{"e1", "e2", "e3", "e4"} << "" << "e4"
                                                    << qint64(0) << "e4";
        QTest::newRow("pointer on unwatched e3") << "e3" << none << "" << "e3" << qint64(0) << "e3";
        // An id the list does not hold, such as a removed episode's, is passed over and the
        // watched episodes decide: e1 is watched, so e2 is next.
        QTest::newRow("pointer not in the list") << "x9" << QStringList{"e1"} << "" << "e2" << qint64(0) << "e2";
        QTest::newRow("no pointer, e1 e2 watched") << "" << QStringList{"e1", "e2"} << "" << "e3" << qint64(0)
                                                   << "e3";
        QTest::newRow("no pointer, nothing watched") << "" << none << "" << "" << qint64(0) << "e1";
        // With everything watched and no pointer there is no target, and seriesResume goes back to
        // e1.
        QTest::newRow("no pointer, all watched") << "" << QStringList{"e1", "e2", "e3", "e4"} << "" << ""
                                                 << qint64(0) << "e1";
    }
    void seriesTarget()
    {
        QFETCH(QString, pointer);
        QFETCH(QStringList, watched);
        QFETCH(QString, middle);
        QFETCH(QString, target);
        QFETCH(qint64, start);
        QFETCH(QString, resume);
        // Progress is saved under this key and the pointer under the bare number 5. Both have to
        // name the same series, or the lookups below would see only half of the setup.
        const QString series = QStringLiteral("series:5");
        // A position equal to the duration is what makes an episode watched here.
        for (const QString &id : watched)
            _store->saveEpisodeProgress(series, id, kLength, kLength);
        if (!middle.isEmpty())
            _store->saveEpisodeProgress(series, middle, 600000, kLength);
        // The number comes from the id: "e3" gives 3. "x9" gives 9, which none of the four
        // episodes has, so that pointer matches neither by id nor by number.
        if (!pointer.isEmpty())
            _store->setSeriesPointer(5, pointer, 1, pointer.mid(1).toInt());
        const std::optional<EpisodeStart> got = seriesResumeTarget(fourEpisodes(), _store.get(), 5);
        // No target becomes a null string, which compares equal to the row's "". The start is
        // checked only when there is a target, so its value in the rows without one has no effect.
        QCOMPARE(got ? got->episode.id : QString(), target);
        if (got)
            QCOMPARE(qint64(got->start.count()), start);
        const std::optional<EpisodeStart> chosen = seriesResume(fourEpisodes(), _store.get(), 5);
        QVERIFY(chosen);
        QCOMPARE(chosen->episode.id, resume);
    }
    // An empty list leaves both functions without an answer. A missing store only removes the
    // history: there is no target, but seriesResume still gives the first episode.
    void seriesTargetWithoutData()
    {
        QVERIFY(!seriesResumeTarget({}, _store.get(), 5));
        QVERIFY(!seriesResume({}, _store.get(), 5));
        QVERIFY(!seriesResumeTarget(fourEpisodes(), nullptr, 5));
        QCOMPARE(seriesResume(fourEpisodes(), nullptr, 5)->episode.id, QStringLiteral("e1"));
    }

    // The sheet lists the variants in the channel's order with "Standart"
    // read as "Standard" in English only, the rest of the label kept.
    void qualitySheetTexts_data()
    {
        QTest::addColumn<QLocale::Language>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("English") << QLocale::English << "Quality (3)"
                                 << QStringList{"Standard HEVC", "FHD", "HD"};
        QTest::newRow("Turkish") << QLocale::Turkish << "Kalite (3)"
                                 << QStringList{"Standart HEVC", "FHD", "HD"};
    }
    void qualitySheetTexts()
    {
        QFETCH(QLocale::Language, language);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        Channel channel;
        channel.key = QStringLiteral("live:1");
        // Name and label differ on purpose in each variant, so a row that mixed up its title and
        // subtitle would be noticed.
        channel.variants = {LiveVariant{11, QStringLiteral("News HEVC"), QStringLiteral("Standart HEVC"), 0, {}},
                            LiveVariant{12, QStringLiteral("News FHD"), QStringLiteral("FHD"), 1, {}},
                            LiveVariant{13, QStringLiteral("News HD"), QStringLiteral("HD"), 2, {}}};
        const L10nPtr l = lookupAppLocalizations(QLocale(language));
        QCOMPARE(PlayerScreen::qualityTitleOf(channel, *l), title);
        // The 1 is the index of the variant to mark, so FHD must be the only marked row.
        const QVariantList rows = PlayerScreen::qualityRowsOf(channel, 1, *l);
        // Checked before the loop, which uses one index for the rows, the expected labels and the
        // variants.
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows.at(i).toMap();
            QCOMPARE(row.value(QStringLiteral("title")).toString(), labels.at(i));
            // The stream's own name is shown as the provider gave it, in both languages; only the
            // label above it is reworded.
            QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), channel.variants.at(i).name);
            QCOMPARE(row.value(QStringLiteral("marked")).toBool(), i == 1);
        }
    }

    // The card: its title, text, icon and actions in every case.
    void errorCard_data()
    {
        QTest::addColumn<ErrorCardState>("state");
        QTest::addColumn<QString>("title"); // "issue": the issue's headline
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("actions");
        const QString failedTitle = QStringLiteral("Couldn't open the stream");
        const QStringList plain{"retry", "back"};
        // Every state starts as failed, so a row sets only what makes its case special.
        const auto state = [](auto change) {
            ErrorCardState s;
            s.failed = true;
            change(s);
            return s;
        };
        // The failed flag is still set here: a missing account takes precedence over it, and
        // trying again is not offered.
        QTest::newRow("no account") << state([](auto &s) { s.noAccount = true; }) << "No IPTV account yet"
                                    << "Add an IPTV account to play channels, movies and series." << "person_add"
                                    << QStringList{"back"};
        QTest::newRow("nothing failed") << state([](auto &s) { s.failed = false; }) << QString() << QString()
                                        << QString() << QStringList{};
        QTest::newRow("live gave up, one variant") << state([](auto &s) { s.variants = 1; }) << failedTitle
                                                   << QString() << "error_outline" << plain;
        // "otherSource" needs a second variant to switch to, and it sits between "retry" and
        // "back".
        QTest::newRow("live gave up, two variants") << state([](auto &s) { s.variants = 2; }) << failedTitle
                                                    << QString() << "error_outline"
                                                    << QStringList{"retry", "otherSource", "back"};
        QTest::newRow("on demand, failed before the picture") << state([](auto &) {}) << failedTitle << QString()
                                                              << "error_outline" << plain;
        QTest::newRow("on demand, failed at 12 minutes") << state([](auto &s) { s.retryFrom = 720; }) << failedTitle
                                                         << "Try again continues from 12:00." << "error_outline"
                                                         << plain;
        // The fraction is not shown: 90.4 s reads 01:30. The reason comes first, then the sentence
        // about where it continues.
        QTest::newRow("on demand, dropped at 1:30")
            << state([](auto &s) {
                   s.dropped = true;
                   s.retryFrom = 90.4;
               })
            << failedTitle << "The connection dropped before the end. Try again continues from 01:30."
            << "error_outline" << plain;
        // 3723 s is 3600 + 2 * 60 + 3. From one hour on the hours lead without a padding zero;
        // below that the minutes have two digits.
        QTest::newRow("from one hour on") << state([](auto &s) { s.retryFrom = 3723; }) << failedTitle
                                          << "Try again continues from 1:02:03." << "error_outline" << plain;
        // The fullest card: the account's problem replaces the general title, and "editAccount"
        // comes right after "retry", ahead of "otherSource".
        QTest::newRow("expired account, live, two variants")
            << state([](auto &s) {
                   s.variants = 2;
                   s.issue = AccountIssue{AccountIssueKind::expired};
               })
            << "issue" << "issue" << "event_busy" << QStringList{"retry", "editAccount", "otherSource", "back"};
        // The issue's text and the dropped sentence are joined by a space. No retryFrom is set, so
        // nothing is said about continuing.
        QTest::newRow("disabled account, dropped")
            << state([](auto &s) {
                   s.dropped = true;
                   s.issue = AccountIssue{AccountIssueKind::disabled};
               })
            << "issue" << "issue The connection dropped before the end." << "person_off"
            << QStringList{"retry", "editAccount", "back"};
    }
    void errorCard()
    {
        QFETCH(ErrorCardState, state);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, icon);
        QFETCH(QStringList, actions);
        const L10nPtr l = lookupAppLocalizations(QLocale(QLocale::English));
        // The placeholder gives way to the issue's own texts in the same language. These rows
        // therefore check where the texts appear and what surrounds them, not their wording.
        if (state.issue) {
            const AccountIssueL10n texts(*state.issue);
            title.replace(QStringLiteral("issue"), texts.title(*l));
            body.replace(QStringLiteral("issue"), texts.body(*l));
        }
        const QVariantMap card = errorCardContent(state, *l);
        QCOMPARE(card.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(card.value(QStringLiteral("body")).toString(), body);
        QCOMPARE(card.value(QStringLiteral("icon")).toString(), icon);
        QStringList ids;
        const QVariantList list = card.value(QStringLiteral("actions")).toList();
        for (int i = 0; i < list.size(); ++i) {
            const QVariantMap action = list.at(i).toMap();
            ids << action.value(QStringLiteral("id")).toString();
            // Only the first is filled and takes the focus.
            QCOMPARE(action.value(QStringLiteral("primary")).toBool(), i == 0);
            QCOMPARE(action.value(QStringLiteral("autofocus")).toBool(), i == 0);
        }
        QCOMPARE(ids, actions);
        QVERIFY(ids.size() <= 4);
    }
    // The English dropped case in Turkish, where reason and position must read as natural
    // sentences with the same 01:30.
    void errorCardTurkish()
    {
        ErrorCardState state;
        state.failed = true;
        state.dropped = true;
        state.retryFrom = 90;
        // The temporary localizations live until the end of this full expression, which covers the
        // call that reads them.
        const QVariantMap card = errorCardContent(state, *lookupAppLocalizations(QLocale(QLocale::Turkish)));
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Yayın açılamadı"));
        QCOMPARE(card.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Bağlantı bitmeden koptu. Yeniden denerseniz 01:30 noktasından devam eder."));
    }

    void vodFailed_data()
    {
        QTest::addColumn<VodFailState>("state");
        QTest::addColumn<bool>("failed");
        // The base is a player error on a started, completed title of 600 s, with position and
        // playing left at their defaults. Each row then shows what confirms or overrules that
        // error.
        const auto state = [](auto change) {
            VodFailState s;
            s.playerError = true;
            s.hasPlayer = true;
            s.started = true;
            s.completed = true;
            s.duration = 600;
            change(s);
            return s;
        };
        // A dropped title has failed without any player error, and so has one whose opening failed
        // in the next row.
        QTest::newRow("dropped") << state([](auto &s) { s.dropped = true; s.playerError = false; }) << true;
        QTest::newRow("no picture in time") << state([](auto &s) { s.openFailed = true; s.playerError = false; })
                                            << true;
        QTest::newRow("no error") << state([](auto &s) { s.playerError = false; s.position = 100; }) << false;
        // An error alone is not enough: while the picture still plays, no failure is reported.
        QTest::newRow("playing on despite an error") << state([](auto &s) { s.playing = true; }) << false;
        QTest::newRow("no player") << state([](auto &s) { s.hasPlayer = false; }) << false;
        // Before the first picture, an error counts as a failure without the title having
        // completed. Once started, as in the next row, it does not.
        QTest::newRow("never started") << state([](auto &s) { s.started = false; s.completed = false; }) << true;
        QTest::newRow("paused, not completed") << state([](auto &s) { s.completed = false; s.position = 100; }) << false;
        // 600 - 569 leaves 31 s, too much for a normal end. At 570 exactly 30 s are left and the
        // title counts as finished.
        QTest::newRow("ended 31 s before the end") << state([](auto &s) { s.position = 569; }) << true;
        QTest::newRow("ended 30 s before the end") << state([](auto &s) { s.position = 570; }) << false;
        // Without a duration there is no remaining time to measure, so an end at 12 s is not taken
        // for a failure.
        QTest::newRow("duration zero") << state([](auto &s) { s.duration = 0; s.position = 12; }) << false;
    }
    void vodFailed()
    {
        QFETCH(VodFailState, state);
        QFETCH(bool, failed);
        QCOMPARE(vodFailedFrom(state), failed);
    }

private:
    // Declared before the store, so it is destroyed after it: the folder is still there for as
    // long as a store exists.
    QTemporaryDir _dir;
    int _n = 0;
    std::unique_ptr<UserStore> _store;
};

ZELVO_TEST_MAIN(VodRulesTest)

#include "tst_vodrules.moc"
} // namespace tst_vodrules
