#pragma once

#include <QString>
#include <optional>

namespace zelvo {

class AppLocalizations;

// One row of a browse section's category list: a provider category (its
// own name, no icon) or a pseudo-category (a label in both languages and
// an icon). Exactly one of fixedName and the label is set.
struct BrowseRow {
    QString id;
    std::optional<QString> fixedName;
    QString labelEn, labelTr; // pseudo rows only
    qint64 count = 0;
    QString icon;             // pseudo rows only

    bool pseudo() const { return !fixedName.has_value(); }
    QString name(const AppLocalizations &l10n) const;
    QString englishName() const { return fixedName.value_or(labelEn); }
    bool operator==(const BrowseRow &) const = default;
};

} // namespace zelvo
