// The overlay's text of a cue (trimming, the code page decided once per
// track, lines re-read through it), the text style and the view scale.
#include "player/subtitles/subtitlecue.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitlecue {

using namespace zelvo;

// Checks how the lines of a cue become overlay text, and how the style and the view scale are
// computed. Each data row sends two cues through one SubtitleCueText, because the code page
// settled by the first governs how the second is read. The remaining slots drop that decision by
// hand, then compare style values and scales with fixed numbers.
class SubtitleCueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cueText_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QString>("laterText");
        QTest::addColumn<QString>("decided"); // empty: none
        // Þ is byte 0xDE, which is Ş in cp1254, so the first cue settles the code page; its blank
        // line is dropped and the others are trimmed. ð (0xF0) in the later cue then becomes ğ.
        QTest::newRow("auto decides once, later lines re-read")
            << "auto" << QStringList{u"  Þimdi  "_qs, "", u"gel"_qs} << QStringList{u"aðaç"_qs}
            << u"Şimdi\ngel"_qs << u"ağaç"_qs << "cp1254";
        QTest::newRow("utf-8 never repairs") << "utf-8" << QStringList{u"Þimdi"_qs} << QStringList{u"aðaç"_qs}
                                             << u"Þimdi"_qs << u"aðaç"_qs << "";
        // A chosen code page needs no evidence: Ý is byte 0xDD, Э in cp1251, and þ is 0xFE, ю.
        QTest::newRow("chosen code page is taken as it is")
            << "cp1251" << QStringList{u"Ýyi"_qs} << QStringList{u"þ"_qs} << u"Эyi"_qs << u"ю"_qs << "cp1251";
        QTest::newRow("clean lines decide nothing")
            << "auto" << QStringList{u"Café"_qs} << QStringList{u"déjà vu"_qs} << u"Café"_qs << u"déjà vu"_qs << "";
        // ş is U+015F and has no single Latin-1 byte, so the line was already decoded properly and
        // its Þ stays, although cp1254 is decided.
        QTest::newRow("lines above 255 are never re-read")
            << "auto" << QStringList{u"Þu"_qs} << QStringList{u"ş ve Þ"_qs} << u"Şu"_qs << u"ş ve Þ"_qs
            << "cp1254";
        QTest::newRow("only blank lines") << "auto" << QStringList{"  ", ""} << QStringList{} << "" << "" << "";
    }
    void cueText()
    {
        QFETCH(QString, encoding);
        QFETCH(QStringList, first);
        QFETCH(QStringList, later);
        QFETCH(QString, firstText);
        QFETCH(QString, laterText);
        QFETCH(QString, decided);
        SubtitleCueText cue(encoding);
        QCOMPARE(cue.text(first, QStringLiteral("en")), firstText);
        QCOMPARE(cue.text(later, QStringLiteral("en")), laterText);
        QCOMPARE(cue.decided().value_or(QString()), decided);
    }

    void decidesAgainAfterForgetting()
    {
        SubtitleCueText cue(QStringLiteral("auto"));
        QCOMPARE(cue.text({u"Þu"_qs}, QStringLiteral("tr")), u"Şu"_qs);
        // The next track is Cyrillic read as Latin-1.
        cue.forget();
        // fromLatin1 turns each cp1251 byte into the character of the same value, 0xCF into Ï for
        // example, which is the misreading that text() has to undo.
        const QString cyrillic = QString::fromLatin1("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0");
        QCOMPARE(cue.text({cyrillic}, QStringLiteral("ru")), u"Привет мир"_qs);
        QCOMPARE(cue.decided(), QStringLiteral("cp1251"));
        // Changing the encoding drops the decision too, without a call to forget().
        cue.setEncoding(QStringLiteral("utf-8"));
        QVERIFY(!cue.decided());
    }

    void style()
    {
        const SubtitleTextStyle plain = textStyle(SubtitleStyle());
        QCOMPARE(plain.fontSize, 32.0);
        QCOMPARE(plain.color, 0xFFFFFFFFu);
        QCOMPARE(plain.background, std::optional<quint32>(0xAA000000u));
        QCOMPARE(plain.weight, 600);
        QCOMPARE(plain.lineHeight, 1.4 * 32);
        QCOMPARE(plain.shadows.size(), 8);
        QCOMPARE(plain.shadows.first().offset, QPointF(-1.4, -1.4));
        QCOMPARE(plain.shadows.last().offset, QPointF(1.4, 0));
        QCOMPARE(plain.shadows.first().color, 0xFF000000u);

        // The base size 20 times 1.5 gives 30. The background's alpha byte is 0, so it counts as
        // none although its colour bits are set.
        const SubtitleTextStyle custom =
            textStyle(SubtitleStyle().copyWith(1.5, 0xFFFF0000u, 0x00123456u, false, {}, true), 20);
        QCOMPARE(custom.fontSize, 30.0);
        QVERIFY(!custom.background);
        QCOMPARE(custom.weight, 800);
        QVERIFY(custom.shadows.isEmpty());
    }

    void viewScale()
    {
        // 1920×1080 is the reference size: half of it gives 0.5, larger views stay at 1, and a
        // view without width gives 0.
        QCOMPARE(subtitleViewScale(1920, 1080), 1.0);
        QCOMPARE(subtitleViewScale(960, 540), 0.5);
        QCOMPARE(subtitleViewScale(3840, 2160), 1.0);
        QCOMPARE(subtitleViewScale(0, 1080), 0.0);
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleCueTest)

#include "tst_subtitlecue.moc"
} // namespace tst_subtitlecue
