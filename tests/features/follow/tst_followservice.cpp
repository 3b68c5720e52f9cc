// The follow service on an account of the loopback provider, with a
// recording notifier and a clock of the test's: new episodes announced
// once (and not again after the check outside the application), the
// unchanged stamps that ask for nothing, reminders and their times, ids,
// adult holds and the deletion of an account; payloads; and the check
// outside the application, which asks for at most 25 series.
#include "../../ui/kit/kitaccount.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "features/follow/followbackground.h"
#include "features/follow/followbgstate.h"
#include "features/follow/followservice.h"
#include "recordingnotifier.h"
#include "support/testmain.h"

#include <QCborArray>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tst_followservice {

using namespace zelvo;

namespace {

QJsonObject episodesOf(int count)
{
    QJsonArray season;
    for (int i = 1; i <= count; ++i)
        season.append(QJsonObject {{QStringLiteral("id"), QString::number(9000 + i)},
                                   {QStringLiteral("episode_num"), i},
                                   {QStringLiteral("title"), QStringLiteral("E%1").arg(i)},
                                   {QStringLiteral("container_extension"), QStringLiteral("mp4")}});
    return QJsonObject {{QStringLiteral("info"), QJsonObject {{QStringLiteral("name"), QStringLiteral("Harbour Lights")}}},
                        {QStringLiteral("episodes"), QJsonObject {{QStringLiteral("1"), season}}}};
}

// The text of the ReminderTooLate the toggle threw; empty when it did not
// (waitFor never returns from a task that throws).
QCoro::Task<QString> tooLate(ChannelPtr channel, EpgProgram programme)
{
    try {
        QCoro::Task<bool> toggling = FollowService::instance().toggleReminder(channel, programme);
        co_await toggling;
    } catch (const ReminderTooLate &late) {
        co_return late.text();
    }
    co_return QString();
}

} // namespace

class FollowServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<test::KitAccount> _kit;
    test::RecordingNotifier *_notes = nullptr;
    QDateTime _now;

    FollowService &follow() { return FollowService::instance(); }
    AppState &state() { return AppState::instance(); }

    void writeJson(const QString &name, const QJsonDocument &json)
    {
        QFile file(_data->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json.toJson());
    }

    // The series list with the series' last-modified stamp changed.
    void setModified(qint64 seriesId, qint64 stamp)
    {
        QFile file(_data->filePath(QStringLiteral("get_series.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        file.close();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject series = list.at(i).toObject();
            if (series.value(QStringLiteral("series_id")).toInteger() == seriesId)
                series.insert(QStringLiteral("last_modified"), QString::number(stamp));
            list.replace(i, series);
        }
        writeJson(QStringLiteral("get_series.json"), QJsonDocument(list));
    }

    int seriesInfoRequests() const
    {
        int n = 0;
        for (const HttpRequest &request : _kit->provider().requests())
            n += request.queryValue(QStringLiteral("action")) == QLatin1String("get_series_info");
        return n;
    }

    // A new catalogue starts the check; it ends with its file written.
    void refreshAndCheck()
    {
        QSignalSpy ended(&follow(), &FollowService::checkEnded);
        QCOMPARE(QCoro::waitFor(state().refresh()).kind, RefreshOutcomeKind::ok);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 10000);
    }

    ChannelPtr channel()
    {
        const CatalogPtr catalog = state().catalog();
        for (const ChannelPtr &c : catalog->channels) {
            if (!catalog->isAdult(*c))
                return c;
        }
        return nullptr;
    }

    EpgProgram programmeIn(qint64 seconds, const QString &title = QStringLiteral("Evening News"))
    {
        return {title, _now.addSecs(seconds), _now.addSecs(seconds + 1800)};
    }

    QCborMap adultFile()
    {
        QFile file(state().root() + QStringLiteral("/adult_reminders.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCborValue::fromJsonValue(QJsonDocument::fromJson(file.readAll()).object()).toMap();
    }

private Q_SLOTS:
    void init()
    {
        _data = std::make_unique<QTemporaryDir>();
        QVERIFY(!test::providerCopy(_data->path(), [](const QString &, QJsonDocument &) {}).isEmpty());
        writeJson(QStringLiteral("series_info/501.json"), QJsonDocument(episodesOf(10)));
        _kit = std::make_unique<test::KitAccount>(_data->path());
        _now = QDateTime::currentDateTime();
        auto notes = std::make_unique<test::RecordingNotifier>([this] { return _now; });
        _notes = notes.get();
        FollowService::setInstance(std::make_unique<FollowService>(std::move(notes), [this] { return _now; }));
        QVERIFY(_kit->start());
        QTRY_VERIFY(follow().ready());
        QCOMPARE(_kit->open().kind, RefreshOutcomeKind::ok);
    }

    void cleanup()
    {
        _kit.reset();
        _data.reset();
    }

    // 10 to 12 episodes with a new stamp: one notification, the counts
    // raised in the store and in follow_bg.json; then nothing more, and an
    // unchanged stamp asks the provider for nothing.
    void newEpisodes()
    {
        const auto series = std::dynamic_pointer_cast<const Series>(state().catalog()->item(QStringLiteral("series:501")));
        QVERIFY(series);
        QCoro::waitFor(follow().followSeries(series));
        QCOMPARE(state().userStore()->followedSeries().value(QStringLiteral("501")).toMap().value(QStringLiteral("c")).toInteger(), 10);
        QVERIFY(state().userStore()->syncPending().size() >= 1);
        // The sync's first round queues every follow with its count as it
        // stands; it ends first, so that what is queued after is the check's.
        QTRY_VERIFY_WITH_TIMEOUT(state().userStore()->syncAccount().has_value(), 15000);

        writeJson(QStringLiteral("series_info/501.json"), QJsonDocument(episodesOf(12)));
        setModified(501, 1700009000);
        refreshAndCheck();
        QTRY_COMPARE(_notes->shown.size(), 1);
        const Notifier::Note note = _notes->shown.first();
        QCOMPARE(note.id, 100501);
        QCOMPARE(note.title, QStringLiteral("Harbour Lights"));
        QCOMPARE(note.body, QStringLiteral("2 new episodes added"));
        QCOMPARE(note.payload, QStringLiteral("series:501@a"));
        const QCborMap entry = state().userStore()->followedSeries().value(QStringLiteral("501")).toMap();
        QCOMPARE(entry.value(QStringLiteral("c")).toInteger(), 12);
        QCOMPARE(entry.value(QStringLiteral("m")).toInteger(), 1700009000);
        // The count is this device's own: not queued for the other devices.
        for (const QCborValue &item : state().userStore()->syncPending()) {
            if (item.toMap().value(QStringLiteral("k")).toString() == QLatin1String("fol:501"))
                QCOMPARE(item.toMap().value(QStringLiteral("v")).toMap().value(QStringLiteral("c")).toInteger(), 10);
        }
        FollowBgState bg(state().root());
        QCoro::waitFor(bg.load());
        QCOMPARE(bg.count(QStringLiteral("a"), 501), 12);

        const int asked = seriesInfoRequests();
        QCoro::waitFor(follow().checkNewEpisodes());
        QCOMPARE(seriesInfoRequests(), asked);
        QCOMPARE(_notes->shown.size(), 1);

        // The check outside the application announces the 13th episode; the
        // foreground check after it stays silent.
        writeJson(QStringLiteral("series_info/501.json"), QJsonDocument(episodesOf(13)));
        QVERIFY(QCoro::waitFor(state().settings().flush()));
        QVERIFY(QCoro::waitFor(state().userStore()->flush()));
        test::RecordingNotifier outside;
        QCoro::waitFor(runFollowCheckInBackground(state().root(), &outside));
        QCOMPARE(outside.shown.size(), 1);
        QCOMPARE(outside.shown.first().body, QStringLiteral("New episode added"));
        setModified(501, 1700009500);
        refreshAndCheck();
        QCOMPARE(_notes->shown.size(), 1);
        QCOMPARE(state().userStore()->followedSeries().value(QStringLiteral("501")).toMap().value(QStringLiteral("c")).toInteger(), 13);
    }

    // With 30 followed series the outside check asks for the first 25;
    // series listed as adult are left out before counting.
    void backgroundLimit()
    {
        UserStore *store = state().userStore();
        for (int id = 1; id <= 30; ++id)
            store->followSeries(id, QStringLiteral("S%1").arg(id), 3, 0);
        QVERIFY(QCoro::waitFor(store->flush()));
        QVERIFY(QCoro::waitFor(state().settings().flush()));
        FollowBgState bg(state().root());
        QCoro::waitFor(bg.load());
        bg.setAdult(QStringLiteral("a"), {QStringLiteral("2"), QStringLiteral("3")});
        QCoro::waitFor(bg.flush());

        _kit->provider().clearRequests();
        test::RecordingNotifier outside;
        QVERIFY(QCoro::waitFor(followCallbackDispatcher(state().root(), &outside)));
        QCOMPARE(seriesInfoRequests(), 25);
        QStringList asked;
        for (const HttpRequest &request : _kit->provider().requests()) {
            if (request.queryValue(QStringLiteral("action")) == QLatin1String("get_series_info"))
                asked.append(request.queryValue(QStringLiteral("series_id")));
        }
        QVERIFY(!asked.contains(QStringLiteral("2")) && !asked.contains(QStringLiteral("3")));
        QCOMPARE(asked.last(), QStringLiteral("27"));
        QVERIFY(outside.shown.isEmpty());
    }

    // Times on the service's clock: 90 s ahead fires a minute early, 40 s
    // ahead in 5 s, 4 s ahead is too late; a second toggle removes it.
    void reminderTimes_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<qint64>("firesIn"); // -1: too late
        QTest::newRow("90 s") << qint64(90) << qint64(30);
        QTest::newRow("40 s") << qint64(40) << qint64(5);
        QTest::newRow("4 s") << qint64(4) << qint64(-1);
        QTest::newRow("running") << qint64(-60) << qint64(-1);
    }
    void reminderTimes()
    {
        QFETCH(qint64, ahead);
        QFETCH(qint64, firesIn);
        const ChannelPtr bbc = channel();
        const EpgProgram programme = programmeIn(ahead);
        if (firesIn < 0) {
            QCOMPARE(QCoro::waitFor(tooLate(bbc, programme)), QStringLiteral("Evening News is starting"));
            QVERIFY(state().userStore()->reminders().isEmpty() && _notes->scheduled().isEmpty());
            return;
        }
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, programme)));
        const qint64 id = FollowService::reminderId(bbc->key, programme.start.toMSecsSinceEpoch());
        QCOMPARE(_notes->scheduled().value(id).at, _now.addSecs(firesIn));
        QCOMPARE(_notes->scheduled().value(id).note.title, QStringLiteral("Evening News is starting"));
        QCOMPARE(_notes->scheduled().value(id).note.body, bbc->name);
        QCOMPARE(_notes->scheduled().value(id).note.payload, bbc->key + QStringLiteral("@@a"));
        QVERIFY(follow().hasReminder(*bbc, programme));
        QVERIFY(!QCoro::waitFor(follow().toggleReminder(bbc, programme)));
        QVERIFY(!follow().hasReminder(*bbc, programme));
        QVERIFY(_notes->scheduled().isEmpty());
        QCOMPARE(_notes->closed, QList<qint64>{id});
    }

    // A restarted service arms the stored reminders again, at their time on
    // the clock; one whose programme began while it was away is dropped
    // unannounced, one of an adult channel stays held while adult content
    // is hidden; data of the account opened anew is armed again too.
    void remindersAfterRestart()
    {
        const ChannelPtr bbc = channel();
        auto adult = std::make_shared<Channel>();
        for (const QString &key : state().catalog()->hiddenKeys)
            adult->key = key.startsWith(QLatin1String("live:")) ? key : adult->key;
        QVERIFY(!adult->key.isEmpty());
        const EpgProgram late = programmeIn(3600, QStringLiteral("Late News"));
        const EpgProgram early = programmeIn(600, QStringLiteral("Early Film"));
        const EpgProgram hidden = programmeIn(3700, QStringLiteral("Late Show"));
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, late)));
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, early)));
        QVERIFY(QCoro::waitFor(follow().toggleReminder(adult, hidden)));
        QCoro::waitFor(follow().syncAdultReminders());
        const qint64 id = FollowService::reminderId(bbc->key, late.start.toMSecsSinceEpoch());
        QVERIFY(QCoro::waitFor(state().userStore()->flush()));

        // Away until 65 s before the late programme.
        _now = late.start.addSecs(-65);
        auto notes = std::make_unique<test::RecordingNotifier>([this] { return _now; });
        test::RecordingNotifier *restarted = notes.get();
        FollowService::setInstance(std::make_unique<FollowService>(std::move(notes), [this] { return _now; }));
        _notes = restarted;
        QCoro::waitFor(follow().init());
        QTRY_COMPARE(restarted->scheduled().keys(), QList<qint64> {id});
        QCOMPARE(restarted->scheduled().value(id).at, late.start.addSecs(-60));
        QCOMPARE(restarted->scheduled().value(id).note.payload, bbc->key + QStringLiteral("@@a"));
        QCOMPARE(state().userStore()->reminders().size(), 2);
        QVERIFY(!follow().hasReminder(*bbc, early));
        _now = late.start.addSecs(-60);
        QTRY_COMPARE_WITH_TIMEOUT(restarted->shown.size(), 1, 10000);
        QCOMPARE(restarted->shown.first().title, QStringLiteral("Late News is starting"));

        QCoro::waitFor(state().openProfile(_kit->profile(QStringLiteral("a"))));
        QTRY_VERIFY(restarted->scheduled().contains(id));
        QCOMPARE(restarted->scheduled().size(), 1);
    }

    // A channel merged from an SD stream without guide data, an HD one with
    // it and an FHD one with its own: the playing variant's guide, else the
    // first other variant's in order that has one; a reminder set from it is
    // that programme's.
    void mergedChannelGuide_data()
    {
        QTest::addColumn<qint64>("playing"); // stream id
        QTest::addColumn<QString>("first");
        QTest::newRow("SD plays") << qint64(103) << QStringLiteral("Evening News");
        QTest::newRow("HD plays") << qint64(101) << QStringLiteral("Evening News");
        QTest::newRow("FHD plays") << qint64(102) << QStringLiteral("Morning Show");
    }
    void mergedChannelGuide()
    {
        QFETCH(qint64, playing);
        QFETCH(QString, first);
        const auto listing = [](const char *base64Title, int from, int to) {
            return QJsonObject {{QStringLiteral("title"), QLatin1String(base64Title)},
                                {QStringLiteral("start_timestamp"), QStringLiteral("{{epoch:%1}}").arg(from)},
                                {QStringLiteral("stop_timestamp"), QStringLiteral("{{epoch:%1}}").arg(to)}};
        };
        // "Morning Show", then "Noon Report".
        const QJsonArray listings {listing("TW9ybmluZyBTaG93", -10, 50), listing("Tm9vbiBSZXBvcnQ=", 50, 110)};
        writeJson(QStringLiteral("short_epg/102.json"),
                  QJsonDocument(QJsonObject {{QStringLiteral("epg_listings"), listings}}));
        const auto bbc = std::dynamic_pointer_cast<const Channel>(state().catalog()->item(QStringLiteral("live:uk: bbc one")));
        QVERIFY(bbc && bbc->variants.size() == 3 && bbc->variants.first().streamId == 103);
        int index = -1;
        for (int i = 0; i < bbc->variants.size(); ++i)
            index = bbc->variants.at(i).streamId == playing ? i : index;
        const QList<EpgProgram> programmes = QCoro::waitFor(follow().upcoming(bbc, index));
        QVERIFY(!programmes.isEmpty());
        QCOMPARE(programmes.first().title, first);

        const EpgProgram &last = programmes.last();
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, last)));
        const qint64 id = FollowService::reminderId(bbc->key, last.start.toMSecsSinceEpoch());
        QCOMPARE(_notes->scheduled().value(id).note.title, last.title + QStringLiteral(" is starting"));
        QVERIFY(follow().hasReminder(*bbc, last));
    }

    // The one-at-a-time hash of the channel key with the start minute; a
    // programme whose id another programme's reminder holds takes the next.
    void reminderIds()
    {
        QCOMPARE(FollowService::reminderId(QStringLiteral("live:12"), 1700000000000), 55781);
        QCOMPARE(FollowService::reminderId(QStringLiteral("live:101"), 1800000040000), 84897);
        QCOMPARE(FollowService::episodeNoteId(501), 100501);
        QCOMPARE(FollowService::episodeNoteId(800001), 100001);
        QCOMPARE(FollowService::episodeNoteId(-3), 100000 + 799997);

        const ChannelPtr bbc = channel();
        const EpgProgram first = programmeIn(3600, QStringLiteral("First"));
        // 100000 minutes later the hash gives the same id.
        const EpgProgram second {QStringLiteral("Second"), first.start.addSecs(100000LL * 60), first.end.addSecs(100000LL * 60)};
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, first)));
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, second)));
        const qint64 id = FollowService::reminderId(bbc->key, first.start.toMSecsSinceEpoch());
        QCOMPARE(_notes->scheduled().size(), 2);
        QCOMPARE(_notes->scheduled().value(id).note.title, QStringLiteral("First is starting"));
        QCOMPARE(_notes->scheduled().value((id + 1) % 100000).note.title, QStringLiteral("Second is starting"));
        QCOMPARE(UserStore::reminderIdsOf(state().userStore()->reminders()), (QList<qint64>{id, (id + 1) % 100000}));
    }

    // "showAdult" off holds an adult channel's reminder back; on again it
    // is scheduled again.
    void adultReminders()
    {
        // With adult content hidden the catalogue keeps only the keys of the
        // adult channels.
        ChannelPtr adult;
        for (const QString &key : state().catalog()->hiddenKeys) {
            if (key.startsWith(QLatin1String("live:"))) {
                auto hidden = std::make_shared<Channel>();
                hidden->key = key;
                hidden->name = QStringLiteral("Late Show");
                adult = hidden;
            }
        }
        QVERIFY(adult);
        const EpgProgram programme = programmeIn(7200);
        QVERIFY(QCoro::waitFor(follow().toggleReminder(adult, programme)));
        const qint64 id = FollowService::reminderId(adult->key, programme.start.toMSecsSinceEpoch());
        const QString key = QString::number(id);
        QCOMPARE(adultFile().value(key).toMap().value(QStringLiteral("pid")).toString(), QStringLiteral("a"));

        state().settings().setShowAdult(false);
        QCoro::waitFor(follow().syncAdultReminders());
        QVERIFY(!_notes->scheduled().contains(id));
        QVERIFY(_notes->closed.contains(id));
        QVERIFY(adultFile().value(key).toMap().value(QStringLiteral("held")).toBool());

        state().settings().setShowAdult(true);
        QCoro::waitFor(follow().syncAdultReminders());
        QCOMPARE(_notes->scheduled().value(id).at, programme.start.addSecs(-60));
        QCOMPARE(_notes->scheduled().value(id).note.payload, adult->key + QStringLiteral("@@a"));
        QVERIFY(!adultFile().value(key).toMap().contains(QStringLiteral("held")));
    }

    // Deleting an account cancels its reminders but spares a pending
    // notification that names another account.
    void deletedAccount()
    {
        const ChannelPtr bbc = channel();
        const EpgProgram programme = programmeIn(600);
        QVERIFY(QCoro::waitFor(follow().toggleReminder(bbc, programme)));
        const qint64 mine = FollowService::reminderId(bbc->key, programme.start.toMSecsSinceEpoch());
        const qint64 theirs = (mine + 7) % 100000;
        _notes->schedule({theirs, QStringLiteral("Other"), QString(), QStringLiteral("live:9@@b")}, _now.addSecs(900));
        QCoro::waitFor(follow().cancelRemindersOf(QStringLiteral("a"), {mine, theirs, mine}));
        QVERIFY(!_notes->scheduled().contains(mine));
        QVERIFY(_notes->scheduled().contains(theirs));
    }

    // Payloads and taps.
    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("key"); // empty: nothing opens
        QTest::addColumn<QString>("profile");
        QTest::newRow("live with account") << "live:12@@p7" << "live:12" << "p7";
        QTest::newRow("live alone") << "live:12" << "live:12" << QString();
        QTest::newRow("series with account") << "series:34@p7" << "series:34" << "p7";
        QTest::newRow("series alone") << "series:34" << "series:34" << QString();
        QTest::newRow("not a series id") << "series:x" << QString() << QString();
        QTest::newRow("other") << "movie:3" << QString() << QString();
    }
    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(QString, key);
        QFETCH(QString, profile);
        const std::optional<FollowTarget> target = FollowService::openTargetFor(payload);
        QCOMPARE(target.has_value(), !key.isEmpty());
        if (target) {
            QCOMPARE(target->key, key);
            QCOMPARE(target->profileId.value_or(QString()), profile);
        }
        follow().setPendingOpen(nullptr);
        _notes->tap(payload);
        QCOMPARE(bool(follow().pendingOpen()), !key.isEmpty());
    }

    void taps()
    {
        _notes->tap(QStringLiteral("devices@a"));
        QCOMPARE(follow().pendingScreen(), std::optional(QStringLiteral("devices@a")));
        QVERIFY(!follow().pendingOpen());
        QCOMPARE(FollowService::openTargetFor(std::nullopt), std::nullopt);
    }
};

ZELVO_TEST_GUILESS_MAIN(FollowServiceTest)

#include "tst_followservice.moc"
} // namespace tst_followservice
