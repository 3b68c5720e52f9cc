#pragma once

// Keys as X11 delivers them under Xvfb: a held key repeats as release/press
// pairs marked auto-repeat; only an unmarked release is the key going up.
// Some systems repeat with presses alone; both shapes are sent here.
#include <QTest>
#include <QWindow>

namespace zelvo::test {

enum class RepeatShape { x11Pairs, pressesOnly };

inline void tvKeyDown(QWindow *window, Qt::Key key)
{
    QTest::simulateEvent(window, true, key, Qt::NoModifier, QString(), false);
}

inline void tvKeyUp(QWindow *window, Qt::Key key)
{
    QTest::simulateEvent(window, false, key, Qt::NoModifier, QString(), false);
}

inline void tvKeyRepeat(QWindow *window, Qt::Key key, RepeatShape shape = RepeatShape::x11Pairs)
{
    if (shape == RepeatShape::x11Pairs)
        QTest::simulateEvent(window, false, key, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(window, true, key, Qt::NoModifier, QString(), true);
}

inline void tvKeyTap(QWindow *window, Qt::Key key)
{
    tvKeyDown(window, key);
    tvKeyUp(window, key);
}

} // namespace zelvo::test
