// The network player's key table, row by row: what each key does in each
// state, what a held key repeats and what goes on to the window.
#include "support/testmain.h"
#include "ui/homemedia/player/networkplayerkeys.h"

#include <QStringList>
#include <QTest>

namespace tst_networkplayerkeys {

using namespace zelvo;

namespace {

// Takes the player's place: an override plays nothing and only appends a short word to the list,
// so a row can check which actions ran and in what order.
class Recorder : public NetworkKeyActions {
public:
    // In call order. A row expecting "seek5,controls" fails if the controls are shown before the
    // seek.
    QStringList done;
    void closePanel() override { done << QStringLiteral("closePanel"); }
    void openPanel() override { done << QStringLiteral("openPanel"); }
    void playNextNow() override { done << QStringLiteral("playNextNow"); }
    void dismissNextUp() override { done << QStringLiteral("dismissNextUp"); }
    // The sign stays in the text: -5 is recorded as "seek-5" and 30 as "seek30", so direction and
    // size are checked together.
    void seekBy(int seconds) override { done << QStringLiteral("seek%1").arg(seconds); }
    void showControls() override { done << QStringLiteral("controls"); }
    void nudgeVolume(int step) override { done << QStringLiteral("volume%1").arg(step); }
    void togglePlay() override { done << QStringLiteral("play"); }
    void nextFile() override { done << QStringLiteral("next"); }
    void previousFile() override { done << QStringLiteral("previous"); }
    void toggleMute() override { done << QStringLiteral("mute"); }
    void toggleFullscreen() override { done << QStringLiteral("fullscreen"); }
    void cycleAspect() override { done << QStringLiteral("aspect"); }
    void leaveFullscreen() override { done << QStringLiteral("leaveFullscreen"); }
    void back() override { done << QStringLiteral("back"); }
};

} // namespace

class NetworkPlayerKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first, then calls keyTable() once for each row. Values must be streamed in
    // the order and with the types of the columns, which is why the keys are cast to int.
    void keyTable_data()
    {
        // One word stands for three flags, so a row sets at most one of them.
        QTest::addColumn<QString>("state"); // panel, card, full, or none
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        // The expected return value. It is independent of the actions: a held C in the panel
        // returns true although nothing is done.
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("done");
        const int none = 0;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("panel: escape closes") << "panel" << int(Qt::Key_Escape) << none << false << true << "closePanel";
        QTest::newRow("panel: C closes") << "panel" << int(Qt::Key_C) << none << false << true << "closePanel";
        // C both opens and closes the panel, so a repeat that acted could flip it for as long as
        // the key is down.
        QTest::newRow("panel: held C handled, nothing") << "panel" << int(Qt::Key_C) << none << true << true << "";
        QTest::newRow("panel: space goes on") << "panel" << int(Qt::Key_Space) << none << false << false << "";
        QTest::newRow("panel: right goes on") << "panel" << int(Qt::Key_Right) << none << false << false << "";
        // Return and the numpad's Enter are different key codes in Qt, hence a row for each.
        QTest::newRow("card: enter plays now") << "card" << int(Qt::Key_Return) << none << false << true << "playNextNow";
        QTest::newRow("card: numpad enter") << "card" << int(Qt::Key_Enter) << none << false << true << "playNextNow";
        QTest::newRow("card: escape dismisses") << "card" << int(Qt::Key_Escape) << none << false << true << "dismissNextUp";
        // An Enter already held down when the card comes up must not start the next file.
        QTest::newRow("card: held enter, nothing") << "card" << int(Qt::Key_Return) << none << true << true << "";
        // The card does not take this key, so it acts as it does with no card.
        QTest::newRow("card: right still seeks") << "card" << int(Qt::Key_Right) << none << false << true << "seek5,controls";
        QTest::newRow("left") << "none" << int(Qt::Key_Left) << none << false << true << "seek-5,controls";
        QTest::newRow("J") << "none" << int(Qt::Key_J) << none << false << true << "seek-5,controls";
        QTest::newRow("shift+right") << "none" << int(Qt::Key_Right) << shift << false << true << "seek30,controls";
        QTest::newRow("held right seeks") << "none" << int(Qt::Key_Right) << none << true << true << "seek5,controls";
        QTest::newRow("L") << "none" << int(Qt::Key_L) << none << false << true << "seek5,controls";
        // Volume keys leave the controls alone: no "controls" follows in the expected list.
        QTest::newRow("up") << "none" << int(Qt::Key_Up) << none << false << true << "volume5";
        QTest::newRow("held down") << "none" << int(Qt::Key_Down) << none << true << true << "volume-5";
        // Without this, an Escape held a little too long after closing the panel would go on to
        // call back().
        QTest::newRow("held escape, nothing") << "none" << int(Qt::Key_Escape) << none << true << true << "";
        // Unlike a held Escape, this repeat is returned as not handled. Playback does not flip
        // between play and pause.
        QTest::newRow("held space goes on") << "none" << int(Qt::Key_Space) << none << true << false << "";
        QTest::newRow("space") << "none" << int(Qt::Key_Space) << none << false << true << "play,controls";
        QTest::newRow("K") << "none" << int(Qt::Key_K) << none << false << true << "play,controls";
        QTest::newRow("media play/pause") << "none" << int(Qt::Key_MediaTogglePlayPause) << none << false << true << "play,controls";
        QTest::newRow("media next") << "none" << int(Qt::Key_MediaNext) << none << false << true << "next,controls";
        QTest::newRow("media previous") << "none" << int(Qt::Key_MediaPrevious) << none << false << true << "previous,controls";
        QTest::newRow("M") << "none" << int(Qt::Key_M) << none << false << true << "mute";
        QTest::newRow("F") << "none" << int(Qt::Key_F) << none << false << true << "fullscreen";
        QTest::newRow("C opens") << "none" << int(Qt::Key_C) << none << false << true << "openPanel";
        QTest::newRow("A") << "none" << int(Qt::Key_A) << none << false << true << "aspect";
        QTest::newRow("escape leaves") << "none" << int(Qt::Key_Escape) << none << false << true << "back";
        // One press does one thing: full screen is left and back() is not called as well.
        QTest::newRow("escape in full screen") << "full" << int(Qt::Key_Escape) << none << false << true << "leaveFullscreen";
        // F, Left and M act when pressed alone, so these three rows show that Ctrl, Alt and Meta
        // take the key away from the player. Shift instead picks the longer seek.
        QTest::newRow("ctrl+F goes on") << "none" << int(Qt::Key_F) << int(Qt::ControlModifier) << false << false << "";
        QTest::newRow("alt+left goes on") << "none" << int(Qt::Key_Left) << int(Qt::AltModifier) << false << false << "";
        QTest::newRow("meta+M goes on") << "none" << int(Qt::Key_M) << int(Qt::MetaModifier) << false << false << "";
        QTest::newRow("other key goes on") << "none" << int(Qt::Key_X) << none << false << false << "";
    }

    void keyTable()
    {
        QFETCH(QString, state);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, handled);
        QFETCH(QString, done);
        // Built anew for each row. Only the three flags are set, so the seek sizes expected in the
        // table rest on the context's defaults.
        NetworkKeyContext context;
        // "none" is not compared anywhere; it simply matches none of the three words and leaves
        // the flags false.
        context.panelOpen = state == QLatin1String("panel");
        context.endCardShown = state == QLatin1String("card");
        context.windowFullscreen = state == QLatin1String("full");
        Recorder actions;
        // The return value is compared first, and a mismatch ends the row before the recorded
        // actions are looked at.
        QCOMPARE(networkPlayerKey(context, actions, key, Qt::KeyboardModifiers(modifiers), repeat), handled);
        // An empty list joins to an empty string, which is how rows ending in "" prove that no
        // action ran.
        QCOMPARE(actions.done.join(QLatin1Char(',')), done);
    }

    // The step sizes come from the context of each press.
    void stepsFromTheSettings()
    {
        NetworkKeyContext context;
        // Differs from the 30 that Shift+Right gives in the table, so a fixed step would fail
        // here.
        context.doubleSkipSeconds = 10;
        Recorder actions;
        networkPlayerKey(context, actions, Qt::Key_Right, Qt::ShiftModifier, false);
        // Only the seek matters here. first() needs a non-empty list, so the key press must have
        // recorded something.
        QCOMPARE(actions.done.first(), QStringLiteral("seek10"));
    }
};

ZELVO_TEST_MAIN(NetworkPlayerKeysTest)

#include "tst_networkplayerkeys.moc"
} // namespace tst_networkplayerkeys
