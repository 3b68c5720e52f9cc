// The run of quick skip presses as a table: where each press lands, the
// run's total and the feedback the screens show for it.
#include "l10n/applocalizations.h"
#include "player/screens/seekaccumulator.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_seekaccumulator {

using namespace zelvo;

// Each row replays its earlier presses on a fresh SeekAccumulator, makes one more press and checks
// what that press leaves behind: the target, the total and the feedback's text, icon and
// alignment. The expected direction and total are read back out of the row's text, so a changed
// text column changes those checks too.
class SeekAccumulatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: the presses before ("<seconds>@<ms>" from 60 s of a 120 s
    // title, or "reset"), then one press and what it gives.
    void press_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("a first press") << "" << 5 << qint64(1000) << 60.0 << 120.0 << 65.0 << "+5 s";
        // A position of 999 marks the rows where the press must build on the last target and
        // ignore the position passed in, here 60 + 5 + 5 = 70.
        QTest::newRow("the second adds up") << "5@0" << 5 << qint64(500) << 999.0 << 120.0 << 70.0 << "+10 s";
        QTest::newRow("the third adds up") << "5@0 5@500" << 5 << qint64(1000) << 999.0 << 120.0 << 75.0 << "+15 s";
        QTest::newRow("900 ms apart still adds up") << "10@0" << 10 << qint64(900) << 999.0 << 120.0 << 80.0 << "+20 s";
        // One millisecond past the limit the position counts again: 50 + 10 = 60, where a running
        // total would have given 70 + 10.
        QTest::newRow("901 ms apart starts anew") << "10@0" << 10 << qint64(901) << 50.0 << 120.0 << 60.0 << "+10 s";
        // 60 + 10 + 10 = 80, then back to 70. The change of direction restarts the total but keeps
        // the target as the base.
        QTest::newRow("turning back counts anew from the target")
            << "10@0 10@500" << -10 << qint64(1000) << 999.0 << 120.0 << 70.0 << "\u221210 s";
        QTest::newRow("back and back adds up") << "-10@0" << -10 << qint64(500) << 999.0 << 120.0 << 40.0 << "\u221220 s";
        // The text gives the seconds pressed, not those moved: only 30 s lie before the position,
        // yet it reads 60.
        QTest::newRow("not before the start") << "" << -60 << qint64(0) << 30.0 << 120.0 << 0.0 << "\u221260 s";
        QTest::newRow("not beyond the end") << "" << 300 << qint64(0) << 60.0 << 120.0 << 120.0 << "+300 s";
        // 60 - 100 is held at 0, and the next press counts from that 0, not from -40.
        QTest::newRow("a bounded target goes on") << "-100@0" << 10 << qint64(500) << 999.0 << 120.0 << 10.0 << "+10 s";
        QTest::newRow("unknown duration: no bound") << "" << 300 << qint64(0) << 60.0 << 0.0 << 360.0 << "+300 s";
        QTest::newRow("a reset ends the run") << "10@0 reset" << 5 << qint64(100) << 10.0 << 120.0 << 15.0 << "+5 s";
    }
    void press()
    {
        QFETCH(QString, before);
        QFETCH(int, seconds);
        QFETCH(qint64, at);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(double, target);
        QFETCH(QString, text);
        SeekAccumulator skips;
        // An empty "before" yields no steps at all, which makes the row's own press the first of
        // its run.
        for (const QString &step : before.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"reset") {
                skips.reset();
                QCOMPARE(skips.total(), 0);
                QVERIFY(!skips.target());
                continue;
            }
            const QStringList parts = step.split(u'@');
            skips.add(parts.at(0).toInt(), 120, parts.at(1).toLongLong(), 60);
        }
        QCOMPARE(skips.add(seconds, duration, at, position), target);
        QCOMPARE(skips.target(), std::optional<double>(target));

        const L10nPtr english = lookupAppLocalizations(QLocale(QLocale::English));
        const SkipFeedback shown = skips.feedback(*english);
        QCOMPARE(shown.text, text);
        const bool back = text.startsWith(u'\u2212');
        QCOMPARE(shown.icon, back ? QStringLiteral("fastRewind") : QStringLiteral("fastForward"));
        QCOMPARE(shown.alignment, back ? -0.62 : 0.62);
        // "+10 s" loses its sign and its last two characters, leaving 10; the sign is put back
        // from the direction.
        QCOMPARE(skips.total(), (back ? -1 : 1) * text.mid(1).chopped(2).toInt());
        const L10nPtr turkish = lookupAppLocalizations(QLocale(QLocale::Turkish));
        QCOMPARE(skips.feedback(*turkish).text, text.chopped(2) + QStringLiteral(" sn"));
    }
};

ZELVO_TEST_GUILESS_MAIN(SeekAccumulatorTest)

#include "tst_seekaccumulator.moc"
} // namespace tst_seekaccumulator
