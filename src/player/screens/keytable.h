#pragma once

#include <Qt>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvo {

// A key as a player screen gets it. The tables see Shift only: a key with
// Control, Alt or Meta held belongs to the window's shortcuts.
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    // An auto-repeated key-down of a held key.
    bool repeat = false;

    // The skip of a seek key: the long one with Shift held.
    int skip(int single, int longer) const { return modifiers & Qt::ShiftModifier ? longer : single; }
};

// What a rule that took a key does with a press or with a repeat.
enum class KeyAnswer {
    act,     // runs the rule's action (if it has one); the key is handled
    swallow, // the key is handled and nothing runs
    pass,    // the key goes on to the views around the screen
};

// One row of a player screen's key table: the keys it takes (empty: every
// key), while `when` holds (none: always), and its action on the screen's
// operations. By default a press acts and a repeat is swallowed.
template <class Context, class Actions>
struct KeyRule {
    std::vector<int> keys;
    bool (*when)(const Context &) = nullptr;
    void (*action)(const Context &, Actions &, const KeyPress &) = nullptr;
    KeyAnswer press = KeyAnswer::act;
    KeyAnswer repeat = KeyAnswer::swallow;
};

// The rows player key tables share, for a context with windowFullscreen,
// singleSkipSeconds and doubleSkipSeconds and operations with seekBy,
// showControls, nudgeVolume, leaveFullscreen and back (a row builds only
// when what it uses is there).
template <class Context, class Actions>
struct KeyRows {
    using Rule = KeyRule<Context, Actions>;
    using When = bool (*)(const Context &);
    using Operation = void (Actions::*)();

    // Play and pause.
    static std::vector<int> playPauseKeys()
    {
        return {Qt::Key_Space, Qt::Key_K, Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause};
    }

    // One operation on a press; a held key goes on to the window.
    template <Operation op>
    static Rule press(std::vector<int> keys, When when = nullptr)
    {
        return {.keys = std::move(keys),
                .when = when,
                .action = [](const Context &, Actions &a, const KeyPress &) { (a.*op)(); },
                .repeat = KeyAnswer::pass};
    }
    // The same, and the controls show.
    template <Operation op>
    static Rule pressShowingControls(std::vector<int> keys, When when = nullptr)
    {
        return {.keys = std::move(keys),
                .when = when,
                .action =
                    [](const Context &, Actions &a, const KeyPress &) {
                        (a.*op)();
                        a.showControls();
                    },
                .repeat = KeyAnswer::pass};
    }
    // A skip back (direction −1) or ahead (1), the long one with Shift; a
    // held key skips again. The controls show.
    template <int direction>
    static Rule skip(std::vector<int> keys, When when = nullptr)
    {
        return {.keys = std::move(keys),
                .when = when,
                .action =
                    [](const Context &c, Actions &a, const KeyPress &p) {
                        a.seekBy(direction * p.skip(c.singleSkipSeconds, c.doubleSkipSeconds));
                        a.showControls();
                    },
                .repeat = KeyAnswer::act};
    }
    // The volume by step; a held key steps again.
    template <int step>
    static Rule volume(int key, When when = nullptr)
    {
        return {.keys = {key},
                .when = when,
                .action = [](const Context &, Actions &a, const KeyPress &) { a.nudgeVolume(step); },
                .repeat = KeyAnswer::act};
    }
    // Escape leaves full screen, else goes back; a held one stays here.
    static Rule escape()
    {
        return {.keys = {Qt::Key_Escape}, .action = [](const Context &c, Actions &a, const KeyPress &) {
                    if (c.windowFullscreen)
                        a.leaveFullscreen();
                    else
                        a.back();
                }};
    }
};

// Answers the key with the first rule that takes it, in table order, and
// tells whether it was handled; a key no rule takes goes on.
template <class Context, class Actions>
bool runKeyTable(const std::vector<KeyRule<Context, Actions>> &rules, const Context &context, Actions &actions,
                 const KeyPress &press)
{
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    for (const KeyRule<Context, Actions> &rule : rules) {
        if (!rule.keys.empty() && std::find(rule.keys.begin(), rule.keys.end(), press.key) == rule.keys.end())
            continue;
        if (rule.when && !rule.when(context))
            continue;
        const KeyAnswer answer = press.repeat ? rule.repeat : rule.press;
        if (answer == KeyAnswer::act && rule.action)
            rule.action(context, actions, press);
        return answer != KeyAnswer::pass;
    }
    return false;
}

} // namespace zelvo
