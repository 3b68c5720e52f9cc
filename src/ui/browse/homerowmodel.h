#pragma once

#include "ui/browse/homerows.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace zelvo {

// The cards of one Home row for its sideways list: the item key, the line
// under the title and the played fraction of each card. A new list is laid
// over the old one in place, card by card, so the list keeps the cards it
// made and only those that show another item take the new one.
class HomeCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeRowModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { keyRole = Qt::UserRole + 1, subtitleRole, progressRole };

    struct Card {
        QString key;
        QString subtitle;
        double progress = -1; // none
        bool operator==(const Card &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(_cards.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void assign(QList<Card> cards);
    const QList<Card> &cards() const { return _cards; }

Q_SIGNALS:
    void countChanged();

private:
    QList<Card> _cards;
};

// Home's rows for the page's Repeater. Each rebuild's rows are laid over the
// shown ones: a row of the same key, or else one in its place, keeps its
// view and its card list, and only what differs is announced, so a
// keystroke in the search does not make the rows and their cards anew.
class HomeRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeController.rowModel")
public:
    enum Role {
        kindRole = Qt::UserRole + 1,
        titleRole,
        rowKeyRole,
        cardsRole,
        chipsRole,
        categoryIdRole,
        sectionRole,
        searchFavoritesRole
    };

    using QAbstractListModel::QAbstractListModel;
    ~HomeRowModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void assign(const QList<HomeRow> &rows);

    static QString kindName(HomeRow::Kind kind);
    static QString sectionWord(Section section);

private:
    struct Shown {
        QString kind;
        QString title;
        QString key;
        QVariantList chips;
        QString categoryId;
        QString section;
        bool searchFavorites = false;
        // Owned here; a row keeps its card list while it stays.
        HomeCardModel *cards = nullptr;
    };
    Shown _shown(const HomeRow &row) const;
    void _update(int at, const HomeRow &row);

    std::vector<Shown> _rows;
};

} // namespace zelvo
