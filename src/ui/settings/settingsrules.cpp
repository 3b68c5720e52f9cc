/*
 * Works out the state-dependent texts of the settings page from the arguments alone, and supplies
 * the fixed list of language codes. Nothing is stored between calls, so a caller has to ask again
 * when the profile, the catalogue or the language changes.
 */
#include "ui/settings/settingsrules.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"

namespace zelvo {

// The first matching case wins: an open account, then any saved one, then none. With an open
// account named "Home" the title is "Home", whatever anySaved says. Only the last case sets a key
// and add = true.
AccountRowTexts accountRowTexts(const std::optional<Profile> &open, bool anySaved, const AppLocalizations &l)
{
    const QString manage = l.pick(QStringLiteral("Switch, add, edit or remove IPTV accounts"),
                                  QStringLiteral("IPTV hesaplarını değiştirin, ekleyin, düzenleyin ya da kaldırın"));
    if (open)
        return {open->name(), manage, {}, false};
    if (anySaved)
        return {l.pick(QStringLiteral("IPTV Accounts"), QStringLiteral("IPTV Hesapları")), manage, {}, false};
    return {l.pick(QStringLiteral("Add IPTV Account"), QStringLiteral("IPTV Hesabı Ekle")),
            l.pick(QStringLiteral("Add the account your IPTV provider gave you"),
                   QStringLiteral("IPTV sağlayıcınızın verdiği hesabı ekleyin")),
            QStringLiteral("settingsAddAccount"), true};
}

QString refreshRowSubtitle(const Catalog &catalog, const AppLocalizations &l)
{
    // An empty catalogue returns early, so its update time and zero counts are not shown.
    if (catalog.isEmpty())
        return l.pick(QStringLiteral("No list"), QStringLiteral("Liste yok"));
    const QString counts = l.listCounts(catalog.channels.size(), catalog.movies.size(), catalog.series.size());
    return l.listLastUpdated(formatShortDateTime(l, catalog.updatedAt), counts);
}

const QStringList &langPickerCodes()
{
    // Built on the first call and shared afterwards, which is why a reference can be returned. The
    // order here is the order of the chips, so moving an entry moves its chip.
    static const QStringList codes{
        QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
        QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("nl"),
        QStringLiteral("pl"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh"), QStringLiteral("hi"),
        QStringLiteral("fa"), QStringLiteral("ku"), QStringLiteral("az"), QStringLiteral("el"), QStringLiteral("sv")};
    return codes;
}

} // namespace zelvo
