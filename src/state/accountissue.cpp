/*
 * Derives at most one problem from the provider's status text and the expiry date, then words it
 * as a banner title and body. Matching uses a lower-case copy of the status, while the issue
 * carries the trimmed original for display. Issues compare and hash by value, so equal ones count
 * as the same key in a hash container.
 */
#include "state/accountissue.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"

namespace zelvo {

std::optional<AccountIssue> AccountIssue::from(const std::optional<AccountInfo> &info, const QDateTime &now)
{
    if (!info)
        return std::nullopt;
    const QString trimmed = info->status().trimmed();
    const QString s = trimmed.toLower();
    // Strictly before: an account whose expiry equals now has not expired yet.
    const bool expiredByDate = info->expiry() && *info->expiry() < now;
    std::optional<AccountIssueKind> kind;
    // The date decides only when the status is empty or "active"; any other status outranks it.
    // "Banned" with a past date is therefore disabled, not expired, while "Active" with a past
    // date is expired. An empty status without a past date is no issue.
    if (s == QLatin1String("expired") || (expiredByDate && (s.isEmpty() || s == QLatin1String("active"))))
        kind = AccountIssueKind::expired;
    else if (s == QLatin1String("disabled") || s == QLatin1String("banned") || s == QLatin1String("blocked"))
        kind = AccountIssueKind::disabled;
    else if (!s.isEmpty() && s != QLatin1String("active"))
        kind = AccountIssueKind::notActive;
    if (!kind)
        return std::nullopt;
    return AccountIssue{*kind, info->expiry(), trimmed};
}

// Uses the same three members as operator==, so equal issues hash alike; a member added to the
// struct may be left out here, but one dropped from the comparison must go here too. A missing
// expiry hashes as -1, which at worst collides with a real date, and equality still tells them
// apart.
size_t qHash(const AccountIssue &issue, size_t seed)
{
    const qint64 ms = issue.expiry ? issue.expiry->toMSecsSinceEpoch() : -1;
    return qHashMulti(seed, static_cast<int>(issue.kind), ms, issue.status);
}

QString AccountIssueL10n::title(const AppLocalizations &l) const
{
    switch (_issue.kind) {
    case AccountIssueKind::expired:
        return l.pick(QStringLiteral("Your IPTV subscription has expired"),
                      QStringLiteral("IPTV aboneliğinizin süresi doldu"));
    case AccountIssueKind::disabled:
        return l.pick(QStringLiteral("Your IPTV account is disabled"),
                      QStringLiteral("IPTV hesabınız devre dışı"));
    case AccountIssueKind::notActive:
        return l.pick(QStringLiteral("Your IPTV account isn't active"),
                      QStringLiteral("IPTV hesabınız etkin değil"));
    }
    // Reached only when kind holds a value outside the enum.
    return {};
}

QString AccountIssueL10n::body(const AppLocalizations &l) const
{
    switch (_issue.kind) {
    case AccountIssueKind::expired:
        // The expiry is missing when the status text alone said expired; the sentence with the
        // date is then left out.
        if (_issue.expiry) {
            const QString date = formatDate(l, *_issue.expiry);
            return l.pick(QStringLiteral("It expired on ") + date
                              + QStringLiteral(". Renew it with your provider to keep watching."),
                          QStringLiteral("Süresi ") + date
                              + QStringLiteral(" tarihinde doldu. İzlemeye devam etmek için sağlayıcınızdan yenileyin."));
        }
        return l.pick(QStringLiteral("Renew it with your provider to keep watching."),
                      QStringLiteral("İzlemeye devam etmek için sağlayıcınızdan yenileyin."));
    case AccountIssueKind::disabled:
        return l.pick(QStringLiteral("Your provider has disabled or blocked this account. Please contact your provider."),
                      QStringLiteral("Sağlayıcınız bu hesabı devre dışı bıraktı ya da engelledi. Lütfen sağlayıcınızla iletişime geçin."));
    case AccountIssueKind::notActive:
        // Quoted in the provider's own letter case, as in "Trial". AccountIssue::from gives this
        // kind only for a status that is not empty, so the quotes are not empty for its issues.
        return l.pick(QStringLiteral("Your provider reports the account status as \"") + _issue.status
                          + QStringLiteral("\". Please contact your provider."),
                      QStringLiteral("Sağlayıcınız hesap durumunu \"") + _issue.status
                          + QStringLiteral("\" olarak bildiriyor. Lütfen sağlayıcınızla iletişime geçin."));
    }
    return {};
}

} // namespace zelvo
