#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Home's search field takes the keyboard focus by itself at most once per
// run of the program (QML singleton SearchAutofocus): only when all the
// conditions hold, and the chance is used up only then, so a catalogue that
// arrives after the first frame still gets it.
class SearchAutofocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // focusSetting: "focusSearch"; hasList: an account with a non-empty
    // catalogue; tab: the shell's tab; routeCurrent: Home's route is on
    // top (or Home sits in none); textFocused: a text field holds the focus.
    Q_INVOKABLE static bool claim(bool focusSetting, bool hasList, int tab, bool routeCurrent, bool textFocused);
    static void resetForTest() { _done = false; }

private:
    static inline bool _done = false;
};

} // namespace zelvo
