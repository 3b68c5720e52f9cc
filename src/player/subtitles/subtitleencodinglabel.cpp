/*
 * Builds the names under which encodings appear to the user, in English or Turkish as the
 * localization object picks. A label joins the entry's own name with its region, except that the
 * automatic choice shows the encoding it resolved to instead. Entries come from the shared list in
 * SubtitleEncoding::all.
 */
#include "player/subtitles/subtitleencoding.h"

#include "l10n/applocalizations.h"

namespace zelvo {

QString subtitleRegionName(const AppLocalizations &l, SubtitleRegion region)
{
    switch (region) {
    case SubtitleRegion::unicode: return QStringLiteral("Unicode");
    case SubtitleRegion::turkish: return l.pick(QStringLiteral("Turkish"), QStringLiteral("Türkçe"));
    case SubtitleRegion::western: return l.pick(QStringLiteral("Western European"), QStringLiteral("Batı Avrupa"));
    case SubtitleRegion::central: return l.pick(QStringLiteral("Central European"), QStringLiteral("Orta Avrupa"));
    case SubtitleRegion::cyrillic: return l.pick(QStringLiteral("Cyrillic"), QStringLiteral("Kiril"));
    case SubtitleRegion::russian: return l.pick(QStringLiteral("Russian"), QStringLiteral("Rusça"));
    case SubtitleRegion::greek: return l.pick(QStringLiteral("Greek"), QStringLiteral("Yunanca"));
    case SubtitleRegion::hebrew: return l.pick(QStringLiteral("Hebrew"), QStringLiteral("İbranice"));
    case SubtitleRegion::arabic: return l.pick(QStringLiteral("Arabic"), QStringLiteral("Arapça"));
    }
    return {};
}

QString subtitleEncodingLabel(const AppLocalizations &l, const QString &id, const std::optional<QString> &resolved)
{
    if (id == u"auto") {
        const QString automatic = l.pick(QStringLiteral("Automatic"), QStringLiteral("Otomatik"));
        if (resolved && *resolved != u"auto") {
            const SubtitleEncoding &entry = subtitleEncodingById(*resolved);
            // The lookup returns the "auto" entry for an id it doesn't have, such as the "utf-16"
            // that decodeSubtitle can report. Comparing ids catches this and leaves plain
            // "Automatic".
            if (entry.id == *resolved)
                return automatic + QStringLiteral(" (") + entry.label + u')';
        }
        return automatic;
    }
    const SubtitleEncoding &entry = subtitleEncodingById(id);
    // Only the "auto" entry has no region, so an unknown id, which falls back to that entry, also
    // ends here.
    if (!entry.region)
        return entry.label;
    return entry.label + QStringLiteral(" (") + subtitleRegionName(l, *entry.region) + u')';
}

} // namespace zelvo
