#pragma once

#include "ui/browse/homeaccountline.h"
#include "ui/browse/homerowmodel.h"
#include "ui/browse/homerows.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

class SettingsStore;

// Home's state for QML: the dashboard rows or, while a search text is
// set, the search rows; the section cards; the account line. Everything is
// rebuilt when the catalogue, the account information, its status, the
// settings or the adult lock change (the page adds the user data's
// counters through its account binding).
class HomeController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The normalised search text; "" without a search.
    Q_PROPERTY(QString query READ query NOTIFY changed)
    // An account is open and its catalogue holds something.
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // Searching and nothing found.
    Q_PROPERTY(bool noResults READ noResults NOTIFY changed)
    // The rows, laid over the shown ones at each rebuild.
    Q_PROPERTY(HomeRowModel *rowModel READ rowModel CONSTANT)
    // Counts the rebuilds that may change what a card shows of its item
    // (its favourite state, watched mark, titles setting); a new search text
    // leaves it, as it changes only which items are shown.
    Q_PROPERTY(int dataRevision READ dataRevision NOTIFY changed)
    // {key, title, subtitle, icon}: live, movie, series, media.
    Q_PROPERTY(QVariantList sectionCards READ sectionCards NOTIFY changed)
    Q_PROPERTY(QString accountText READ accountText NOTIFY changed)
    // The palette role of the account line.
    Q_PROPERTY(QString accountColour READ accountColour NOTIFY changed)
    // The setting "focusSearch".
    Q_PROPERTY(bool focusSearch READ focusSearch NOTIFY changed)
public:
    using Clock = std::function<QDateTime()>;

    explicit HomeController(QObject *parent = nullptr);
    // Tests, the benchmark: their own services and clock.
    HomeController(BrowseInputs inputs, Clock clock, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    const QString &query() const { return _query; }
    bool hasList() const;
    bool hasAccount() const;
    bool searching() const { return hasList() && !_query.isEmpty(); }
    bool noResults() const { return searching() && _rows.isEmpty(); }
    HomeRowModel *rowModel() { return &_rowModel; }
    int dataRevision() const { return _dataRevision; }
    const QList<HomeRow> &homeRows() const { return _rows; }
    QVariantList sectionCards() const;
    QString accountText() const { return _account.text; }
    QString accountColour() const { return _account.colour; }
    bool focusSearch() const;

    // The field's text as typed; false when the normalised text is the same
    // as the last one asked for. In the app the catalogue's names are
    // searched on a worker thread and the rows follow when it is done (a
    // newer text supersedes it); an empty text applies at once.
    Q_INVOKABLE bool setQuery(const QString &text);
    // The field's text as it is typed, before its pause ends: its names are
    // searched on a worker meanwhile (one search at a time, the newest text
    // next), so that setQuery with that text shows its rows without waiting
    // for the search. Nothing on screen changes.
    Q_INVOKABLE void prepareQuery(const QString &text);
    // Stores the recent row's section ("all", "live", "movie", "series").
    Q_INVOKABLE void selectRecent(const QString &key);
    // The list a channel opened from a row switches through.
    Q_INVOKABLE QStringList channelKeys(const QString &rowKey) const;
    Q_INVOKABLE QStringList itemKeys(const QString &rowKey) const;
    Q_INVOKABLE void clearRecent();
    Q_INVOKABLE void rebuild();


Q_SIGNALS:
    void changed();

private:
    const HomeRow *_row(const QString &key) const;
    void _build(bool newData, const HomeRows::Scan *scanned = nullptr);
    void _startSearch();
    void _prepare();

    BrowseInputs _inputs;
    Clock _clock;
    HomeRows _home;
    QString _query;
    // The text last asked for; _query once its rows are shown.
    QString _wanted;
    quint64 _searchRun = 0;
    // Searches on a worker (the app); tests' own services search at once.
    bool _searchAside = false;
    // A search started while the text was typed: its text, the catalogue it
    // reads and its answer; the text typed while it ran is searched next.
    struct Prepared {
        QString query;
        CatalogPtr catalog;
        QFuture<HomeRows::Scan> scan;
    };
    Prepared _prepared;
    QString _prepareNext;
    QList<HomeRow> _rows;
    HomeRowModel _rowModel;
    int _dataRevision = 0;
    HomeAccountLine _account;
    // The account line reads the application state; tests' own services
    // have no account.
    bool _appAccount = false;
};

// Home's sizes for QML (singleton HomeRules).
class HomeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Poster width of a row for a window width; channel cards are 0.9 ×
    // the strip of 1.5 × that.
    Q_INVOKABLE static double posterWidth(double windowWidth);
    // {iconSize, iconInset, gap, sideInset} for the cards' available width:
    // large, medium, or compact without an icon.
    Q_INVOKABLE static QVariantMap cardMetrics(double availableWidth);
};

} // namespace zelvo
