#pragma once

#include "player/screens/sidelistrules.h"
#include "player/screens/vodtarget.h"
#include "ui/player/sidelist/playersiderows.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <variant>

namespace zelvo {

// The panel the player slides in over its left edge to pick another
// channel, movie, series or episode. Its host gives it a fresh instance at
// every opening; every awaited step checks that it is still open.
class PlayerSideList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player screen with what plays")
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(bool hasEpisodes READ hasEpisodes CONSTANT)
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(QString category READ category NOTIFY changed)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
    Q_PROPERTY(bool categoryRowShown READ categoryRowShown NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int initialOffset READ initialOffset CONSTANT)
    Q_PROPERTY(bool loadingEpisodes READ loadingEpisodes NOTIFY changed)
public:
    enum class SideTab { live, movies, series, episodes };
    Q_ENUM(SideTab)

    using Row = std::variant<ItemPtr, Episode>;
    using Gate = std::function<QCoro::Task<bool>(ItemPtr item)>;
    using CategoryGate = std::function<QCoro::Task<bool>(Section section, QString categoryId)>;

    static constexpr int kRowHeight = 56;
    static constexpr int kDebounceMs = 140;

    // How the list asks the adult PIN for a guarded item or category; the
    // defaults refuse (the PIN dialog installs itself over them).
    static Gate adultGate;
    static CategoryGate adultCategoryGate;

    PlayerSideList(ItemPtr current, std::optional<Episode> episode, QList<Episode> episodes,
                   std::function<void(PlayerPick)> onPick, QObject *parent = nullptr);
    ~PlayerSideList() override;

    // Where the list scrolls to put row i fourth from the top.
    static int offsetFor(int index) { return index >= 3 ? (index - 3) * kRowHeight : 0; }
    int initialOffset() const { return offsetFor(_currentIndex); }

    int tab() const { return int(_tab); }
    bool hasEpisodes() const;
    QAbstractItemModel *model() { return &_rows; }
    // The rows as the view reads them, one map of roles per row.
    QVariantList rows() const;
    QVariantList categories() const;
    QString category() const { return _catByTab.value(int(_tab)); }
    QString categoryLabel() const;
    // "Search Live TV": the field's hint on the shown tab.
    QString searchHint() const;
    Q_INVOKABLE static QString tabLabel(int tab);
    bool categoryRowShown() const { return _query.isEmpty() && !_cats.isEmpty() && !category().isEmpty(); }
    QString query() const { return _query; }
    QString emptyText() const;
    int currentIndex() const { return _currentIndex; }
    bool loadingEpisodes() const { return _loadingEpisodes; }
    const QList<Row> &items() const { return _items; }

    Q_INVOKABLE void setTab(int tab);
    Q_INVOKABLE void setCat(const QString &categoryId);
    // Every change of the search field's text.
    Q_INVOKABLE void onQuery(const QString &text);
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void tap(int index);
    // The panel went away: later results are dropped.
    void close() { _closed = true; }

Q_SIGNALS:
    void changed();
    // Jump without animation to the offset once the rows are laid out.
    void scrollTo(int offset);

private:
    friend class PlayerSideRows;

    std::optional<Section> _section() const;
    void _recompute();
    void _refreshList();
    bool _isCurrent(const Row &row) const;
    QCoro::Task<> _loadEpisodes();
    QCoro::Task<> _setCat(QString categoryId);
    QCoro::Task<> _tap(Row row);
    QCoro::Task<> _tapSeries(std::shared_ptr<const Series> series);
    QList<ChannelPtr> _zapList(const ChannelPtr &picked) const;
    SortMode _sort(Section section) const;

    ItemPtr _current;
    std::optional<Episode> _episode;
    QList<Episode> _episodes;
    std::function<void(PlayerPick)> _onPick;
    SideTab _tab = SideTab::live;
    QHash<int, QString> _catByTab;
    QString _query;
    QString _fieldText;
    QTimer _debounce;
    bool _loadingEpisodes = false;
    bool _episodesFailed = false;
    std::optional<QString> _resolvingKey;
    std::optional<QString> _failedKey;
    QString _failedText;
    QList<Row> _items;
    PlayerSideRows _rows{*this};
    QList<SideCategory> _cats;
    int _currentIndex = 0;
    bool _closed = false;
};

} // namespace zelvo
