/*
 * Answers the questions the PIN dialogs ask without holding state of its own. The guard functions
 * combine the lock's rules with the open catalogue, newPinErrors() judges the two typed PINs, and
 * forgotPinPlan() turns the lock's list of recovery accounts into the kind of dialog and its
 * message.
 */
#include "features/adult/adultpinrules.h"

#include "features/adult/adultlock.h"
#include "features/adult/adultpintexts.h"

#include <optional>

namespace zelvo {

namespace {

std::optional<Section> sectionOf(const QString &name)
{
    if (name == QLatin1String("live"))
        return Section::live;
    if (name == QLatin1String("movie"))
        return Section::movies;
    if (name == QLatin1String("series"))
        return Section::series;
    return std::nullopt;
}

} // namespace

bool pinGuardsItem(const AdultLock *lock, const QString &itemKey)
{
    // Tested first, so the catalogue is not fetched when nothing is guarded.
    if (!lock || !lock->guarding())
        return false;
    const CatalogPtr catalog = lock->hooks().catalog();
    if (!catalog)
        return false;
    // A found item is judged by the lock. A key without an item, for example because the catalogue
    // was built without adult content, is judged by the catalogue's own adult keys.
    if (const ItemPtr item = catalog->item(itemKey))
        return lock->guards(*item);
    return catalog->isAdultKey(itemKey);
}

bool pinGuardsCategory(const AdultLock *lock, const QString &section, const QString &categoryId)
{
    const std::optional<Section> parsed = sectionOf(section);
    // An unknown section name parses to nothing and counts as not guarded.
    return lock && parsed && lock->guardsCategory(*parsed, categoryId);
}

QStringList newPinErrors(const QString &first, const QString &second)
{
    const bool valid = AdultLock::validPin(first);
    // A mismatch is reported only once the first PIN is valid: "12" and "34" give just the form
    // error, "1234" and "1235" just the mismatch.
    return {valid ? QString() : adultPinText(AdultPinText::badForm),
            valid && first != second ? adultPinText(AdultPinText::mismatch) : QString()};
}

ForgotPinPlan forgotPinPlan(const AdultLock *lock)
{
    using Kind = ForgotPinPlan::Kind;
    if (!lock)
        return {};
    const QList<Profile> accounts = lock->recoveryAccounts();
    if (accounts.isEmpty()) {
        ForgotPinPlan plan;
        // No account can prove anything here. If accounts are saved all the same, the plan is
        // info; reset needs an empty account list.
        plan.kind = lock->accountsWithoutPassword() ? Kind::info : Kind::reset;
        return plan;
    }
    bool acceptsLink = false;
    bool withPassword = false;
    for (const Profile &account : accounts) {
        if (account.kind() == ProfileKind::m3u)
            acceptsLink = true;
        else
            withPassword = true;
    }
    const std::optional<Profile> open = lock->hooks().openAccount();
    QString message;
    // The account is named only when it is the sole candidate and also the open one. A single
    // saved account that is not open gets the general text.
    if (accounts.size() == 1 && open && accounts.first().id() == open->id()) {
        const Profile &account = accounts.first();
        message = adultPinText(account.kind() == ProfileKind::m3u ? AdultPinText::forgotOpenLink
                                                                   : AdultPinText::forgotOpenPassword)
                      .arg(account.name());
    } else {
        message = adultPinText(acceptsLink ? AdultPinText::forgotManyLink : AdultPinText::forgotManyPassword);
    }
    // One M3U and one password account set both flags; M3U accounts alone set acceptsLink but not
    // mixedKinds.
    return {Kind::recover, message, acceptsLink, acceptsLink && withPassword};
}

} // namespace zelvo
