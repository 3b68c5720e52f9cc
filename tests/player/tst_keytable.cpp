// The key table helper of the player screens on a small table of its own:
// the first rule that takes a key answers it, a press and a repeat answer
// apart, Shift reaches the action and Control, Alt or Meta leave the key
// to the window.
#include "player/keytable.h"
#include "support/testmain.h"

#include <QStringList>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_keytable {

using namespace zelvo;

namespace {

// Each row of keys_data() becomes a Screen and a KeyPress, goes through the shared rule table, and
// is judged by two results: the answer of runKeyTable() and the text that the actions left in
// Calls. The order of the table matters, as two rules name Escape and one with an empty key list
// stands between them; the open flag decides which of them can take the key. Each row starts with
// a fresh Calls, so the rows do not depend on each other.
struct Screen {
    bool open = false;
};

// Actions append their text here, and keys() joins the entries with a comma: a second action
// running for the same press shows up as extra text.
struct Calls {
    QStringList done;
};

using Rule = KeyRule<Screen, Calls>;

const std::vector<Rule> &table()
{
    // Built on the first call and shared by all rows. The lambdas capture nothing, so no row
    // leaves state behind in the table.
    static const std::vector<Rule> rules{
        {.keys = {Qt::Key_Escape},
         .when = [](const Screen &s) { return s.open; },
         .action = [](const Screen &, Calls &c, const KeyPress &) { c.done << QStringLiteral("close"); }},
        {.keys = {},
         .when = [](const Screen &s) { return s.open; },
         .press = KeyAnswer::pass,
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_Left, Qt::Key_Right},
         .action =
             [](const Screen &, Calls &c, const KeyPress &p) {
                 // The rows expect 5 without Shift and 30 with it. Left turns the sign, so a plain
                 // Left gives "seek -5".
                 const int step = p.skip(5, 30);
                 c.done << QStringLiteral("seek %1").arg(p.key == Qt::Key_Left ? -step : step);
             },
         .repeat = KeyAnswer::act},
        {.keys = {Qt::Key_Space},
         .action = [](const Screen &, Calls &c, const KeyPress &) { c.done << QStringLiteral("play"); },
         .repeat = KeyAnswer::pass},
        {.keys = {Qt::Key_X}},
        {.keys = {Qt::Key_Escape},
         .action = [](const Screen &, Calls &c, const KeyPress &) { c.done << QStringLiteral("back"); }},
    };
    return rules;
}

} // namespace

class KeyTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("done");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("the first rule that takes it") << true << int(Qt::Key_Escape) << none << false << true << "close";
        // The closing rule names no answer for a repeat, yet the press must count as handled and
        // leave no text. Falling through to the rule for every key would answer false instead.
        QTest::newRow("a repeat swallowed by default") << true << int(Qt::Key_Escape) << none << true << true << "";
        QTest::newRow("a rule for every key passes") << true << int(Qt::Key_Right) << none << false << false << "";
        QTest::newRow("a condition left a later rule") << false << int(Qt::Key_Escape) << none << false << true << "back";
        QTest::newRow("a press acts") << false << int(Qt::Key_Left) << none << false << true << "seek -5";
        QTest::newRow("Shift reaches the action") << false << int(Qt::Key_Right) << shift << false << true << "seek 30";
        QTest::newRow("a repeat that acts") << false << int(Qt::Key_Right) << none << true << true << "seek 5";
        QTest::newRow("Shift with another key") << false << int(Qt::Key_Space) << shift << false << true << "play";
        QTest::newRow("a repeat that passes") << false << int(Qt::Key_Space) << none << true << false << "";
        // Key_X and Key_Q both leave no text; only the answer tells a rule without an action from
        // no rule at all.
        QTest::newRow("no action, handled") << false << int(Qt::Key_X) << none << false << true << "";
        QTest::newRow("no rule takes it") << false << int(Qt::Key_Q) << none << false << false << "";
        QTest::newRow("Control goes to the window") << false << int(Qt::Key_Right) << int(Qt::ControlModifier) << false
                                                   << false << "";
        // The same key on the same open screen closes it in the first row, so the false answer
        // comes from Alt alone.
        QTest::newRow("Alt goes to the window") << true << int(Qt::Key_Escape) << int(Qt::AltModifier) << false << false
                                               << "";
        QTest::newRow("Meta with Shift goes to the window")
            << false << int(Qt::Key_Space) << int(Qt::MetaModifier | Qt::ShiftModifier) << false << false << "";
    }
    void keys()
    {
        QFETCH(bool, open);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, handled);
        QFETCH(QString, done);
        Calls calls;
        const KeyPress press{key, Qt::KeyboardModifiers(modifiers), repeat};
        QCOMPARE(runKeyTable(table(), Screen{open}, calls, press), handled);
        QCOMPARE(calls.done.join(QLatin1Char(',')), done);
    }
};

ZELVO_TEST_GUILESS_MAIN(KeyTableTest)

#include "tst_keytable.moc"
} // namespace tst_keytable
