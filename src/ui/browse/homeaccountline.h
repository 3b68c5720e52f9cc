#pragma once

#include "data/profile.h"
#include "data/sources/accountinfo.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

// The line under Home's logo: the open account's name and its expiry,
// coloured by how near the expiry is.
struct HomeAccountLine {
    QString text;
    // The palette role: "textMuted", "warning" or "danger".
    QString colour;

    // now: the clock, given by the caller so tests can set it.
    static HomeAccountLine of(const AppLocalizations &l, const std::optional<QString> &name,
                              const std::optional<AccountInfo> &info, ProfileKind kind, const QDateTime &now);
};

} // namespace zelvo
