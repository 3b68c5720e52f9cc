/*
 * Turns the outcome of a service check into a line for the user, where an empty failure means the
 * check succeeded.
 */
#include "ui/subtitles/subtitlestatus.h"

#include "l10n/applocalizations.h"

namespace zelvo {

QString subtitleServiceStatus(const AppLocalizations &l10n, const QString &service, std::optional<SubtitleServiceFailure> failure)
{
    QString text;
    if (!failure) {
        text = l10n.pick(QStringLiteral("works"), QStringLiteral("çalışıyor"));
    } else {
        // There is no default branch, so a compiler can warn when a new failure has no text here.
        // Such a value would leave the text empty and the line ending after the colon.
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
    // The service name is not translated: "SubSource" with quota reads "SubSource: today's
    // downloads are used up." in English.
    return service + QStringLiteral(": ") + text;
}

} // namespace zelvo
