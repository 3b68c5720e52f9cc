// The conversion of a parsed playlist into the six server-shaped list files
// and "m3u_index.json": classification, ids, categories, series, the index
// file, and the catalogue build reading the result.
#include "core/jsonwriter.h"
#include "core/privatefile.h"
#include "core/textfold.h"
#include "data/catalog/catalogbuild.h"
#include "data/m3u/compactmapbuilder.h"
#include "data/m3u/m3ucats.h"
#include "data/m3u/m3uclassify.h"
#include "data/m3u/m3uconvert.h"
#include "data/m3u/m3ufile.h"
#include "data/m3u/m3ureaderror.h"
#include "data/quality.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3uconvert {

using namespace zelvo;

namespace {

// The six lists without "m3u_index.json", which the tests check separately. The order matters to
// refusedFileStopsTheRest(), where the fifth name is refused and the first four remain.
const char *const kListFiles[] = {"get_live_categories.json", "get_vod_categories.json",
                                  "get_series_categories.json", "get_live_streams.json",
                                  "get_vod_streams.json", "get_series.json"};

// QBuffer works on a QByteArray it does not own and needs a non-const one, hence the local copy,
// which is declared first so that it outlives the buffer.
M3uPlaylist parse(const QByteArray &text)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return parseM3u(buffer);
}

// A file that cannot be opened reads as empty bytes, so a missing file shows up in the caller's
// comparison with the expected text.
QByteArray readBytes(const QString &dir, const QString &name)
{
    QFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Broken JSON gives a warning and an empty array, not a failure at this point; the caller's checks
// on size or content are what fail, with the warning naming the file.
QJsonArray readArray(const QString &dir, const char *name)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readBytes(dir, QLatin1String(name)), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        qWarning() << name << "is no JSON array:" << error.errorString();
    return doc.array();
}

// Gives the first match, or an empty object when no entry has the name. Callers test isEmpty() to
// tell the two apart.
QJsonObject byName(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &value : list) {
        if (value[QLatin1String("name")].toString() == name)
            return value.toObject();
    }
    return {};
}

// The duration is fixed at -1, so it gives no hint of a film; rows that test the duration write
// their own #EXTINF line. The three texts are filled in by one arg() call, so a percent sign
// inside a value is not taken for a placeholder.
QString extinf(const QString &attrs, const QString &name, const QString &url)
{
    return QStringLiteral("#EXTINF:-1 %1,%2\n%3\n").arg(attrs, name, url);
}

} // namespace

class M3uConvertTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Raised before use, so the first folder is "out1" and no two conversions of the run share
    // one.
    int _n = 0;

    // Gives a path without making the folder; creating it is left to the conversion.
    QString freshDir() { return _tmp.filePath(QStringLiteral("out%1").arg(++_n)); }

    // Runs the whole way from text to files in a new folder. Pass `dir` when the test also wants
    // to read what was written; the returned index is enough otherwise.
    M3uIndex convert(const QString &playlist, QString *dir = nullptr)
    {
        const QString out = freshDir();
        if (dir)
            *dir = out;
        return convertM3u(parse(playlist.toUtf8()), out);
    }

private Q_SLOTS:
    void stableIdsAndCategoryIds()
    {
        // A literal and not a second call, so that a change to the hash itself fails here. The
        // other tests compute their expected ids with stableId() and would follow such a change
        // unnoticed.
        QCOMPARE(stableId(u"abc"), qint64(8903952624080715));
        // The empty text is the offset basis cut to 53 bits.
        QCOMPARE(stableId(u""), qint64(14695981039346656037ULL & ((1ULL << 53) - 1)));
        // Code units are mixed in whole: ğ (U+011F) differs from its low byte.
        QVERIFY(stableId(u"\u011f") != stableId(u"\u001f"));
        // The guide key hashes the distinct values, sorted, of both sets.
        QCOMPARE(m3uGuideKey({"b", "a", "b", "abcdZ", "abcdA"}, {"k2", "k1"}),
                 stableId(QString(QStringLiteral("a\nabcdA\nabcdZ\nb") + QChar(0) + QStringLiteral("k1\nk2"))));
        // With both sets empty only the separating NUL is left to hash, so the key of nothing
        // differs from the hash of an empty text.
        QCOMPARE(m3uGuideKey({}, {}), stableId(QString(QChar(0))));
        _Cats live(u'l');
        // The id is the kind's letter followed by the low 32 bits of the hash in base 36. For
        // "abc", 8903952624080715 leaves 88168267, which is written "1ghr2j".
        QCOMPARE(live.idOf(QStringLiteral("abc")), QStringLiteral("l1ghr2j"));
        // A taken id moves on to the name with "#2".
        const QList<int> first = live.catsOf(QStringLiteral("abc"));
        // The earlier idOf() call took nothing: the category still gets the plain id. It is
        // catsOf() that registers the category, and only after it does the same name move on.
        QCOMPARE(live.categories()[first[0]].id, QStringLiteral("l1ghr2j"));
        const QString next = live.idOf(QStringLiteral("abc"));
        QCOMPARE(next, QStringLiteral("l") + QString::number(quint32(stableId(u"abc#2") & 0xffffffff), 36));
    }

    void episodeMarkers_data()
    {
        // The columns after `found` are read only when a marker is expected, so the rows without
        // one carry zeros and an empty title as fillers.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("title");
        QTest::newRow("SxxEyy") << "Show S01E02" << true << 1 << 2 << "Show";
        // Lower case letters, a dot between season and episode, and text after the marker are
        // accepted. The " - " before the marker is cut from the title as well as the spaces.
        QTest::newRow("separators cut") << "Show - s2.e10 extra" << true << 2 << 10 << "Show";
        QTest::newRow("1x05") << "Show 1x05" << true << 1 << 5 << "Show";
        // The form with "x" is case-sensitive, unlike the SxxEyy form, which the row above with
        // "s2.e10" shows in lower case.
        QTest::newRow("1X05 no marker") << "Show 1X05" << false << 0 << 0 << "";
        // Without a season the marker counts as season 1. The title may be empty;
        // moviesAndSeries() shows that such an entry takes the name of its group as the series.
        QTest::newRow("episode only") << "12. Bölüm" << true << 1 << 12 << "";
        // Ö and Ü have to fold to lower case too, so matching letters of the ASCII range alone
        // would miss this one.
        QTest::newRow("upper case Turkish") << "Dizi 12. BÖLÜM" << true << 1 << 12 << "Dizi";
        QTest::newRow("Turkish season") << "Dizi 2. Sezon 3. Bölüm" << true << 2 << 3 << "Dizi";
        QTest::newRow("Season Episode") << "Show (Season 3 Episode 14)" << true << 3 << 14 << "Show";
        // Six digits are refused as a whole; the number is not cut to its first digits to make a
        // marker of it.
        QTest::newRow("long digit run") << "Show S01E123456" << false << 0 << 0 << "";
        QTest::newRow("no digits") << "A Movie" << false << 0 << 0 << "";
        QTest::newRow("year only") << "A Movie (2019)" << false << 0 << 0 << "";
    }
    void episodeMarkers()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        const std::optional<EpisodeMarker> marker = episodeOf(name);
        QCOMPARE(marker.has_value(), found);
        // Leaves before the fillers of the unmarked rows are fetched, and before the empty
        // optional would be dereferenced.
        if (!marker)
            return;
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, title);
        QCOMPARE(marker->season, season);
        QCOMPARE(marker->episode, episode);
        QCOMPARE(marker->showTitle, title);
    }

    // The kind of an entry from its URL, type, duration and group.
    void classification_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // live, movie, episode
        QTest::addColumn<qint64>("id");    // a URL id, or 0 for a hashed one

        // Each row is a complete playlist, so the group votes of one row cannot influence another.
        const QString p = QStringLiteral("#EXTM3U\n");
        QTest::newRow("movie path") << p + extinf("", "Film", "http://h/movie/u/p/123.mkv") << "Film"
                                    << "movie" << qint64(123);
        // The path names the kind and ends in a number, so 55 is taken as the stream id and the
        // file extension is left out of it.
        QTest::newRow("live path") << p + extinf("", "Chan", "http://h/live/u/p/55.ts") << "Chan" << "live"
                                   << qint64(55);
        QTest::newRow("series path with marker")
            << p + extinf("", "Show S01E02", "http://h/series/u/p/77.mp4") << "Show S01E02" << "episode"
            << qint64(77);
        // The series path alone does not make an episode: without a marker there is no season or
        // number, and the entry becomes a movie.
        QTest::newRow("series path without marker")
            << p + extinf("", "Show", "http://h/series/u/p/78.mp4") << "Show" << "movie" << qint64(0);
        // Three path parts ending in a bare number count as a live stream, with that number as its
        // id.
        QTest::newRow("short live") << p + extinf("", "Short", "http://h/u/p/99") << "Short" << "live"
                                    << qint64(99);
        // Same shape as the row above, but the video extension turns it into a movie.
        QTest::newRow("short live, video extension")
            << p + extinf("", "Vid", "http://h/u/p/98.mp4") << "Vid" << "movie" << qint64(0);
        // The 120 seconds alone would point to a movie, as the next row shows with 5400; the
        // explicit type is stronger.
        QTest::newRow("type live wins over duration")
            << p + "#EXTINF:120 tvg-type=\"live\",T\nhttp://h/a/b\n" << "T" << "live" << qint64(0);
        QTest::newRow("duration") << p + "#EXTINF:5400,D\nhttp://h/a/b\n" << "D" << "movie" << qint64(0);
        QTest::newRow("udp scheme") << p + extinf("", "U", "udp://239.0.0.1:1234") << "U" << "live"
                                    << qint64(0);
        QTest::newRow("unsure, no group") << p + extinf("", "N", "http://h/a/b") << "N" << "live" << qint64(0);
        // Votes: the group holds more on-demand entries than live ones.
        const QString leaning = p + extinf("group-title=\"Mix\"", "M1", "http://h/m1.mp4")
            + extinf("group-title=\"Mix\"", "M2", "http://h/m2.mkv")
            + extinf("group-title=\"Mix\"", "L1", "http://h/l1.m3u8");
        QTest::newRow("leaning group, marker")
            << leaning + extinf("group-title=\"Mix\"", "Show S01E01", "http://h/x") << "Show S01E01"
            << "episode" << qint64(0);
        QTest::newRow("leaning group, plain")
            << leaning + extinf("group-title=\"Mix\"", "Plain", "http://h/x") << "Plain" << "movie" << qint64(0);
        // A guide id does not outweigh the votes of the group. Compare the last row, where the
        // group has just its name to go by and the guide id does decide for live.
        QTest::newRow("leaning group, guide id")
            << leaning + extinf("tvg-id=\"g\" group-title=\"Mix\"", "Guided", "http://h/x") << "Guided"
            << "movie" << qint64(0);
        // A group named like films that holds only unsure entries.
        const QString films = QStringLiteral("group-title=\"Filmler\"");
        // No entry here votes, so the group's name comes into play, but it needs support from the
        // entry: the year 1999 makes this one a movie.
        QTest::newRow("film group, year") << p + extinf(films, "Old One 1999", "http://h/x") << "Old One 1999"
                                          << "movie" << qint64(0);
        QTest::newRow("film group, marker") << p + extinf(films, "Dizi 2. Sezon 3. Bölüm", "http://h/x")
                                            << "Dizi 2. Sezon 3. Bölüm" << "episode" << qint64(0);
        // A film-like group name without a year or a marker is not enough, and the entry falls
        // back to live.
        QTest::newRow("film group, neither") << p + extinf(films, "Kanal", "http://h/x") << "Kanal" << "live"
                                             << qint64(0);
        QTest::newRow("film group, guide id")
            << p + extinf("tvg-id=\"k\" " + films, "Old One 1999", "http://h/x") << "Old One 1999" << "live"
            << qint64(0);
    }
    void classification()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, id);
        QString dir;
        const M3uIndex index = convert(playlist, &dir);
        if (kind == u"episode") {
            // "Show" and "Dizi" are the two series titles the episode rows lead to. An episode is
            // looked up by its series, since its own name is not an entry of that list.
            QVERIFY(!byName(readArray(dir, "get_series.json"), "Show").isEmpty()
                    || !byName(readArray(dir, "get_series.json"), "Dizi").isEmpty());
            if (id)
                QVERIFY(index.ep.contains(QString::number(id)));
            return;
        }
        const QJsonObject stream
            = byName(readArray(dir, kind == u"live" ? "get_live_streams.json" : "get_vod_streams.json"), name);
        QVERIFY2(!stream.isEmpty(), qPrintable(kind));
        const qint64 streamId = stream[QLatin1String("stream_id")].toInteger();
        // An expected 0 skips the comparison; the row then checks the kind alone.
        if (id)
            QCOMPARE(streamId, id);
        // The list file and the index must agree: the id found in the file has to be a key in the
        // index table of the same kind, or the stream could not be resolved to its URL.
        QVERIFY(kind == u"live" ? index.live.contains(streamId) : index.movie.contains(streamId));
    }

    void liveStreamsAndCategories()
    {
        // Five entries: one with two groups, a copy of its URL under a third group, one without
        // attributes, and two that share name and group but not the URL. The four distinct URLs
        // give four streams.
        const QString playlist = QStringLiteral("#EXTM3U\n")
            + extinf("tvg-id=\"News.TR\" tvg-chno=\"7\" tvg-logo=\"http://l/a.png\" group-title=\"Sport;News\"",
                     "Kanal A HD", "http://h/a.m3u8")
            + extinf("group-title=\"Other\"", "Kanal A HD copy", "http://h/a.m3u8")
            + extinf("", "No Group", "http://h/b.m3u8")
            + extinf("group-title=\"Twice\"", "Same", "http://h/s1.m3u8")
            + extinf("group-title=\"Twice\" catchup=\"default\" catchup-days=\"3\"", "Same", "http://h/s2.m3u8");
        QString dir;
        const M3uIndex index = convert(playlist, &dir);
        const QJsonArray live = readArray(dir, "get_live_streams.json");
        QCOMPARE(live.size(), 4); // the copy with the same URL adds only a category

        const QJsonArray cats = readArray(dir, "get_live_categories.json");
        QStringList names;
        for (const QJsonValue &c : cats) {
            names << c[QLatin1String("category_name")].toString();
            // The default of -1 makes a missing field fail; toInt() alone would give 0 and hide
            // it.
            QCOMPARE(c[QLatin1String("parent_id")].toInt(-1), 0);
        }
        // Categories appear in the order they are first met, and "Sport;News" is split into two.
        // "Twice" is used by two entries but is listed once.
        QCOMPARE(names, QStringList({"Sport", "News", "Other", "Twice"}));
        const auto catId = [&](int i) { return cats[i][QLatin1String("category_id")].toString(); };

        const QJsonObject a = live[0].toObject();
        // An exact count, so a field added to the output by mistake is noticed even though no
        // other check names it.
        QCOMPARE(a.keys().size(), 7);
        // The number comes from tvg-chno and not from the position in the list, which would be 1.
        QCOMPARE(a[QLatin1String("num")].toInt(), 7);
        QCOMPARE(a[QLatin1String("stream_icon")].toString(), QStringLiteral("http://l/a.png"));
        QCOMPARE(a[QLatin1String("epg_channel_id")].toString(), QStringLiteral("News.TR"));
        QCOMPARE(a[QLatin1String("category_id")].toString(), catId(0));
        // The third id comes from the copy under "Other". The main category stays the first one of
        // the first entry.
        QCOMPARE(a[QLatin1String("category_ids")].toArray(), QJsonArray({catId(0), catId(1), catId(2)}));
        const qint64 aId = a[QLatin1String("stream_id")].toInteger();
        // The id is made from the folded name and the group text as written, before it is split.
        // The URL is not part of it, so a new address for the same channel keeps the id, and the
        // copy's group leaves it unchanged.
        QCOMPARE(aId, stableId(QString("live|" + normalizeForSearch(u"Kanal A HD") + "|Sport;News")));
        // The index stores the guide id in lower case for matching, while the list file above
        // keeps the spelling "News.TR".
        QCOMPARE(index.tvg.value(aId), QStringLiteral("news.tr"));
        QCOMPARE(index.tvgName.value(aId), guideNameKey(u"Kanal A HD"));

        const QJsonObject b = live[1].toObject();
        // The copy did not advance the counter, and the first stream did although it shows its own
        // number 7, so this one is 2.
        QCOMPARE(b[QLatin1String("num")].toInt(), 2); // the counter of new live streams
        // The field must be present with a null: isNull() is false for a field that is missing.
        QVERIFY(b[QLatin1String("category_id")].isNull());
        QVERIFY(!b.contains(QLatin1String("category_ids")));
        QCOMPARE(b[QLatin1String("stream_icon")].toString(), QString());
        // Without a tvg-id the channel's name stands in for it.
        QCOMPARE(b[QLatin1String("epg_channel_id")].toString(), QStringLiteral("No Group"));
        // An entry without a group still keeps the second bar, followed by nothing.
        QCOMPARE(b[QLatin1String("stream_id")].toInteger(), stableId(u"live|no group|"));

        // Same name and group, other URL: the second id comes from the first
        // id and its own URL.
        const qint64 s1 = live[2][QLatin1String("stream_id")].toInteger();
        const qint64 s2 = live[3][QLatin1String("stream_id")].toInteger();
        // Both entries would hash "live|same|Twice". The first keeps that id; the second hashes
        // the first id as decimal text with its own URL, so its id depends on the order in the
        // playlist.
        QCOMPARE(s2, stableId(QString(QString::number(s1) + "|http://h/s2.m3u8")));
        QCOMPARE(index.live.value(s2), QStringLiteral("http://h/s2.m3u8"));
        QCOMPARE(index.catchup.value(s2),
                 (M3uIndex::TextMap{{"catchup", "default"}, {"catchup-days", "3"}}));
        QVERIFY(!index.catchup.contains(s1));
        // The five stream URLs share one host, listed once. The logo's host "l" is not taken in.
        QCOMPARE(index.hosts, QStringList({"h"}));
    }

    void moviesAndSeries()
    {
        // Two entries share one film URL, three have nothing but a marker for a name, two of them
        // with the same season and episode, and the last two share a series URL with the id 77.
        const QString playlist = QStringLiteral("#EXTM3U url-tvg=\"http://guide.example/g.xml\"\n")
            + extinf("tvg-logo=\"http://l/f.jpg\" group-title=\"Films\"", "Film", "http://m.example/f.MKV")
            + extinf("group-title=\"Films\"", "Film again", "http://m.example/f.MKV")
            + extinf("group-title=\"Kids\" tvg-logo=\"http://l/k.jpg\"", "S01E01", "http://s/k1.mp4")
            + extinf("group-title=\"Kids\"", "S01E01", "http://s/k1b.mp4")
            + extinf("group-title=\"Kids\"", "S02E05", "http://s/k2.avi")
            + extinf("", "Show S01E02", "http://s/series/u/p/77.mp4")
            + extinf("", "Other S01E01", "http://s/series/u/p/77.mp4");
        QString dir;
        const M3uIndex index = convert(playlist, &dir);

        const QJsonArray movies = readArray(dir, "get_vod_streams.json");
        // The second entry with the same URL adds no movie, and the first one's name is what the
        // index keeps.
        QCOMPARE(movies.size(), 1);
        const QJsonObject film = movies[0].toObject();
        // The extension is lowered for the list file, while the URL in the index keeps its "MKV",
        // since a server may treat the path as case-sensitive.
        QCOMPARE(film[QLatin1String("container_extension")].toString(), QStringLiteral("mkv"));
        QVERIFY(!film.contains(QLatin1String("category_ids"))); // same category twice
        const qint64 filmId = film[QLatin1String("stream_id")].toInteger();
        QCOMPARE(index.movie.value(filmId),
                 (M3uVod{"http://m.example/f.MKV", "Film", QStringLiteral("http://l/f.jpg")}));

        const QJsonArray series = readArray(dir, "get_series.json");
        // Kids, Show and Other. The Kids entries have no title before their marker, so their group
        // names the series and the three of them come together.
        QCOMPARE(series.size(), 3);
        const QJsonObject kids = byName(series, "Kids");
        QCOMPARE(kids[QLatin1String("cover")].toString(), QStringLiteral("http://l/k.jpg"));
        QCOMPARE(kids[QLatin1String("category_id")].toString(),
                 readArray(dir, "get_series_categories.json")[0][QLatin1String("category_id")].toString());
        const qint64 kidsId = kids[QLatin1String("series_id")].toInteger();
        // The parts are the folded title and then the group as written; here both come from the
        // same word, which is why it appears twice in different case.
        QCOMPARE(kidsId, stableId(u"series|kids|Kids"));
        QVERIFY(byName(series, "Show")[QLatin1String("category_id")].isNull());

        const QJsonObject info = index.seriesInfo(kidsId);
        // QCOMPARE on whole objects, so an additional field in the series' info fails as well.
        QCOMPARE(info[QLatin1String("info")].toObject(),
                 (QJsonObject{{"name", "Kids"}, {"cover", "http://l/k.jpg"}}));
        const QJsonObject seasons = info[QLatin1String("episodes")].toObject();
        QCOMPARE(seasons.keys(), QStringList({"1", "2"}));
        // An episode without an id in its URL is named from the series id, season and episode. The
        // second S01E01 has another URL, so it is kept and marked with "_2" instead of replacing
        // the first.
        const QString base = QString::number(kidsId) + "_1_1";
        const QJsonArray one = seasons[QLatin1String("1")].toArray();
        QCOMPARE(one[0][QLatin1String("id")].toString(), base);
        QCOMPARE(one[1][QLatin1String("id")].toString(), base + "_2");
        QCOMPARE(one[0][QLatin1String("info")].toObject(), (QJsonObject{{"movie_image", "http://l/k.jpg"}}));
        // The second episode has no logo of its own, and neither the series cover nor its
        // neighbour's image is filled in for it.
        QCOMPARE(one[1][QLatin1String("info")].toObject(), QJsonObject());
        const QJsonObject two = seasons[QLatin1String("2")].toArray()[0].toObject();
        QCOMPARE(two[QLatin1String("episode_num")].toInt(), 5);
        QCOMPARE(two[QLatin1String("season")].toInt(), 2);
        // The episode's title is the entry's full name with the marker left in, not the shortened
        // series title.
        QCOMPARE(two[QLatin1String("title")].toString(), QStringLiteral("S02E05"));
        QCOMPARE(two[QLatin1String("container_extension")].toString(), QStringLiteral("avi"));
        QCOMPARE(index.ep.value(base + "_2"), QStringLiteral("http://s/k1b.mp4"));

        // The URL's stream id is an episode id once; a second episode with
        // the same id falls back to series, season and episode.
        QCOMPARE(index.ep.value("77"), QStringLiteral("http://s/series/u/p/77.mp4"));
        const qint64 otherId = byName(series, "Other")[QLatin1String("series_id")].toInteger();
        // Unlike movies, two episodes with one URL are not merged: "Other" gets its own series and
        // its own episode entry, with an id that does not clash with "77".
        QVERIFY(index.ep.contains(QString::number(otherId) + "_1_1"));

        QCOMPARE(index.epg, QStringList({"http://guide.example/g.xml"}));
        // Hosts come in the order they are met, streams first and the guide from the header last.
        // The logo host "l" is absent.
        QCOMPARE(index.hosts, QStringList({"m.example", "s", "guide.example"}));
    }

    void emptyPlaylist()
    {
        QString dir;
        const M3uIndex index = convert(QStringLiteral("#EXTM3U\n"), &dir);
        // An empty list is still written out as "[]", so a reader finds each of the six files.
        for (const char *name : kListFiles)
            QCOMPARE(readBytes(dir, QLatin1String(name)), QByteArray("[]"));
        const QJsonObject file = QJsonDocument::fromJson(readBytes(dir, "m3u_index.json")).object();
        QCOMPARE(file[QLatin1String("v")].toInt(), 1);
        for (const char *key : {"live", "movie", "ep", "series", "tvg", "tvgName", "hdr", "catchup"})
            QCOMPARE(file[QLatin1String(key)].toObject(), QJsonObject());
        QCOMPARE(file[QLatin1String("gk")].toInteger(), m3uGuideKey({}, {}));
        QCOMPARE(index, M3uIndex::read(dir).value());
        // Six lists and the index make seven. Hidden files are counted too, so that a temporary
        // name starting with a dot would be noticed.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 7); // no temporary files left
    }

    // Ids are shared between devices: the same playlist gives the same
    // bytes, whatever the hash seeds of the process.
    void repeatableAndPrivate()
    {
        QString playlist = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < 300; ++i) {
            playlist += extinf(QStringLiteral("tvg-id=\"c%1\" group-title=\"G%2\"").arg(i).arg(i % 7),
                               QStringLiteral("Chan %1").arg(i), QStringLiteral("http://h%1/c%2.ts").arg(i % 3).arg(i));
            // For i = 7 this is "Dizi 3 S02E7" in group "Dizi 2", next to "Chan 7" in group "G0".
            // Different divisors spread the same titles over several groups and seasons, giving
            // the tables enough entries for an unstable order to show.
            playlist += extinf(QStringLiteral("group-title=\"Dizi %1\"").arg(i % 5),
                               QStringLiteral("Dizi %1 S0%2E%3").arg(i % 4).arg(i % 3 + 1).arg(i),
                               QStringLiteral("http://v/%1.mp4").arg(i));
        }
        QString first, second;
        const M3uIndex a = convert(playlist, &first);
        const M3uIndex b = convert(playlist, &second);
        QCOMPARE(a, b);
        // The mask leaves out the bits 0x0700, which describe the current user and not the owner.
        // What remains must be read, write and enter for the owner and nothing for group and
        // others.
        QCOMPARE(QFileInfo(first).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ExeOwner);
        for (const char *name : kListFiles) {
            QCOMPARE(readBytes(first, QLatin1String(name)), readBytes(second, QLatin1String(name)));
            // The same mask as for the folder, but without the execute bit.
            QCOMPARE(QFileInfo(QDir(first).filePath(QLatin1String(name))).permissions() & 0x7077,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QCOMPARE(readBytes(first, "m3u_index.json"), readBytes(second, "m3u_index.json"));
        QCOMPARE(QFileInfo(QDir(first).filePath("m3u_index.json")).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The file on disk is what the conversion returned.
        const std::optional<M3uIndex> read = M3uIndex::read(first);
        QVERIFY(read);
        QCOMPARE(read->toJson(), a.toJson());
        QCOMPARE(read->live, a.live);
        QCOMPARE(read->gk, a.gk);
        // The stored key has to match one worked out anew from the tables it summarises, so it can
        // stand for their contents.
        QCOMPARE(a.gk, m3uGuideKey(a.tvg.values(), a.tvgName.values()));
    }

    // The index's guide key, worked out on its compact tables, is the key of
    // the same texts as lists: with long shared beginnings, repeats, texts
    // shorter than others they begin, a NUL, and characters whose UTF-8
    // order is not their UTF-16 order.
    void guideKeyOfTablesIsThatOfLists()
    {
        // The texts share more than twenty characters before "1.tr", "10.tr" and "1.az" part them.
        // "nova sport 105" and the same text with a NUL differ by that last character alone, so a
        // comparison that pads the shorter text with zeros would wrongly take them for one.
        const QStringList ids{QStringLiteral(u"nova sport 105 fhd raw.1.tr"), QStringLiteral(u"nova sport 105 fhd raw.1.tr"),
                              QStringLiteral(u"nova sport 105 fhd raw.10.tr"), QStringLiteral(u"nova sport 105 f"), QStringLiteral(u"nova sport 105"),
                              QStringLiteral(u"nova sport 105\0"), QStringLiteral(u"nova sport 105 fhd raw.1.az"), QStringLiteral(u"a")};
        // In UTF-16 the emoji comes first, as its pair starts with D83D. In UTF-8 the order is
        // E000 (EE), FF21 (EF), then the emoji (F0). The Turkish texts share a long beginning of
        // two-byte letters, and the last one repeats the first of them.
        const QStringList names{QStringLiteral(u"\U0001F600 kanal"), QStringLiteral(u"\uFF21 kanal"), QStringLiteral(u"\uE000"),
                                QStringLiteral(u"ğüşçö dünya kanal uzun ad 1"), QStringLiteral(u"ğüşçö dünya kanal uzun ad 2"),
                                QStringLiteral(u"ğüşçö dünya kanal uzun ad 1")};
        CompactMapBuilder<qint64, QString> tvg;
        CompactMapBuilder<qint64, QString> tvgName;
        // The keys fall from 100 to 93, so the table holds the texts in the reverse of the list's
        // order.
        for (qsizetype i = 0; i < ids.size(); ++i)
            tvg.insert(100 - i, QStringView(ids[i]));
        // The keys are 0, 12, 24, 31, 43 and 50: distinct, with uneven gaps, so the result may not
        // depend on ids that follow one another.
        for (qsizetype i = 0; i < names.size(); ++i)
            tvgName.insert(i * 7 % 5 + 10 * i, QStringView(names[i]));
        M3uIndex index;
        index.tvg = std::move(tvg).freeze();
        index.tvgName = std::move(tvgName).freeze();
        QCOMPARE(m3uGuideKey(index), m3uGuideKey(ids, names));
        // Swapping the sets must change the key, since the NUL between them keeps ids and names
        // apart.
        QVERIFY(m3uGuideKey(index) != m3uGuideKey(names, ids));
    }

    // Texts with everything JSON must escape survive the trip through the
    // files, the index and the catalogue build.
    void escapingAndCatalogueBuild()
    {
        // Quotes, a backslash, a tab, a control character, letters outside ASCII, a surrogate pair
        // and, before "end", half of a pair that has no valid UTF-8 form.
        const QString odd = QStringLiteral("Q\"uote\\ back\ttab \x01 ğüş 😀 ") + QChar(0xd800) + QStringLiteral("end");
        const QString playlist = QStringLiteral("#EXTM3U\n")
            + QStringLiteral("#EXTVLCOPT:http-user-agent=Agent \"7\"\n")
            + extinf("tvg-logo=\"http://l/1.png\" group-title=\"Spor\"", "Odd", "http://h/1.m3u8")
            + extinf("group-title=\"Spor\"", "Kanal HD", "http://h/2.m3u8")
            + extinf("group-title=\"Spor\"", "Kanal FHD", "http://h/3.m3u8")
            + extinf("group-title=\"Filmler\"", "Film (2001)", "http://h/movie/u/p/9007199254740993.mkv")
            + extinf("group-title=\"Diziler\"", "Dizi S01E01", "http://h/d1.mp4")
            + extinf("group-title=\"Diziler\"", "Dizi S01E02", "http://h/d2.mp4");
        // Names straight from the parser never hold these; set it afterwards.
        M3uPlaylist parsed = parse(playlist.toUtf8());
        // Entry 0 is "Odd"; the #EXTVLCOPT line belongs to the entry that follows it and is not
        // one itself.
        parsed.entries[0].name = odd;
        const QString dir = freshDir();
        const M3uIndex index = convertM3u(parsed, dir);
        QString expected = odd;
        // The unpaired half is written as U+FFFD, so the name read back is looked up with that
        // character in its place.
        expected.replace(QChar(0xd800), QChar(0xfffd));
        QCOMPARE(byName(readArray(dir, "get_live_streams.json"), expected)[QLatin1String("stream_icon")].toString(),
                 QStringLiteral("http://l/1.png"));
        // Headers are filed under the stream's URL, and the playlist's option http-user-agent
        // turns into the header name "User-Agent". The quotes inside the value are part of it.
        QCOMPARE(index.hdr.value("http://h/1.m3u8"), (M3uIndex::TextMap{{"User-Agent", "Agent \"7\""}}));
        const std::optional<M3uIndex> read = M3uIndex::read(dir);
        QVERIFY(read);
        QCOMPARE(read->hdr, index.hdr);
        // The id is 2^53 + 1, the first whole number a double cannot hold: going through one would
        // give 9007199254740992 and miss the entry.
        QCOMPARE(read->movie.value(9007199254740993LL).name, QStringLiteral("Film (2001)"));

        const CatalogPtr catalog = buildCatalogFromDir(dir, true, true);
        QCOMPARE(catalog->liveCategories.size(), 1);
        QCOMPARE(catalog->liveCategories[0].name, QStringLiteral("Spor"));
        QCOMPARE(catalog->channels.size(), 2); // the two Kanal streams merge into one channel
        qsizetype variants = 0;
        for (const ChannelPtr &channel : catalog->channels)
            variants += channel->variants.size();
        // Three live streams give two channels: HD and FHD of "Kanal" become variants of one, and
        // the odd name stays a channel with a single variant.
        QCOMPARE(variants, 3);
        QCOMPARE(catalog->movies.size(), 1);
        QCOMPARE(catalog->movies[0]->streamId, 9007199254740993LL); // beyond 2^53, read back exactly
        // The year is taken from the "(2001)" in the name, as the playlist has no field for it.
        QCOMPARE(catalog->movies[0]->year, std::optional<int>(2001));
        QCOMPARE(catalog->movies[0]->extension, QStringLiteral("mkv"));
        QCOMPARE(catalog->series.size(), 1);
        QCOMPARE(catalog->series[0]->name, QStringLiteral("Dizi"));
        QCOMPARE(catalog->series[0]->categoryIds, QStringList({catalog->seriesCategories[0].id}));
        // The series id in the catalogue must be a key of the index, because the episodes are
        // looked up there.
        QVERIFY(index.series.contains(catalog->series[0]->seriesId));
    }

    void lenientIndexReading()
    {
        // Nearly every table holds a value of the wrong type beside a good one. Reading has to
        // keep the good ones and not refuse the whole file.
        const QByteArray text =
            "{\"v\":1,\"epg\":\"x\",\"live\":{\"5\":\"http://a\",\"x\":\"dropped\",\"6\":7},"
            "\"movie\":{\"1\":[\"u\",\"n\"],\"2\":\"no array\",\"3\":[\"u\",null,\"i\"]},\"ep\":{\"a\":\"b\",\"c\":1},"
            "\"series\":{\"4\":[1],\"5\":{\"info\":{\"name\":\"S\"}}},\"tvg\":[],\"tvgName\":{\"5\":\"key\"},"
            "\"hdr\":{\"u\":{\"User-Agent\":\"A\"},\"v\":3},\"catchup\":{\"5\":{\"catchup\":\"x\"}},\"hosts\":[\"h\",2],"
            "\"drm\":\"3\"}";
        const std::optional<M3uIndex> index = M3uIndex::fromJson(text);
        QVERIFY(index);
        QCOMPARE(index->epg, QStringList());
        // The key "x" is no number and its entry is dropped, while the number 7 is accepted as a
        // value and turned into text.
        QCOMPARE(index->live, (QHash<qint64, QString>{{5, "http://a"}, {6, "7"}}));
        // An array that ends before the image counts as having none, the same as an explicit null.
        QCOMPARE(index->movie.value(1), (M3uVod{"u", "n", std::nullopt}));
        QCOMPARE(index->movie.value(2), M3uVod());
        // A null name becomes an empty text, while the image after it is still read from its own
        // position.
        QCOMPARE(index->movie.value(3), (M3uVod{"u", "", QStringLiteral("i")}));
        QCOMPARE(index->ep, (QHash<QString, QString>{{"a", "b"}, {"c", "1"}}));
        QCOMPARE(index->seriesInfo(4), QJsonObject());
        QCOMPARE(index->seriesInfo(5)[QLatin1String("info")].toObject(), (QJsonObject{{"name", "S"}}));
        QVERIFY(index->tvg.isEmpty());
        QCOMPARE(index->hdr.value("v"), M3uIndex::TextMap());
        QCOMPARE(index->hosts, QStringList({"h", "2"}));
        // Numbers are turned into text above, but not the other way round: "3" in quotes leaves
        // drm at 0.
        QCOMPARE(index->drm, 0);
        QCOMPARE(index->gk, m3uGuideKey({}, {"key"})); // recomputed when missing

        // Whole-file failures are different from wrong entries: a root that is no object, cut-off
        // JSON and a missing folder each give no index at all.
        QVERIFY(!M3uIndex::fromJson("[1,2]"));
        QVERIFY(!M3uIndex::fromJson("{\"v\":"));
        QVERIFY(!M3uIndex::read(_tmp.filePath("nowhere")));
    }

    void fileConversionInWorker()
    {
        QString playlist = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < 4500; ++i)
            playlist += extinf("", QStringLiteral("C%1").arg(i), QStringLiteral("http://h/%1.ts").arg(i));
        const QString path = _tmp.filePath("list.m3u");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(playlist.toUtf8());
        file.close();

        // The context object for the progress calls. It lives in the test's thread, which is why
        // the calls are expected there although the conversion runs elsewhere.
        QObject receiver;
        QList<qint64> counts;
        const Qt::HANDLE mainThread = QThread::currentThreadId();
        // Starts true and can only turn false, so it proves nothing if no call arrives; the exact
        // comparison of `counts` covers that case.
        bool onMain = true;
        QFutureWatcher<M3uIndex> watcher;
        // The spy is connected before the future is set, so a conversion that ends quickly cannot
        // signal before anyone listens.
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        const QString dir = freshDir();
        watcher.setFuture(convertM3uFileAsync(path, dir, &receiver, [&](qint64 count) {
            onMain = onMain && QThread::currentThreadId() == mainThread;
            counts.append(count);
        }));
        // Waiting runs the event loop, which progress calls sent from the worker need in order to
        // be delivered to this thread.
        QVERIFY(finished.wait(60000));
        QCOMPARE(watcher.future().result().live.size(), 4500);
        // Progress comes every 2000 entries, and once more at the end with the remaining 500
        // included, so the last call carries the full count.
        QCOMPARE(counts, (QList<qint64>{2000, 4000, 4500}));
        QVERIFY(onMain);
        QCOMPARE(readArray(dir, "get_live_streams.json").size(), 4500);

        // Errors come back through the future as they were worded.
        QFutureWatcher<M3uIndex> failing;
        QSignalSpy failed(&failing, &QFutureWatcherBase::finished);
        // An empty callback is accepted, and the error has to reach the caller without one.
        failing.setFuture(convertM3uFileAsync(_tmp.filePath("missing.m3u"), freshDir(), &receiver, {}));
        QVERIFY(failed.wait(10000));
        try {
            // Waiting on a failed future throws the stored exception again in this thread.
            failing.future().waitForFinished();
            QFAIL("no error");
        } catch (const M3uConvertError &error) {
            QVERIFY2(QByteArray(error.what()).contains("missing.m3u"), error.what());
            // The exception crosses the threads inside a wrapper. original() holds the first one,
            // so a caller can still tell a reading error from others by its type.
            QVERIFY_THROWS_EXCEPTION(M3uReadError, std::rethrow_exception(error.original()));
        }
    }

    void writeFailureThrows()
    {
        // The output folder cannot be made: a file stands in its place.
        const QString blocker = _tmp.filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through an ordinary file, so creating the folder has to fail, and this
        // must end in an exception and not in an empty index.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 convertM3u(parse("#EXTM3U\n"), blocker + QStringLiteral("/sub")));
    }

    // The files go into place one by one, in their order, the index last: a
    // refused one leaves those before it and nothing after it, no
    // temporary file either; the index, written meanwhile, is dropped.
    void refusedFileStopsTheRest()
    {
        const QString dir = freshDir();
        const QString refused = QDir(dir).filePath(QStringLiteral("get_vod_streams.json"));
        // The hook is asked with the full target path and refuses just this one. The path is
        // captured by value, so the function does not depend on the local variable.
        setReplaceFailureForTest([refused](const QString &target) { return target == refused; });
        // One entry of each kind, so the live, movie and series lists all have content when the
        // refusal comes.
        const QString playlist
            = extinf(QStringLiteral("tvg-id=\"trt1.tr\" group-title=\"Haber\""), QStringLiteral("TRT"),
                     QStringLiteral("http://h/live/u/p/1.ts"))
              + extinf(QStringLiteral("group-title=\"Film\""), QStringLiteral("Film"),
                       QStringLiteral("http://h/movie/u/p/2.mp4"))
              + extinf(QString(), QStringLiteral("Dizi S01E01"), QStringLiteral("http://h/series/u/p/3.mkv"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, convertM3u(parse(playlist.toUtf8()), dir));
        setReplaceFailureForTest(nullptr);
        // The refused file is the fifth in the order of kListFiles, so the four before it are
        // there, while get_series.json and the index are not. The listing is sorted by name, which
        // is why the expected order is alphabetical.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"get_live_categories.json", "get_live_streams.json", "get_series_categories.json",
                              "get_vod_categories.json"}));
    }

    void jsonWriterEscapes()
    {
        QByteArray out;
        JsonWriter::appendString(out, u"a\"b\\c\n\r\t\b\f\x1f\x7f/é€😀");
        QCOMPARE(out, QByteArray("\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u001f\x7f/\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""));
        // appendString() adds to what is there, so the first result has to be cleared away.
        out.clear();
        // Built from single QChars, because a string literal may not name half of a surrogate
        // pair. The low half stands first and the high half last, so the error is met at both ends
        // of the text. There is no terminator, so the length is given.
        const QChar lone[] = {QChar(0xdc00), QChar(u'x'), QChar(0xd800)};
        JsonWriter::appendString(out, QStringView(lone, 3));
        QCOMPARE(out, QByteArray("\"\xef\xbf\xbdx\xef\xbf\xbd\""));
    }
};

ZELVO_TEST_GUILESS_MAIN(M3uConvertTest)

#include "tst_m3uconvert.moc"
} // namespace tst_m3uconvert
