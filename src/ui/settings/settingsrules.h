#pragma once

#include "data/catalog/catalog.h"
#include "data/profile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

class AppLocalizations;

// The texts of the settings page's rows that depend on the state.

// The first row of the accounts section: the open account, the account
// list, or adding the first account (which alone has a key and the
// accent "add" icon).
struct AccountRowTexts {
    QString title;
    QString subtitle;
    QString key;
    bool add = false;
    bool operator==(const AccountRowTexts &) const = default;
};
AccountRowTexts accountRowTexts(const std::optional<Profile> &open, bool anySaved, const AppLocalizations &l);

// The refresh row's subtitle: "No list" for an empty catalogue, else its
// update time and counts.
QString refreshRowSubtitle(const Catalog &catalog, const AppLocalizations &l);

// The language chips' codes, in their order.
const QStringList &langPickerCodes();

} // namespace zelvo
