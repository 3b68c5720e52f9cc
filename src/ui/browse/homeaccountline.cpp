/*
 * Composes the account line from the name and the expiry, joined by bullets, and picks its palette
 * role from the whole days left. Without a name it is a fixed text in the muted role.
 */
#include "ui/browse/homeaccountline.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"

#include <QStringList>

namespace zelvo {

HomeAccountLine HomeAccountLine::of(const AppLocalizations &l, const std::optional<QString> &name,
                                    const std::optional<AccountInfo> &info, ProfileKind kind, const QDateTime &now)
{
    const QString muted = QStringLiteral("textMuted");
    if (!name)
        return {l.pick(QStringLiteral("No IPTV account"), QStringLiteral("IPTV hesabı yok")), muted};

    QStringList parts{*name};
    QString colour = muted;
    if (info && info->expiry()) {
        // Whole days, truncated toward zero: less than a day past the
        // expiry still reads 0.
        const qint64 days = now.secsTo(*info->expiry()) / 86400;
        QString dayText;
        if (days < 0)
            dayText = l.pick(QStringLiteral("expired"), QStringLiteral("süresi doldu"));
        else if (l.isTurkish())
            dayText = QStringLiteral("%1 gün").arg(days);
        else
            dayText = days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
        parts.append(l.pick(QStringLiteral("Expires: %1 (%2)"), QStringLiteral("Bitiş: %1 (%2)"))
                         .arg(formatDate(l, *info->expiry()), dayText));
        // An expiry 36 hours ahead gives 1 day and "warning", which holds up to 6 whole days; from
        // 7 on the line is muted. A full day past gives -1, so "expired" and "danger".
        colour = days < 0 ? QStringLiteral("danger") : days <= 6 ? QStringLiteral("warning") : muted;
    } else if (info && kind != ProfileKind::m3u) {
        // For m3u a missing expiry is left unsaid instead of being shown as unlimited.
        parts.append(l.pick(QStringLiteral("No expiry"), QStringLiteral("Süresiz")));
    }
    // An empty account name would otherwise leave a bullet at the start.
    parts.removeAll(QString());
    return {parts.join(QStringLiteral(" • ")), colour};
}

} // namespace zelvo
