#pragma once

#include <Qt>

#include <algorithm>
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
