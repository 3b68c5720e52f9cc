#pragma once

#include "features/subtitles/subtitletypes.h"

#include <QString>

#include <optional>

namespace zelvo {

class AppLocalizations;

// The texts every internet subtitle page shows, in the language of the
// localisation given.

// The one-line status of a service check: "<service>: works", or why not.
QString subtitleServiceStatus(const AppLocalizations &l10n, const QString &service, std::optional<SubtitleServiceFailure> failure);

// "OpenSubtitles", "SubSource", or "All" for both.
QString subtitleSourceName(const AppLocalizations &l10n, SubtitleSource source);

// Why a search asks every service instead of the chosen one, which has no key.
QString subtitleSourceNote(const AppLocalizations &l10n, SubtitleSource chosen);

// A result's second line: its service, then what sets it apart
// ("OpenSubtitles · Matches the file · 12 downloads").
QString subtitleResultDetail(const AppLocalizations &l10n, const OnlineSubtitle &result);

// The web pages the services page opens (configuration values).
struct SubtitleWebPages {
    static QString openSubtitlesSite() { return QStringLiteral("https://www.opensubtitles.com"); }
    static QString openSubtitlesSignUp() { return openSubtitlesSite() + QStringLiteral("/users/sign_up"); }
    static QString openSubtitlesConsumers() { return openSubtitlesSite() + QStringLiteral("/consumers"); }
    static QString subSourceSite() { return QStringLiteral("https://subsource.net"); }
};

} // namespace zelvo
