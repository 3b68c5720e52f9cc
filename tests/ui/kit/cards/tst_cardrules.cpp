// The card rules held to numbers: where a channel's logo and its qualities
// badge go, the name strip's height, the shown names and initials, and the
// texts cards announce.
#include "l10n/applocalizations.h"
#include "support/testmain.h"
#include "ui/kit/cards/cardrules.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_cardrules {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }
L10nPtr turkish() { return lookupAppLocalizations(QLocale(QLocale::Turkish)); }

} // namespace

class CardRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logoBox_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QRectF>("expected");
        // Without the badge the whole padded area.
        QTest::newRow("no badge") << QSizeF(200, 120) << false << QRectF(6, 6, 188, 110);
        // Centred 132 × 110 against 188 × 94 below and 160 × 110 beside.
        QTest::newRow("centred wins") << QSizeF(200, 120) << true << QRectF(34, 6, 132, 110);
        // Centred has no width, beside is 20 wide: below the badge, 48 × 54.
        QTest::newRow("below the badge") << QSizeF(60, 80) << true << QRectF(6, 22, 48, 54);
        // Wide and low: beside the badge is no taller than centred (26),
        // below it only 10: the centred box comes first.
        QTest::newRow("low strip") << QSizeF(300, 36) << true << QRectF(34, 6, 232, 26);
        // Nothing fits: the empty box at (6, 6).
        QTest::newRow("too small") << QSizeF(10, 8) << true << QRectF(6, 6, 0, 0);
        QTest::newRow("too small, no badge") << QSizeF(10, 8) << false << QRectF(6, 6, 0, 0);
    }

    void logoBox()
    {
        QFETCH(QSizeF, area);
        QFETCH(bool, badge);
        QFETCH(QRectF, expected);
        QCOMPARE(channelLogoBox(area, badge), expected);
    }

    void badgeRect_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("room") << QSizeF(200, 120) << QRectF(169, 3, 28, 16);
        // Lower than 22 px the badge is cut to what is left.
        QTest::newRow("low") << QSizeF(100, 16) << QRectF(69, 3, 28, 10);
        QTest::newRow("flat") << QSizeF(100, 4) << QRectF(69, 3, 28, 0);
    }

    void badgeRect()
    {
        QFETCH(QSizeF, area);
        QFETCH(QRectF, expected);
        QCOMPARE(channelBadgeRect(area), expected);
    }

    void nameHeight_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("1.0") << 1.0 << 26;  // 25.3 rounded up
        QTest::newRow("1.3") << 1.3 << 33;  // 32.89 rounded up
        QTest::newRow("2.0") << 2.0 << 51;  // 50.6 rounded up
    }

    void nameHeight()
    {
        QFETCH(double, scale);
        QFETCH(int, height);
        QCOMPARE(channelNameHeight(scale), height);
    }

    void namesAndInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("turkishInitials");
        QTest::newRow("colon tag") << u"TR: Kanal D"_s << u"Kanal D"_s << u"KD"_s << u"KD"_s;
        // Nothing would be left: the name stays, and the tag gives no letters.
        QTest::newRow("only a tag") << u"TR:"_s << u"TR:"_s << QString() << QString();
        // The bracketed tag goes with the shown name, so its letters do not
        // become the initials ("[-" before).
        QTest::newRow("bracketed tag") << u"[UK] - BBC One"_s << u"BBC One"_s << u"BO"_s << u"BO"_s;
        QTest::newRow("bars") << u"|DE| : Das Erste"_s << u"Das Erste"_s << u"DE"_s << u"DE"_s;
        QTest::newRow("no tag, three words") << u"Sports Arena HD"_s << u"Sports Arena HD"_s << u"SA"_s
                                             << u"SA"_s;
        QTest::newRow("one word") << u"Bloomberg"_s << u"Bloomberg"_s << u"B"_s << u"B"_s;
        // Lower-case tags are no tags; the dotted capital in Turkish.
        QTest::newRow("lower case") << u"tr: idman"_s << u"tr: idman"_s << u"TI"_s << u"Tİ"_s;
        QTest::newRow("grapheme") << u"e\u0301cole nouvelle"_s << u"e\u0301cole nouvelle"_s
                                  << u"E\u0301N"_s << u"E\u0301N"_s;
        QTest::newRow("extra spaces") << u"UK:   Sky   News "_s << u"Sky   News "_s << u"SN"_s << u"SN"_s;
    }

    void namesAndInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, initials);
        QFETCH(QString, turkishInitials);
        QCOMPARE(channelDisplayName(name), shown);
        QCOMPARE(channelInitials(name, *english()), initials);
        QCOMPARE(channelInitials(name, *turkish()), turkishInitials);
    }

    void qualitiesAndLabels()
    {
        QCOMPARE(channelQualitiesText(1, *english()), QString());
        QCOMPARE(channelQualitiesText(2, *english()), u"2 qualities"_s);
        QCOMPARE(channelQualitiesText(3, *turkish()), u"3 kalite seçeneği"_s);
        QCOMPARE(channelCardLabel(u"BBC One"_s, 1, *english()), u"BBC One"_s);
        QCOMPARE(channelCardLabel(u"BBC One"_s, 2, *english()), u"BBC One, 2 qualities"_s);

        QCOMPARE(posterCardLabel(u"The Long Road"_s, 2019, QString(), QString()), u"The Long Road (2019)"_s);
        QCOMPARE(posterCardLabel(u"Paper Boats"_s, std::nullopt, u"Yesterday"_s, u"Watched"_s),
                 u"Paper Boats, Yesterday, Watched"_s);
        QCOMPARE(posterCardLabel(u"Harbour Lights"_s, 2020, QString(), u"3/10 watched"_s),
                 u"Harbour Lights (2020), 3/10 watched"_s);
    }
};

ZELVO_TEST_MAIN(CardRulesTest)

#include "tst_cardrules.moc"
} // namespace tst_cardrules
