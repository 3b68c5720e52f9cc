// Automatic internet subtitles: the decision over real track lists that
// libmpv reads from files ffmpeg makes, once per stream URL; no search
// without a service key; a details request that hangs still gives a query.
#include "player/mediafiles.h"
#include "player/mpv/mpvplayer.h"
#include "player/playertestkit.h"
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/player/sheets/onlinesubsfinder.h"
#include "data/securestorage.h"
#include "features/subtitles/subtitleservices.h"

#include "data/settings/settingsstore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

// Its own namespace: the files of a test folder compile together.
namespace tst_onlinesubs {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// A finder host that only wants Turkish subtitles.
OnlineSubsFinder::Host turkishOnly()
{
    // Only wanted is set; the tests using this host expect no search or build the query directly,
    // so no subtitle is handed back to it.
    OnlineSubsFinder::Host host;
    host.wanted = [] { return QStringList{QStringLiteral("tr")}; };
    return host;
}

// Counts the searches; finds a Turkish SubRip file from SubSource.
// The key is the user's own, in the in-memory secure storage.
class FakeServices : public SubtitleServices {
public:
    // Answers in Turkish whatever languages the query asks for, so the tests judge the languages
    // by the recorded query and not by the result.
    QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery query) override
    {
        queries.append(query);
        co_return FetchedSubtitle{QStringLiteral("found.tr.srt"), QByteArray("1\n00:00:00,000 --> 00:00:01,000\nŞu\n"),
                                  QStringLiteral("tr"), QStringLiteral("subsource")};
    }

    // Keeps whole queries, so a test can check both how many searches ran and what they asked.
    // init() installs a new instance, so the count starts at zero for each test and each data row.
    QList<SubtitleQuery> queries;
};

// A 1 s file in Matroska with one tone per audio language (empty: no
// language tag) and a SubRip track in subtitleLanguage when one is given.
QString trackFile(const QStringList &audio, const QString &subtitleLanguage, QString *error)
{
    // Used for the file name only: an untagged track appears there as "und" but gets no language
    // tag in the file.
    QStringList named;
    for (const QString &language : audio)
        named.append(language.isEmpty() ? QStringLiteral("und") : language);
    // The name spells out the track layout, so different layouts never share a file: tur and eng
    // audio without subtitles gives tracks-tur+eng-nosub-v1.mkv.
    const QString target = mediaPath(QStringLiteral("tracks-%1-%2-v1.mkv")
                                         .arg(named.join(QLatin1Char('+')),
                                              subtitleLanguage.isEmpty() ? QStringLiteral("nosub") : subtitleLanguage));
    QStringList arguments;
    // One generated tone per language, each its own ffmpeg input, so input i is audio track i. The
    // pitches differ: 300 Hz, 400 Hz and so on.
    for (qsizetype i = 0; i < audio.size(); ++i)
        arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:sample_rate=8000:duration=1").arg(300 + 100 * i)};
    // The subtitle input has to come after all the tones, because the mapping below takes its
    // index to be audio.size(): 1 with one audio track, 2 with two.
    if (!subtitleLanguage.isEmpty()) {
        const QString srt = target + QStringLiteral(".srt");
        QFile file(srt);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write %1").arg(srt);
            return {};
        }
        file.write("1\n00:00:00,000 --> 00:00:01,000\nMerhaba\n");
        // Closing flushes the text to disk before ffmpeg opens the file.
        file.close();
        arguments += {QStringLiteral("-i"), srt};
    }
    // Without explicit maps ffmpeg picks a single audio stream for the output, and "tur+eng" would
    // lose one of its two tracks.
    for (qsizetype i = 0; i < audio.size(); ++i)
        arguments += {QStringLiteral("-map"), QStringLiteral("%1:a").arg(i)};
    if (!subtitleLanguage.isEmpty())
        arguments += {QStringLiteral("-map"), QStringLiteral("%1:s").arg(audio.size()), QStringLiteral("-c:s"),
                      QStringLiteral("srt"), QStringLiteral("-metadata:s:s:0"),
                      QStringLiteral("language=") + subtitleLanguage};
    // Output audio streams follow the order of the maps, so index i still names the same language.
    // An empty language writes no tag at all, which is the case the "und" rows need.
    for (qsizetype i = 0; i < audio.size(); ++i) {
        if (!audio.at(i).isEmpty())
            arguments += {QStringLiteral("-metadata:s:a:%1").arg(i), QStringLiteral("language=") + audio.at(i)};
    }
    arguments += {QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-f"), QStringLiteral("matroska")};
    *error = makeWithFfmpeg(target, arguments);
    // The SubRip file is only ffmpeg's input: left beside the file under its
    // name, libmpv loads it as a second subtitle track, which the track list
    // shows or not depending on when it is read.
    if (!subtitleLanguage.isEmpty())
        QFile::remove(target + QStringLiteral(".srt"));
    // An empty error string means success; callers check the error and not the path.
    return error->isEmpty() ? target : QString();
}

// The real tracks libmpv lists for a file ("auto" and "no" left out, as
// the player screen hands them over).
PlayerTracks tracksOf(const QString &path, QString *error)
{
    // The output options set in the main function below apply to this player too, so it opens
    // neither a window nor a sound device.
    MpvPlayer player(MpvPlayer::Config{0, true, true});
    QCoro::waitFor(player.load(path, std::nullopt, std::nullopt));
    // The track list can arrive after load() has finished, so it is polled for up to 10 s; a file
    // that never lists a track ends as an error and not as an empty result.
    if (!QTest::qWaitFor([&] { return !player.trackList().isEmpty(); }, 10000)) {
        *error = QStringLiteral("no track list for %1").arg(path);
        return {};
    }
    // Converted before stop(), so the result does not depend on what the player lists once the
    // file is unloaded.
    PlayerTracks tracks = PlayerTracks::fromTrackList(player.trackList());
    player.stop();
    return tracks;
}

// Sets no year, so a year in a query can only come from the name, as 2014 does from "Deniz
// (2014)". For a Turkish production only the native flag of the language hint is set; otherwise
// the hint keeps its default.
std::shared_ptr<Movie> movie(qint64 id, const QString &name, bool turkishProduction)
{
    auto made = std::make_shared<Movie>();
    made->section = Section::movies;
    made->key = QStringLiteral("movie:%1").arg(id);
    made->name = name;
    made->title = name;
    made->streamId = id;
    if (turkishProduction) {
        LangInfo hint;
        hint.native = true;
        made->langHint = hint;
    }
    return made;
}

} // namespace

// The track lists are made once in initTestCase() and only read afterwards, while secure storage,
// services and the setting are renewed around each test function and data row, so a key or query
// count left by one cannot reach the next.
class OnlineSubsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        // Each entry is a name, the audio languages and the subtitle language; {} means no
        // subtitle track and QString() an untagged audio track. The names are the keys that the
        // rows of decision_data() look up.
        const QList<std::pair<QString, std::pair<QStringList, QString>>> files = {
            {QStringLiteral("tur+eng"), {{QStringLiteral("tur"), QStringLiteral("eng")}, {}}},
            {QStringLiteral("eng"), {{QStringLiteral("eng")}, {}}},
            {QStringLiteral("und"), {{QString()}, {}}},
            {QStringLiteral("eng/tur sub"), {{QStringLiteral("eng")}, QStringLiteral("tur")}},
            {QStringLiteral("und/tur sub"), {{QString()}, QStringLiteral("tur")}},
        };
        for (const auto &[name, spec] : files) {
            QString error;
            const QString path = trackFile(spec.first, spec.second, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            _tracks.insert(name, tracksOf(path, &error));
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // An empty audio list would let the decision rows run on nothing, so it stops the
            // whole test here.
            QVERIFY2(!_tracks.value(name).audio.isEmpty(), qPrintable(name));
        }
        // The files say what they were made with.
        QCOMPARE(_tracks.value("tur+eng").audio.size(), 2);
        QCOMPARE(_tracks.value("eng/tur sub").subtitles.size(), 1);
        // Accepts both ways of reporting an untagged track: no language at all, or "und".
        QCOMPARE(_tracks.value("und").audio.first().language.value_or(QStringLiteral("und")), QStringLiteral("und"));
    }
    void cleanupTestCase() { _account.reset(); }
    void init()
    {
        auto storage = std::make_unique<MemorySecureStorage>();
        storage->values.insert(QStringLiteral("subsvc.osKey"), QStringLiteral("user-key"));
        // The plain pointer is taken before ownership moves to the singleton, so tests can still
        // change the stored values. It is valid only until cleanup(); the same goes for _services.
        _storage = storage.get();
        SecureStorage::setInstanceForTest(std::move(storage));
        auto services = std::make_unique<FakeServices>();
        _services = services.get();
        SubtitleServices::setInstance(std::move(services));
        // Rows of decision() switch this off, so it is switched on again before every test.
        AppState::instance().settings().setAutoOnlineSubtitles(true);
    }
    void cleanup()
    {
        SubtitleServices::setInstance(nullptr);
        SecureStorage::setInstanceForTest(nullptr);
    }

    // A search is expected only with the setting on and no wanted language covered by an audio
    // track, a subtitle track or the production hint. One covered language is enough: with tr and
    // en wanted, eng audio alone prevents it. Three-letter track tags have to match two-letter
    // wanted codes, tur against tr.
    void decision_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<bool>("turkishProduction");
        QTest::addColumn<bool>("autoOnline");
        QTest::addColumn<bool>("searches");
        const QStringList tr{QStringLiteral("tr")};
        const QStringList trEn{QStringLiteral("tr"), QStringLiteral("en")};
        const QStringList de{QStringLiteral("de")};
        QTest::newRow("tur+eng audio, tr wanted") << "tur+eng" << tr << false << true << false;
        QTest::newRow("tur+eng audio, de wanted") << "tur+eng" << de << false << true << true;
        QTest::newRow("eng audio, tr wanted") << "eng" << tr << false << true << true;
        QTest::newRow("eng audio, tr+en wanted") << "eng" << trEn << false << true << false;
        QTest::newRow("eng audio, tr wanted, setting off") << "eng" << tr << false << false << false;
        QTest::newRow("eng audio, Turkish production, tr wanted") << "eng" << tr << true << true << false;
        // The hint counts for Turkish only, so a Turkish production is still searched when German
        // is wanted.
        QTest::newRow("eng audio, Turkish production, de wanted") << "eng" << de << true << true << true;
        QTest::newRow("und audio, tr wanted") << "und" << tr << false << true << true;
        // Paired with the row above: the tracks are the same and tell nothing about the language,
        // so the hint alone turns the search off.
        QTest::newRow("und audio, Turkish production, tr wanted") << "und" << tr << true << true << false;
        QTest::newRow("eng audio, tur subtitles, tr wanted") << "eng/tur sub" << tr << false << true << false;
        QTest::newRow("eng audio, tur subtitles, de wanted") << "eng/tur sub" << de << false << true << true;
        QTest::newRow("und audio, tur subtitles, tr wanted") << "und/tur sub" << tr << false << true << false;
        // No track here is in the wanted German, so it is the setting that has to prevent the
        // search.
        QTest::newRow("und audio, tur subtitles, setting off") << "und/tur sub" << de << false << false << false;
    }
    // Searches once per URL, also when the tracks are reported again; a
    // new URL is considered afresh, the same one again is not.
    void decision()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, wanted);
        QFETCH(bool, turkishProduction);
        QFETCH(bool, autoOnline);
        QFETCH(bool, searches);
        AppState::instance().settings().setAutoOnlineSubtitles(autoOnline);
        QList<FetchedSubtitle> loaded;
        QStringList toasts;
        // Visibility and the player are fixed to true, leaving tracks, hint, setting and wanted
        // languages to decide. externalLoaded follows the loaded list, so a found subtitle counts
        // as loaded until the test clears the list.
        OnlineSubsFinder finder({.shown = [] { return true; },
                                 .hasActivePlayer = [] { return true; },
                                 .externalLoaded = [&] { return !loaded.isEmpty(); },
                                 .load = [&](const FetchedSubtitle &s) { loaded.append(s); },
                                 .toast = [&](const QString &text) { toasts.append(text); },
                                 .wanted = [&] { return wanted; }});
        VodTarget target{movie(7, QStringLiteral("Deniz (2014)"), turkishProduction), {}, {}, {}, {}};
        const PlayerTracks tracks = _tracks.value(file);
        // The URL only identifies the stream here; nothing is played, and the tracks come from the
        // lists prepared earlier.
        finder.setTarget(target, QStringLiteral("http://127.0.0.1:1/movie/7.mkv"));
        // Reported twice without returning to the event loop and once more after a pause, which
        // covers a repeat straight after the first report and one when the search has had time to
        // finish.
        finder.maybeFindOnline(tracks);
        finder.maybeFindOnline(tracks);
        QTest::qWait(50);
        finder.maybeFindOnline(tracks);
        QTRY_COMPARE(_services->queries.size(), searches ? 1 : 0);
        // An expected count of 0 passes the check above at once, so the count is checked again
        // after a pause to catch a late search.
        QTest::qWait(50);
        QCOMPARE(_services->queries.size(), searches ? 1 : 0);
        if (searches) {
            QCOMPARE(loaded.size(), 1);
            // The toast shows display names for the "subsource" and "tr" that the fake service
            // returned, so it says Turkish even in the rows that want German.
            QCOMPARE(toasts, QStringList{QStringLiteral("Subtitle found: SubSource · Turkish")});
            const SubtitleQuery &query = _services->queries.first();
            QCOMPARE(query.title, QStringLiteral("Deniz (2014)"));
            QCOMPARE(query.year, std::optional<int>(2014));
            QCOMPARE(query.languages, wanted);
        }
        // Another episode or title, with no subtitle loaded yet.
        loaded.clear();
        finder.setTarget(target, QStringLiteral("http://127.0.0.1:1/movie/8.mkv"));
        finder.maybeFindOnline(tracks);
        finder.maybeFindOnline(tracks);
        // The count is cumulative: one search for each of the two URLs, or still none.
        QTRY_COMPARE(_services->queries.size(), searches ? 2 : 0);
        // The same URL again (Try again) is not considered again.
        finder.setTarget(target, QStringLiteral("http://127.0.0.1:1/movie/8.mkv"));
        // Cleared so that a loaded subtitle cannot be the reason for the missing search; only the
        // repeated URL is left to explain it.
        loaded.clear();
        finder.maybeFindOnline(tracks);
        QTest::qWait(50);
        QCOMPARE(_services->queries.size(), searches ? 2 : 0);
    }

    // Without a key of the user's and none given at build time, nothing
    // is searched; live screens (no target) never search.
    void noKeyNoSearch()
    {
        // A precondition: a build with its own key would still have a service to search with, so
        // the test stops here.
        QCOMPARE(SubtitleAccounts::appOpenSubtitlesKey(), QString());
        // The key is taken out of both places, the storage and the accounts already held by the
        // service.
        _storage->values.clear();
        _services->accounts().osKey.reset();
        QVERIFY(!SubtitleServices::instance().accounts().any());
        OnlineSubsFinder finder(turkishOnly());
        finder.setTarget(VodTarget{movie(7, QStringLiteral("Deniz"), false), {}, {}, {}, {}},
                         QStringLiteral("http://127.0.0.1:1/movie/7.mkv"));
        finder.maybeFindOnline(_tracks.value("eng"));
        OnlineSubsFinder live(turkishOnly());
        // The key is put back, so the live finder's silence cannot come from a missing key.
        _services->accounts().osKey = QStringLiteral("user-key");
        live.setTarget(std::nullopt, std::nullopt);
        live.maybeFindOnline(_tracks.value("eng"));
        // Gives a wrongly started search of either finder time to show up before the count is
        // read.
        QTest::qWait(100);
        QCOMPARE(_services->queries.size(), 0);
    }

    // The details of the title fill the original title; a request that
    // hangs gives a query without them within 8 s.
    void queryDetails()
    {
        // The title details come from the provider, so the account has to be open before the first
        // query is built.
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        OnlineSubsFinder finder(turkishOnly());
        // Builds a new target on each call. Season 2 and episode 5 come from the target and not
        // from the provider, so they must survive a failed details request.
        auto episodeOf = [](const QString &name) {
            VodTarget target{movie(1001, name, false), Episode{}, {}, {}, {}};
            target.episode->season = 2;
            target.episode->number = 5;
            return target;
        };
        finder.setTarget(episodeOf(QStringLiteral("The Long Road (2019)")), QStringLiteral("http://127.0.0.1:1/a.mp4"));
        // Asks for the query directly, without reporting tracks, so no search takes part.
        std::optional<SubtitleQuery> query = QCoro::waitFor(OnlineSubsFinder::subtitleQuery(&finder));
        QVERIFY(query);
        QCOMPARE(query->originalTitle, std::optional<QString>(QStringLiteral("The Long Road")));
        QCOMPARE(query->tmdbId, std::nullopt);

        // Only the details request is stalled; the pattern leaves the provider's other actions
        // alone.
        _account->provider().setStallAfter(QStringLiteral("/player_api.php?*action=get_vod_info*"), 0);
        // A different URL is needed: the query is kept per URL, and a.mp4 would return the one
        // already built without any request.
        finder.setTarget(episodeOf(QStringLiteral("The Long Road (2019)")), QStringLiteral("http://127.0.0.1:1/b.mp4"));
        QElapsedTimer clock;
        clock.start();
        query = QCoro::waitFor(OnlineSubsFinder::subtitleQuery(&finder));
        const qint64 took = clock.elapsed();
        // Cleared before the checks, because a failing check returns at once and would leave the
        // provider stalled.
        _account->provider().clearFaults();
        QVERIFY(query);
        // Bounded at 8 s; the upper margin is for a loaded machine.
        QVERIFY2(took >= 7200 && took <= 12000, qPrintable(QString::number(took)));
        QCOMPARE(query->title, QStringLiteral("The Long Road (2019)"));
        // Missing because the details never came, while title, year, season and episode are still
        // filled from the target.
        QCOMPARE(query->originalTitle, std::nullopt);
        QCOMPARE(query->year, std::optional<int>(2019));
        QCOMPARE(query->season, std::optional<int>(2));
        QCOMPARE(query->episode, std::optional<int>(5));
        // Built once per URL.
        clock.restart();
        // The provider answers again by now, so a rebuilt query would carry the original title and
        // differ; equality and the short time both show that the stored one was returned.
        QCOMPARE(QCoro::waitFor(OnlineSubsFinder::subtitleQuery(&finder)), query);
        QVERIFY(clock.elapsed() < 1000);
    }

private:
    std::unique_ptr<KitAccount> _account;
    // Track lists by the names given in initTestCase().
    QHash<QString, PlayerTracks> _tracks;
    // Not owned: the singletons hold both objects, and init() points these at the new ones.
    MemorySecureStorage *_storage = nullptr;
    FakeServices *_services = nullptr;
};

// Has its own main function because the player options and the numeric locale must be in place
// before initTestCase() creates the first player.
ZELVO_TEST_FUNCTION(tst_onlinesubs)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // libmpv requires the C numeric locale, and QGuiApplication can set the locale from the
    // environment, so this has to follow its construction.
    useCNumericLocale();
    MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}, {QStringLiteral("vo"), QStringLiteral("null")}};
    OnlineSubsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlinesubs.moc"
} // namespace tst_onlinesubs
