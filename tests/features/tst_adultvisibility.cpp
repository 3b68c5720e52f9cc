// What adult content is hidden or guarded: catalogue items and categories,
// channel zapping, offline copies, recordings and recording files.
#include "data/catalog/catalogbuild.h"
#include "features/adultfixture.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultvisibility {

using namespace zelvo;
using zelvo::test::AdultFixture;

namespace {

// Adult status comes from the category names: movie 2 and series 5 have neutral titles but sit in
// "18+ Movies" and "Erotik". The live list alternates ordinary and adult channels in the tests'
// lists, so that zapping has something to step over.
const ListTexts kLists{
    .liveCategories = R"([{"category_id": "10", "category_name": "XXX Channels"},
                          {"category_id": "11", "category_name": "News"}])",
    .vodCategories = R"([{"category_id": "1", "category_name": "18+ Movies"},
                         {"category_id": "2", "category_name": "Action"}])",
    .seriesCategories = R"([{"category_id": "7", "category_name": "Crime"},
                            {"category_id": "8", "category_name": "Erotik"}])",
    .liveStreams = R"([{"stream_id": 51, "name": "Sky News", "category_id": "11"},
                       {"stream_id": 50, "name": "Hot Club", "category_id": "10"},
                       {"stream_id": 53, "name": "Sports", "category_id": "11"},
                       {"stream_id": 52, "name": "Night Adult", "category_id": "10"}])",
    .vodStreams = R"([{"stream_id": 1, "name": "Ordinary", "category_id": "2"},
                      {"stream_id": 2, "name": "Hidden", "category_id": "1"}])",
    .series = R"([{"series_id": 4, "name": "Show", "category_id": "7"},
                  {"series_id": 5, "name": "Night Show", "category_id": "8"}])",
};

// The catalogue is changed while still a plain value and then moved into shared ownership. The
// view is applied with adult content on, so the adult entries stay findable and the lock alone
// decides about them. The fixed timestamp keeps the result independent of the clock.
CatalogPtr shownCatalog()
{
    Catalog catalog = buildCatalog(kLists, QDateTime::fromSecsSinceEpoch(5), false);
    applyAdultView(catalog, true);
    return std::make_shared<Catalog>(std::move(catalog));
}

// A fixture with the catalogue, "showAdult" on and a PIN set: locked.
struct Locked : AdultFixture {
    // Setting a PIN does not unlock the session, which is why the fixture starts locked; tests
    // call unlock() for the other state. The id "open" is the account id that the copy tests pass
    // for the open account.
    Locked()
    {
        catalog = shownCatalog();
        settings.setShowAdult(true);
        QCoro::waitFor(lock.setPin(QStringLiteral("1234")));
        open = Profile(QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("http://h"));
    }
    // Returns the catalogue's own pointer when the name is known. Otherwise it makes a new channel
    // on each call, which the zapping rows use for a current channel outside the list; such
    // channels must be compared by name, not by pointer.
    ChannelPtr channel(const QString &name) const
    {
        for (const ChannelPtr &c : catalog->channels) {
            if (c->name == name)
                return c;
        }
        auto other = std::make_shared<Channel>();
        other->key = QStringLiteral("live:") + name;
        other->name = name;
        return other;
    }
    // Keeps the order of the names, since the zapping results depend on it and not on the order in
    // the catalogue.
    QList<ChannelPtr> channels(const QStringList &names) const
    {
        QList<ChannelPtr> out;
        for (const QString &name : names)
            out.append(channel(name));
        return out;
    }
    // A failed QCOMPARE marks the test as failed but by default returns just from this helper, so
    // the caller goes on with a locked fixture.
    void unlock() { QCOMPARE(QCoro::waitFor(lock.check(QStringLiteral("1234"), true)), PinCheck::ok); }
};

// Comparing names instead of pointers makes a failure readable.
QStringList names(const QList<ChannelPtr> &channels)
{
    QStringList out;
    for (const ChannelPtr &c : channels)
        out << c->name;
    return out;
}

// The folder is created first because QFile does not create missing ones. The file is closed when
// the function ends, so its bytes are on disk before the lock looks for them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class AdultVisibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a PIN there is nothing to lock: with "showAdult" on, even a copy flagged as adult
    // and a recording named after an adult channel are free.
    void nothingHiddenWithoutPin()
    {
        AdultFixture f;
        f.catalog = shownCatalog();
        f.settings.setShowAdult(true);
        const ItemList movies = f.catalog->items(Section::movies);
        const QList<ChannelPtr> channels = f.catalog->channels;
        QCOMPARE(f.lock.visible(movies), movies);
        QCOMPARE(f.lock.unguarded(movies), movies);
        QCOMPARE(f.lock.shownChannels(channels, nullptr), channels);
        for (const ItemPtr &item : movies)
            QVERIFY(!f.lock.guards(*item));
        QVERIFY(!f.lock.guardsCategory(Section::movies, QStringLiteral("1")));
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("other"), QStringLiteral("movie:2"), true));
        QVERIFY(!f.lock.guardsRecording(QStringLiteral("Hot Club"), true, std::nullopt));
        QVERIFY(!f.lock.guardsRecordingFile(QStringLiteral("/r/Hot Club 2026-01-02 21.30.ts"),
                                            QStringLiteral("Hot Club 2026-01-02 21.30.ts")));
    }

    void lockedGuardsAdultItemsAndCategories()
    {
        Locked f;
        const ItemPtr ordinary = f.catalog->item(QStringLiteral("movie:1"));
        const ItemPtr adult = f.catalog->item(QStringLiteral("movie:2"));
        const ItemPtr adultSeries = f.catalog->item(QStringLiteral("series:5"));
        // Neither title gives anything away; both items are adult through their category.
        QVERIFY(f.lock.guards(*adult) && f.lock.guards(*adultSeries));
        QVERIFY(!f.lock.guards(*ordinary) && f.lock.shows(*ordinary));
        // Category ids are looked up within a section: in movies, 1 is "18+ Movies" and 2 is
        // "Action".
        QVERIFY(f.lock.guardsCategory(Section::movies, QStringLiteral("1")));
        QVERIFY(!f.lock.guardsCategory(Section::movies, QStringLiteral("2")));
        QVERIFY(f.lock.guardsCategory(Section::series, QStringLiteral("8")));

        // Movies and series are mixed with adult items at the front and in between, so the check
        // covers both the filtering and the order of what is left.
        const ItemList mixed{adultSeries, ordinary, adult, f.catalog->item(QStringLiteral("series:4"))};
        QCOMPARE(f.lock.visible(mixed), (ItemList{ordinary, f.catalog->item(QStringLiteral("series:4"))}));
        // The filter also takes a list of a concrete item type. One of the two movies is adult, so
        // one remains.
        QCOMPARE(f.lock.unguarded(QList<MoviePtr>(f.catalog->movies)).size(), 1);
        // Elements that are not catalogue items stay even when locked.
        QList<Episode> episodes(2);
        episodes[0].id = QStringLiteral("9");
        QCOMPARE(f.lock.visible(episodes).size(), 2);

        f.unlock();
        QVERIFY(!f.lock.guards(*adult));
        QCOMPARE(f.lock.visible(mixed), mixed);
    }

    // A locked channel stays in the list and can be asked for; a channel hidden by the setting
    // disappears, unless it is the current one.
    void shownChannelsKeepTheCurrentOne()
    {
        Locked f;
        const QList<ChannelPtr> all = f.channels({"Sky News", "Hot Club", "Sports", "Night Adult"});
        QCOMPARE(f.lock.shownChannels(all, f.channel("Sports")), all); // shown, though locked
        QCoro::waitFor(f.lock.setShowAdult(false));
        // "Night Adult" stays at its old place because it is playing, while "Hot Club" goes.
        // Dropping the current channel would leave the viewer with no position in the list.
        QCOMPARE(names(f.lock.shownChannels(all, f.channel("Night Adult"))),
                 (QStringList{"Sky News", "Sports", "Night Adult"}));
        QCOMPARE(names(f.lock.shownChannels(all, nullptr)), (QStringList{"Sky News", "Sports"}));
    }

    void zapTarget_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("showAdult");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("skipGuarded");
        QTest::addColumn<QString>("target");
        const QStringList four{"Sky News", "Hot Club", "Sports", "Night Adult"};
        QTest::newRow("guarded, not skipped") << four << "Sky News" << 1 << true << false << false << "Hot Club";
        // From Sky News one step forward lands on the guarded Hot Club, so the search goes on to
        // Sports. Once unlocked, nothing is guarded and the same request stops at Hot Club.
        QTest::newRow("guarded, skipped") << four << "Sky News" << 1 << true << false << true << "Sports";
        QTest::newRow("unlocked, skip asked") << four << "Sky News" << 1 << true << true << true << "Hot Club";
        // Hidden channels are passed over even when skipping was not asked for; skipGuarded
        // matters just for channels that are shown but locked.
        QTest::newRow("hidden, forward") << four << "Sky News" << 1 << false << false << false << "Sports";
        // Backward from index 0 wraps to Night Adult, which is hidden, and continues to Sports.
        QTest::newRow("hidden, backward wraps") << four << "Sky News" << -1 << false << false << false
                                                << "Sports";
        QTest::newRow("forward wraps") << four << "Sports" << 1 << false << false << false << "Sky News";
        // Both neighbours are hidden, so the walk comes round to the current channel and ends
        // there instead of looping.
        QTest::newRow("all others hidden")
            << QStringList{"Hot Club", "Sky News", "Night Adult"} << "Sky News" << 1 << false << false << false
            << "Sky News";
        QTest::newRow("one channel") << QStringList{"Sky News"} << "Sky News" << -1 << true << false << false
                                     << "Sky News";
        // A channel that is not in the list counts as index -1. One step forward gives 0, Sky
        // News.
        QTest::newRow("current not listed, forward") << four << "Elsewhere" << 1 << true << false << false
                                                     << "Sky News";
        // From -1 a step back gives -2, which wraps to 2 in a list of four: Sports, not the last
        // channel.
        QTest::newRow("current not listed, backward") << four << "Elsewhere" << -1 << true << false << false
                                                      << "Sports";
        // With nothing to choose from, the current channel comes back, so the caller gets a valid
        // pointer.
        QTest::newRow("empty list") << QStringList{} << "Sky News" << 1 << true << false << false << "Sky News";
    }
    void zapTarget()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, current);
        QFETCH(int, step);
        QFETCH(bool, showAdult);
        QFETCH(bool, unlocked);
        QFETCH(bool, skipGuarded);
        QFETCH(QString, target);
        Locked f;
        if (unlocked)
            f.unlock();
        // "showAdult" is set last, after the optional unlock, so each row runs with exactly the
        // combination in its columns.
        QCoro::waitFor(f.lock.setShowAdult(showAdult));
        QCOMPARE(f.lock.zapTarget(f.channels(list), f.channel(current), step, skipGuarded)->name, target);
    }

    void copiesOfTheOpenAccountCountByTheCatalogue()
    {
        Locked f;
        // The catalogue finds movie:2 adult although the copy was flagged false when made; a false
        // flag cannot free a copy of the open account.
        QVERIFY(f.lock.guardsCopy(QStringLiteral("open"), QStringLiteral("movie:2"), false));
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("open"), QStringLiteral("movie:1"), std::nullopt));
        // While locked, an adult copy is left out of the list as well as guarded, even with
        // "showAdult" on.
        QVERIFY(!f.lock.listsCopy(QStringLiteral("open"), QStringLiteral("movie:2"), std::nullopt));
        // Flagged adult when made: adult even when the catalogue lost the item.
        QVERIFY(f.lock.guardsCopy(QStringLiteral("open"), QStringLiteral("movie:404"), true));
        f.unlock();
        QVERIFY(f.lock.listsCopy(QStringLiteral("open"), QStringLiteral("movie:2"), true));
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("open"), QStringLiteral("movie:2"), true));
    }

    void copiesOfAnotherAccountWaitForItsLists()
    {
        Locked f;
        // The cached lists of an account lie in a folder named after its id. Both files are
        // needed: the streams give the category of each movie, and the categories tell which are
        // adult.
        const QString folder = f.dir.path() + QStringLiteral("/catalog/other");
        writeFile(folder + "/get_vod_categories.json", kLists.vodCategories);
        writeFile(folder + "/get_vod_streams.json", kLists.vodStreams);
        // The spy must exist before the first unflagged query, because that query starts the
        // reading whose end is awaited below.
        QSignalSpy changed(&f.lock, &AdultLock::changed);

        // A stored flag of false answers at once for another account; no lists are needed.
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("other"), QStringLiteral("movie:1"), false));
        // Unflagged: adult until the account's lists have been read.
        QVERIFY(f.lock.guardsCopy(QStringLiteral("other"), QStringLiteral("movie:1"), std::nullopt));
        // The waiting macro runs the event loop, which lets the background read finish and report.
        // After "changed" the same question about movie:1 gets a different answer.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("other"), QStringLiteral("movie:1"), std::nullopt));
        QVERIFY(f.lock.guardsCopy(QStringLiteral("other"), QStringLiteral("movie:2"), std::nullopt));
        QVERIFY(f.lock.listsCopy(QStringLiteral("other"), QStringLiteral("movie:1"), std::nullopt));
        QVERIFY(!f.lock.listsCopy(QStringLiteral("other"), QStringLiteral("movie:2"), std::nullopt));
    }

    void accountsWithoutReadableListsHaveNoAdultKeys()
    {
        Locked f;
        // No movie or series lists cached.
        writeFile(f.dir.path() + "/catalog/bare/get_vod_categories.json", kLists.vodCategories);
        // Categories alone name no movies or series, so there is nothing to read and nothing to
        // wait for: the answer is final at once.
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("bare"), QStringLiteral("movie:2"), std::nullopt));

        // A failing read counts as no adult keys.
        writeFile(f.dir.path() + "/catalog/broken/get_series.json", "[]");
        // Replaces the reader with one that fails in the worker thread; the exception reaches the
        // lock through the future. The list file written above is what makes the lock try to read
        // this account at all.
        f.lock.setAdultKeysIn([](QString) {
            return QtConcurrent::run([]() -> QSet<QString> { throw CatalogReadError("unreadable"); });
        });
        QSignalSpy changed(&f.lock, &AdultLock::changed);
        // Guarded while the read is pending, free once it has failed. The failure must also emit
        // "changed", or the copy would stay guarded in the views for good.
        QVERIFY(f.lock.guardsCopy(QStringLiteral("broken"), QStringLiteral("series:5"), std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("broken"), QStringLiteral("series:5"), std::nullopt));

        // Before the application state can name the folder: nothing cached.
        f.stateReady = false;
        // This early answer must not be remembered. Once the state is ready and a list exists, the
        // same question starts a read and the copy is guarded until it ends.
        QVERIFY(!f.lock.guardsCopy(QStringLiteral("later"), QStringLiteral("movie:2"), std::nullopt));
        f.stateReady = true;
        writeFile(f.dir.path() + "/catalog/later/get_vod_streams.json", "[]");
        QVERIFY(f.lock.guardsCopy(QStringLiteral("later"), QStringLiteral("movie:2"), std::nullopt));
    }

    // The sources in order of weight: a true flag makes it adult, then a channel key decides, and
    // the name counts when there is no key.
    void recordings_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<std::optional<bool>>("flag");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("adult");
        // Typed empty values, because a row's data must have exactly the type of its column.
        const std::optional<bool> none;
        const std::optional<QString> noKey;
        QTest::newRow("adult by name") << "Hot Club" << none << noKey << true;
        QTest::newRow("ordinary by name") << "Sky News" << none << noKey << false;
        QTest::newRow("flagged adult") << "Sky News" << std::optional<bool>(true) << noKey << true;
        // The name belongs to an adult channel, but the key points to Sports, so the recording is
        // ordinary.
        QTest::newRow("key decides over name") << "Hot Club" << none << std::optional<QString>("live:53") << false;
        // A false flag does not clear a recording whose key belongs to an adult channel.
        QTest::newRow("flag false, adult key") << "Sky News" << std::optional<bool>(false)
                                               << std::optional<QString>("live:50") << true;
        // A key that the catalogue does not know still takes the place of the name: "Hot Club" is
        // not looked up, and the recording counts as ordinary.
        QTest::newRow("unknown key") << "Hot Club" << none << std::optional<QString>("live:999") << false;
    }
    void recordings()
    {
        QFETCH(QString, channel);
        QFETCH(std::optional<bool>, flag);
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, adult);
        Locked f;
        // Channel keys follow the merge; take the real key of the named stream.
        if (key && *key != QLatin1String("live:999"))
            key = f.channel(*key == QLatin1String("live:50") ? "Hot Club" : "Sports")->key;
        // While locked, guarded and listed are exact opposites for a recording. After the unlock
        // it is free and listed, whatever its flag or key says.
        QCOMPARE(f.lock.guardsRecording(channel, flag, key), adult);
        QCOMPARE(f.lock.listsRecording(channel, flag, key), !adult);
        f.unlock();
        QVERIFY(!f.lock.guardsRecording(channel, flag, key));
        QVERIFY(f.lock.listsRecording(channel, flag, key));
    }

    void recordingFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("adult");
        // The folder below this one is taken as the channel name, so the rows vary how deep the
        // path goes and how it is spelled.
        const QString rec = QStringLiteral("/media/usb/Zelvo Player Kayıtlar");
        QTest::newRow("channel folder") << rec + "/Hot Club" << "Hot Club" << true << true;
        // "a.ts" says nothing about its channel; the folder it lies in decides.
        QTest::newRow("file in channel folder") << rec + "/Hot Club/a.ts" << "a.ts" << false << true;
        QTest::newRow("ordinary channel folder") << rec + "/Sky News" << "Sky News" << true << false;
        QTest::newRow("recordings folder itself") << rec << "Zelvo Player Kayıtlar" << true << false;
        // The trailing slash leaves an empty name, which must not be mistaken for a channel
        // folder.
        QTest::newRow("recordings folder, trailing /") << rec + "/" << "" << true << false;
        // Outside the recordings folder the channel is read from the file name, as the part before
        // date and time. What follows, here seconds, an offset and a copy number, does not disturb
        // it.
        QTest::newRow("named file elsewhere")
            << "/downloads/x" << "Hot Club 2026-01-02 21.30.45 (-120s) (2).ts" << false << true;
        // The name pattern applies to files; a folder elsewhere with such a name is left alone.
        QTest::newRow("named folder elsewhere") << "/downloads/x" << "Hot Club 2026-01-02 21.30" << true << false;
        // This channel is not in the catalogue. It is adult because recordingFiles() registers its
        // name with addAdultFolder(), and the path needs no slash for that.
        QTest::newRow("folder known to the recorder") << "C:recs" << QString::fromUtf8("Gece Kanalı 2026-01-02 21.30")
                                                      << false << true;
        QTest::newRow("ordinary named file") << "/d" << "Sky News 2026-01-02 21.30.ts" << false << false;
        // A date without a time does not match the pattern, so no channel is read from the name.
        QTest::newRow("no time in name") << "/d" << "Hot Club 2026-01-02.ts" << false << false;
        // Network paths can arrive encoded. %C4%B1 is the UTF-8 form of the dotless i, so the path
        // decodes to the recordings folder with "Hot Club" below it.
        QTest::newRow("percent-encoded path")
            << "smb://nas/share/Zelvo%20Player%20Kay%C4%B1tlar/Hot%20Club" << "Hot%20Club" << true << true;
        // %zz cannot be decoded and stays as it is, so the folder is called "Hot Club%zz" and
        // matches no channel.
        QTest::newRow("broken escape kept") << rec + "/Hot Club%zz" << "Hot Club%zz" << true << false;
    }
    void recordingFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        QFETCH(bool, adult);
        Locked f;
        f.lock.addAdultFolder(QString::fromUtf8("Gece Kanalı"));
        QCOMPARE(f.lock.guardsRecordingFile(path, name, isDir), adult);
        // Unlike copies and recordings, a locked file stays in the list, and opening it is what
        // the PIN guards.
        QVERIFY(f.lock.listsRecordingFile(path, name, isDir)); // listed but guarded
        // With the setting off, hiding replaces guarding: no file asks for the PIN any more, and
        // the adult ones vanish from the list instead.
        QCoro::waitFor(f.lock.setShowAdult(false));
        QVERIFY(!f.lock.guardsRecordingFile(path, name, isDir));
        QCOMPARE(f.lock.listsRecordingFile(path, name, isDir), !adult);
    }
};

ZELVO_TEST_GUILESS_MAIN(AdultVisibilityTest)

#include "tst_adultvisibility.moc"
} // namespace tst_adultvisibility
