#pragma once

#include "data/sources/accountinfo.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

enum class AccountIssueKind { expired, disabled, notActive };

// A problem with the provider's account that the screens point out: what
// kind, the expiry date when known, and the provider's status text trimmed
// but in its own letter case.
struct AccountIssue {
    AccountIssueKind kind = AccountIssueKind::notActive;
    std::optional<QDateTime> expiry = {};
    QString status = {};

    // None when there is no account information or nothing is wrong.
    // now: for the expiry test; the current time unless a test gives one.
    static std::optional<AccountIssue> from(const std::optional<AccountInfo> &info,
                                            const QDateTime &now = QDateTime::currentDateTime());

    bool operator==(const AccountIssue &) const = default;
};

size_t qHash(const AccountIssue &issue, size_t seed = 0);

// The banner texts of an issue, Turkish for a Turkish catalogue.
class AccountIssueL10n {
public:
    explicit AccountIssueL10n(AccountIssue issue) : _issue(std::move(issue)) {}
    QString title(const AppLocalizations &l) const;
    QString body(const AppLocalizations &l) const;

private:
    AccountIssue _issue;
};

} // namespace zelvo
