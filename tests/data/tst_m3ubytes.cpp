// The conversion's output, byte for byte, on a generated playlist of 50,000
// entries that mixes every classification path, messy attributes, options,
// pipe headers, odd line ends and malformed UTF-8. The digests were taken
// from the straightforward conversion (one list of entries, then the passes
// over it); any faster path must give the same bytes, counts and index.
#include "core/linkurl.h"
#include "data/m3u/m3uclassify.h"
#include "data/m3u/m3uconvert.h"
#include "data/m3u/m3ufile.h"
#include "data/m3u/m3uindex.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <string>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3ubytes {

using namespace zelvo;

namespace {

// The digests in kExpected hold for this count only; another count makes another playlist.
constexpr int kEntries = 50000;

// splitmix64: fixed output on every platform and library.
class Rng {
public:
    // The seed alone sets the whole sequence, so equal seeds replay equal draws.
    explicit Rng(uint64_t seed) : _state(seed) {}
    // The state moves on by a fixed odd step, and the shifts and multiplications scramble a copy
    // of it into the result. Unsigned overflow wraps and is part of the method.
    uint64_t next()
    {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 and uses up one draw; n must be above zero. An added, dropped or moved draw
    // shifts all later ones, and with them the digests.
    int below(int n) { return int(next() % uint64_t(n)); }
    // percent(30) is true for the draws 0 to 29, so 0 never hits and 100 always does.
    bool percent(int p) { return below(100) < p; }
    // The array size comes from the argument, a named table or a braced list. A longer or
    // reordered table changes what later picks give, so it changes the playlist as well.
    template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    uint64_t _state;
};

// Letters such as "İ", "Ö" and "ş" lie outside ASCII, so case handling in the conversion has to
// cope with more than A to Z.
const char *const kWords[] = {"Star", "Show", "Kanal", "Haber", "Sport", "Film", "Cine", "ÖZEL", "Güneş",
                              "Dünya", "Nova", "TRT", "BBC", "Çocuk", "İz", "x", "Max", "Prime"};
// Groups include the words the second pass looks for, a ";" list, blanks
// around pieces, an empty piece and Unicode spaces that every reader agrees on.
const char *const kGroups[] = {"Spor", "Haber;Ulusal", " News ; Sport ;", "Filmler", "Diziler | Yerli",
                               "VOD | Aksiyon", "Sinema", "TV Shows", "Kids", "UK | Sports", "TR: Ulusal",
                               "Movies", "Season Pass", "Belgesel\xc2\xa0HD", ";;", "Müzik\xe3\x80\x80TR"};
const char *const kQualities[] = {"", " HD", " FHD", " SD", " 4K", " HEVC", " UHD", " FHD RAW", " tv"};
// The empty entry makes a link that ends in a bare dot, and "MOV" tests an ending in capitals.
const char *const kVideo[] = {"mkv", "mp4", "avi", "MOV", "webm", "ts", "m3u8", "mpd", "", "bin"};
const char *const kSchemes[] = {"http", "https", "rtmp", "udp", "rtsp", "HTTP", "srt", "mms"};
// Repeats serve as weights: three of five picks are "\n", one is "\r\n" and one is a lone "\r".
const char *const kEnds[] = {"\n", "\n", "\n", "\r\n", "\r"};

// Words are drawn independently, so a name may repeat one. With so small a vocabulary, equal names
// turn up again and again.
std::string words(Rng &rng, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += rng.pick(kWords);
    }
    return out;
}

// Writes season and episode in one of six spellings. Season 1, episode 5 can become "S01E05", "s1
// . e5", "1. Sezon 5. Bölüm", "Season 1 - Episode 5" or "1x05".
std::string marker(Rng &rng, int season, int episode)
{
    char buf[64];
    switch (rng.below(6)) {
    case 0: std::snprintf(buf, sizeof buf, "S%02dE%02d", season, episode); break;
    case 1: std::snprintf(buf, sizeof buf, "s%d . e%d", season, episode); break;
    case 2: std::snprintf(buf, sizeof buf, "%d. Sezon %d. Bölüm", season, episode); break;
    case 3: std::snprintf(buf, sizeof buf, "Season %d - Episode %d", season, episode); break;
    case 4: std::snprintf(buf, sizeof buf, "%dx%02d", season, episode); break;
    // This spelling leaves the season out: episode 5 gives "5. BÖLÜM" whatever the season is.
    default: std::snprintf(buf, sizeof buf, "%d. BÖLÜM", episode); break;
    }
    return buf;
}

// The attributes of one #EXTINF: line, in a shuffled, messy form.
std::string attributes(Rng &rng, const std::string &name, const std::string &group)
{
    std::string out;
    // Appends one attribute in one of three forms: single quotes in one case of ten, bare with
    // blanks around the = in another, else double quotes. A bare value must not be empty or hold
    // blanks, commas or quotes, so such values go to double quotes even when the bare form was
    // drawn.
    auto quoted = [&](const char *key, const std::string &value) {
        const int form = rng.below(10);
        if (form == 0)
            out += std::string(" ") + key + "='" + value + "'";
        else if (form == 1 && value.find_first_of(" \",'") == std::string::npos && !value.empty())
            out += std::string(" ") + key + " = " + value;
        else
            out += std::string(" ") + key + "=\"" + value + "\"";
    };
    // Each attribute is left out at random, and some that are present have a useless value, here
    // an id of only blanks. Missing and blank thus both occur.
    if (rng.percent(60))
        quoted("tvg-id", rng.percent(15) ? std::string("  ") : words(rng, 1) + "." + std::to_string(rng.below(900)));
    if (rng.percent(70))
        quoted("tvg-name", rng.percent(10) ? std::string() : name);
    // Two spellings of the logo key, and in one case of ten an address that is not http.
    if (rng.percent(60))
        quoted(rng.percent(20) ? "logo" : "tvg-logo",
               rng.percent(10) ? std::string("ftp://x/l.png") : "http://logos.example.net/" + std::to_string(rng.below(5000)) + ".png");
    if (!group.empty())
        quoted(rng.percent(5) ? "GROUP-TITLE" : "group-title", group);
    // below(999) - 5 runs from -5 to 993, so zero and negative channel numbers occur, as does
    // "x7", which is no number.
    if (rng.percent(25))
        quoted(rng.pick({"tvg-chno", "channel-number", "tvg-num"}),
               rng.percent(20) ? std::string("x7") : std::to_string(rng.below(999) - 5));
    if (rng.percent(10))
        quoted("tvg-type", rng.pick({"LIVE", "channel", "tv", "movie", "VOD", "series", "episode", "radio"}));
    if (rng.percent(8))
        out += " catchup=\"default\" catchup-days=\"" + std::to_string(rng.below(9)) + "\" TimeShift=2 tvg-rec=''";
    // Repeats keys that may already stand earlier in the line, one of them empty, and ends in text
    // that is no proper attribute. Which of two equal keys wins therefore shows in the digests.
    if (rng.percent(5))
        out += " tvg-name=\"\" tvg-id=\"late.id\" junk words =x, ,";
    return out;
}

// Builds the playlist in memory, one link per round. The show, its group, the season and the
// episode live outside the loop, so that episodes of one show follow on from each other across
// rounds.
QByteArray generatePlaylist()
{
    Rng rng(20260101);
    std::string out;
    // Room for about 260 bytes an entry, 13 million in all, to spare repeated growth; the content
    // does not depend on it.
    out.reserve(kEntries * 260);
    // The file opens with a UTF-8 byte order mark and has two header lines. Together they name
    // three different guides, as 2.xml stands in both.
    out += "\xef\xbb\xbf#EXTM3U url-tvg=\"http://g.example/1.xml, http://g.example/2.xml\" tvg-shift=1\n";
    out += "#extm3u x-tvg-url='http://g.example/2.xml,http://other.example/e.xml.gz'\n";
    std::string show;
    std::string showGroup;
    int season = 1;
    int episode = 0;
    for (int i = 0; i < kEntries; ++i) {
        // Drawn once per round and used for all lines of that entry, so line ends change between
        // entries but not within one.
        const char *end = rng.pick(kEnds);
        // Out of 100 entries about 40 look like channels, 25 like films and 35 like episodes of a
        // show.
        const int kind = rng.below(100);
        std::string name;
        std::string group = rng.percent(8) ? std::string() : rng.pick(kGroups);
        if (kind < 40) {
            name = std::string(rng.percent(30) ? "UK: " : "") + words(rng, 1 + rng.below(3)) + " "
                + std::to_string(rng.below(60)) + rng.pick(kQualities);
        } else if (kind < 65) {
            // The year runs from 1950 to 2029 and is missing from about 30 names in 100.
            name = words(rng, 2 + rng.below(2)) + (rng.percent(70) ? " (" + std::to_string(1950 + rng.below(80)) + ")" : "");
        } else {
            // A new show starts in about 6 rounds of 100 that make an episode, and its counting
            // begins anew. Channels and films in between do not end the show.
            if (show.empty() || rng.percent(6)) {
                show = words(rng, 1 + rng.below(2));
                showGroup = rng.pick(kGroups);
                season = 1;
                episode = 0;
            }
            // A new season keeps the episode number, so S01E07 may be followed by S02E07. When
            // neither number moves, the same episode comes twice.
            if (rng.percent(5))
                ++season;
            else if (!rng.percent(4)) // now and then an episode twice
                ++episode;
            // Replaces the group drawn above, even an empty one, so that episodes of a show share
            // a group. The draw has been used up all the same.
            group = showGroup;
            name = (rng.percent(10) ? std::string() : show + rng.pick({" ", " - ", ": ", "_", " ("})) + marker(rng, season, episode);
        }
        if (rng.percent(2))
            name += "\xff\xfe bad"; // malformed UTF-8 becomes U+FFFD
        // These are the first two bytes of a three-byte character. The name may also go into
        // tvg-name, where a closing quote cuts the sequence off instead of the line end.
        if (rng.percent(1))
            name += "\xe2\x82"; // a sequence cut off by the line end

        // Directives before the link.
        if (rng.percent(3))
            out += std::string("#EXTGRP:") + rng.pick(kGroups) + end;
        // Usually a second #EXTINF line follows for the same link. When the next draw leaves that
        // one out, this is the only one the link has.
        if (rng.percent(2))
            out += std::string("#EXTINF:-1,ignored first") + end;
        // About 4 links in 100 get no #EXTINF line of their own. The durations include a fraction,
        // leading blanks and letters; the comma may be missing, or be followed by blanks alone.
        if (!rng.percent(4)) {
            const int form = rng.below(10);
            const std::string duration = form == 0 ? "120.5" : form == 1 ? "  -1" : form == 2 ? "abc" : "-1";
            std::string inf = (rng.percent(5) ? "#extinf:" : "#EXTINF:") + duration + attributes(rng, name, group);
            if (!rng.percent(3))
                inf += "," + (rng.percent(3) ? std::string("  ") : name);
            out += inf + end;
        }
        // The options vary in case, padding and a second "=" in the value; the last one has no "="
        // at all.
        if (rng.percent(4))
            out += std::string("#EXTVLCOPT:") + rng.pick({"http-user-agent=Agent/1", "http-referrer= http://r/ ",
                                                        "HTTP-Origin=http://o", "http-cookie=a=b", "network-caching=1000",
                                                        "noequals"}) + end;
        if (rng.percent(1))
            out += std::string("#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha") + end;
        if (rng.percent(1))
            out += std::string("relative/stream.ts") + end;
        if (rng.percent(1))
            out += std::string("<html>") + end;
        if (rng.percent(1))
            out += std::string("   ") + end;

        // The link.
        std::string link;
        // Twenty equal shares. Five links have a live, movie or series folder, two a bare number
        // after /u/p/, two other schemes, and three a video ending. One share draws from just 200
        // addresses, so about 2,500 links repeat each other.
        const int form = rng.below(20);
        const std::string host = "http://h" + std::to_string(rng.below(4)) + ".example:8080";
        if (form < 5)
            link = host + "/" + rng.pick({"live", "movie", "series", "LIVE", "Series"}) + "/u/p/"
                + std::to_string(1000 + rng.below(40000)) + "." + rng.pick(kVideo);
        else if (form < 7)
            link = host + "/u/p/" + std::to_string(rng.below(30000)) + rng.pick({"", ".ts", ".m3u8", ".mkv"});
        else if (form < 9)
            link = std::string(rng.pick(kSchemes)) + "://s" + std::to_string(rng.below(50)) + ".example/"
                + std::to_string(rng.below(100000));
        else if (form < 12)
            link = "https://cdn.example/vod/" + std::to_string(i) + "/Film%20" + std::to_string(i % 97) + "." + rng.pick(kVideo);
        else if (form < 13)
            link = "/local/path/" + std::to_string(i) + ".ts";
        else if (form < 14)
            link = "http://dup.example/same/" + std::to_string(rng.below(200)) + ".m3u8"; // repeated URLs
        else if (form < 15)
            link = "http://nopath.example" + std::string(rng.percent(50) ? "/" : "");
        else
            link = "http://plain.example/" + std::to_string(i) + "/play";
        // Half of these links carry headers after the pipe, with %2F standing for a slash; the
        // other half end in a pipe with nothing behind it.
        if (rng.percent(4))
            link += rng.percent(50) ? "|User-Agent=Pipe%2F2&Referer=http://p/" : "|";
        out += (rng.percent(3) ? "  " : "") + link + end;
    }
    return QByteArray::fromStdString(out);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class M3uBytesTest : public QObject {
    Q_OBJECT

private slots:
    // Converts the generated playlist and boils the seven output files, the progress marks and the
    // returned index down to one text. It must equal kExpected in full, so the order of the file
    // names here has to match the order there.
    void sameBytesAsBefore()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString playlist = dir.filePath(QStringLiteral("playlist.m3u"));
        {
            // The inner block closes the file, which flushes it, before the conversion opens it.
            QFile file(playlist);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray bytes = generatePlaylist();
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        QList<qint64> counts;
        const M3uIndex index = convertM3uFile(playlist, out, [&counts](qint64 n) { counts.append(n); });

        // One line per output, so that a failure tells which file changed and not only that
        // something did.
        QByteArray digests;
        for (const char *name : {"get_live_categories.json", "get_vod_categories.json", "get_series_categories.json",
                                 "get_live_streams.json", "get_vod_streams.json", "get_series.json",
                                 "m3u_index.json"}) {
            QFile file(QDir(out).filePath(QLatin1String(name)));
            QVERIFY2(file.open(QIODevice::ReadOnly), name);
            digests += QByteArray(name) + ' ' + sha256(file.readAll()) + '\n';
        }
        QByteArray countText;
        for (const qint64 n : counts)
            countText += QByteArray::number(n) + ' ';
        // The number of marks stands beside their hash, so a changed number of reports can be told
        // from changed values.
        digests += "counts " + sha256(countText) + ' ' + QByteArray::number(counts.size()) + '\n';
        // The index digest in kExpected equals that of m3u_index.json, so the file must hold
        // exactly what toJson() gives for the returned index.
        digests += "index " + sha256(index.toJson()) + '\n';
        QCOMPARE(digests, QByteArray(kExpected));
        // Reading the file back must restore an equal index. If read found none, the comparison
        // would be false as well.
        QVERIFY(M3uIndex::read(out) == index);
    }

    // A large file is read by two parsers from a line near its middle: the
    // same entries, guide addresses, DRM count and progress marks as one
    // parser reading it whole.
    // Plain URLs are taken apart without LinkUrl: the parts must be what
    // LinkUrl gives, and a URL it refuses has none.
    void urlPartsAsLinkUrl_data()
    {
        QTest::addColumn<QString>("url");
        // Each URL is also the name of its row, so a failure shows the address. The rows cover
        // capitals, odd ports, user info, percent escapes, dot segments, brackets, blanks and
        // missing paths.
        for (const char *url :
             {"http://h/a", "HTTP://h/a", "http://H/a", "http://h:8080/a/b.ts", "http://h:99999/a", "http://h:80x/a",
              "http://h:/a", "http://u:p@h/a", "http://h/a%41b", "http://h/%zz", "http://h/./a", "http://h/a/../b",
              "http://h/a/.", "http://h/a/..", "http://h/.hidden/..x", "http://h/a?x=1#f", "http://h/a#f/../g",
              "http://h/a b", "http://h/\xc4\x9f", "http://[::1]:80/a", "http://h]/a", "rtmp://h/live/x",
              "http://h", "http://h?q", "x+y.z-w://h/p", "http://h/a/b;c=d,e/f~g!$&'()*+"}) {
            QTest::newRow(url) << QString::fromUtf8(url);
        }
    }

    void urlPartsAsLinkUrl()
    {
        QFETCH(QString, url);
        const M3uUrlParts parts = m3uUrlParts(url);
        // When LinkUrl refuses the address, empty scheme, host and path are expected; a part found
        // in spite of that fails the row.
        const std::optional<LinkUrl> parsed = LinkUrl::parse(url);
        QCOMPARE(parts.scheme.toString(), parsed ? parsed->scheme : QString());
        QCOMPARE(parts.host.toString(), parsed ? parsed->host : QString());
        QCOMPARE(parts.path.toString(), parsed ? parsed->path : QString());
    }

    // Each text is read once with a piece size far above its length, 2^40 bytes, and once with a
    // fortieth of its length, which asks for many cuts.
    void piecesReadAsOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("pieceBytes");
        const QByteArray generated = generatePlaylist();
        QTest::newRow("generated, halves") << generated << (qint64(1) << 40);
        QTest::newRow("generated, many pieces") << generated << qint64(generated.size() / 40);
        // Just after the middle, a link ended by a lone "\r" and a group
        // directive on the same "\n" line: no place to cut, as the group
        // belongs to the next link; every cut wanted before the one place
        // left falls on that place.
        const QByteArray filler = QByteArray("# a comment line that is no link\n").repeated(2000);
        // The filler is 2000 lines of 33 bytes, 66,000 of 66,123 in all, with one link before it
        // and three after. The middle, and nearly every cut wanted at 1,653 bytes a piece, thus
        // falls among lines without a link.
        const QByteArray loneCr = "#EXTM3U\n#EXTINF:-1,Head\nhttp://h/head\n" + filler
            + "#EXTINF:-1,A\nhttp://h/a\r#EXTGRP:Grup\n#EXTINF:-1,C\nhttp://h/c\n#EXTINF:-1,Z\nhttp://h/z\n";
        QTest::newRow("lone CR after a link, halves") << loneCr << (qint64(1) << 40);
        QTest::newRow("lone CR after a link, many pieces") << loneCr << qint64(loneCr.size() / 40);
    }

    // Parses the same file whole and in pieces, and takes the whole read as the reference for
    // entries, guide addresses, DRM count and progress marks.
    void piecesReadAsOne()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, pieceBytes);
        QTemporaryDir dir;
        const QString playlist = dir.filePath(QStringLiteral("playlist.m3u"));
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        // Flushes the bytes to disk, since both parsers open the file by its path.
        file.close();

        QList<qint64> wholeCounts;
        const M3uPlaylist whole = parseM3uFile(playlist, [&](qint64 n) { wholeCounts.append(n); });
        QList<qint64> counts;
        std::vector<qsizetype> sizes;
        QList<M3uEntry> entries;
        const M3uStreamed read = parseM3uFileBatches(
            playlist, [&](qint64 n) { counts.append(n); },
            [&](M3uBatch &&batch) {
                // Noted before the entries are copied out, as short batches ahead of the last one
                // are the sign that the file was split.
                sizes.push_back(batch.size());
                for (qsizetype i = 0; i < batch.size(); ++i)
                    entries.append(batch.entry(i));
            },
            0, pieceBytes);
        // Split indeed: the first piece ends in a batch that is not full.
        QVERIFY(std::find_if(sizes.begin(), sizes.end() - 1, [](qsizetype n) { return n < kM3uBatchSize; })
                != sizes.end() - 1);
        QCOMPARE(read.entries, whole.entries.size());
        QCOMPARE(read.guideUrls, whole.guideUrls);
        QCOMPARE(read.drmSkipped, whole.drmSkipped);
        // The marks must match in value and order, so progress reported from pieces has to look
        // like that of a single pass.
        QCOMPARE(counts, wholeCounts);
        // Has to come before the loop, which uses one index for both lists.
        QCOMPARE(entries.size(), whole.entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            QVERIFY2(entries[i] == whole.entries[i], qPrintable(whole.entries[i].name));
    }

private:
    // One line per output in the order that sameBytesAsBefore builds them, each ended by "\n". A
    // wanted change to the output or to the generator needs new digests here.
    static constexpr const char *kExpected =
        "get_live_categories.json 4bedd7925b0561df086234a4e73b33d9fabb9d442a4bf020c71e85f6ce5972ce\n"
        "get_vod_categories.json c58a19d9f0b4411c56ffd0e90af6c7677562f869175cf1bba3eecb78f8e4587b\n"
        "get_series_categories.json 22a9b611055cb56b6691857bbacf0659538ca87d7a7b31fcf73b1e730fa8f8f7\n"
        "get_live_streams.json 3bc61c3d64e77d8eef47eb18603946edc968970b461e004361fbbc3547472c9d\n"
        "get_vod_streams.json 71f65eee635ebbd81316d2db8ee885b20159df0f05b9e4071ad640f630f600af\n"
        "get_series.json 2c95d0b816e82e130aded2633a707c4177e29a057aed8bd53868dd91795be1cf\n"
        "m3u_index.json de1cdfb04a036120f33d4a441f3d10d5936665026ec23eee06824b0ad545a065\n"
        "counts 6879bed8832da927f0bffe124af1678db4748ba595d9baf4bf6b623f4ec92736 25\n"
        "index de1cdfb04a036120f33d4a441f3d10d5936665026ec23eee06824b0ad545a065\n";
};

ZELVO_TEST_GUILESS_MAIN(M3uBytesTest)

#include "tst_m3ubytes.moc"
} // namespace tst_m3ubytes
