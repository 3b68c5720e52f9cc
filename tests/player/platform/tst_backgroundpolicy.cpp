// The background rules of the player screens: the reconnect limiter on an
// injected clock, the picture-in-picture aspect and the HLS trial check.
#include "player/platform/backgroundpolicy.h"
#include "player/reconnectgovernor.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_backgroundpolicy {

using namespace zelvo;
using namespace std::chrono_literals;

using Waits = QList<std::optional<std::chrono::milliseconds>>;

namespace {

// A moment given as an offset from one fixed base, so that the tests never depend on the real
// time. The base lies an hour after the clock's zero.
ReconnectGovernor::Clock::time_point at(std::chrono::milliseconds offset)
{
    return ReconnectGovernor::Clock::time_point{} + 1h + offset;
}

} // namespace

class BackgroundPolicyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The wait depends on how many background rounds still count: none gives 0 s, then 5, 10, 20,
    // 40 and 60 s, and with six the round is refused.
    void backgroundRoundsWaitLongerUntilRefused()
    {
        ReconnectGovernor governor;
        Waits waits;
        // Each round asked for once the one before has run.
        const QList<std::chrono::milliseconds> asked{0s, 1s, 6s, 16s, 36s, 76s, 136s};
        for (std::chrono::milliseconds now : asked)
            waits.append(governor.beforeRound(at(now), true));
        QCOMPARE(waits, (Waits{0ms, 5s, 10s, 20s, 40s, 60s, std::nullopt}));
        // The refused round was not recorded.
        const std::chrono::milliseconds now = asked.last();
        QCOMPARE(governor.roundsAt(at(now)), 6);

        // Foreground rounds never wait, count or forget: the rounds are all
        // still there when asked about an earlier time afterwards.
        QCOMPARE(governor.beforeRound(at(3600s), false), std::optional(0ms));
        QCOMPARE(governor.roundsAt(at(now)), 6);

        // The first round stops counting exactly 600 s after it began.
        QCOMPARE(governor.roundsAt(at(600s - 1ms)), 6);
        QCOMPARE(governor.beforeRound(at(600s - 1ms), true), std::nullopt);
        // At 600 s the round from 0 s drops out. Five remain, so the new one gets the 60 s wait
        // and makes six again, which is why the next request at the same moment is refused.
        QCOMPARE(governor.beforeRound(at(600s), true), std::optional<std::chrono::milliseconds>(60s));
        QCOMPARE(governor.beforeRound(at(600s), true), std::nullopt);
        // The second round drops out now, 600 s after it was asked for at 1 s; the 5 s it had to
        // wait do not count.
        QCOMPARE(governor.beforeRound(at(601s), true), std::optional<std::chrono::milliseconds>(60s));

        governor.reset();
        QCOMPARE(governor.roundsAt(at(600s)), 0);
        // After a reset the waits begin again at zero.
        QCOMPARE(governor.beforeRound(at(600s), true), std::optional(0ms));
    }

    // Sizes are reduced to their smallest whole ratio: 720 x 576 divided by 144 gives 5:4. A
    // missing, zero or negative side falls back to 16:9. A quarter turn either way swaps the sides
    // first, so 1080 x 1920 turned by 90 becomes 16:9, while a half turn leaves it at 9:16.
    void pipAspect_data()
    {
        QTest::addColumn<std::optional<int>>("width");
        QTest::addColumn<std::optional<int>>("height");
        QTest::addColumn<std::optional<int>>("rotation");
        QTest::addColumn<int>("aspectW");
        QTest::addColumn<int>("aspectH");
        const std::optional<int> none;
        QTest::newRow("no height") << std::optional(1920) << none << none << 16 << 9;
        QTest::newRow("zero width") << std::optional(0) << std::optional(720) << none << 16 << 9;
        QTest::newRow("negative") << std::optional(-1280) << std::optional(720) << none << 16 << 9;
        QTest::newRow("720p") << std::optional(1280) << std::optional(720) << none << 16 << 9;
        QTest::newRow("PAL") << std::optional(720) << std::optional(576) << none << 5 << 4;
        QTest::newRow("4:3") << std::optional(1440) << std::optional(1080) << std::optional(0) << 4 << 3;
        QTest::newRow("portrait turned 90") << std::optional(1080) << std::optional(1920) << std::optional(90) << 16 << 9;
        QTest::newRow("turned 270") << std::optional(1080) << std::optional(1920) << std::optional(270) << 16 << 9;
        QTest::newRow("turned -90") << std::optional(1080) << std::optional(1920) << std::optional(-90) << 16 << 9;
        QTest::newRow("upside down") << std::optional(1080) << std::optional(1920) << std::optional(180) << 9 << 16;
    }
    void pipAspect()
    {
        QFETCH(std::optional<int>, width);
        QFETCH(std::optional<int>, height);
        QFETCH(std::optional<int>, rotation);
        QFETCH(int, aspectW);
        QFETCH(int, aspectH);
        // Qualified because this test method has the same name and would hide the function.
        QCOMPARE(zelvo::pipAspect(width, height, rotation), std::make_pair(aspectW, aspectH));
    }

    // A list says something only if an entry is left once blanks are ignored. Absent, empty and
    // blank-only lists all count as unlisted; in the last row the empty entry is passed over and
    // the padded one decides.
    void pipHlsUnlisted_data()
    {
        QTest::addColumn<std::optional<QStringList>>("formats");
        QTest::addColumn<bool>("unlisted");
        QTest::newRow("absent") << std::optional<QStringList>() << true;
        QTest::newRow("empty") << std::optional(QStringList()) << true;
        QTest::newRow("only blanks") << std::optional(QStringList{QStringLiteral(" "), QString()}) << true;
        QTest::newRow("m3u8") << std::optional(QStringList{QStringLiteral("m3u8")}) << false;
        QTest::newRow("padded ts") << std::optional(QStringList{QString(), QStringLiteral(" TS ")}) << false;
    }
    void pipHlsUnlisted()
    {
        QFETCH(std::optional<QStringList>, formats);
        QFETCH(bool, unlisted);
        QCOMPARE(zelvo::pipHlsUnlisted(formats), unlisted);
    }
};

ZELVO_TEST_GUILESS_MAIN(BackgroundPolicyTest)

#include "tst_backgroundpolicy.moc"
} // namespace tst_backgroundpolicy
