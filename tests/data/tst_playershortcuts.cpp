// The player shortcut settings: the range rules on everything read, and
// the television scan rules.
#include "data/jsonfile.h"
#include "data/settings/playershortcuts.h"
#include "support/testmain.h"

#include <QTest>

#include <limits>

// Its own namespace: the files of a test folder compile together.
namespace tst_playershortcuts {

using namespace zelvo;

namespace {

// Checks that PlayerShortcuts corrects out-of-range values, whether they come from JSON or from a
// copy, and that its scan helpers compute the right position and speed. For the JSON cases the
// text is decoded to a map, read by fromJson, written again by toJson and reduced to what differs
// from the defaults, so a row names only the settings it affects. Text that cannot be decoded
// becomes an empty map here. The scan cases call static functions and need no settings object.
QCborMap mapOf(const QByteArray &json)
{
    return JsonFile::decode(json).value_or(QCborValue()).toMap();
}

// The JSON form of what fromJson read, holding only the keys whose values
// differ from the defaults.
QByteArray differing(const QCborMap &read)
{
    const QCborMap defaults = PlayerShortcuts().toJson();
    QCborMap out;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        // A value corrected back to its default disappears here, so "{}" in a row means that the
        // input had no effect.
        if (defaults.value(it.key()) != it.value())
            out.insert(it.key(), it.value());
    }
    return JsonFile::encode(out);
}

} // namespace

class PlayerShortcutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rangesApplyToWhatIsRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        const auto row = [](const char *name, const char *json, const char *expected) {
            QTest::newRow(name) << QByteArray(json) << QByteArray(expected);
        };
        row("single 0", R"({"single":0})", R"({"single":1})");
        // The double jump may not be shorter than the single one, so raising single to 300 pulls
        // double up to 300 too.
        row("single 999", R"({"single":999})", R"({"single":300,"double":300})");
        // The number does not fit in 32 bits; it has to be limited before it is narrowed, or it
        // would wrap to some other value.
        row("single beyond int", R"({"single":99999999999})", R"({"single":300,"double":300})");
        row("double follows single", R"({"single":60,"double":30})", R"({"single":60,"double":60})");
        row("double below 5", R"({"double":1})", R"({"double":5})");
        row("hold speed 10", R"({"holdSpeed":10})", R"({"holdSpeed":8.0})");
        row("hold speed 1", R"({"holdSpeed":1})", R"({"holdSpeed":1.5})");
        // A value of the wrong type is ignored, not converted.
        row("hold speed text", R"({"holdSpeed":"3"})", "{}");
        // The nearest permitted value wins: 7 is 1 away from 8 but 2 away from 5.
        row("controls 7 to 8", R"({"controlsHide":7})", R"({"controlsHide":8})");
        row("controls 6 to 5", R"({"controlsHide":6})", R"({"controlsHide":5})");
        // 12 is 4 away from 8 and 3 away from 15.
        row("controls 12 to 15", R"({"controlsHide":12})", R"({"controlsHide":15})");
        row("controls 100 to 15", R"({"controlsHide":100})", R"({"controlsHide":15})");
        row("controls -9 to 3", R"({"controlsHide":-9})", R"({"controlsHide":3})");
        row("controls 4.0 not an int", R"({"controlsHide":4.0})", "{}");
        // 1 lies midway between 0 and 2, and a tie goes to the lower value.
        row("banner tie 1 to 0", R"({"channelInfo":1})", R"({"channelInfo":0})");
        row("banner tie 3 to 2", R"({"channelInfo":3})", R"({"channelInfo":2})");
        row("banner 8 to 6", R"({"channelInfo":8})", R"({"channelInfo":6})");
        row("gesture switch without a version", R"({"subDelayGesture":true})", "{}");
        row("arrows by name", R"({"liveArrows":"allChannel"})", R"({"liveArrows":"allChannel"})");
    }
    void rangesApplyToWhatIsRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QCOMPARE(differing(PlayerShortcuts::fromJson(mapOf(json)).toJson()), expected);
    }

    void everyCopyAppliesTheRanges()
    {
        const PlayerShortcuts base = PlayerShortcuts().copyWith({.doubleSkipSeconds = 20, .tapSideSeekEnabled = true});
        QCOMPARE(base.doubleSkipSeconds(), 20);
        // A later copy that raises the single jump drags the double one along
        // and keeps what it does not name.
        const PlayerShortcuts raised = base.copyWith({.singleSkipSeconds = 40});
        QCOMPARE(raised.singleSkipSeconds(), 40);
        QCOMPARE(raised.doubleSkipSeconds(), 40);
        QVERIFY(raised.tapSideSeekEnabled());
        // NaN compares false with every bound, so a plain clamp could let it through.
        QCOMPARE(base.copyWith({.holdSpeed = qQNaN()}).holdSpeed(), 2.0);
        // The distance from a permitted value to the smallest int overflows int, so the
        // nearest-value search must not compute it in that type.
        QCOMPARE(base.copyWith({.controlsHideSeconds = std::numeric_limits<int>::min()}).controlsHideSeconds(), 3);
        QCOMPARE(base.copyWith({.channelInfoSeconds = std::numeric_limits<int>::max()}).channelInfoSeconds(), 10);

        QVERIFY(base.copyWith({}) == base);
        QCOMPARE(qHash(base.copyWith({})), qHash(base));
        QVERIFY(!(base.copyWith({.focusPanelOnLive = false}) == base));
        QCOMPARE(PlayerShortcuts::fromJson(raised.toJson()), raised);
    }

    void scanStep_data()
    {
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("nextMs");
        QTest::addColumn<bool>("stop");
        // A step is 400 ms times the speed: 10000 + 2 * 400 = 10800.
        QTest::newRow("forward") << 10000 << 2 << 100000 << 10800 << false;
        QTest::newRow("back past the start") << 10000 << -32 << 100000 << 0 << true;
        // 98500 + 8 * 400 = 101700 passes the limit, which lies 1000 ms before the end, so the
        // scan stops at 99000.
        QTest::newRow("into the last second") << 98500 << 8 << 100000 << 99000 << true;
        QTest::newRow("no duration, no end") << 98500 << 8 << 0 << 101700 << false;
        // 500 - 1000 would be negative, so the limit is held at 0.
        QTest::newRow("title shorter than the margin") << 100 << 2 << 500 << 0 << true;
    }
    void scanStep()
    {
        QFETCH(int, positionMs);
        QFETCH(int, speed);
        QFETCH(int, durationMs);
        QFETCH(int, nextMs);
        QFETCH(bool, stop);
        using ms = std::chrono::milliseconds;
        QCOMPARE(PlayerShortcuts::scanStep(ms(positionMs), speed, ms(durationMs)),
                 (PlayerShortcuts::ScanStep{ms(nextMs), stop}));
    }

    void nextScanSpeed_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("next");
        QTest::newRow("2 back crosses to -2") << 2 << -1 << -2;
        QTest::newRow("-2 forward crosses to 2") << -2 << 1 << 2;
        QTest::newRow("top stays") << 128 << 1 << 128;
        QTest::newRow("bottom stays") << -128 << -1 << -128;
        // Speed 1 is not on the ladder and counts as 8, so one step leads to 16 or 4.
        QTest::newRow("normal speed forward") << 1 << 1 << 16;
        QTest::newRow("normal speed back") << 1 << -1 << 4;
        QTest::newRow("zero counts as 8") << 0 << 1 << 16;
        // The sign is kept when -3 is taken as -8; one step forward from there is -4.
        QTest::newRow("off-ladder negative counts as -8") << -3 << 1 << -4;
    }
    void nextScanSpeed()
    {
        QFETCH(int, current);
        QFETCH(int, direction);
        QFETCH(int, next);
        QCOMPARE(PlayerShortcuts::nextScanSpeed(current, direction), next);
    }
};

ZELVO_TEST_GUILESS_MAIN(PlayerShortcutsTest)

#include "tst_playershortcuts.moc"
} // namespace tst_playershortcuts
