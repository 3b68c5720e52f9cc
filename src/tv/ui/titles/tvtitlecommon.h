#pragma once

#include "data/catalog/catalog.h"
#include "data/userstore/userstore.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zelvo {

class AppLocalizations;


// The summary line under a title: year (else the release date), running
// time, genre, "★ r/10" when rated, "IMDb r", joined by " • ".
// In the views' language; the second form in the one given.
QString tvDetailMeta(const QString &genre, std::optional<int> year, double rating,
                     std::optional<QString> released = std::nullopt, std::optional<qint64> runtimeSecs = std::nullopt,
                     std::optional<QString> runtimeText = std::nullopt, std::optional<QString> imdb = std::nullopt);
QString tvDetailMeta(const AppLocalizations &l, const QString &genre, std::optional<int> year, double rating,
                     std::optional<QString> released = std::nullopt, std::optional<qint64> runtimeSecs = std::nullopt,
                     std::optional<QString> runtimeText = std::nullopt, std::optional<QString> imdb = std::nullopt);

// The value under key as trimmed text; none when absent or blank.
std::optional<QString> tvInfoText(const QJsonObject &info, const QString &key);

// A stored play position worth resuming from: past the opening (15 s) and
// not finished. Movies and episodes both go by it.
bool tvResumable(const std::optional<Progress> &progress);

// The catalogue item a page was given: an item key, or a card map with
// "key", looked up in the open catalogue; null when it is not there.
ItemPtr tvTitleItemOf(const QVariant &value);
// The items of a list given the same way, those the catalogue knows, in
// order; none when no list was given.
std::optional<ItemList> tvTitleItemsOf(const QVariant &list);

// What the movie and series page states share: the user store of the
// account open at creation (an account closed under the page leaves it as
// none), and a rebuild when its favourites or history change. In QML the
// page sets `view` to itself and binds to the values, which change with
// rebuilt(); the favourites button and the watched mark read them here.
class TvTitlePageBase : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    // The page item: the player opens over it, and once it has gone the
    // page rebuilds no more.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY rebuilt)
    Q_PROPERTY(bool favorite READ favorite NOTIFY rebuilt)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY rebuilt)
    // The watched mark of the title: its label (empty: no mark) and
    // whether it is watched whole.
    Q_PROPERTY(QString markLabel READ markLabel NOTIFY rebuilt)
    Q_PROPERTY(bool markWatched READ markWatched NOTIFY rebuilt)
public:
    explicit TvTitlePageBase(QObject *parent = nullptr);
    ~TvTitlePageBase() override;

    UserStore *store() const { return _store.data(); }

    QQuickItem *view() const { return _view.data(); }
    void setView(QQuickItem *view);
    // The page was shown and has gone since.
    bool gone() const { return _hadView && !_view; }

    bool hasStore() const { return _store != nullptr; }
    bool favorite() const;
    QString markLabel() const;
    bool markWatched() const;
    QString favoriteLabel() const;
    // "Remove from Favorites" / "Add to Favorites".
    static QString favoriteText(const AppLocalizations &l, bool favorite);

    // Adds or removes the title from the favourites (with an account),
    // then rebuilds.
    Q_INVOKABLE void toggleFavorite();

    // The page rebuilds (after the current frame when one is being built).
    virtual void onUserData();
    // Opens the player over context, waits until it closes, then onUserData.
    QCoro::Task<void> openPage(QQuickItem *context, TvPlayerRequest screen);

    // Made by QML: setUp() runs once the page's objects are complete.
    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    // The page's values changed: QML reads them again.
    void rebuilt();
    void viewChanged();

protected:
    // What the page starts with once its values are set (QML calls it when
    // the page is complete; C++ calls it itself).
    virtual void setUp() {}
    // The title the favourites button and the mark are about (none here).
    virtual ItemPtr titleItem() const { return nullptr; }
    // Emits rebuilt(), unless the page has gone. While the page is still
    // being made, or while its views are reading the values of a rebuild,
    // it waits for the next frame (once, however often it is asked).
    void rebuild();

    QPointer<UserStore> _store;

private:
    void _rebuildLater();

    QPointer<QQuickItem> _view;
    bool _hadView = false;
    bool _making = false;
    bool _rebuilding = false;
    bool _rebuildWaiting = false;
};

} // namespace zelvo
