#pragma once

#include "data/catalog/catalog.h"
#include "data/langinfo.h"
#include "data/settings/appearance.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace zelvo {

class AppLocalizations;

// Values turned into what screens show, in the catalogue's language
// (Turkish for the Turkish catalogue, English otherwise). None keeps state.

// Display name of a language code; codes outside the list are upper-cased.
QString langName(const AppLocalizations &l, const QString &code);

namespace SectionL10n {
QString label(Section section, const AppLocalizations &l);
} // namespace SectionL10n

namespace AppThemeVariantL10n {
QString label(AppThemeVariant variant, const AppLocalizations &l);
QString subtitle(AppThemeVariant variant, const AppLocalizations &l);
} // namespace AppThemeVariantL10n

// Quality labels are made in Turkish; a leading "Standart" reads "Standard"
// in English.
QString qualityLabel(const AppLocalizations &l, const QString &label);

// "45 sec", "2 min", "1 h 30 min".
QString formatRuntime(const AppLocalizations &l, std::chrono::milliseconds duration);
// A clock text of a duration, truncated to whole seconds: "00:59",
// "59:59", "1:00:00" (hours unpadded from one hour on). Negative reads as 0.
QString formatDuration(double seconds);
// A title's run time from its detail fields: a number of seconds (any kind;
// null for none), else a text such as "1:45:00" or "95 min".
std::optional<std::chrono::seconds> parseRuntime(const QVariant &seconds, const QString &text = {});

// In the date-time's own time zone.
QString formatTime(const AppLocalizations &l, const QDateTime &time);
QString formatDate(const AppLocalizations &l, const QDateTime &time);
QString formatShortDateTime(const AppLocalizations &l, const QDateTime &time);

// The recent list's "S<n> · B<n>" in the current language; other labels
// (and a null label) come back unchanged.
QString recentLabel(const AppLocalizations &l, const QString &label);

// "A,  , B   C" -> "A, B C".
QString castList(const QString &text);

// Upper case with the Turkish and Azerbaijani dotted capital I.
QString upperFor(const QString &localeName, const QString &text);

namespace UpperL10n {
QString upper(const AppLocalizations &l, const QString &text);
} // namespace UpperL10n

// In a line of four or more " · " separated phrases, ties each dot to the
// phrase after it, so a line break can only fall before a dot.
QString keepPhrases(const QString &text);

// Why a title has its language badge, one line per fact.
QString explainLang(const AppLocalizations &l, const std::optional<LangInfo> &info, LangMatch match);

} // namespace zelvo
