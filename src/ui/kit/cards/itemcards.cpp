/*
 * Turns a catalogue key into the values a card shows, and passes geometry questions on to the card
 * rules. Each call that takes a key looks the item up in AppState again, so a map is a snapshot
 * and a caller has to ask again after a change. The item's dynamic type decides which map is
 * built. A poster's map is later handed back to posterLabel, which relies on the key names that
 * card wrote.
 */
#include "ui/kit/cards/itemcards.h"

#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/cards/cardrules.h"
#include "ui/kit/l10n.h"
#include "ui/kit/cards/watchmarks.h"

namespace zelvo {

namespace {

// The prefix test is case-sensitive and also lets "https" through. A missing address and one of
// another kind both become the empty string.
QString webAddress(const std::optional<QString> &url)
{
    return url && url->startsWith(QLatin1String("http")) ? *url : QString();
}

QString matchName(LangMatch match)
{
    switch (match) {
    case LangMatch::match:
        return QStringLiteral("match");
    case LangMatch::unknown:
        return QStringLiteral("unknown");
    case LangMatch::mismatch:
        return QStringLiteral("mismatch");
    }
    // Reached only by a value outside the listed enumerators. With no default case, compilers that
    // check switches over enums can warn when one is added.
    return {};
}

} // namespace

QVariantMap ItemCards::card(const QString &key)
{
    AppState &state = AppState::instance();
    const ItemPtr item = state.catalog()->item(key);
    if (!item)
        return {};
    const L10nPtr l = L10n::active();
    const UserStore *store = state.userStore();
    // The store may be null, and the item then counts as not a favourite.
    const bool favorite = store && store->isFavorite(item->key);
    // Channels return from this branch, so the titles setting and the watched mark are read for
    // posters alone. The label is built from the full name, leading tag included, while
    // displayName and initials go through the tag stripping.
    if (const auto *channel = dynamic_cast<const Channel *>(item.get())) {
        const int variants = int(channel->variants.size());
        return {
            {QStringLiteral("kind"), QStringLiteral("channel")},
            {QStringLiteral("key"), channel->key},
            {QStringLiteral("name"), channel->name},
            {QStringLiteral("displayName"), channelDisplayName(channel->name)},
            {QStringLiteral("initials"), channelInitials(channel->name, *l)},
            {QStringLiteral("logo"), webAddress(channel->icon)},
            {QStringLiteral("qualities"), variants},
            {QStringLiteral("qualitiesText"), channelQualitiesText(variants, *l)},
            {QStringLiteral("label"), channelCardLabel(channel->name, variants, *l)},
            {QStringLiteral("favorite"), favorite},
        };
    }
    // hasSettings is tested first, so settings() is not called without settings and showTitles is
    // then false. WatchMark::of receives the same store pointer as above, null included.
    QVariantMap card{
        {QStringLiteral("kind"), QStringLiteral("poster")},
        {QStringLiteral("key"), item->key},
        {QStringLiteral("showTitles"), state.hasSettings() && state.settings().showPosterTitles()},
        {QStringLiteral("favorite"), favorite},
        {QStringLiteral("mark"), watchMarkMap(WatchMark::of(store, *item), *l)},
    };
    std::optional<int> year;
    if (const auto *movie = dynamic_cast<const Movie *>(item.get())) {
        card.insert(QStringLiteral("title"), movie->title);
        card.insert(QStringLiteral("picture"), webAddress(movie->icon));
        year = movie->year;
    } else if (const auto *series = dynamic_cast<const Series *>(item.get())) {
        card.insert(QStringLiteral("title"), series->title);
        card.insert(QStringLiteral("picture"), webAddress(series->cover));
        year = series->year;
    }
    // An unknown year leaves the key out instead of storing 0; posterLabel tells the two apart by
    // the key's presence.
    if (year)
        card.insert(QStringLiteral("year"), *year);
    return card;
}

QString ItemCards::posterLabel(const QVariantMap &card, const QString &subtitle)
{
    // A missing key yields an invalid QVariant, whose toInt would be 0 and would put "(0)" after
    // the title, hence the isValid test. A missing mark or label reads as an empty string, which
    // posterCardLabel leaves out.
    const QVariant year = card.value(QStringLiteral("year"));
    return posterCardLabel(card.value(QStringLiteral("title")).toString(),
                           year.isValid() ? std::optional<int>(year.toInt()) : std::nullopt, subtitle,
                           card.value(QStringLiteral("mark")).toMap().value(QStringLiteral("label")).toString());
}

QRectF ItemCards::logoBox(qreal width, qreal height, bool badge)
{
    return channelLogoBox(QSizeF(width, height), badge);
}

QRectF ItemCards::badgeRect(qreal width, qreal height)
{
    return channelBadgeRect(QSizeF(width, height));
}

int ItemCards::nameHeight(qreal textScale)
{
    return channelNameHeight(textScale);
}

QString ItemCards::langMatch(const QString &key)
{
    AppState &state = AppState::instance();
    const ItemPtr item = state.catalog()->item(key);
    if (!item)
        return {};
    // No verdict and the verdict "unknown" differ: the first gives an empty string, the second the
    // word itself. An unheld key also gives an empty string.
    const std::optional<LangMatch> match = state.langMatch(*item);
    return match ? matchName(*match) : QString();
}

QVariantMap ItemCards::langExplanation(const QString &key)
{
    AppState &state = AppState::instance();
    const ItemPtr item = state.catalog()->item(key);
    // A missing item is folded into "no verdict", so the one test below covers both cases. Past it
    // the item is known to exist, which the dereference in the return statement depends on.
    const std::optional<LangMatch> match = item ? state.langMatch(*item) : std::nullopt;
    if (!match)
        return {};
    const L10nPtr l = L10n::active();
    QString title;
    switch (*match) {
    case LangMatch::match:
        title = l->pick(QStringLiteral("Matching"), QStringLiteral("Uygun"));
        break;
    case LangMatch::unknown:
        title = l->pick(QStringLiteral("Unknown"), QStringLiteral("Bilinmiyor"));
        break;
    case LangMatch::mismatch:
        title = l->pick(QStringLiteral("Not matching"), QStringLiteral("Uygun değil"));
        break;
    }
    // The title names the verdict alone; the text is also built from the item's own language data,
    // fetched here by langFor.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("text"), explainLang(*l, state.langFor(*item), *match)}};
}

} // namespace zelvo
