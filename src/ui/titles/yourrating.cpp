/*
 * Keeps the state behind the own-rating bar and writes the user's choice to the store. Taps and
 * keys all end in set(), which passes the value to rateItem(); the display is read back from the
 * store through current(). Every change is announced by the one changed() signal, on which all
 * properties depend. Each access goes through _store(), which yields nothing once another account
 * is open.
 */
#include "ui/titles/yourrating.h"

#include "data/userstore/userstore.h"
#include "features/sync/rateitem.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/shell/navigation.h"

namespace zelvo {

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

YourRating::YourRating(QObject *parent) : QObject(parent)
{
    AppState &state = AppState::instance();
    // The id is taken once and not updated later. A bar created without an open account therefore
    // stays unavailable.
    if (state.profile())
        _accountId = state.profile()->id();
    connect(&state, &AppState::changed, this, &YourRating::_follow);
    _follow();
}

void YourRating::setItem(const QVariant &item)
{
    _itemArg = item;
    _item = AppState::instance().catalog()->item(Navigation::keyOf(item));
    Q_EMIT changed();
}

void YourRating::setImdbId(const QString &id)
{
    if (_imdbId == id)
        return;
    _imdbId = id;
    Q_EMIT changed();
}

void YourRating::setOriginalTitle(const QString &title)
{
    if (_originalTitle == title)
        return;
    _originalTitle = title;
    Q_EMIT changed();
}

// Looked up on each call rather than kept, so a switch of account takes effect at once and a
// rating cannot reach another account's store.
UserStore *YourRating::_store() const
{
    const AppState &state = AppState::instance();
    if (!_accountId || !state.profile() || state.profile()->id() != *_accountId)
        return nullptr;
    return state.userStore();
}

// Follows the ratings counter of the bound account's store, so a rating
// set elsewhere (another bar, the rating sync) shows at once.
void YourRating::_follow()
{
    UserStore *store = _store();
    // AppState reports other changes too; comparing first avoids connecting twice to the same
    // store. The guarded pointer turns null if the old store is destroyed, and then there is
    // nothing to disconnect.
    if (store != _followed) {
        if (_followed)
            disconnect(_followed, nullptr, this, nullptr);
        _followed = store;
        if (store)
            connect(store, &UserStore::ratingsVersionChanged, this, &YourRating::changed);
    }
    Q_EMIT changed();
}

int YourRating::current() const
{
    const UserStore *store = _store();
    if (!store || !_item)
        return 0;
    return store->myRating(_item->key, nonEmpty(_imdbId)).value_or(0);
}

void YourRating::setHover(int star)
{
    // Anything outside 1..5 counts as no hover.
    const int value = star >= 1 && star <= 5 ? star : 0;
    if (value == _hover)
        return;
    _hover = value;
    Q_EMIT changed();
}

QString YourRating::accessibleValue() const
{
    const L10nPtr l = L10n::active();
    const int stars = current();
    if (stars == 0)
        return l->pick(QStringLiteral("Not rated yet"), QStringLiteral("Henüz puan vermediniz"));
    return l->pick(QStringLiteral("Your rating: %1 of 5"), QStringLiteral("Puanınız: 5 üzerinden %1")).arg(stars);
}

void YourRating::set(int stars)
{
    UserStore *store = _store();
    if (!store || !_item)
        return;
    const std::optional<int> value = stars >= 1 && stars <= 5 ? std::optional<int>(stars) : std::nullopt;
    rateItem(*store, *_item, value, *AppState::instance().catalog(), nonEmpty(_imdbId), nonEmpty(_originalTitle));
}

void YourRating::tap(int star)
{
    set(star == current() ? 0 : star);
}

// Clears only its own star. Moving from star 3 to 4 may report the new hover before the old leave;
// leave(3) then finds 4 and keeps it.
void YourRating::leave(int star)
{
    if (_hover == star)
        setHover(0);
}

QString YourRating::tooltip(int star) const
{
    const L10nPtr l = L10n::active();
    if (star == current())
        return l->pick(QStringLiteral("Clear rating"), QStringLiteral("Puanı kaldırın"));
    if (star == 1)
        return l->pick(QStringLiteral("Rate 1 star"), QStringLiteral("1 yıldız verin"));
    return l->pick(QStringLiteral("Rate %1 stars"), QStringLiteral("%1 yıldız verin")).arg(star);
}

bool YourRating::key(int key, bool rtl)
{
    if (!_store())
        return false;
    // The arrows step from the stored rating, not the hovered one, and stop at 0 and 5.
    const int c = current();
    int right = Qt::Key_Right;
    int left = Qt::Key_Left;
    if (rtl)
        std::swap(right, left);
    if (key == right) {
        if (c < 5)
            set(c + 1);
        return true;
    }
    if (key == left) {
        if (c > 0)
            set(c - 1);
        return true;
    }
    // The digit keys have consecutive codes, so subtracting Key_0 gives 1 to 5.
    if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        set(key - Qt::Key_0);
        return true;
    }
    if (key == Qt::Key_0 || key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        set(0);
        return true;
    }
    return false;
}

} // namespace zelvo
