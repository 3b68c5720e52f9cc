/*
 * Tests the usage statistics from consent to the queued events, and the tracker that counts
 * playback. Each test plants a state file if it needs one, calls start() with a controlled clock
 * and sender, triggers events and compares the queue as text. Without an endpoint nothing leaves
 * the queue, so it can be read as a record of what happened. The statistics object and the store's
 * favourite hook are global, so they are reset around every test.
 */
#include "analytics/analytics.h"
#include "analytics/playbacktracker.h"
#include "core/http/httpserver.h"
#include "data/jsonfile.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCborMap>
#include <QCoroTask>
#include <QFile>
#include <QTest>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_analytics {

using namespace zelvo;

namespace {

// A fixed date makes the expected days exact: 30 days later is 2026-03-31.
const QDate kInstall(2026, 3, 1);

// An event as "name k=v k=v".
QString describe(const StatsEvent &event)
{
    QStringList parts{event.name};
    for (const auto &[name, value] : event.props)
        parts.append(name + QLatin1Char('=') + value);
    return parts.join(QLatin1Char(' '));
}

// The context of most tests. Its language and device class come back in the expected texts as
// "lang=en" and "device_class=desktop".
AnalyticsContext desktop()
{
    return AnalyticsContext(QStringLiteral("windows"), QStringLiteral("desktop"),
                            QStringLiteral("store"), QStringLiteral("en"));
}

QString day(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

class AnalyticsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Read through a getter when the statistics ask for it, and used only by tests that pass no
    // settings to start().
    bool _consent = true;
    QDateTime _time;
    QString _endpoint; // empty: nothing can be delivered, so events stay queued
    int _requests = 0;

    Analytics &analytics() { return Analytics::instance(); }

    // Starts the statistics with the state file holding state (none: no file).
    void start(const std::optional<QCborMap> &state = {}, const AnalyticsContext &context = desktop(),
               SettingsStore *settings = nullptr)
    {
        // The file has to exist before init() below, which takes the earlier state from it.
        if (state)
            writeState(JsonFile::encode(*state));
        // The clock reads the member on every call, so a test moves time on simply by assigning
        // _time.
        analytics().setClock([this] { return _time; });
        // The endpoint is copied when a sender is made. A test that wants deliveries must set
        // _endpoint before that moment.
        analytics().setSenderFactory([this](const QString &platform, const QString &channel) {
            auto *sender = new StatsSender(channel, platform);
            sender->setEndpoint(_endpoint);
            return sender;
        });
        Analytics::ConsentGetter consent = [this] { return std::optional<bool>(_consent); };
        // Replaces the fixed consent by the live setting, so that switching it during the test has
        // an effect.
        if (settings)
            consent = [settings] { return std::optional<bool>(settings->usageAnalytics()); };
        // Runs the event loop until init() has finished; the queue can be compared directly after
        // start().
        QCoro::waitFor(analytics().init(consent, settings, context, _dir->path()));
    }

    // Takes raw bytes so that a test can also plant a file that does not decode. A failure aborts
    // the run, because QVERIFY in a helper would only return from the helper.
    void writeState(const QByteArray &text)
    {
        QFile file(_dir->file(Analytics::kStateFileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            qFatal("cannot write the state file fixture");
    }

    // Gives an empty list when there is no sender, so a test can call it whether or not the
    // statistics run.
    QStringList queued() const
    {
        QStringList out;
        if (StatsSender *sender = Analytics::instance().sender()) {
            for (const StatsEvent &event : sender->queue())
                out.append(describe(event));
        }
        return out;
    }

    // The events queued after the first skip ones.
    QStringList queuedAfter(qsizetype skip) const { return queued().mid(skip); }

    // The pending write must be flushed before the file is read. Content that does not decode
    // becomes an empty map, which makes the comparisons in the test fail instead of the helper.
    QCborMap stateOnDisk()
    {
        JsonFile *file = analytics().stateFile();
        if (!file || !QCoro::waitFor(file->flush()))
            qFatal("state file not written");
        QFile f(file->path());
        if (!f.open(QIODevice::ReadOnly))
            qFatal("state file not readable");
        return JsonFile::decode(f.readAll()).value_or(QCborValue()).toMap();
    }

    // A state that has already sent "first_open". With both days set to the current day, start()
    // queues only "session_started", which gives the tests a short and known beginning.
    static QCborMap state(std::optional<QDate> install, std::optional<QDate> lastActive)
    {
        QCborMap map;
        map.insert(QStringLiteral("firstOpenSent"), true);
        if (install)
            map.insert(QStringLiteral("installDay"), day(*install));
        if (lastActive)
            map.insert(QStringLiteral("lastActiveDay"), day(*lastActive));
        return map;
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        _consent = true;
        // Noon leaves room on both sides, so adding half an hour does not cross into another day.
        _time = QDateTime(kInstall, QTime(12, 0));
        _endpoint.clear();
        Analytics::resetInstanceForTest();
        // The hook is a static member and would otherwise carry over from one test to the next.
        UserStore::favoriteAddedHook = nullptr;
    }
    void cleanup()
    {
        // The order matters: the last write is finished while its folder still exists, then the
        // instance is dropped, and the folder goes last.
        if (JsonFile *file = analytics().stateFile())
            QCoro::waitFor(file->flush());
        Analytics::resetInstanceForTest();
        UserStore::favoriteAddedHook = nullptr;
        _dir.reset();
    }

    // Statistics run exactly while the setting allows them: nothing is
    // remembered or written before, withdrawing drops the queue unsent,
    // and consent given again starts a new sender without "first_open".
    void consentFollowsSettings()
    {
        int requests = 0;
        HttpServer server;
        QVERIFY(server.listen());
        server.setHandler([&](const HttpRequest &, HttpResponder *responder) {
            ++requests;
            responder->respond(204);
        });
        // A real local server shows whether anything is sent. The address needs the port of the
        // listening server and must be in place before consent creates the sender.
        _endpoint = QStringLiteral("http://127.0.0.1:%1/istatistik/v1/olay").arg(server.port());
        SettingsStore settings(_dir->file(QStringLiteral("settings.json")));
        QCoro::waitFor(settings.load());

        // The new settings file holds no consent, so the statistics stay off although init() has
        // run.
        start({}, desktop(), &settings);
        QVERIFY(!analytics().running());
        analytics().playlistAdded(PlaylistSource::xtream, {}, QStringLiteral("p0"));
        analytics().favoriteAdded(MediaKind::live);
        QVERIFY(!QFile::exists(_dir->file(Analytics::kStateFileName)));

        settings.setUsageAnalytics(true);
        // Starting after a change of the setting may take some turns of the event loop, hence the
        // retrying check. Stopping is checked below without a retry, so it has to be immediate.
        QTRY_VERIFY(analytics().running());
        QCOMPARE(queued(), (QStringList{QStringLiteral("first_open lang=en"),
                                        QStringLiteral("active_day"),
                                        QStringLiteral("session_started")}));
        analytics().catalogLoaded(QStringLiteral("p0"), 10); // not remembered while off
        // The user store's hook counts favourites.
        for (int i = 0; i < 16; ++i)
            UserStore::favoriteAddedHook(QStringLiteral("live"));
        // 3 events from the start plus 16 favourites make 19. The total also shows that neither
        // the playlist and favourite reported while off nor the later catalogue added an event.
        QCOMPARE(queued().size(), 19);
        QCOMPARE(queued().last(), QStringLiteral("favorite_added media_kind=live"));
        const QCborMap saved = stateOnDisk();
        QVERIFY(saved.value(QStringLiteral("firstOpenSent")).isTrue());
        QCOMPARE(saved.value(QStringLiteral("installDay")).toString(), day(kInstall));
        QCOMPARE(saved.value(QStringLiteral("lastActiveDay")).toString(), day(kInstall));

        settings.setUsageAnalytics(false);
        QVERIFY(!analytics().running());
        QVERIFY(!analytics().lifecycle());
        // The wait runs the event loop, so a request that was still under way would reach the
        // server and be counted; checking at once would prove little.
        QTest::qWait(300);
        QCOMPARE(requests, 0);

        settings.setUsageAnalytics(true);
        QTRY_VERIFY(analytics().running());
        // The first opening and the active day are already recorded for this date, so only the
        // session is counted again.
        QCOMPARE(queued(), QStringList{QStringLiteral("session_started")});
        QVERIFY(analytics().lifecycle());
    }

    // A broken file is treated like no file: "first_open" is queued again and the start does not
    // fail.
    void unreadableStateStartsOver()
    {
        writeState("{not json");
        start();
        QCOMPARE(queued().first(), QStringLiteral("first_open lang=en"));
    }

    // Two outcomes are told apart here: an unknown event is dropped as a whole, while a property
    // or value that is not allowed only loses that property and the event is kept.
    void filter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("props"); // "k=v", or "k" for no value
        QTest::addColumn<QString>("queued");    // empty: dropped
        QTest::newRow("unknown event") << "item_opened" << QStringList{"media_kind=live"} << "";
        QTest::newRow("value off the list") << "first_open" << QStringList{"lang=de"} << "first_open";
        QTest::newRow("property off the list")
            << "favorite_added" << QStringList{"media_kind=vod", "title=News"}
            << "favorite_added media_kind=vod";
        QTest::newRow("event without properties")
            << "active_day" << QStringList{"lang=tr"} << "active_day";
        QTest::newRow("no value") << "playlist_added" << QStringList{"source_type=xtream", "size"}
                                  << "playlist_added source_type=xtream";
        QTest::newRow("order kept")
            << "playback_started" << QStringList{"media_kind=local", "device_class=tv"}
            << "playback_started media_kind=local device_class=tv";
        QTest::newRow("a link is no value")
            << "playlist_added" << QStringList{"source_type=http://u:p@host/get.php"}
            << "playlist_added";
    }
    void filter()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, props);
        QFETCH(QString, queued);
        Analytics::Props given;
        for (const QString &p : props) {
            // Only the first "=" separates, so a value may contain further ones. A text without it
            // stands for a property that was given no value.
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            if (eq < 0)
                given.append({p, std::nullopt});
            else
                given.append({p.left(eq), p.mid(eq + 1)});
        }
        // The filter is static and needs no start(), so these rows neither read nor write state.
        const std::optional<StatsEvent> event = Analytics::filtered(name, given);
        // A dropped event is compared as empty text, which matches the empty column of the table.
        QCOMPARE(event ? describe(*event) : QString(), queued);
    }

    // The rows sit on both sides of each limit: 100 and 1000 belong to the middle band, 99 and
    // 1001 lie just outside it.
    void playlistSize_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("band");
        QTest::newRow("99") << 99 << "lt100";
        QTest::newRow("100") << 100 << "100_1k";
        QTest::newRow("1000") << 1000 << "100_1k";
        QTest::newRow("1001") << 1001 << "gt1k";
    }
    void playlistSize()
    {
        QFETCH(int, count);
        QFETCH(QString, band);
        start(state(kInstall, kInstall));
        // With the count known, the event is queued at once and does not wait for a catalogue.
        analytics().playlistAdded(PlaylistSource::xtream, count, QStringLiteral("p1"));
        QCOMPARE(queued().last(), QStringLiteral("playlist_added source_type=xtream size=") + band);
    }

    // An account without a count waits for its first catalogue; accounts
    // still waiting at a hide are sent there without a size, in the order
    // they were added.
    void pendingPlaylists()
    {
        start(state(kInstall, kInstall));
        // Comparing from this point on leaves the events of the start out of the expectations.
        const qsizetype base = queued().size();
        analytics().playlistAdded(PlaylistSource::m3uUrl, {}, QStringLiteral("p1"));
        QCOMPARE(queuedAfter(base), QStringList());
        analytics().catalogLoaded(QStringLiteral("p1"), 150);
        // The second load of the same account must add nothing, because the first one has used up
        // the waiting entry.
        analytics().catalogLoaded(QStringLiteral("p1"), 150);
        QCOMPARE(queuedAfter(base),
                 QStringList{QStringLiteral("playlist_added source_type=m3u_url size=100_1k")});

        analytics().playlistAdded(PlaylistSource::xtream, {}, QStringLiteral("p2"));
        analytics().playlistAdded(PlaylistSource::m3uUrl, {}, QStringLiteral("p3"));
        // Adding p2 again while it waits replaces its source but keeps its place. That is why the
        // file source is expected before p3's link source, and xtream does not appear.
        analytics().playlistAdded(PlaylistSource::m3uFile, {}, QStringLiteral("p2"));
        analytics().lifecycle()->hide();
        // The hide has already sent p2 without a size, so this later count must not produce a
        // second event.
        analytics().catalogLoaded(QStringLiteral("p2"), 5);
        // One more event is skipped here, the one p1 produced above.
        QCOMPARE(queuedAfter(base + 1),
                 (QStringList{QStringLiteral("playlist_added source_type=m3u_file"),
                              QStringLiteral("playlist_added source_type=m3u_url")}));
        QVERIFY(!analytics().sender()->foreground());
    }

    // "retention_day" on the first active day 1, 7 or 30 calendar days
    // after the install day; "active_day" once a day.
    void activeDays_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("installKnown");
        QTest::addColumn<QStringList>("events");
        const QString active = QStringLiteral("active_day");
        QTest::newRow("same day") << 0 << true << QStringList{};
        QTest::newRow("day 1") << 1 << true << QStringList{active, "retention_day day=1"};
        QTest::newRow("day 6") << 6 << true << QStringList{active};
        QTest::newRow("day 7") << 7 << true << QStringList{active, "retention_day day=7"};
        QTest::newRow("day 8") << 8 << true << QStringList{active};
        QTest::newRow("day 30") << 30 << true << QStringList{active, "retention_day day=30"};
        QTest::newRow("no install day") << 7 << false << QStringList{active};
    }
    void activeDays()
    {
        QFETCH(int, offset);
        QFETCH(bool, installKnown);
        QFETCH(QStringList, events);
        // One second past midnight shows that calendar dates count, not full periods of 24 hours:
        // a start late on one day and this time on the next are one day apart.
        _time = QDateTime(kInstall.addDays(offset), QTime(0, 0, 1));
        // The last active day is the install day, so the row with offset 0 expects no new
        // "active_day".
        start(state(installKnown ? std::optional(kInstall) : std::nullopt, kInstall));
        // The session follows the day events in every row, so it is added here instead of in the
        // table.
        events.append(QStringLiteral("session_started"));
        QCOMPARE(queued(), events);
        const QCborMap saved = stateOnDisk();
        QCOMPARE(saved.value(QStringLiteral("lastActiveDay")).toString(), day(_time.date()));
        // An unknown install day is filled with the current date, and no "retention_day" is sent
        // for it.
        QCOMPARE(saved.value(QStringLiteral("installDay")).toString(),
                 day(installKnown ? kInstall : _time.date()));
    }

    void daysBetween_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("days"); // -999: none
        QTest::newRow("a week") << "2026-03-01" << "2026-03-08" << 7;
        QTest::newRow("across a month") << "2026-02-28" << "2026-03-01" << 1;
        QTest::newRow("backwards") << "2026-03-09" << "2026-03-08" << -1;
        QTest::newRow("unpadded") << "2026-3-1" << "2026-03-31" << 30;
        // February 2026 has 28 days, so the 30th runs on to 2 March and the difference is 0 rather
        // than an error.
        QTest::newRow("day rolls over") << "2026-02-30" << "2026-03-02" << 0;
        QTest::newRow("two parts") << "2026-03" << "2026-03-08" << -999;
        QTest::newRow("not a number") << "2026-03-01" << "2026-xx-08" << -999;
    }
    void daysBetween()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, days);
        // Texts that cannot be read as a date give no value, which -999 makes comparable; a real
        // negative distance such as -1 stays distinct from it.
        QCOMPARE(Analytics::daysBetween(from, to).value_or(-999), days);
    }

    // A show after 30 minutes or more in the background starts a session;
    // a show on a new day counts an active day.
    void sessions_data()
    {
        QTest::addColumn<QTime>("hiddenAt");
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<QStringList>("events");
        // One second below the limit starts no session, and the next row, at exactly 30 minutes,
        // does.
        QTest::newRow("29:59 away") << QTime(12, 0) << 29 * 60 + 59 << false << QStringList{};
        QTest::newRow("30:00 away")
            << QTime(12, 0) << 30 * 60 << false << QStringList{"session_started"};
        QTest::newRow("paused 30:00") << QTime(12, 0) << 30 * 60 << true << QStringList{"session_started"};
        // 20 minutes are too short for a new session, but 23:50 plus 20 minutes is 00:10 on the
        // day after the install, so the day events come alone.
        QTest::newRow("past midnight")
            << QTime(23, 50) << 20 * 60 << false << QStringList{"active_day", "retention_day day=1"};
    }
    void sessions()
    {
        QFETCH(QTime, hiddenAt);
        QFETCH(int, awaySeconds);
        QFETCH(bool, pause);
        QFETCH(QStringList, events);
        _time = QDateTime(kInstall, hiddenAt);
        start(state(kInstall, kInstall));
        const qsizetype base = queued().size();
        // Both ways into the background must have the same effect, so the checks after this branch
        // are shared.
        if (pause)
            analytics().lifecycle()->pause();
        else
            analytics().lifecycle()->hide();
        QVERIFY(!analytics().sender()->foreground());
        // No sending timer may keep running while the app is in the background.
        QVERIFY(!analytics().sender()->timerActive());
        // Only the test's clock moves; the app stays hidden in the meantime without any real
        // waiting.
        _time = _time.addSecs(awaySeconds);
        analytics().lifecycle()->show();
        QVERIFY(analytics().sender()->foreground());
        QCOMPARE(queuedAfter(base), events);
    }

    // On a television the start adds a "tv_session_started" after the ordinary session, and
    // playback reports the device class "tv". No state is planted, so the events of a first
    // opening come before them.
    void tvSessions()
    {
        const AnalyticsContext tv(QStringLiteral("android_tv"), QStringLiteral("tv"),
                                  QStringLiteral("store"), QStringLiteral("tr"),
                                  QStringLiteral("android_tv"));
        start({}, tv);
        analytics().playbackStarted(MediaKind::vod);
        QCOMPARE(queued(), (QStringList{QStringLiteral("first_open lang=tr"),
                                        QStringLiteral("active_day"),
                                        QStringLiteral("session_started"),
                                        QStringLiteral("tv_session_started tv_platform=android_tv"),
                                        QStringLiteral("playback_started media_kind=vod device_class=tv")}));
    }

    // Half-second reports for 30 seconds: started at the first step, the
    // 30 seconds once; nothing after.
    void playbackEvents()
    {
        start(state(kInstall, kInstall));
        const qsizetype base = queued().size();
        PlaybackTracker tracker(MediaKind::live);
        tracker.position(0);
        // A single report only sets the starting point; playback counts as started with the first
        // step forward.
        QCOMPARE(queuedAfter(base), QStringList());
        tracker.position(0.5);
        QCOMPARE(queuedAfter(base),
                 QStringList{QStringLiteral("playback_started media_kind=live device_class=desktop")});
        // The loop ends at 29.5 seconds, just short of the limit, so the queue must still hold the
        // start event alone.
        for (int i = 2; i < 60; ++i)
            tracker.position(i * 0.5);
        QCOMPARE(queuedAfter(base).size(), 1);
        tracker.position(30);
        tracker.position(30.5);
        // A change of source sets a new starting point but does not arm the events again: the step
        // from 0 to 1 adds no second "playback_started".
        tracker.sourceChanged();
        tracker.position(0);
        tracker.position(1);
        QCOMPARE(queuedAfter(base),
                 (QStringList{QStringLiteral("playback_started media_kind=live device_class=desktop"),
                              QStringLiteral("playback_30_seconds media_kind=live")}));
    }

    // Only steps forward of up to 5 seconds count. -1 stands for a switch
    // to another stream.
    void playbackCounting_data()
    {
        QTest::addColumn<QList<double>>("reports");
        QTest::addColumn<double>("counted");
        QTest::newRow("steady") << QList<double>{0, 0.5, 1, 1.5, 2} << 2.0;
        QTest::newRow("first report is the base") << QList<double>{40, 41} << 1.0;
        // From 0 to 1 counts 1, the jump of 10 to 11 counts nothing but becomes the new base, and
        // 11 to 12 counts 1 more: 2 in all.
        QTest::newRow("seek forward 10 s") << QList<double>{0, 1, 11, 12} << 2.0;
        QTest::newRow("pause") << QList<double>{0, 1, 1, 1, 2} << 2.0;
        // 10 to 11 counts 1, the step back to 5 only moves the base, and 5 to 6 counts 1 again.
        QTest::newRow("seek back") << QList<double>{10, 11, 5, 6} << 2.0;
        QTest::newRow("a 5 s step counts") << QList<double>{0, 5} << 5.0;
        // 0 to 2 counts 2. After the switch 100 is a new base instead of a jump, and 101 adds 1,
        // which makes 3.
        QTest::newRow("stream switch") << QList<double>{0, 2, -1, 100, 101} << 3.0;
    }
    void playbackCounting()
    {
        QFETCH(QList<double>, reports);
        QFETCH(double, counted);
        PlaybackTracker tracker(MediaKind::vod); // statistics off: nothing is sent
        for (double p : reports) {
            if (p < 0)
                tracker.sourceChanged();
            else
                tracker.position(p);
        }
        QCOMPARE(tracker.counted(), counted);
        // start() was not called, and the tracker must not start the statistics by itself. Its
        // counting works without them.
        QVERIFY(!analytics().running());
    }
};

ZELVO_TEST_GUILESS_MAIN(AnalyticsTest)

#include "tst_analytics.moc"
} // namespace tst_analytics
