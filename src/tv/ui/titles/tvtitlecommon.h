#pragma once

#include "data/userstore/userstore.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QQuickItem;

namespace zelvo {


// The summary line under a title: year (else the release date), running
// time, genre, "★ r/10" when rated, "IMDb r", joined by " • ".
QString tvDetailMeta(const QString &genre, std::optional<int> year, double rating,
                     std::optional<QString> released = std::nullopt, std::optional<qint64> runtimeSecs = std::nullopt,
                     std::optional<QString> runtimeText = std::nullopt, std::optional<QString> imdb = std::nullopt);

// The value under key as trimmed text; none when absent or blank.
std::optional<QString> tvInfoText(const QJsonObject &info, const QString &key);

// What the movie and series page states share: the user store of the
// account open at creation (an account closed under the page leaves it as
// none), and a rebuild when its favourites or history change.
class TvTitlePageBase : public QObject {
    Q_OBJECT
public:
    explicit TvTitlePageBase(QObject *parent = nullptr);
    ~TvTitlePageBase() override;

    UserStore *store() const { return _store.data(); }

    // The page rebuilds (after the current frame when one is being built).
    virtual void onUserData();
    // Opens the player over context, waits until it closes, then onUserData.
    QCoro::Task<void> openPage(QQuickItem *context, TvPlayerScreen screen);

Q_SIGNALS:
    // The page's values changed: QML reads them again.
    void rebuilt();

protected:
    QPointer<UserStore> _store;
};

} // namespace zelvo
