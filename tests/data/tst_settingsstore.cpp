/*
 * Checks how the settings store reads, clamps, saves and announces its values, and where it keeps
 * the OMDb key. Each test starts with a new support directory and an in-memory secure storage from
 * init(), then builds its stores through loaded(), which writes the given fixture and waits until
 * load() is done. The table tests pair a JSON text with a getter or an expected result. The others
 * call setters and look at rawValues(), at signal counts and, after flush() or the debounce, at
 * the file. A second store on the same path stands for a restart, since directory and secure
 * storage outlive the first one within a test.
 */
#include "data/jsonfile.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_settingsstore {

using namespace zelvo;

using Read = std::function<QVariant(const SettingsStore &)>;

namespace {

// An unset optional becomes an invalid QVariant, so a table can expect QVariant() for "no value"
// and still tell it from 0 or an empty string.
QVariant opt(const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// A file that cannot be opened gives the same empty array as an empty file, so a test that cares
// whether the file exists checks that separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that does not decode, and a top level that is not a map, both end as an empty map:
// value_or() supplies an undefined value, and toMap() on anything but a map returns an empty one.
QCborMap fileMap(const QString &path)
{
    return JsonFile::decode(readAll(path)).value_or(QCborValue()).toMap();
}

// Lets a test write a map as JSON text. A typing error in that text does not stop the test here;
// it yields an empty map and shows up in a later comparison.
QCborMap mapOf(const char *json)
{
    return JsonFile::decode(QByteArray(json)).value_or(QCborValue()).toMap();
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and does so
// again for each row of a table. A slot whose name ends in _data only fills the table for the slot
// named without that ending.
class SettingsStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    // Borrowed: the object belongs to SecureStorage once init() has handed it over, so this
    // pointer must not be used after cleanup() replaces the instance.
    MemorySecureStorage *_secure = nullptr;

    QString settingsPath() const { return _dir->file(QStringLiteral("settings.json")); }

    // A store loaded from the given file text; nullptr: no file.
    std::unique_ptr<SettingsStore> loaded(const char *json)
    {
        // With nullptr nothing is written or deleted, so a file saved by an earlier store of the
        // same test stays and is loaded. The restart tests depend on that.
        if (json) {
            // Scoped to this block so that the file is closed, and its buffered text written out,
            // before the store opens the same path.
            QFile file(settingsPath());
            // QVERIFY cannot be used here: on failure it expands to a return without a value, and
            // this function returns a pointer.
            if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0)
                qFatal("cannot write the settings fixture");
        }
        auto store = std::make_unique<SettingsStore>(settingsPath());
        // load() is a coroutine. Waiting here lets the tests treat a returned store as fully
        // loaded.
        QCoro::waitFor(store->load());
        return store;
    }

private Q_SLOTS:
    // The secure storage has to be in place before a store is loaded, because the store takes the
    // OMDb key from it. Tests that want it to fail set that through _secure before calling
    // loaded().
    void init()
    {
        _dir = std::make_unique<test::SupportDir>();
        auto secure = std::make_unique<MemorySecureStorage>();
        // Taken before the move, which leaves the unique_ptr empty.
        _secure = secure.get();
        SecureStorage::setInstanceForTest(std::move(secure));
    }
    // Stores are locals of the test functions, so they are already destroyed when the directory
    // goes. The borrowed pointer is cleared along with the instance it pointed to.
    void cleanup()
    {
        SecureStorage::setInstanceForTest(nullptr);
        _secure = nullptr;
        _dir.reset();
    }

    // With neither a file nor a stored key, each getter gives its own default. The sort default
    // depends on the kind: live lists keep the provider's order, while movies and series start
    // with the recent ones. A missing profile id is nullopt, but a missing OMDb key is an empty
    // string.
    void defaultsWithoutAFile()
    {
        auto s = loaded(nullptr);
        QCOMPARE(s->showAdult(), false);
        QCOMPARE(s->autoRefreshOnOpen(), true);
        QCOMPARE(s->sortFor(QStringLiteral("live")), SortMode::provider);
        QCOMPARE(s->sortFor(QStringLiteral("movie")), SortMode::recent);
        QCOMPARE(s->sortFor(QStringLiteral("series")), SortMode::recent);
        QCOMPARE(s->matchFilter(QStringLiteral("movie")), 0);
        QCOMPARE(s->gridColumns(), 0);
        QCOMPARE(s->multiviewCount(), 2);
        QCOMPARE(s->playerVolume(), 100.0);
        QCOMPARE(s->tvMiniSize(), 33);
        QCOMPARE(s->tvBufferSeconds(), 120);
        QCOMPARE(s->subtitleEncoding(), QStringLiteral("auto"));
        QCOMPARE(s->onlineSubtitleSource(), QStringLiteral("all"));
        QCOMPARE(s->themeVariant(), AppThemeVariant::black);
        QCOMPARE(s->backdrop(), AppBackdrop::plain);
        QCOMPARE(s->usageAnalyticsAsk(), UsageAnalyticsAsk::firstRun);
        QCOMPARE(s->lastProfileId(), std::nullopt);
        QCOMPARE(s->playerShortcuts(), PlayerShortcuts());
        QCOMPARE(s->subtitleStyle(), SubtitleStyle());
        QCOMPARE(s->langPrefs(), LangPrefs());
        QCOMPARE(s->omdbKey(), QString());
        QVERIFY(!QFile::exists(settingsPath())); // nothing written by a load
    }

    // firstRun means that no stored setting could be read: no file, an empty object and text cut
    // short all count. One other setting is enough for dialog, and only a real bool counts as an
    // answer. The value 1 therefore leaves the question open, yet it does make the file non-empty,
    // which gives dialog and not firstRun.
    void firstRunFlag_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<UsageAnalyticsAsk>("ask");
        QTest::newRow("no file") << QByteArray("-") << UsageAnalyticsAsk::firstRun;
        QTest::newRow("empty object") << QByteArray("{}") << UsageAnalyticsAsk::firstRun;
        QTest::newRow("damaged") << QByteArray("{\"theme\":") << UsageAnalyticsAsk::firstRun;
        QTest::newRow("other settings") << QByteArray(R"({"gridCols":5})") << UsageAnalyticsAsk::dialog;
        QTest::newRow("answered no") << QByteArray(R"({"usageAnalytics":false})") << UsageAnalyticsAsk::none;
        QTest::newRow("not a bool") << QByteArray(R"({"usageAnalytics":1})") << UsageAnalyticsAsk::dialog;
    }
    void firstRunFlag()
    {
        QFETCH(QByteArray, content);
        QFETCH(UsageAnalyticsAsk, ask);
        // Qt Test fails a test whose announced message never comes, so the warning is announced
        // only for the row that causes it, and before the load that prints it.
        if (content == "{\"theme\":")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings\\.json")));
        // An empty string could not stand for "no file", as loaded() would then create an empty
        // one.
        auto s = loaded(content == "-" ? nullptr : content.constData());
        QCOMPARE(s->usageAnalyticsAsk(), ask);
        // The flag stays for the run, also once other settings were saved.
        s->setGridColumns(4);
        // Forces the debounced save now, so the flag is compared after gridCols has reached the
        // disk. A store loaded from that file would no longer say firstRun; this one must keep its
        // answer.
        QVERIFY(QCoro::waitFor(s->flush()));
        QCOMPARE(s->usageAnalyticsAsk(), ask);
    }

    // Each row holds a JSON text, a getter wrapped as Read and the expected result. QVariant lets
    // getters of different return types share one table; enums are compared as int, and optionals
    // go through opt().
    void typedReads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expected");
        // The QVariant parameter lets rows pass a plain bool, int, double or string, which convert
        // on the way in.
        auto row = [](const char *name, const char *json, Read read, QVariant expected) {
            QTest::newRow(name) << QByteArray(json) << read << expected;
        };
        // Read hands over a const store, so auto deduces a const type and these lambdas can call
        // only const getters.
        const Read showAdult = [](auto &s) { return QVariant(s.showAdult()); };
        const Read mvCount = [](auto &s) { return QVariant(s.multiviewCount()); };
        const Read volume = [](auto &s) { return QVariant(s.playerVolume()); };
        const Read sortLive = [](auto &s) { return QVariant(int(s.sortFor(QStringLiteral("live")))); };
        const Read sortMovie = [](auto &s) { return QVariant(int(s.sortFor(QStringLiteral("movie")))); };
        const Read match = [](auto &s) { return QVariant(s.matchFilter(QStringLiteral("movie"))); };
        const Read mini = [](auto &s) { return QVariant(s.tvMiniSize()); };
        const Read buffer = [](auto &s) { return QVariant(s.tvBufferSeconds()); };
        const Read dim = [](auto &s) { return opt(s.backdropFrame().dim); };
        const Read zoom = [](auto &s) { return QVariant(s.backdropFrame().zoom); };
        const Read bdX = [](auto &s) { return QVariant(s.backdropFrame().x); };
        // The last argument selects the divider, and with it the key: 1 reads mvRatio23_grid here,
        // while settersStoreAndNotify() shows mvRatioT3_grid for 2 and mvRatio3_grid when it is
        // left out.
        const Read ratio = [](auto &s) { return opt(s.multiviewRatio(3, QStringLiteral("grid"), 1)); };
        const Read portrait = [](auto &s) { return opt(s.multiviewLayoutPortrait(4)); };
        const Read layout = [](auto &s) { return QVariant(s.multiviewLayout(4)); };
        const Read theme = [](auto &s) { return QVariant(int(s.themeVariant())); };
        const Read backdrop = [](auto &s) { return QVariant(int(s.backdrop())); };
        const Read home = [](auto &s) {
            const auto section = s.homeRecentSection();
            return section ? QVariant(int(*section)) : QVariant();
        };
        const Read disks = [](auto &s) { return QVariant(s.tvDiskWarned()); };
        const Read lastProfile = [](auto &s) { return opt(s.lastProfileId()); };
        const Read subScale = [](auto &s) { return QVariant(s.subtitleStyle().scale); };
        const Read subColor = [](auto &s) { return QVariant(s.subtitleStyle().textColor); };
        // The record is encoded back to JSON text so that the row can state its expectation as a
        // plain string.
        const Read formatting = [](auto &s) {
            const auto record = s.tvDiskFormatting();
            return record ? QVariant(QString::fromUtf8(JsonFile::encode(*record))) : QVariant();
        };
        const Read terms = [](auto &s) { return QVariant(s.offlineTermsAcceptedAt()); };
        const Read prefsNative = [](auto &s) { return QVariant(s.langPrefs().nativeOk); };
        const Read prefsWanted = [](auto &s) { return QVariant(s.langPrefs().audioWanted); };
        const Read single = [](auto &s) { return QVariant(s.playerShortcuts().singleSkipSeconds()); };

        row("bool stored as string", R"({"showAdult":"yes"})", showAdult, false);
        row("bool", R"({"showAdult":true})", showAdult, true);
        // A number written as 3.0 is a double, and this setting takes only integers, so the
        // default 2 comes back and not 3. Other settings are less strict: tvMiniSize and
        // tvBufferSeconds below drop the fraction.
        row("int written with a fraction", R"({"mvCount":3.0})", mvCount, 2);
        row("int", R"({"mvCount":3})", mvCount, 3);
        // The volume takes integers and doubles and is held within 1 to 100, so 0.5 reads as 1 and
        // 150 as 100. A string is no number, even "55", and gives the default 100.
        row("volume as int", R"({"playerVolume":55})", volume, 55.0);
        row("volume below 1", R"({"playerVolume":0.5})", volume, 1.0);
        row("volume above 100", R"({"playerVolume":150})", volume, 100.0);
        row("volume as string", R"({"playerVolume":"55"})", volume, 100.0);
        // An integer outside the range moves to the nearest end, 9 to rating and -3 to provider. A
        // value of the wrong kind gives the default of that list instead, which is recent for
        // movies.
        row("sort above range", R"({"sort_live":9})", sortLive, int(SortMode::rating));
        row("sort below range", R"({"sort_movie":-3})", sortMovie, int(SortMode::provider));
        row("sort not an int", R"({"sort_movie":1.0})", sortMovie, int(SortMode::recent));
        row("match above range", R"({"matchFilter_movie":7})", match, 2);
        // The older switch is read only while the newer key is missing. A stored 0 is a value like
        // any other, so in the next row it wins over onlyMatch_movie.
        row("older match switch", R"({"onlyMatch_movie":true})", match, 1);
        row("match wins over older switch", R"({"matchFilter_movie":0,"onlyMatch_movie":true})", match, 0);
        row("match not an int", R"({"matchFilter_movie":"1"})", match, 0);
        // Sizes come from a fixed set and are not moved to the nearest one: 45 gives the default
        // 33. The fraction is dropped before the lookup, so 40.7 becomes 40, which is offered.
        row("mini size not offered", R"({"tvMiniSize":45})", mini, 33);
        row("mini size truncated", R"({"tvMiniSize":40.7})", mini, 40);
        row("mini size offered", R"({"tvMiniSize":66})", mini, 66);
        // Held within 1 to 120 after the fraction is dropped, so 500 reads as 120, 0 as 1 and 30.9
        // as 30.
        row("buffer above range", R"({"tvBufferSeconds":500})", buffer, 120);
        row("buffer zero", R"({"tvBufferSeconds":0})", buffer, 1);
        row("buffer truncated", R"({"tvBufferSeconds":30.9})", buffer, 30);
        // -1 is the stored mark for "no dim" and must be recognised before clamping, which would
        // otherwise turn it into 0.2. Other values are held within 0.2 to 0.9.
        row("no dim", R"({"bdDim":-1})", dim, QVariant());
        row("dim below range", R"({"bdDim":0.05})", dim, 0.2);
        row("dim above range", R"({"bdDim":1})", dim, 0.9);
        row("zoom below range", R"({"bdZoom":0.5})", zoom, 1.0);
        row("offset above range", R"({"bdX":3})", bdX, 1.0);
        // Ratios are stored in thousandths, so 445 reads as 0.445. Zero and negative numbers mean
        // that none was set.
        row("ratio zero", R"({"mvRatio23_grid":0})", ratio, QVariant());
        row("ratio negative", R"({"mvRatio23_grid":-5})", ratio, QVariant());
        row("ratio", R"({"mvRatio23_grid":445})", ratio, 0.445);
        row("ratio of another divider", R"({"mvRatio3_grid":445})", ratio, QVariant());
        // For the portrait layout -1 means unset and reads as no value, whereas a missing
        // landscape layout reads as 0.
        row("portrait layout unset", R"({"mvLayoutP4":-1})", portrait, QVariant());
        row("portrait layout", R"({"mvLayoutP4":2})", portrait, 2);
        row("landscape layout missing", "{}", layout, 0);
        row("unknown theme", R"({"theme":"purple"})", theme, int(AppThemeVariant::black));
        row("theme", R"({"theme":"light"})", theme, int(AppThemeVariant::light));
        row("backdrop as number", R"({"backdrop":3})", backdrop, int(AppBackdrop::plain));
        row("backdrop", R"({"backdrop":"image"})", backdrop, int(AppBackdrop::image));
        // The stored word is not the enum name: Section::movies is saved as "movie", so "movies"
        // is unknown and reads as no section.
        row("home section word", R"({"homeRecent":"movie"})", home, int(Section::movies));
        row("home section null", R"({"homeRecent":null})", home, QVariant());
        row("home section name is no word", R"({"homeRecent":"movies"})", home, QVariant());
        // Elements of another kind are turned into text and kept, but a value that is not a list
        // gives an empty list, with no attempt to wrap it.
        row("disk ids of other kinds", R"({"tvDiskWarned":[1,"x",true]})", disks,
            QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("true")});
        row("disk ids not a list", R"({"tvDiskWarned":"x"})", disks, QStringList());
        row("disk ids null", R"({"tvDiskWarned":null})", disks, QStringList());
        row("profile id not a string", R"({"lastProfile":5})", lastProfile, QVariant());
        row("profile id", R"({"lastProfile":"p1"})", lastProfile, QStringLiteral("p1"));
        // The older subScale counts only while subtitleStyle is not an object. An empty object
        // already replaces it, giving the default 1.0, while the array [1] does not, so 0.8 is
        // used. From either place the scale is held within 0.6 to 2.0.
        row("older subtitle scale", R"({"subScale":1.5})", subScale, 1.5);
        row("older subtitle scale clamped", R"({"subScale":5})", subScale, 2.0);
        row("style scale clamped", R"({"subtitleStyle":{"scale":0.1},"subScale":1.5})", subScale, 0.6);
        row("style without scale ignores the older one", R"({"subtitleStyle":{},"subScale":1.5})", subScale, 1.0);
        row("style colour", R"({"subtitleStyle":{"fg":255}})", subColor, 255u);
        row("style colour of another kind", R"({"subtitleStyle":{"fg":"red"}})", subColor, 0xFFFFFFFFu);
        row("style not an object", R"({"subtitleStyle":[1],"subScale":0.8})", subScale, 0.8);
        row("format record", R"({"tvDiskFormatting":{"a":1}})", formatting, QStringLiteral(R"({"a":1})"));
        row("format record not an object", R"({"tvDiskFormatting":[]})", formatting, QVariant());
        // The expected values are qint64 because such a number does not fit into 32 bits.
        row("terms not an int", R"({"offlineTermsAt":1.5})", terms, qint64(0));
        row("terms", R"({"offlineTermsAt":1700000000123})", terms, qint64(1700000000123));
        row("language prefs not an object", R"({"langPrefs":"tr"})", prefsNative, true);
        row("language prefs", R"({"langPrefs":{"aw":["tr"],"nat":false}})", prefsWanted,
            QStringList{QStringLiteral("tr")});
        row("shortcuts not an object", R"({"playerShortcuts":"x"})", single, 5);
        row("shortcuts", R"({"playerShortcuts":{"v":3,"single":15}})", single, 15);
    }
    void typedReads()
    {
        QFETCH(QByteArray, json);
        QFETCH(Read, read);
        QFETCH(QVariant, expected);
        auto s = loaded(json.constData());
        QCOMPARE(read(*s), expected);
    }

    // Raw values are checked beside the getters because the place of clamping differs: volume and
    // match filter are limited when stored, the buffer length only when read.
    void settersStoreAndNotify()
    {
        auto s = loaded("{}");
        QSignalSpy changed(s.get(), &SettingsStore::changed);
        // Asks for the raw values anew on each call, so it sees the latest setter. A missing key
        // comes back as an undefined value, which is not the same as a stored null.
        auto stored = [&](const char *key) { return s->rawValues().value(QLatin1String(key)); };

        // Zero and negative volumes are dropped, not raised to 1: no signal is sent and no key
        // appears. Only values that are too high are clamped and stored.
        s->setPlayerVolume(0);
        s->setPlayerVolume(-4);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!s->rawValues().contains(QLatin1String("playerVolume")));
        s->setPlayerVolume(150);
        QCOMPARE(stored("playerVolume"), QCborValue(100.0));
        QCOMPARE(changed.count(), 1);

        // Stored in rounded thousandths: 0.4445 is 444.5 thousandths and becomes 445. Below,
        // 0.0005 is half a thousandth and becomes 1; rounding to even would give 0, which reads as
        // unset.
        s->setMultiviewRatio(3, QStringLiteral("grid"), 0.4445);
        QCOMPARE(stored("mvRatio3_grid"), QCborValue(445));
        s->setMultiviewRatio(3, QStringLiteral("grid"), 0.0005, 2);
        QCOMPARE(stored("mvRatioT3_grid"), QCborValue(1)); // halves away from zero

        changed.clear();
        // The frame is spread over several keys, yet setting it sends one changed signal. The spy
        // was cleared just before, so the count covers this call alone.
        s->setBackdropFrame(BackdropFrame{0.5, -0.25, 2, std::nullopt});
        QCOMPARE(changed.count(), 1);
        // The same mark the reader turns back into "no dim", as the comparison after this shows.
        QCOMPARE(stored("bdDim"), QCborValue(-1.0));
        QCOMPARE(s->backdropFrame(), (BackdropFrame{0.5, -0.25, 2, std::nullopt}));

        s->setHomeRecentSection(Section::series);
        QCOMPARE(s->homeRecentSection(), Section::series);
        s->setHomeRecentSection(std::nullopt);
        // Clearing stores a null and does not remove the key: isNull() would be false for the
        // undefined value of a missing key.
        QVERIFY(stored("homeRecent").isNull());
        QCOMPARE(s->homeRecentSection(), std::nullopt);

        s->setLastProfileId(std::nullopt);
        QVERIFY(stored("lastProfile").isNull());
        s->setMatchFilter(QStringLiteral("live"), 5);
        QCOMPARE(stored("matchFilter_live"), QCborValue(2));
        s->setSort(QStringLiteral("series"), SortMode::za);
        QCOMPARE(s->sortFor(QStringLiteral("series")), SortMode::za);
        // The key ends in the section's stored word, "movie", and not in the enum name.
        s->setTvRecentAll(Section::movies, true);
        QCOMPARE(stored("tvRecentAll.movie"), QCborValue(true));
        s->setTvBufferSeconds(500); // stored as given, read clamped
        QCOMPARE(stored("tvBufferSeconds"), QCborValue(500));
        s->setMultiviewSetupDone();
        QCOMPARE(stored("mvSetupDone"), QCborValue(true));

        // The setter returns the style it stored, with 9 already limited to 2.0, so a caller need
        // not read it again.
        const SubtitleStyle style = s->setSubtitleScale(9);
        QCOMPARE(style.scale, 2.0);
        QCOMPARE(s->subtitleStyle(), style);
        // Compares the exact bytes, so field order and number form count too. The scale keeps its
        // fraction as 2.0, and colours are unsigned decimals: 4294967295 is 0xFFFFFFFF.
        QCOMPARE(JsonFile::encode(stored("subtitleStyle")),
                 QByteArray(R"({"scale":2.0,"fg":4294967295,"bg":2852126720,"outline":true,)"
                            R"("outlineColor":4278190080,"bold":false})"));
    }

    // d0 to d19 fill the list. Warning about d5 again changes nothing and sends no signal. The
    // twenty-first id pushes out the oldest, d0, so d1 comes first and "new" last.
    void diskWarningsKeepTheNewestTwenty()
    {
        auto s = loaded("{}");
        for (int i = 0; i < 20; ++i)
            s->tvDiskWarn(QStringLiteral("d%1").arg(i));
        // Created after the loop so that the signals of the first twenty ids are not counted.
        QSignalSpy changed(s.get(), &SettingsStore::changed);
        s->tvDiskWarn(QStringLiteral("d5"));
        QCOMPARE(changed.count(), 0);
        s->tvDiskWarn(QStringLiteral("new"));
        QCOMPARE(changed.count(), 1);
        const QStringList ids = s->tvDiskWarned();
        QCOMPARE(ids.size(), 20);
        QCOMPARE(ids.first(), QStringLiteral("d1"));
        QCOMPARE(ids.last(), QStringLiteral("new"));
    }

    // Setting a theme is skipped only if it is both current and stored. A file holding "purple"
    // reads as black, so setting black there must still write and notify, or the unknown word
    // would stay.
    void themeAndBackdropAreObservable()
    {
        auto s = loaded(R"({"theme":"dark","backdrop":"glow"})");
        QSignalSpy themes(s.get(), &SettingsStore::themeVariantChanged);
        QSignalSpy changed(s.get(), &SettingsStore::changed);
        QCOMPARE(s->themeVariant(), AppThemeVariant::dark);
        s->setThemeVariant(AppThemeVariant::dark); // current and stored
        QCOMPARE(changed.count(), 0);
        s->setThemeVariant(AppThemeVariant::light);
        QCOMPARE(themes.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s->rawValues().value(QLatin1String("theme")), QCborValue(QStringLiteral("light")));

        // The current theme while the file holds something else is written.
        auto fresh = loaded(R"({"theme":"purple"})");
        // The fixture for this second store replaced the file under s, which goes on with the
        // values it holds in memory and still reports glow below.
        QSignalSpy freshChanged(fresh.get(), &SettingsStore::changed);
        fresh->setThemeVariant(AppThemeVariant::black);
        QCOMPARE(freshChanged.count(), 1);
        QCOMPARE(fresh->rawValues().value(QLatin1String("theme")), QCborValue(QStringLiteral("black")));

        QSignalSpy backdrops(s.get(), &SettingsStore::backdropChanged);
        QCOMPARE(s->backdrop(), AppBackdrop::glow);
        // Both values differ from the current ones, so each property signal fires once for the
        // merge: themes goes from 1 to 2, and backdrops, watched only since the lines above, from
        // 0 to 1.
        s->setAll(mapOf(R"({"theme":"black","backdrop":"grain","x":1})"));
        QCOMPARE(themes.count(), 2);
        QCOMPARE(s->themeVariant(), AppThemeVariant::black);
        QCOMPARE(backdrops.count(), 1);
        QCOMPARE(s->backdrop(), AppBackdrop::grain);
        QCOMPARE(changed.count(), 2); // once for the whole merge
    }

    void setAllWithNothingDoesNothing()
    {
        auto s = loaded(nullptr);
        QSignalSpy changed(s.get(), &SettingsStore::changed);
        s->setAll(QCborMap());
        // Waits past the debounce, since a write that was scheduled by mistake would not be on
        // disk any earlier.
        QTest::qWait(SettingsStore::kDebounceMs + 100);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // Consent is stored with where it was given, which version was shown and when; without a
    // second argument the place is "settings". Withdrawing leaves that record untouched, although
    // "dialog" is passed, and still counts as an answer, so the user is not asked again.
    void consentKeepsItsRecord()
    {
        auto s = loaded("{}");
        s->setUsageAnalytics(true);
        QVERIFY(s->usageAnalytics());
        const QCborMap record = s->rawValues().value(QLatin1String("usageAnalyticsConsent")).toMap();
        QCOMPARE(record.value(QLatin1String("via")), QCborValue(QStringLiteral("settings")));
        QCOMPARE(record.value(QLatin1String("version")), QCborValue(QStringLiteral("v3-2026-10-10")));
        // The time is that of the test run, so only its form can be checked: UTC with three digits
        // of milliseconds.
        static const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        QVERIFY(iso.match(record.value(QLatin1String("at")).toString()).hasMatch());
        s->setUsageAnalytics(false, QStringLiteral("dialog"));
        QVERIFY(!s->usageAnalytics());
        QVERIFY(s->usageAnalyticsChosen());
        QCOMPARE(s->usageAnalyticsAsk(), UsageAnalyticsAsk::none);
        QCOMPARE(s->rawValues().value(QLatin1String("usageAnalyticsConsent")).toMap(), record);
    }

    // Ten changes within the debounce reach the disk as one write, 200 ms
    // after the last, and a new process reads them back.
    void settingsSurviveARestart()
    {
        {
            // The inner block destroys this store before the second one loads, as the end of a
            // process would.
            auto s = loaded(nullptr);
            for (int i = 0; i < 10; ++i)
                s->setGridColumns(i);
            s->setShowAdult(true);
            // nativeOk is true by default, so the false here would show up below if the field were
            // lost on the way to disk and back.
            s->setLangPrefs(LangPrefs{{QStringLiteral("tr")}, {}, {QStringLiteral("en")}, false});
            // Stops at eight tenths of the debounce, counted from the last change, when nothing
            // may have been written yet.
            QTest::qWait(SettingsStore::kDebounceMs * 8 / 10);
            QVERIFY(!QFile::exists(settingsPath()));
            // Polls until the file appears, so a slow machine does not fail the test. The map is
            // read straight afterwards, which needs the content to be complete as soon as the name
            // exists.
            QTRY_VERIFY(QFile::exists(settingsPath()));
            QCOMPARE(fileMap(settingsPath()).value(QLatin1String("gridCols")), QCborValue(9));
        }
        auto again = loaded(nullptr);
        QCOMPARE(again->gridColumns(), 9);
        QCOMPARE(again->showAdult(), true);
        QCOMPARE(again->langPrefs(),
                 (LangPrefs{{QStringLiteral("tr")}, {}, {QStringLiteral("en")}, false}));
        // The first store began without a file; this one finds settings but no answer about
        // analytics, hence dialog and not firstRun.
        QCOMPARE(again->usageAnalyticsAsk(), UsageAnalyticsAsk::dialog);
    }

    // The OMDb key is a credential: it goes to secure storage, never into
    // the file, and a key left in an older file moves there.
    void omdbKeyLivesInSecureStorage()
    {
        auto s = loaded(nullptr);
        // Blanks and the line break around a pasted key are cut off before it is stored.
        s->setOmdbKey(QStringLiteral("  abc123 \n"));
        QCOMPARE(s->omdbKey(), QStringLiteral("abc123"));
        QCOMPARE(_secure->values.value(SettingsStore::kOmdbSecureKey), QStringLiteral("abc123"));
        QVERIFY(QCoro::waitFor(s->flush()));
        // Searches the whole text and not one key, so the credential cannot turn up under another
        // name either.
        QVERIFY(!readAll(settingsPath()).contains("abc123"));

        auto again = loaded(nullptr);
        QCOMPARE(again->omdbKey(), QStringLiteral("abc123"));
        // An empty key removes the entry; no empty string is stored in its place.
        again->setOmdbKey(QString());
        QVERIFY(!_secure->values.contains(SettingsStore::kOmdbSecureKey));

        // A handoff's key takes the same way.
        again->setAll(mapOf(R"({"omdbKey":"fromPhone","showTitles":true})"));
        QCOMPARE(again->omdbKey(), QStringLiteral("fromPhone"));
        QCOMPARE(_secure->values.value(SettingsStore::kOmdbSecureKey), QStringLiteral("fromPhone"));
        // The merge takes omdbKey out and stores the other values as usual: showTitles from the
        // same map arrives and is read by showPosterTitles().
        QVERIFY(!again->rawValues().contains(QLatin1String("omdbKey")));
        QVERIFY(again->showPosterTitles());
    }

    void omdbKeyMovesOutOfAnOlderFile()
    {
        auto s = loaded(R"({"omdbKey":"old-key","gridCols":4})");
        QCOMPARE(s->omdbKey(), QStringLiteral("old-key"));
        QCOMPARE(_secure->values.value(SettingsStore::kOmdbSecureKey), QStringLiteral("old-key"));
        // Loading has already put the key into secure storage. The flush saves the file without
        // it, and the unrelated gridCols must survive that rewrite.
        QVERIFY(QCoro::waitFor(s->flush()));
        const QCborMap file = fileMap(settingsPath());
        QVERIFY(!file.contains(QLatin1String("omdbKey")));
        QCOMPARE(file.value(QLatin1String("gridCols")), QCborValue(4));
    }

    void omdbKeyStaysInTheFileWhileSecureStorageFails()
    {
        // Set before the load, because loading is what tries to move the key. When that fails, the
        // file holds the only lasting copy, so the save below must keep it there.
        _secure->failWrites = SecureStorage::Status::unavailable;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("OMDb key")));
        auto s = loaded(R"({"omdbKey":"old-key"})");
        QCOMPARE(s->omdbKey(), QStringLiteral("old-key"));
        QVERIFY(QCoro::waitFor(s->flush()));
        QCOMPARE(fileMap(settingsPath()).value(QLatin1String("omdbKey")),
                 QCborValue(QStringLiteral("old-key")));

        // Each announcement covers one message, so the second failed write needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("OMDb key")));
        s->setOmdbKey(QStringLiteral("typed"));
        QCOMPARE(s->omdbKey(), QStringLiteral("typed")); // kept for the run
        QVERIFY(!readAll(settingsPath()).contains("typed"));
    }

    // Storage that cannot be read shows an empty key; saving that empty
    // field removes nothing stored. A key typed then is stored, and
    // clearing it afterwards removes it.
    void anUnreadKeySurvivesAnEmptySave()
    {
        // Put into the storage directly, as if an earlier run had saved it, since no store has
        // written it here.
        _secure->values.insert(SettingsStore::kOmdbSecureKey, QStringLiteral("stored"));
        _secure->failReads = SecureStorage::Status::unavailable;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("OMDb key")));
        auto s = loaded(nullptr);
        QCOMPARE(s->omdbKey(), QString());
        // The same call as the last setOmdbKey() of this test, with the opposite result: here the
        // key could not be read and none was typed, so the empty value says nothing about the
        // stored one.
        s->setOmdbKey(QString());
        QVERIFY(QCoro::waitFor(s->flush()));
        QCOMPARE(_secure->values.value(SettingsStore::kOmdbSecureKey), QStringLiteral("stored"));
        s->setOmdbKey(QStringLiteral("typed"));
        QVERIFY(QCoro::waitFor(s->flush()));
        QCOMPARE(_secure->values.value(SettingsStore::kOmdbSecureKey), QStringLiteral("typed"));
        s->setOmdbKey(QString());
        QVERIFY(QCoro::waitFor(s->flush()));
        QVERIFY(!_secure->values.contains(SettingsStore::kOmdbSecureKey));
    }

    // A single skip of 10 is kept only from version 3 on; older files fall back to the default 5,
    // while 15 is kept from any version. The delay gesture counts from version 2. Only fields that
    // differ from the defaults are listed, so {} means all defaults.
    void playerShortcutsMigrate_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected"); // the fields that differ from the default
        QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("v1 single 10") << QByteArray(R"({"single":10})") << QByteArray("{}");
        QTest::newRow("v2 single 10") << QByteArray(R"({"v":2,"single":10})") << QByteArray("{}");
        QTest::newRow("v3 single 10") << QByteArray(R"({"v":3,"single":10})") << QByteArray(R"({"single":10})");
        QTest::newRow("v1 single 15") << QByteArray(R"({"single":15})") << QByteArray(R"({"single":15})");
        // 3.0 is a double and not accepted as a version, so the file is treated as an old one and
        // its 10 is dropped.
        QTest::newRow("version not an int") << QByteArray(R"({"v":3.0,"single":10})") << QByteArray("{}");
        QTest::newRow("v1 gesture") << QByteArray(R"({"v":1,"subDelayGesture":true})") << QByteArray("{}");
        QTest::newRow("v2 gesture") << QByteArray(R"({"v":2,"subDelayGesture":true})")
                                    << QByteArray(R"({"subDelayGesture":true})");
        QTest::newRow("hold speed int") << QByteArray(R"({"holdSpeed":3})") << QByteArray(R"({"holdSpeed":3.0})");
        QTest::newRow("hold speed text") << QByteArray(R"({"holdSpeed":"fast"})") << QByteArray("{}");
        QTest::newRow("unknown names") << QByteArray(R"({"preview":"huge","liveArrows":1})") << QByteArray("{}");
        QTest::newRow("names") << QByteArray(R"({"preview":"large","liveArrows":"controlsOnly"})")
                               << QByteArray(R"({"preview":"large","liveArrows":"controlsOnly"})");
        // Each field falls back by itself when its kind is wrong: 7.0 is no integer, 0 no bool and
        // "30" no number.
        QTest::newRow("wrong kinds") << QByteArray(R"({"v":3,"single":7.0,"skipEnabled":0,"double":"30"})")
                                     << QByteArray("{}");
        // controlsHide is limited to 8, so the 9 comes out as 8.
        QTest::newRow("switches") << QByteArray(R"({"v":3,"skipEnabled":false,"tapSeek":true,"controlsHide":9})")
                                  << QByteArray(R"({"skipEnabled":false,"tapSeek":true,"controlsHide":8})");
    }
    void playerShortcutsMigrate()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        const QCborMap got = PlayerShortcuts::fromJson(mapOf(json.constData())).toJson();
        const QCborMap defaults = PlayerShortcuts().toJson();
        QCborMap differing;
        // Keeps what differs from a default object, so the rows stay short. The version is written
        // as 3 on both sides and therefore does not show up.
        for (auto it = got.cbegin(); it != got.cend(); ++it) {
            if (defaults.value(it.key()) != it.value())
                differing.insert(it.key(), it.value());
        }
        QCOMPARE(JsonFile::encode(differing), expected);
    }

    // Pins names, order and number form. Saved files carry these names, so renaming a key would
    // lose the values stored under the old one.
    void playerShortcutsJsonForm()
    {
        QCOMPARE(JsonFile::encode(PlayerShortcuts().toJson()),
                 QByteArray(R"({"v":3,"skipEnabled":true,"single":5,"doubleEnabled":true,"double":30,)"
                            R"("hold":true,"holdSpeed":2.0,"brightness":true,"volume":true,)"
                            R"("swipeVolume":true,"subDelayGesture":false,"tapSeek":false,)"
                            R"("seekPreview":true,"preview":"medium","liveArrows":"channelVolume",)"
                            R"("focusPanelOnLive":true,"controlsHide":4,"channelInfo":4})"));
        // Fields not named here stay at their defaults. The 10 survives the round trip because
        // toJson() writes version 3 along with it; without the version it would be dropped as an
        // old default.
        const PlayerShortcuts custom = PlayerShortcuts().copyWith({.singleSkipSeconds = 10,
                                                                   .holdSpeed = 1.75,
                                                                   .subtitleDelayGestureEnabled = true,
                                                                   .previewSize = SkipPreviewSize::small,
                                                                   .liveArrows = TvLiveArrows::volumeChannel});
        QCOMPARE(PlayerShortcuts::fromJson(custom.toJson()), custom);
    }

    void valueTypesClamp()
    {
        const SubtitleStyle style;
        QCOMPARE(style.copyWith(0.1).scale, 0.6);
        QCOMPARE(style.copyWith(3.0).scale, 2.0);
        // NaN is passed on and not replaced by one of the limits.
        QVERIFY(qIsNaN(style.copyWith(qQNaN()).scale));
        QCOMPARE(style.copyWith({}, 0x11223344u).textColor, 0x11223344u);
        QCOMPARE(SubtitleStyle::fromJson(mapOf(R"({"fg":-1})")).textColor, 0xFFFFFFFFu);

        const BackdropFrame frame{0, 0, 1, 0.5};
        // Offsets are held within -1 to 1 and the zoom at no more than 4, so -3, 2 and 9 become
        // -1, 1 and 4; the dim that was not passed stays 0.5.
        QCOMPARE(frame.copyWith(-3, 2, 9), (BackdropFrame{-1, 1, 4, 0.5}));
        // nullopt means "keep", the same as leaving the argument out, so this method cannot remove
        // a dim. Nor does it apply the upper limit of 0.9 used when settings are read.
        QCOMPARE(frame.copyWith({}, {}, {}, std::nullopt).dim, 0.5); // never cleared
        QCOMPARE(frame.copyWith({}, {}, {}, 0.95).dim, 0.95);       // taken as given
        const BackdropFrame nan{qQNaN(), 0, 1, std::nullopt};
        // A frame holding NaN is not equal even to itself, as with plain doubles.
        QVERIFY(!(nan == nan));
        // Equal frames must hash alike to work as keys in a QHash.
        QCOMPARE(qHash(frame), qHash(BackdropFrame{0, 0, 1, 0.5}));
    }
};

ZELVO_TEST_GUILESS_MAIN(SettingsStoreTest)

#include "tst_settingsstore.moc"
} // namespace tst_settingsstore
