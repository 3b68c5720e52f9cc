// Channel names split into merge key, clean name, quality label and rank.
#include "data/quality.h"
#include "support/testmain.h"

#include <QRandomGenerator>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_quality {

using namespace Qt::StringLiterals;
using zelvo::parseQuality;

class QualityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleanName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("rank");
        QTest::addColumn<QString>("mergeKey");

        const auto row = [](const char *tag, const QString &name, const QString &clean,
                            const QString &label, qint64 rank, const QString &key) {
            QTest::newRow(tag) << name << clean << label << rank << key;
        };
        // The reference examples.
        row("fhd", u"BBC One FHD"_s, u"BBC One"_s, u"FHD"_s, 1080, u"bbc one"_s);
        row("uhd", u"BBC One UHD"_s, u"BBC One"_s, u"4K"_s, 2160, u"bbc one"_s);
        row("backup", u"ATV HD (Backup)"_s, u"ATV"_s, u"HD BACKUP"_s, 721, u"atv"_s);
        row("h.265", u"Show TV H.265"_s, u"Show TV"_s, u"Standart HEVC"_s, 601, u"show"_s);
        row("bitrate", u"Kanal 7 [4000 kbps]"_s, u"Kanal 7"_s, u"Standart"_s, 600, u"kanal 7"_s);
        row("raw", u"Sports 1 RAW"_s, u"Sports 1"_s, u"RAW"_s, 1090, u"sports 1"_s);
        row("fhd raw", u"Sports 1 FHD RAW"_s, u"Sports 1"_s, u"FHD RAW"_s, 1081, u"sports 1"_s);
        row("stars", u"★ Müzik TV ★"_s, u"★ Müzik TV ★"_s, u"Standart"_s, 600, u"muzik"_s);
        row("prefix", u"UK: Sky News HD"_s, u"UK: Sky News"_s, u"HD"_s, 720, u"uk: sky news"_s);
        row("only mark", u"HD"_s, u"HD"_s, u"HD"_s, 720, u"hd"_s);

        // A token glued to letters or digits is part of a word.
        row("hdtv", u"HDTV Kanal"_s, u"HDTV Kanal"_s, u"Standart"_s, 600, u"hdtv kanal"_s);
        row("sdi", u"SDI News"_s, u"SDI News"_s, u"Standart"_s, 600, u"sdi news"_s);
        row("glued 1080p", u"Sky1080p"_s, u"Sky1080p"_s, u"Standart"_s, 600, u"sky1080p"_s);
        // The first row of the token order names the quality, every token leaves.
        row("two tokens", u"Kanal FHD HD"_s, u"Kanal"_s, u"FHD"_s, 1080, u"kanal"_s);
        row("order not position", u"Kanal FHD 4K"_s, u"Kanal"_s, u"4K"_s, 2160, u"kanal"_s);
        row("fullhd", u"Kanal FULLHD"_s, u"Kanal"_s, u"FHD"_s, 1080, u"kanal"_s);
        row("full hd", u"Kanal Full HD"_s, u"Kanal"_s, u"FHD"_s, 1080, u"kanal"_s);
        row("1080i", u"Kanal 1080i"_s, u"Kanal"_s, u"FHD"_s, 1080, u"kanal"_s);
        row("576p", u"Kanal 576p"_s, u"Kanal"_s, u"SD"_s, 576, u"kanal"_s);
        row("360p", u"Kanal 360P"_s, u"Kanal"_s, u"360p"_s, 360, u"kanal"_s);
        row("superscript", u"TRT 1 ᶠᴴᴰ"_s, u"TRT 1"_s, u"FHD"_s, 1080, u"trt 1"_s);
        row("superscript raw", u"TRT 1 ᴿᴬᵂ"_s, u"TRT 1"_s, u"RAW"_s, 1090, u"trt 1"_s);
        // Modifiers: once each, in the order they appear; RAW leaves them when it ranks.
        row("modifiers", u"Kanal HD HEVC 50 fps"_s, u"Kanal"_s, u"HD HEVC 50FPS"_s, 721, u"kanal"_s);
        row("same modifier", u"Kanal HD h265 HEVC H.265"_s, u"Kanal"_s, u"HD HEVC"_s, 721, u"kanal"_s);
        row("h.264", u"Kanal H.264 yedek"_s, u"Kanal"_s, u"Standart H264 YEDEK"_s, 601, u"kanal"_s);
        row("raw and more", u"Kanal RAW HEVC"_s, u"Kanal"_s, u"RAW HEVC"_s, 1091, u"kanal"_s);
        // Cleaning leftovers: separators at the end, empty brackets, white space.
        row("separator", u"Kanal D | HD"_s, u"Kanal D"_s, u"HD"_s, 720, u"kanal d"_s);
        row("no-break space", u"BBC One\u00a0HD"_s, u"BBC One"_s, u"HD"_s, 720, u"bbc one"_s);
        row("no-break full hd", u"Kanal\u00a0Full\u00a0HD\u00a0TV"_s, u"Kanal TV"_s, u"FHD"_s, 1080,
            u"kanal"_s);
        // Keys: symbols alone give nothing, a trailing "tv" word goes once.
        row("symbols only", u" ★ ✦ ★ "_s, u"★ ✦ ★"_s, u"Standart"_s, 600, QString());
        row("show", u"Show"_s, u"Show"_s, u"Standart"_s, 600, u"show"_s);
        row("mtv", u"MTV"_s, u"MTV"_s, u"Standart"_s, 600, u"mtv"_s);
        row("tv tv", u"Kanal TV TV"_s, u"Kanal TV TV"_s, u"Standart"_s, 600, u"kanal tv"_s);
        row("punctuation", u"A&E (US) HD"_s, u"A&E (US)"_s, u"HD"_s, 720, u"a e us"_s);
        row("cyrillic", u"Первый канал HD"_s, u"Первый канал"_s, u"HD"_s, 720, u"первый канал"_s);
    }

    void parsesNames()
    {
        QFETCH(QString, name);
        const zelvo::QualityInfo info = parseQuality(name);
        QTEST(info.cleanName, "cleanName");
        QTEST(info.label, "label");
        QTEST(info.rank, "rank");
        QTEST(info.mergeKey, "mergeKey");
        QCOMPARE(zelvo::guideNameKey(name), info.mergeKey);
    }

    // Symbols at either end of a key go, so a name keys the same with a star
    // added; the star also takes the key past the plain-ASCII shortcut.
    void keyIgnoresEdgeSymbols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand") << u"A&E (US)"_s;
        QTest::newRow("modifier symbols") << u"^Show` TV"_s;
        QTest::newRow("underscore slash") << u"Kanal_7 / Haber"_s;
        QTest::newRow("plus colon") << u"UK: C++ TV+"_s;
        QTest::newRow("controls") << u"\tNews\x01 24\r"_s;
        QTest::newRow("dashes") << u"--BBC-1--"_s;
    }

    void keyIgnoresEdgeSymbols()
    {
        QFETCH(QString, name);
        const QString key = parseQuality(name).mergeKey;
        QVERIFY(!key.isEmpty());
        QCOMPARE(parseQuality(name + u" ★"_s).mergeKey, key);
        QCOMPARE(parseQuality(u"✦"_s + name).mergeKey, key);
    }

    // Most names take a way without the patterns: on names put together
    // from every token, its near misses (glued, doubled spaces, other cases,
    // dots), brackets, bitrates, separators and letters beyond ASCII, it
    // gives what the patterns give, and so does the guide name key alone.
    void quickWayMatchesPatterns()
    {
        static const char *const pieces[] = {
            "Kanal", "BBC One", "UK:", "Sky1080p", "HDTV", "TV", "7", "x", "Full", "full",
            "4K", "4k", "UHD", "uhd", "2160P", "2160p", "FHD", "FULLHD", "Full HD", "full  hd", "FULL\tHD",
            "1080p", "1080I", "1080", "HD", "hd", "Hd", "720p", "720", "576P", "SD", "sd", "480p", "360P",
            "LQ", "lq", "HEVC", "hevc", "H.265", "h265", "H..265", "H.264", "H264", "RAW", "raw", "Raw",
            "50 FPS", "50fps", "60 fps", "25FPS", "50  fps", "HDR", "hdr", "YEDEK", "Backup", "BACKUP",
            "(", ")", "[", "]", "{", "}", "()", "[ ]", "{ }", "( ]", "[4000 kbps]", "(12 MB)", "( 8 mbps )",
            "[kb]", "(3kbps", "[ 5 KBPS ]", "(7 MBps)", "[9 kbs]", "|", "/", "-", " | ", " - ", "--", "^", "`",
            ".", "_", ":", "+", "&", "\t", "\r\n", "\x0b", "\x0c", "  ", "   ", "\x01",
            // Letters beyond ASCII next to tokens: not word characters of the
            // patterns, and none is an ASCII letter in another case.
            "Türk", "Güneş", "İ", "ı", "1080ı", "1080İ", "ſD", "Ж", "α", "HDé", "Ü", "µ", "\u212aK",
        };
        const auto pick = [](QRandomGenerator &rng, qsizetype n) { return qsizetype(rng.bounded(quint32(n))); };
        QRandomGenerator rng(20261215);
        for (int n = 0; n < 30000; ++n) {
            QString name;
            const qsizetype count = 1 + pick(rng, 6);
            for (qsizetype i = 0; i < count; ++i) {
                if (i > 0 && rng.bounded(3) != 0)
                    name += u' ';
                name += QString::fromUtf8(pieces[pick(rng, qsizetype(std::size(pieces)))]);
            }
            const zelvo::QualityInfo quick = parseQuality(name);
            const zelvo::QualityInfo patterns = zelvo::parseQualityByPatterns(name);
            const QByteArray what = name.toUtf8();
            QVERIFY2(quick.cleanName == patterns.cleanName, what);
            QVERIFY2(quick.label == patterns.label, what);
            QVERIFY2(quick.rank == patterns.rank, what);
            QVERIFY2(quick.mergeKey == patterns.mergeKey, what);
            QVERIFY2(zelvo::guideNameKey(name) == patterns.mergeKey, what);
        }
    }
};

ZELVO_TEST_GUILESS_MAIN(QualityTest)

#include "tst_quality.moc"
} // namespace tst_quality
