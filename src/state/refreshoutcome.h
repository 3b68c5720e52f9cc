#pragma once

#include <QString>
#include <optional>

namespace zelvo {

enum class RefreshOutcomeKind {
    ok,         // the catalogue was replaced
    noAccount,  // no account is open and none is being opened
    superseded, // another account was opened or the account closed meanwhile
    failed,     // a step failed; the message is the user sentence
};

// What one catalogue refresh came to, for a toast or a retry banner.
struct RefreshOutcome {
    RefreshOutcomeKind kind = RefreshOutcomeKind::noAccount;
    std::optional<QString> message = {};

    static RefreshOutcome ok() { return {RefreshOutcomeKind::ok}; }
    static RefreshOutcome noAccount() { return {RefreshOutcomeKind::noAccount}; }
    static RefreshOutcome superseded() { return {RefreshOutcomeKind::superseded}; }
    static RefreshOutcome failed(QString sentence) { return {RefreshOutcomeKind::failed, std::move(sentence)}; }

    // "RefreshOutcome(failed: <message>)"
    QString toString() const;
    bool operator==(const RefreshOutcome &) const = default;
};

QString refreshOutcomeKindName(RefreshOutcomeKind kind);

} // namespace zelvo
