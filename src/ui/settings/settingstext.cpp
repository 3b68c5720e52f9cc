/*
 * Passes text requests from QML to the shared language and settings rules, looking up the active
 * language on each call and keeping no state.
 */
#include "ui/settings/settingstext.h"

#include "data/formatting.h"
#include "ui/kit/l10n.h"
#include "data/settings/settingsrules.h"

namespace zelvo {

QStringList SettingsText::langCodes()
{
    return langPickerCodes();
}

QString SettingsText::upper(const QString &text)
{
    return UpperL10n::upper(*L10n::active(), text);
}

QString SettingsText::langName(const QString &code)
{
    // The zelvo:: prefix is required: the member of the same name hides the free function. The
    // same holds for acceptedSeconds() and secondsHint().
    return zelvo::langName(*L10n::active(), code);
}

QString SettingsText::increase(const QString &title)
{
    return L10n::active()->stepperIncrease(title);
}

QString SettingsText::decrease(const QString &title)
{
    return L10n::active()->stepperDecrease(title);
}

QString SettingsText::seconds(int value)
{
    return L10n::active()->secondsValue(QString::number(value));
}

int SettingsText::acceptedSeconds(const QString &text, int min)
{
    // QML gets a plain int, so an empty optional becomes -1.
    return zelvo::acceptedSeconds(text, min).value_or(-1);
}

QString SettingsText::secondsHint(int min)
{
    return zelvo::secondsHint(min, *L10n::active());
}

} // namespace zelvo
