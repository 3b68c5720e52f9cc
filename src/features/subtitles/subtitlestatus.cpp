/*
 * Builds the short user-facing texts about subtitle services and search results. Each function is
 * stateless and hands an English and a Turkish wording to the localisation, which picks one;
 * service names stay untranslated. The note and the source name work together, so a service is
 * spelled the same in both.
 */
#include "features/subtitles/subtitlestatus.h"

#include "l10n/applocalizations.h"

#include <QStringList>

namespace zelvo {

// An empty failure stands for success, so "SubSource" with none reads "SubSource: works" in
// English.
QString subtitleServiceStatus(const AppLocalizations &l10n, const QString &service, std::optional<SubtitleServiceFailure> failure)
{
    QString text;
    if (!failure) {
        text = l10n.pick(QStringLiteral("works"), QStringLiteral("çalışıyor"));
    } else {
        // There is no default case: a failure value added to the enum needs its own wording here,
        // or the text after the colon stays empty.
        switch (*failure) {
        case SubtitleServiceFailure::auth:
            text = l10n.pick(QStringLiteral("the key or the account was refused."),
                             QStringLiteral("anahtar ya da hesap bilgisi kabul edilmedi."));
            break;
        case SubtitleServiceFailure::quota:
            text = l10n.pick(QStringLiteral("today's downloads are used up."),
                             QStringLiteral("bugünkü indirme hakkı doldu."));
            break;
        case SubtitleServiceFailure::paid:
            text = l10n.pick(QStringLiteral("downloading needs a paid plan there."),
                             QStringLiteral("indirmek için orada ücretli üyelik gerekiyor."));
            break;
        case SubtitleServiceFailure::notConfigured:
            text = l10n.pick(QStringLiteral("no API key entered."), QStringLiteral("API anahtarı girilmemiş."));
            break;
        case SubtitleServiceFailure::unreachable:
            text = l10n.pick(QStringLiteral("couldn't reach the service."), QStringLiteral("servise ulaşılamadı."));
            break;
        }
    }
    return service + QStringLiteral(": ") + text;
}

// The final return serves the value for all sources and also gives any unlisted value a name.
QString subtitleSourceName(const AppLocalizations &l10n, SubtitleSource source)
{
    switch (source) {
    case SubtitleSource::openSubtitles: return QStringLiteral("OpenSubtitles");
    case SubtitleSource::subsource: return QStringLiteral("SubSource");
    case SubtitleSource::all: break;
    }
    return l10n.pick(QStringLiteral("All"), QStringLiteral("Hepsi"));
}

// The name is filled in after the wording is picked, so both wordings must contain %1. It is meant
// for a single service; for all sources the sentence would begin with "All".
QString subtitleSourceNote(const AppLocalizations &l10n, SubtitleSource chosen)
{
    return l10n
        .pick(QStringLiteral("%1 has no API key yet: searching all services for now."),
              QStringLiteral("%1 için API anahtarı girilmemiş: şimdilik tüm servislerde aranıyor."))
        .arg(subtitleSourceName(l10n, chosen));
}

// The service name always opens the list, so the line is never empty and never starts with a
// separator. A result with no downloads and only the hearing-impaired mark reads "SubSource ·
// Hearing impaired".
QString subtitleResultDetail(const AppLocalizations &l10n, const OnlineSubtitle &result)
{
    QStringList detail{providerDisplayName(result.provider)};
    if (result.hashMatch)
        detail.append(l10n.pick(QStringLiteral("Matches the file"), QStringLiteral("Dosyayla birebir")));
    // Zero is also the field's default, so it is left out and not shown as a count.
    if (result.downloads >= 1)
        detail.append(l10n.pick(QStringLiteral("%1 downloads"), QStringLiteral("%1 indirme")).arg(result.downloads));
    if (result.machineTranslated)
        detail.append(l10n.pick(QStringLiteral("Machine translation"), QStringLiteral("Makine çevirisi")));
    if (result.hearingImpaired)
        detail.append(l10n.pick(QStringLiteral("Hearing impaired"), QStringLiteral("İşitme engelli")));
    return detail.join(QStringLiteral(" · "));
}

} // namespace zelvo
