// Language hints from names, languages from tracks, and their rating
// against the user's preferences.
#include "data/langinfo.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_langinfo {

using namespace Qt::StringLiterals;
using zelvo::LangInfo;
using zelvo::LangMatch;
using zelvo::LangPrefs;
using zelvo::LangSet;
using OptInfo = std::optional<LangInfo>;
using OptText = std::optional<QString>;
using Tags = QList<std::optional<QString>>;

namespace {

// The fields are filled by position, so rows name them up to the last one they need:
// info({u"tr"_s}, {}, {}, true) is Turkish audio with the native flag, no subtitles, and not read
// from tracks.
LangInfo info(LangSet audio, LangSet audioNot = {}, LangSet subtitles = {}, bool native = false,
              bool fromTracks = false)
{
    return LangInfo{audio, audioNot, subtitles, native, fromTracks};
}

// Native titles are accepted unless a row passes false as the fourth value, matching the default
// of LangPrefs.
LangPrefs prefs(LangSet wanted, LangSet blocked = {}, LangSet subs = {}, bool nativeOk = true)
{
    return LangPrefs{wanted, blocked, subs, nativeOk};
}

} // namespace

} // namespace tst_langinfo

// Readable failures: QTest finds these through the argument's namespace.
namespace zelvo {
// Qt Test frees the returned text with delete[], so it has to come from qstrdup and not point into
// the temporary QByteArray.
char *toString(const LangInfo &value)
{
    return qstrdup(QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact).constData());
}

// Needed apart from the overload above, as an absent hint has no JSON; "none" keeps it distinct
// from a present but empty LangInfo.
char *toString(const std::optional<LangInfo> &value)
{
    return value ? toString(*value) : qstrdup("none");
}

char *toString(const LangPrefs &value)
{
    return qstrdup(QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace zelvo

namespace tst_langinfo {

// Follows a language from text to verdict: names give a hint, tracks refine it, and evaluateLang
// weighs the result against the preferences. The tables feed these free functions with plain
// values, and the remaining tests cover copying, sharing and the JSON form. No state passes
// between the slots.
class LangInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hintsFromNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("categories");
        QTest::addColumn<OptInfo>("expected");

        // The OptInfo(...) around the expected value is needed: a row entry must have exactly the
        // type of its column, and a bare LangInfo would be refused.
        QTest::newRow("dubbed") << u"inception turkce dublaj"_s << QString() << OptInfo(info({u"tr"_s}));
        // Title and categories are read together: the dubbing comes from one, the subtitles from
        // the other. Turkish audio is present here, so it is not also listed as absent.
        QTest::newRow("dubbed and subbed") << u"inception turkce dublaj"_s << u"altyazili filmler"_s
                                           << OptInfo(info({u"tr"_s, u"orig"_s}, {}, {u"tr"_s}));
        // Subtitles alone say two things about the audio: it is the original, and it is not
        // Turkish. The second is what lets a blocked language be rated as a match later.
        QTest::newRow("subbed") << u"inception tr sub"_s << QString()
                                << OptInfo(info({u"orig"_s}, {u"tr"_s}, {u"tr"_s}));
        QTest::newRow("dual") << u"inception dual"_s << QString() << OptInfo(info({u"tr"_s, u"orig"_s}));
        QTest::newRow("native") << u"kurtlar vadisi"_s << u"yerli filmler"_s
                                << OptInfo(info({u"tr"_s}, {}, {}, true));
        // The dubbing word beats the category: Turkish audio stays, but the native flag is
        // dropped.
        QTest::newRow("native but dubbed") << u"kurtlar vadisi dublaj"_s << u"yerli filmler"_s
                                           << OptInfo(info({u"tr"_s}));
        // Subtitles in many languages say nothing about the audio, so both audio sets stay empty;
        // in the next row the Turkish subtitle word adds them.
        QTest::newRow("multi subs") << u"heat multi-subs"_s << QString()
                                    << OptInfo(info({}, {}, {u"multi"_s}));
        QTest::newRow("subbed multi subs") << u"heat"_s << u"altyazili | multi sub"_s
                                           << OptInfo(info({u"orig"_s}, {u"tr"_s}, {u"tr"_s, u"multi"_s}));
        // The patterns expect the lower-case search form and whole words.
        QTest::newRow("capital") << u"Dublaj"_s << QString() << OptInfo();
        // "dubai" and "dualite" begin like the words for dubbed and dual, so matching on a prefix
        // would give a false hint.
        QTest::newRow("inside a word") << u"the dubai job"_s << u"dualite"_s << OptInfo();
        QTest::newRow("nothing") << u"heat"_s << u"aksiyon"_s << OptInfo();
    }

    void hintsFromNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, categories);
        // QTEST fetches the column named "expected" itself and compares it with the result, so the
        // column must have the return type of the function.
        QTEST(zelvo::langHintFrom(title, categories), "expected");
    }

    void normalisesCodes_data()
    {
        QTest::addColumn<OptText>("text");
        QTest::addColumn<OptText>("expected");
        // The typed parameters turn a QString or std::nullopt into OptText; streamed directly,
        // they would not have the type of the column.
        const auto row = [](const char *tag, OptText text, OptText expected) {
            QTest::newRow(tag) << text << expected;
        };
        // What follows the separator is dropped, here and with the underscore of "fra_be", before
        // the code is looked up.
        row("region", u"pt-BR"_s, u"pt"_s);
        row("three letters", u"GER"_s, u"de"_s);
        row("name", u"Türkçe"_s, u"tr"_s);
        row("name upper case", u" ENGLISH "_s, u"en"_s);
        row("underscore", u"fra_be"_s, u"fr"_s);
        // Two letters pass without being known, whereas a three-letter code has to be listed:
        // "qaa" below gives nothing.
        row("any two letters", u"xx"_s, u"xx"_s);
        row("und", u"und"_s, std::nullopt);
        row("unknown", u"Unknown"_s, std::nullopt);
        row("blank", u"  "_s, std::nullopt);
        row("absent", std::nullopt, std::nullopt);
        row("unlisted", u"qaa"_s, std::nullopt);
        // The part before the dash is empty, and the search does not go on to the "en" behind it.
        row("dash first", u"-en"_s, std::nullopt);
    }

    void normalisesCodes()
    {
        QFETCH(OptText, text);
        QTEST(zelvo::normalizeLangCode(text), "expected");
    }

    void readsTracks_data()
    {
        QTest::addColumn<Tags>("audio");
        QTest::addColumn<Tags>("subtitles");
        QTest::addColumn<OptInfo>("hint");
        QTest::addColumn<LangInfo>("expected");

        // Every field that a hint from names can carry is set, so a row shows which of them the
        // tracks replace and which survive.
        const OptInfo hint = info({u"orig"_s}, {u"tr"_s}, {u"tr"_s}, true);
        // Audio and subtitles are decided apart: the known audio tags replace the hint's audio and
        // clear its absent set, while the unknown "qaa" leaves the hint's subtitles. One unknown
        // tag is enough to keep fromTracks false.
        QTest::newRow("unrecognised subtitle")
            << Tags{u"eng"_s, u"tur"_s} << Tags{u"qaa"_s} << hint
            << info({u"en"_s, u"tr"_s}, {}, {u"tr"_s}, true, false);
        // "eng" and "en-US" both become "en", which is kept once. The native flag still comes from
        // the hint, as tracks cannot tell it.
        QTest::newRow("all recognised")
            << Tags{u"eng"_s, u"en-US"_s} << Tags{u"fre"_s} << hint
            << info({u"en"_s}, {}, {u"fr"_s}, true, true);
        // An audio track without a tag keeps the hint's audio and subtitles. In the row with no
        // tracks the audio stays too, but the subtitles are dropped.
        QTest::newRow("no audio tags") << Tags{std::nullopt} << Tags{} << hint
                                       << info({u"orig"_s}, {u"tr"_s}, {u"tr"_s}, true, false);
        QTest::newRow("no hint") << Tags{u"und"_s} << Tags{u"tr"_s} << OptInfo()
                                 << info({}, {}, {u"tr"_s}, false, false);
        QTest::newRow("no tracks") << Tags{} << Tags{} << hint
                                   << info({u"orig"_s}, {u"tr"_s}, {}, true, false);
    }

    void readsTracks()
    {
        QFETCH(Tags, audio);
        QFETCH(Tags, subtitles);
        QFETCH(OptInfo, hint);
        QTEST(zelvo::langFromTracks(audio, subtitles, hint), "expected");
    }

    void rates_data()
    {
        QTest::addColumn<OptInfo>("title");
        QTest::addColumn<LangPrefs>("prefs");
        QTest::addColumn<LangMatch>("expected");
        const auto row = [](const char *tag, OptInfo title, LangPrefs p, LangMatch expected) {
            QTest::newRow(tag) << title << p << expected;
        };
        const LangPrefs wantTr = prefs({u"tr"_s});
        row("no info", std::nullopt, wantTr, LangMatch::unknown);
        // "orig" does not say which language it is, so it can neither confirm nor rule out a
        // wanted one.
        row("wanted, orig", info({u"orig"_s}), wantTr, LangMatch::unknown);
        row("wanted, other", info({u"en"_s}), wantTr, LangMatch::mismatch);
        // One wanted language among the audio is enough; the others do not count against the
        // title.
        row("wanted, both", info({u"tr"_s, u"orig"_s}), wantTr, LangMatch::match);
        row("wanted, no audio", info({}, {u"en"_s}), wantTr, LangMatch::unknown);

        const LangPrefs blockTr = prefs({}, {u"tr"_s});
        // With a blocked language, knowing that it is absent is already a match, though the audio
        // itself is not known. The next row lacks that knowledge and stays unknown.
        row("blocked, known absent", info({}, {u"tr"_s}), blockTr, LangMatch::match);
        row("blocked, not known", info({}, {}, {u"tr"_s}), blockTr, LangMatch::unknown);
        row("blocked, present", info({u"tr"_s}), blockTr, LangMatch::mismatch);
        // For a block, "orig" counts as a fit, unlike for a wanted language, where it stays
        // unknown.
        row("blocked, orig fits", info({u"orig"_s}), blockTr, LangMatch::match);

        const LangPrefs subsTr = prefs({}, {}, {u"tr"_s});
        // A hint may have missed subtitles, so a required language absent from it stays open. Once
        // fromTracks is set the list counts as complete, and the same gap is a mismatch in the
        // next row.
        row("subs from hint", info({u"orig"_s}, {}, {u"en"_s}), subsTr, LangMatch::unknown);
        row("subs from tracks", info({u"en"_s}, {}, {u"en"_s}, false, true), subsTr, LangMatch::mismatch);
        row("subs present", info({}, {}, {u"multi"_s, u"tr"_s}), subsTr, LangMatch::match);

        const LangPrefs wantEn = prefs({u"en"_s});
        // The native flag stands in for the wanted language: Turkish audio matches a wish for
        // English as long as nativeOk is true.
        row("native ok", info({u"tr"_s}, {}, {}, true), wantEn, LangMatch::match);
        row("native not ok", info({u"tr"_s}, {}, {}, true), prefs({u"en"_s}, {}, {}, false),
            LangMatch::mismatch);
        // From here on, audio and subtitles are both judged and the worse verdict counts: mismatch
        // before unknown, unknown before match. Here the audio fails while the subtitles are
        // merely unknown.
        row("audio mismatch wins", info({u"tr"_s}), prefs({u"en"_s}, {}, {u"tr"_s}), LangMatch::mismatch);
        row("subs mismatch wins", info({u"en"_s}, {}, {}, false, true), prefs({u"en"_s}, {}, {u"tr"_s}),
            LangMatch::mismatch);
        row("audio unknown", info({u"orig"_s}, {}, {u"tr"_s}), prefs({u"en"_s}, {}, {u"tr"_s}),
            LangMatch::unknown);
    }

    void rates()
    {
        QFETCH(OptInfo, title);
        QFETCH(LangPrefs, prefs);
        QTEST(zelvo::evaluateLang(title, prefs), "expected");
    }

    void prefsDefaultsAndCopies()
    {
        const LangPrefs defaults;
        // nativeOk is true by default and does not make the preferences active; that takes an
        // entry in one of the sets, such as the wanted language added below.
        QVERIFY(!defaults.active());
        QVERIFY(defaults.nativeOk);
        QCOMPARE(LangPrefs::fromJson(QJsonObject()), defaults);
        QCOMPARE(LangPrefs::fromJson(defaults.toJson()), defaults);

        const LangPrefs wanted = defaults.copyWith(LangSet{u"tr"_s});
        QVERIFY(wanted.active());
        // std::nullopt keeps a value and anything else replaces it, by position: wanted stays
        // "tr", blocked becomes "en", the required subtitles stay empty and nativeOk turns false.
        const LangPrefs copy = wanted.copyWith(std::nullopt, LangSet{u"en"_s}, std::nullopt, false);
        QCOMPARE(copy.audioWanted, LangSet{u"tr"_s});
        QCOMPARE(copy.audioBlocked, LangSet{u"en"_s});
        QVERIFY(copy.subsRequired.isEmpty());
        QVERIFY(!copy.nativeOk);
        QCOMPARE(LangPrefs::fromJson(copy.toJson()), copy);
    }

    // Items with equal hints share one; the shared form reads as the
    // optional it stands for.
    void hintPoolSharesEqualHints()
    {
        const LangInfo turkish{{u"tr"_s}, {}, {}, true, false};
        const LangInfo german{{u"de"_s}, {}, {u"tr"_s}, false, false};
        zelvo::LangHintPool pool;
        const zelvo::LangHint first = pool.get(turkish);
        // Passes a separate copy, so the pool has to find the entry by value and not by the
        // address of its argument.
        const zelvo::LangHint again = pool.get(LangInfo(turkish));
        const zelvo::LangHint other = pool.get(german);
        QVERIFY(first.has_value());
        // Compares addresses, not values: equal values would pass even if nothing were shared.
        QCOMPARE(&*first, &*again);
        QVERIFY(&*first != &*other);
        QCOMPARE(*other, german);
        QVERIFY(first == again);
        QVERIFY(!(first == other));
        QVERIFY(!pool.get(std::nullopt).has_value());
        QVERIFY(zelvo::LangHint() == std::nullopt);
        // Equal values made apart still compare equal.
        QVERIFY(first == zelvo::LangHint(turkish));
        // A hint converts to a plain optional with the same value, and an empty hint to
        // std::nullopt, so it can be handed to functions that take OptInfo.
        const OptInfo plain = first;
        QCOMPARE(plain, std::optional<LangInfo>(turkish));
        QCOMPARE(OptInfo(zelvo::LangHint()), std::nullopt);
        // Past the distinct values kept, hints are still right, only not shared.
        for (int n = 0; n < 100; ++n) {
            const LangInfo numbered{{QString::number(n)}, {}, {}, false, false};
            QCOMPARE(*pool.get(numbered), numbered);
        }
        // The hundred values in between have not pushed out the early entry: asking again gives
        // the very object that first refers to.
        QCOMPARE(&*pool.get(turkish), &*first);
    }

    // One JSON object serves both types in a row, which works because their keys differ: a, an, s,
    // n and x belong to LangInfo, aw, ab, sr and nat to LangPrefs.
    void readsJsonLeniently_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<LangInfo>("info");
        QTest::addColumn<LangPrefs>("prefs");

        QTest::newRow("empty") << QByteArray("{}") << LangInfo() << LangPrefs();
        QTest::newRow("nulls") << QByteArray(R"({"a":null,"an":null,"s":null,"n":null,"x":null,)"
                                             R"("aw":null,"ab":null,"sr":null,"nat":null})")
                               << LangInfo() << LangPrefs();
        // Each value differs from its default, hence the false for "nat", so a key that was not
        // read would show.
        QTest::newRow("values") << QByteArray(R"({"a":["tr","orig"],"an":["en"],"s":["tr"],"n":true,)"
                                              R"("x":true,"aw":["tr"],"ab":["en"],"sr":["tr"],"nat":false})")
                                << info({u"tr"_s, u"orig"_s}, {u"en"_s}, {u"tr"_s}, true, true)
                                << prefs({u"tr"_s}, {u"en"_s}, {u"tr"_s}, false);
        // Damaged data: entries that are not strings are skipped, values of
        // the wrong kind read as their defaults.
        QTest::newRow("damaged") << QByteArray(R"({"a":["tr",1,null,"en","tr"],"an":"tr","s":{},"n":1,)"
                                               R"("x":"yes","aw":[["tr"],"de"],"ab":7,"nat":"no"})")
                                 << info({u"tr"_s, u"en"_s}) << prefs({u"de"_s});
    }

    // In the damaged row, "a" keeps "tr" and "en" once each, "aw" loses its nested list and keeps
    // "de", and the number 1 for "n" is not taken as true. The text "no" for "nat" leaves the
    // default, true.
    void readsJsonLeniently()
    {
        QFETCH(QByteArray, json);
        // Text that is not valid JSON gives an empty object, so a typo in a row would read as
        // defaults.
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QTEST(LangInfo::fromJson(object), "info");
        QTEST(LangPrefs::fromJson(object), "prefs");
    }

    void writesJson()
    {
        const LangInfo value = info({u"tr"_s, u"orig"_s}, {u"en"_s}, {u"multi"_s}, true, false);
        const QByteArray json = QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact);
        // QJsonObject sorts its keys, so "n" comes before "s" whatever the order of writing. The
        // languages within a set keep their own order, "tr" before "orig".
        QCOMPARE(json, QByteArray(R"({"a":["tr","orig"],"an":["en"],"n":true,"s":["multi"],"x":false})"));
        QCOMPARE(LangInfo::fromJson(value.toJson()), value);
        QVERIFY(LangInfo().isEmpty());
        // fromTracks tells where the information came from and is none itself, so it leaves the
        // value empty; the native flag in the next line does count.
        QVERIFY(info({}, {}, {}, false, true).isEmpty());
        QVERIFY(!info({}, {}, {}, true).isEmpty());
    }
};

ZELVO_TEST_GUILESS_MAIN(LangInfoTest)

#include "tst_langinfo.moc"
} // namespace tst_langinfo
