/*
 * Lays freshly built rows and cards over those a Qt view already shows, changing as little as it
 * can. The row model matches old and new rows by key, updates matched rows in place, and removes
 * or inserts what is left over. Each shown row owns a card model, which gets the row's items and
 * does the same by position. A row is first turned into strings and variants QML can read, then
 * compared field by field with the shown one to find the roles to announce.
 */
#include "ui/browse/homerowmodel.h"

namespace zelvo {

int HomeCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_cards.size());
}

QVariant HomeCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _cards.size())
        return {};
    const Card &card = _cards.at(index.row());
    switch (role) {
    case keyRole: return card.key;
    case subtitleRole: return card.subtitle;
    case progressRole: return card.progress;
    default: return {};
    }
}

QHash<int, QByteArray> HomeCardModel::roleNames() const
{
    return {{keyRole, "cardKey"}, {subtitleRole, "cardSubtitle"}, {progressRole, "cardProgress"}};
}

// Compares by position, not by key: an item new at the front shifts the others, so each card that
// then differs is rewritten and the list grows at its end.
void HomeCardModel::assign(QList<Card> cards)
{
    const int before = int(_cards.size());
    const int after = int(cards.size());
    const int common = std::min(before, after);
    // Runs of changed cards are announced together.
    int first = -1;
    // The pass at i == common compares nothing; it only closes a run that reaches the last shared
    // card. With 5 cards before and after, and 1, 2 and 4 changed, rows 1 to 2 are announced at i
    // = 3 and row 4 at i = 5.
    for (int i = 0; i <= common; ++i) {
        const bool differs = i < common && !(_cards.at(i) == cards.at(i));
        if (differs) {
            _cards[i] = std::move(cards[i]);
            if (first < 0)
                first = i;
        } else if (first >= 0) {
            Q_EMIT dataChanged(index(first), index(i - 1));
            first = -1;
        }
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int i = before; i < after; ++i)
            _cards.append(std::move(cards[i]));
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        _cards.resize(after);
        endRemoveRows();
    }
    if (after != before)
        Q_EMIT countChanged();
}

HomeRowModel::~HomeRowModel() = default;

QString HomeRowModel::kindName(HomeRow::Kind kind)
{
    switch (kind) {
    case HomeRow::Kind::recent: return QStringLiteral("recent");
    case HomeRow::Kind::favorites: return QStringLiteral("favorites");
    case HomeRow::Kind::channels: return QStringLiteral("channels");
    case HomeRow::Kind::category: return QStringLiteral("category");
    case HomeRow::Kind::top: return QStringLiteral("top");
    case HomeRow::Kind::newest: return QStringLiteral("newest");
    case HomeRow::Kind::search: return QStringLiteral("search");
    }
    return {};
}

QString HomeRowModel::sectionWord(Section section)
{
    return section == Section::live ? QStringLiteral("live")
           : section == Section::movies ? QStringLiteral("movie") : QStringLiteral("series");
}

int HomeRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant HomeRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= _rows.size())
        return {};
    const Shown &row = _rows.at(size_t(index.row()));
    switch (role) {
    case kindRole: return row.kind;
    case titleRole: return row.title;
    case rowKeyRole: return row.key;
    // Handed out as a plain QObject pointer for QML to bind to. It stays the same while the row
    // stays, so _update never lists cardsRole as changed.
    case cardsRole: return QVariant::fromValue(static_cast<QObject *>(row.cards));
    case chipsRole: return row.chips;
    case categoryIdRole: return row.categoryId;
    case sectionRole: return row.section;
    case searchFavoritesRole: return row.searchFavorites;
    default: return {};
    }
}

QHash<int, QByteArray> HomeRowModel::roleNames() const
{
    return {{kindRole, "kind"},           {titleRole, "title"},
            {rowKeyRole, "rowKey"},       {cardsRole, "cards"},
            {chipsRole, "chips"},         {categoryIdRole, "categoryId"},
            {sectionRole, "section"},     {searchFavoritesRole, "searchFavorites"}};
}

HomeRowModel::Shown HomeRowModel::_shown(const HomeRow &row) const
{
    Shown shown;
    shown.kind = kindName(row.kind);
    shown.title = row.title;
    shown.key = row.key;
    for (const HomeChip &chip : row.chips) {
        shown.chips.append(QVariantMap{{QStringLiteral("key"), chip.key},
                                       {QStringLiteral("label"), chip.label},
                                       {QStringLiteral("section"),
                                        chip.section ? sectionWord(*chip.section) : QStringLiteral("all")},
                                       {QStringLiteral("selected"), chip.selected}});
    }
    shown.categoryId = row.categoryId;
    shown.section = sectionWord(row.section);
    shown.searchFavorites = row.searchFavorites;
    return shown;
}

namespace {

// Subtitles and progress may be shorter than the items or empty; a card past their end keeps the
// null text and the -1 of Card.
QList<HomeCardModel::Card> cardsOf(const HomeRow &row)
{
    QList<HomeCardModel::Card> cards;
    cards.reserve(row.items.size());
    for (qsizetype i = 0; i < row.items.size(); ++i) {
        HomeCardModel::Card card;
        card.key = row.items.at(i)->key;
        if (i < row.subtitles.size())
            card.subtitle = row.subtitles.at(i);
        if (i < row.progress.size())
            card.progress = row.progress.at(i);
        cards.append(std::move(card));
    }
    return cards;
}

} // namespace

void HomeRowModel::_update(int at, const HomeRow &row)
{
    Shown next = _shown(row);
    Shown &shown = _rows[size_t(at)];
    QList<int> roles;
    // Moves a differing value into the shown row and notes its role, so the one dataChanged below
    // names only those roles and an equal row without chips sends none.
    auto take = [&roles](auto &field, auto &value, int role) {
        if (field != value) {
            field = std::move(value);
            roles.append(role);
        }
    };
    take(shown.kind, next.kind, kindRole);
    take(shown.title, next.title, titleRole);
    take(shown.key, next.key, rowKeyRole);
    take(shown.categoryId, next.categoryId, categoryIdRole);
    take(shown.section, next.section, sectionRole);
    take(shown.searchFavorites, next.searchFavorites, searchFavoritesRole);
    // The chip buttons are checkable: made anew at every rebuild so that a
    // click's own toggling never outlives it.
    if (!shown.chips.isEmpty() || !next.chips.isEmpty()) {
        shown.chips = std::move(next.chips);
        roles.append(chipsRole);
    }
    shown.cards->assign(cardsOf(row));
    if (!roles.isEmpty())
        Q_EMIT dataChanged(index(at), index(at), roles);
}

void HomeRowModel::assign(const QList<HomeRow> &rows)
{
    // Rows of the same key stay where they are (the rows come in a fixed
    // order); between two of them, the old rows take the new ones in turn,
    // and only the rest are removed or added.
    std::vector<std::pair<int, int>> anchors; // (old, new)
    // Searching on from the last match keeps the anchors rising in both lists, as the walk below
    // needs. A key that comes back in another order finds no match: for B, A over A, B, only B is
    // an anchor, and A is removed and inserted anew.
    int lastOld = -1;
    for (int n = 0; n < int(rows.size()); ++n) {
        for (int o = lastOld + 1; o < int(_rows.size()); ++o) {
            if (_rows[size_t(o)].key == rows.at(n).key) {
                anchors.emplace_back(o, n);
                lastOld = o;
                break;
            }
        }
    }
    // An anchor past both ends makes the loop handle the rows after the last match too. It stands
    // for no row, so the _update of the anchor itself is skipped for it.
    anchors.emplace_back(int(_rows.size()), int(rows.size()));
    int at = 0;
    int oldFrom = 0;
    int newFrom = 0;
    for (size_t a = 0; a < anchors.size(); ++a) {
        const auto [oldAnchor, newAnchor] = anchors[a];
        const int olds = oldAnchor - oldFrom;
        const int news = newAnchor - newFrom;
        // With A, B, C shown and A, X, C new, the gap between A and C holds one row on each side,
        // so B turns into X in place, key included.
        const int paired = std::min(olds, news);
        for (int k = 0; k < paired; ++k)
            _update(at++, rows.at(newFrom + k));
        if (olds > paired) {
            beginRemoveRows({}, at, at + olds - paired - 1);
            // Must run before the erase, which drops these pointers. deleteLater keeps the lists
            // alive until control is back in the event loop, as delegates may still use them
            // during the removal.
            for (int k = at; k < at + olds - paired; ++k)
                _rows[size_t(k)].cards->deleteLater();
            _rows.erase(_rows.begin() + at, _rows.begin() + at + olds - paired);
            endRemoveRows();
        }
        if (news > paired) {
            beginInsertRows({}, at, at + news - paired - 1);
            for (int k = paired; k < news; ++k) {
                const HomeRow &row = rows.at(newFrom + k);
                Shown shown = _shown(row);
                // Parented to the model, so lists still shown go when it does; filled before
                // endInsertRows, so a new delegate finds its cards there.
                shown.cards = new HomeCardModel(this);
                shown.cards->assign(cardsOf(row));
                _rows.insert(_rows.begin() + at++, std::move(shown));
            }
            endInsertRows();
        }
        if (a + 1 < anchors.size())
            _update(at++, rows.at(newAnchor));
        oldFrom = oldAnchor + 1;
        newFrom = newAnchor + 1;
    }
}

} // namespace zelvo
