// The player screen's key map, rule by rule: a press and a repeat, on a
// live channel and on an on-demand title, asserted on the operations a
// recording screen receives.
#include "support/testmain.h"
#include "ui/player/controls/playerkeys.h"

#include <QStringList>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerkeys {

using namespace zelvo;

namespace {

// Each override appends its own name, and any argument, to one list, so a test sees which
// operations ran, with what values and in what order. The texts are matched letter for letter
// against the table in keyMap_data.
class Recorder : public PlayerKeyActions {
public:
    // The list is never cleared, so calls pile up across key events. A test that wants the calls
    // of one event needs a fresh Recorder for it.
    QStringList calls;
    void closeList() override { calls << QStringLiteral("closeList"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
    void dismissNextUp() override { calls << QStringLiteral("dismissNextUp"); }
    void openList() override { calls << QStringLiteral("openList"); }
    // The sign is kept: a skip back of five seconds is recorded as "seekBy -5", a skip ahead as
    // "seekBy 5".
    void seekBy(int seconds) override { calls << QStringLiteral("seekBy %1").arg(seconds); }
    void goEpisode(int step) override { calls << QStringLiteral("goEpisode %1").arg(step); }
    void nudgeVolume(int step) override { calls << QStringLiteral("nudgeVolume %1").arg(step); }
    void zap(int step) override { calls << QStringLiteral("zap %1").arg(step); }
    void playPause() override { calls << QStringLiteral("playPause"); }
    void showControls() override { calls << QStringLiteral("showControls"); }
    void toggleMute() override { calls << QStringLiteral("toggleMute"); }
    void toggleFullscreen() override { calls << QStringLiteral("toggleFullscreen"); }
    void cycleAspect() override { calls << QStringLiteral("cycleAspect"); }
    void leaveFullscreen() override { calls << QStringLiteral("leaveFullscreen"); }
    void back() override { calls << QStringLiteral("back"); }
};

// The screen's situation of a row, as letters: l list open, e a text field
// edited, n next-up card, s an episode spot, f full screen.
PlayerKeyContext contextOf(const QString &flags, bool live)
{
    PlayerKeyContext c;
    // Each letter is looked up on its own, so their order is free and "le" sets both listOpen and
    // editing. An unknown letter is silently ignored, and the row then runs without that
    // situation.
    c.listOpen = flags.contains(QLatin1Char('l'));
    c.editing = flags.contains(QLatin1Char('e'));
    c.nextUpShown = flags.contains(QLatin1Char('n'));
    c.episodeSpot = flags.contains(QLatin1Char('s'));
    c.windowFullscreen = flags.contains(QLatin1Char('f'));
    c.live = live;
    // The rows for rules 7 and 8 spell out these two lengths: Left expects "seekBy -5", and with
    // Shift "seekBy -30". Changing a value here means changing those rows too.
    c.singleSkipSeconds = 5;
    c.doubleSkipSeconds = 30;
    return c;
}

} // namespace

// Qt Test pairs keyMap with keyMap_data by name and runs it once for each row; heldModifiersIgnore
// has no table and runs once.
class PlayerKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: the situation, the key, Shift, then for a press and for a
    // repeat what is called ("-" nothing) and whether the key is handled.
    // "both" rows hold for live and on-demand screens alike.
    void keyMap_data()
    {
        QTest::addColumn<QString>("screen"); // "live", "vod" or "both"
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("onPress");
        QTest::addColumn<bool>("pressHandled");
        QTest::addColumn<QString>("onRepeat");
        QTest::addColumn<bool>("repeatHandled");

        // One call fills all eight columns, by position, so the values must be streamed in the
        // order in which the columns were added above.
        const auto row = [](const char *name, const char *screen, const char *flags, int key, bool shift,
                            const char *press, bool pressHandled, const char *repeat, bool repeatHandled) {
            QTest::newRow(name) << QString::fromLatin1(screen) << QString::fromLatin1(flags) << key << shift
                                << QString::fromLatin1(press) << pressHandled << QString::fromLatin1(repeat)
                                << repeatHandled;
        };
        // The repeat is handled but calls nothing. Once the list has closed, further repeats meet
        // the plain Escape rule, which swallows them as well, so holding Escape closes the list
        // without also going back.
        row("1 list open: Escape closes it", "both", "l", Qt::Key_Escape, false, "closeList", true, "-", true);
        row("2 list open: C closes it", "both", "l", Qt::Key_C, false, "closeList", true, "-", true);
        row("3 list open: C while typing goes to the field", "both", "le", Qt::Key_C, false, "-", false, "-", false);
        // An open list takes precedence over the playback keys: Space would otherwise toggle
        // playback, but here it is left unhandled.
        row("3 list open: other keys go on", "both", "l", Qt::Key_Space, false, "-", false, "-", false);
        row("3 list open: arrows go on", "vod", "l", Qt::Key_Right, false, "-", false, "-", false);
        // Qt reports the main Enter key as Key_Return and the numpad one as Key_Enter, so both
        // need a row.
        row("4 next-up: Enter plays", "both", "n", Qt::Key_Return, false, "playNext", true, "-", true);
        row("4 next-up: numpad Enter plays", "both", "n", Qt::Key_Enter, false, "playNext", true, "-", true);
        row("5 next-up: Escape dismisses", "both", "n", Qt::Key_Escape, false, "dismissNextUp", true, "-", true);
        row("6 C opens the list", "both", "", Qt::Key_C, false, "openList", true, "-", true);
        // Skipping is repeatable: each repeat makes the same two calls as the press, the seek
        // first and then the controls.
        row("7 Left skips back", "vod", "", Qt::Key_Left, false, "seekBy -5,showControls", true,
            "seekBy -5,showControls", true);
        row("7 J skips back", "vod", "", Qt::Key_J, false, "seekBy -5,showControls", true, "seekBy -5,showControls",
            true);
        row("7 Shift+Left skips 30 s", "vod", "", Qt::Key_Left, true, "seekBy -30,showControls", true,
            "seekBy -30,showControls", true);
        row("8 Right skips ahead", "vod", "", Qt::Key_Right, false, "seekBy 5,showControls", true,
            "seekBy 5,showControls", true);
        row("8 L skips ahead", "vod", "", Qt::Key_L, false, "seekBy 5,showControls", true, "seekBy 5,showControls",
            true);
        row("8 Shift+Right skips 30 s", "vod", "", Qt::Key_Right, true, "seekBy 30,showControls", true,
            "seekBy 30,showControls", true);
        // The repeat is swallowed, so holding N moves one episode rather than running through
        // several.
        row("9 N with an episode spot", "vod", "s", Qt::Key_N, false, "goEpisode 1", true, "-", true);
        row("9 N without one goes on", "vod", "", Qt::Key_N, false, "-", false, "-", false);
        row("9 media next", "vod", "s", Qt::Key_MediaNext, false, "goEpisode 1", true, "-", true);
        row("10 P with an episode spot", "vod", "s", Qt::Key_P, false, "goEpisode -1", true, "-", true);
        row("10 P without one goes on", "vod", "", Qt::Key_P, false, "-", false, "-", false);
        row("10 media previous", "vod", "s", Qt::Key_MediaPrevious, false, "goEpisode -1", true, "-", true);
        row("11 Up is louder", "vod", "", Qt::Key_Up, false, "nudgeVolume 5", true, "nudgeVolume 5", true);
        row("12 Down is quieter", "vod", "", Qt::Key_Down, false, "nudgeVolume -5", true, "nudgeVolume -5", true);
        // On a live channel the same key changes channel instead of volume, and unlike volume it
        // does not repeat: holding Up moves by one channel only.
        row("13 Up zaps back", "live", "", Qt::Key_Up, false, "zap -1", true, "-", true);
        row("13 Page Up zaps back", "live", "", Qt::Key_PageUp, false, "zap -1", true, "-", true);
        row("13 Channel Up zaps back", "live", "", Qt::Key_ChannelUp, false, "zap -1", true, "-", true);
        row("14 Down zaps on", "live", "", Qt::Key_Down, false, "zap 1", true, "-", true);
        row("14 Page Down zaps on", "live", "", Qt::Key_PageDown, false, "zap 1", true, "-", true);
        row("14 Channel Down zaps on", "live", "", Qt::Key_ChannelDown, false, "zap 1", true, "-", true);
        // "-" with true means the key is consumed without any effect, which differs from a key
        // that goes on ("-" with false).
        row("15 Left is swallowed live", "live", "", Qt::Key_Left, false, "-", true, "-", true);
        row("15 Right is swallowed live", "live", "", Qt::Key_Right, false, "-", true, "-", true);
        // The episode spot is set here on purpose: being live outweighs it, and N stays unhandled.
        row("live N goes on", "live", "s", Qt::Key_N, false, "-", false, "-", false);
        // From here to rule 19 a repeat does nothing and is reported as unhandled, so a held key
        // cannot toggle back and forth.
        row("16 Space", "both", "", Qt::Key_Space, false, "playPause,showControls", true, "-", false);
        row("16 K", "both", "", Qt::Key_K, false, "playPause,showControls", true, "-", false);
        row("16 media play/pause", "both", "", Qt::Key_MediaTogglePlayPause, false, "playPause,showControls", true,
            "-", false);
        row("17 M mutes", "both", "", Qt::Key_M, false, "toggleMute", true, "-", false);
        row("18 F full screen", "both", "", Qt::Key_F, false, "toggleFullscreen", true, "-", false);
        row("19 A aspect", "both", "", Qt::Key_A, false, "cycleAspect", true, "-", false);
        // Full screen is left before the screen is: the first Escape ends full screen, and only a
        // new press, now without the flag, means back.
        row("20 Escape in full screen", "both", "f", Qt::Key_Escape, false, "leaveFullscreen", true, "-", true);
        row("20 Escape otherwise is back", "both", "", Qt::Key_Escape, false, "back", true, "-", true);
        row("BackSpace with the list open closes it", "both", "l", Qt::Key_Backspace, false, "closeList", true, "-",
            true);
        row("BackSpace while typing goes to the field", "both", "le", Qt::Key_Backspace, false, "-", false, "-",
            false);
        row("BackSpace dismisses a next-up card", "both", "n", Qt::Key_Backspace, false, "dismissNextUp", true, "-",
            true);
        row("BackSpace in full screen", "both", "f", Qt::Key_Backspace, false, "leaveFullscreen", true, "-", true);
        row("BackSpace otherwise is back", "both", "", Qt::Key_Backspace, false, "back", true, "-", true);
        row("21 other keys go on", "both", "", Qt::Key_Q, false, "-", false, "-", false);
        row("21 Enter without a card goes on", "both", "", Qt::Key_Return, false, "-", false, "-", false);
    }
    void keyMap()
    {
        QFETCH(QString, screen);
        QFETCH(QString, flags);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QString, onPress);
        QFETCH(bool, pressHandled);
        QFETCH(QString, onRepeat);
        QFETCH(bool, repeatHandled);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // True stands for live. "both" passes the two checks and gives live, then on demand; "vod"
        // gives only false. A misspelt screen name would run as "both".
        QList<bool> kinds;
        if (screen != QLatin1String("vod"))
            kinds << true;
        if (screen != QLatin1String("live"))
            kinds << false;
        for (const bool live : kinds) {
            const PlayerKeyContext context = contextOf(flags, live);
            // The repeat is tried on the same starting situation as the press, not on the one the
            // press would have led to.
            for (const bool repeat : {false, true}) {
                Recorder recorder;
                const bool handled = playerKey(context, recorder, key, modifiers, repeat);
                const QString expected = repeat ? onRepeat : onPress;
                // An empty list becomes "-", the table's sign for no call; several calls are
                // joined as in "seekBy -5,showControls".
                const QString seen = recorder.calls.isEmpty() ? QStringLiteral("-") : recorder.calls.join(QLatin1Char(','));
                // One row can cover four runs, so the failure message names the screen and the
                // kind of event.
                const QByteArray where = QByteArray(live ? "live" : "on demand") + (repeat ? ", repeat" : ", press");
                QVERIFY2(seen == expected, where + ": " + seen.toUtf8());
                QVERIFY2(handled == (repeat ? repeatHandled : pressHandled), where.constData());
            }
        }
    }

    // Control, Alt or Meta with any key leaves it alone, on every screen.
    void heldModifiersIgnore()
    {
        for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
            // Without a held modifier, each of these keys is handled when no list is open, so a
            // false result below comes from the modifier.
            for (const int key : {int(Qt::Key_Right), int(Qt::Key_Space), int(Qt::Key_C), int(Qt::Key_Escape),
                                  int(Qt::Key_F), int(Qt::Key_Up)}) {
                for (const bool live : {true, false}) {
                    Recorder recorder;
                    QVERIFY(!playerKey(contextOf(QStringLiteral("l"), live), recorder, key, held, false));
                    // Shift alone is a valid modifier that lengthens a skip, so this checks that
                    // adding it does not bring the key back to life.
                    QVERIFY(!playerKey(contextOf(QString(), live), recorder, key, held | Qt::ShiftModifier, false));
                    // One recorder serves both calls above, since neither may record anything.
                    QVERIFY(recorder.calls.isEmpty());
                }
            }
        }
    }
};

ZELVO_TEST_GUILESS_MAIN(PlayerKeysTest)

#include "tst_playerkeys.moc"
} // namespace tst_playerkeys
