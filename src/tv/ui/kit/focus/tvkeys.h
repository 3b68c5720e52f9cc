#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

class QKeyEvent;

namespace zelvo {

// The remote's keys as X11 delivers them. Modifiers never change what a key
// means (xdotool sends some media keys with Shift held).
//
// OK. Space is OK on controls only: the player takes it for play/pause.
inline constexpr std::array<int, 4> kTvOkKeys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, Qt::Key_Space};
// The remote's menu key (Context Menu).
inline constexpr std::array<int, 1> kTvMenuKeys{Qt::Key_Menu};

bool tvIsOkKey(int key);
bool tvIsMenuKey(int key);
// 0 to 9 for the top-row and keypad digits (both arrive as Key_0..Key_9),
// none for every other key.
std::optional<int> tvDigitOf(int key);
// Back: Escape, Back (XF86Back, also Browser Back and Go Back), and
// BackSpace outside a text editor or PIN pad.
bool tvIsBackKey(int key, bool inEditor = false);
// The remote's Exit key.
bool tvIsExitKey(const QKeyEvent &event);
bool tvIsExitKey(int key);
// -1 for Page Up and Channel Up, +1 for Page Down and Channel Down, else 0.
int tvPageKeyDirection(int key);
// The yellow colour key.
inline constexpr int kTvYellowKey = Qt::Key_F2;

// The same for QML (singleton TvKeys); digitOf answers -1 for none.
class TvKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static bool isOk(int key) { return tvIsOkKey(key); }
    Q_INVOKABLE static bool isMenu(int key) { return tvIsMenuKey(key); }
    Q_INVOKABLE static int digitOf(int key) { return tvDigitOf(key).value_or(-1); }
    Q_INVOKABLE static bool isBack(int key, bool inEditor = false) { return tvIsBackKey(key, inEditor); }
    Q_INVOKABLE static bool isExit(int key) { return tvIsExitKey(key); }
    Q_INVOKABLE static int pageDirection(int key) { return tvPageKeyDirection(key); }
};

} // namespace zelvo
