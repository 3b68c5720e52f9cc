// The key table helper of the player screens on a small table of its own,
// made of hand-written rules and the shared rows: the first rule that takes
// a key answers it, a press and a repeat answer apart, Shift reaches the
// action, and Control, Alt or Meta leave the key to the window.
#include "player/screens/keytable.h"
#include "support/testmain.h"

#include <QStringList>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keytable {

using namespace zelvo;

namespace {

// The two skip lengths differ so that the recorded seek shows which one a row took.
struct Screen {
    bool open = false;
    bool windowFullscreen = false;
    int singleSkipSeconds = 5;
    int doubleSkipSeconds = 30;
};

// Writes down each operation in the order it ran, so a row can check "seek 5,controls" as a
// sequence. The table names close, play and mute itself; the shared rows call the others by these
// names, so renaming one breaks them.
struct Calls {
    QStringList done;
    void close() { done << QStringLiteral("close"); }
    void seekBy(int seconds) { done << QStringLiteral("seek %1").arg(seconds); }
    void showControls() { done << QStringLiteral("controls"); }
    void nudgeVolume(int step) { done << QStringLiteral("volume %1").arg(step); }
    void play() { done << QStringLiteral("play"); }
    void mute() { done << QStringLiteral("mute"); }
    void leaveFullscreen() { done << QStringLiteral("leave"); }
    void back() { done << QStringLiteral("back"); }
};

using Rows = KeyRows<Screen, Calls>;

bool open(const Screen &s) { return s.open; }

const std::vector<Rows::Rule> &table()
{
    // The order carries meaning. The two rules for an open screen come first, and the second has
    // no keys, which means any key: while open, keys other than Escape end there and do not reach
    // the skip, volume or play rows.
    static const std::vector<Rows::Rule> rules{
        {.keys = {Qt::Key_Escape}, .when = open, .action = [](const Screen &, Calls &c, const KeyPress &) {
             // Runs for a press. The rule names no answer for a repeat, so a held Escape is taken
             // without closing again.
             c.close();
         }},
        {.keys = {}, .when = open, .press = KeyAnswer::pass, .repeat = KeyAnswer::pass},
        Rows::skip<-1>({Qt::Key_Left}),
        Rows::skip<1>({Qt::Key_Right}),
        Rows::volume<5>(Qt::Key_Up),
        Rows::pressShowingControls<&Calls::play>(Rows::playPauseKeys()),
        Rows::press<&Calls::mute>({Qt::Key_M}),
        {.keys = {Qt::Key_X}},
        Rows::escape(),
    };
    return rules;
}

} // namespace

class KeyTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<QString>("screen"); // o open, f full screen
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("done");
        // Plain ints, because QtTest checks the streamed type against the int column and would
        // refuse the Qt enum.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("the first rule that takes it") << "o" << int(Qt::Key_Escape) << none << false << true << "close";
        QTest::newRow("a repeat swallowed by default") << "o" << int(Qt::Key_Escape) << none << true << true << "";
        // Right has a skip row further down, but the rule without keys takes it first and answers
        // pass: not handled, nothing done.
        QTest::newRow("a rule for every key passes") << "o" << int(Qt::Key_Right) << none << false << false << "";
        // With the screen not open both conditions fail, and the search goes on to the shared
        // escape row at the end. That row goes back, or leaves full screen first when there is
        // one.
        QTest::newRow("a condition left a later rule") << "" << int(Qt::Key_Escape) << none << false << true << "back";
        QTest::newRow("escape in full screen") << "f" << int(Qt::Key_Escape) << none << false << true << "leave";
        QTest::newRow("a held escape stays") << "" << int(Qt::Key_Escape) << none << true << true << "";
        QTest::newRow("skip back") << "" << int(Qt::Key_Left) << none << false << true << "seek -5,controls";
        // Shift does not keep a key from the table; it is handed on, and the skip row picks
        // doubleSkipSeconds, 30, in place of 5.
        QTest::newRow("Shift takes the long skip") << "" << int(Qt::Key_Right) << shift << false << true
                                                  << "seek 30,controls";
        QTest::newRow("a held skip skips again") << "" << int(Qt::Key_Right) << none << true << true
                                                << "seek 5,controls";
        QTest::newRow("a held volume key steps again") << "" << int(Qt::Key_Up) << none << true << true << "volume 5";
        QTest::newRow("play, with the controls") << "" << int(Qt::Key_MediaPause) << shift << false << true
                                                << "play,controls";
        // Holding a toggle must not flip it back and forth, so nothing runs. Unlike the held
        // Escape, the repeat is reported as not handled.
        QTest::newRow("a held toggle passes") << "" << int(Qt::Key_Space) << none << true << false << "";
        QTest::newRow("one operation") << "" << int(Qt::Key_M) << none << false << true << "mute";
        QTest::newRow("a held operation passes") << "" << int(Qt::Key_M) << none << true << false << "";
        // A rule without an action still claims its key, which keeps it from the window. Compare
        // the next row, where no rule matches and the key is left alone.
        QTest::newRow("no action, handled") << "" << int(Qt::Key_X) << none << false << true << "";
        QTest::newRow("no rule takes it") << "" << int(Qt::Key_Q) << none << false << false << "";
        QTest::newRow("Control goes to the window") << "" << int(Qt::Key_Right) << int(Qt::ControlModifier) << false
                                                   << false << "";
        // The first rule would take this Escape, so the row shows that Alt outweighs a matching
        // rule.
        QTest::newRow("Alt goes to the window") << "o" << int(Qt::Key_Escape) << int(Qt::AltModifier) << false
                                               << false << "";
        // Shift beside Meta does not win the key back for the table.
        QTest::newRow("Meta with Shift goes to the window")
            << "" << int(Qt::Key_Space) << int(Qt::MetaModifier | Qt::ShiftModifier) << false << false << "";
    }
    void keys()
    {
        QFETCH(QString, screen);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, handled);
        QFETCH(QString, done);
        Screen state;
        state.open = screen.contains(u'o');
        state.windowFullscreen = screen.contains(u'f');
        Calls calls;
        const KeyPress press{key, Qt::KeyboardModifiers(modifiers), repeat};
        // The result and the record are checked separately, since they can differ: a swallowed
        // repeat is handled with nothing done.
        QCOMPARE(runKeyTable(table(), state, calls, press), handled);
        QCOMPARE(calls.done.join(QLatin1Char(',')), done);
    }
};

ZELVO_TEST_GUILESS_MAIN(KeyTableTest)

#include "tst_keytable.moc"
} // namespace tst_keytable
