#pragma once

#include "features/subtitles/subtitletypes.h"

#include <QString>

#include <optional>

namespace zelvo {

class AppLocalizations;

// The one-line status of a service check: "<service>: works", or why not,
// in the language of the localisation.
QString subtitleServiceStatus(const AppLocalizations &l10n, const QString &service, std::optional<SubtitleServiceFailure> failure);

// The web pages the services page opens (configuration values).
struct SubtitleWebPages {
    static QString openSubtitlesSite() { return QStringLiteral("https://www.opensubtitles.com"); }
    static QString openSubtitlesSignUp() { return openSubtitlesSite() + QStringLiteral("/users/sign_up"); }
    static QString openSubtitlesConsumers() { return openSubtitlesSite() + QStringLiteral("/consumers"); }
    static QString subSourceSite() { return QStringLiteral("https://subsource.net"); }
};

} // namespace zelvo
