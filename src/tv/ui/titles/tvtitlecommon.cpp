#include "tv/ui/titles/tvtitlecommon.h"

#include "data/formatting.h"
#include "l10n/applocalizationsdelegate.h"
#include "state/appstate.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "ui/kit/cards/watchmarkrules.h"

#include <QJSValue>
#include <QJsonValue>
#include <QTimer>

#include <chrono>

namespace zelvo {

namespace {

// A value from QML may come wrapped as a script value.
QVariant unwrapped(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QString tvDetailMeta(const QString &genre, std::optional<int> year, double rating, std::optional<QString> released,
                     std::optional<qint64> runtimeSecs, std::optional<QString> runtimeText,
                     std::optional<QString> imdb)
{
    return tvDetailMeta(*AppLocalizationsDelegate::active(), genre, year, rating, std::move(released), runtimeSecs,
                        std::move(runtimeText), std::move(imdb));
}

QString tvDetailMeta(const AppLocalizations &l, const QString &genre, std::optional<int> year, double rating,
                     std::optional<QString> released, std::optional<qint64> runtimeSecs,
                     std::optional<QString> runtimeText, std::optional<QString> imdb)
{
    QStringList parts;
    if (year)
        parts.append(QString::number(*year));
    else if (const std::optional<QString> date = nonBlank(released))
        parts.append(*date);
    if (runtimeSecs && *runtimeSecs > 0)
        parts.append(formatRuntime(l, std::chrono::seconds(*runtimeSecs)));
    else if (const std::optional<QString> text = nonBlank(runtimeText))
        parts.append(*text);
    if (const std::optional<QString> kind = nonBlank(genre))
        parts.append(*kind);
    if (rating > 0)
        parts.append(QStringLiteral("★ %1/10").arg(QString::number(rating, 'f', 1)));
    if (const std::optional<QString> score = nonBlank(imdb))
        parts.append(QStringLiteral("IMDb ") + *score);
    return parts.join(QStringLiteral(" • "));
}

bool tvResumable(const std::optional<Progress> &progress)
{
    return progress && progress->positionMs > 15000 && !progress->finished();
}

std::optional<QString> tvInfoText(const QJsonObject &info, const QString &key)
{
    const QJsonValue value = info.value(key);
    if (value.isString())
        return nonBlank(value.toString());
    // Providers send some fields as numbers (ratings, years) or flags.
    if (value.isDouble() || value.isBool())
        return nonBlank(value.toVariant().toString());
    return std::nullopt;
}

ItemPtr tvTitleItemOf(const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    const QString key = plain.metaType() != QMetaType::fromType<QString>() && plain.canConvert<QVariantMap>()
        ? plain.toMap().value(QStringLiteral("key")).toString()
        : plain.toString();
    return key.isEmpty() ? nullptr : AppState::instance().catalog()->item(key);
}

std::optional<ItemList> tvTitleItemsOf(const QVariant &list)
{
    const QVariant plain = unwrapped(list);
    if (!plain.isValid() || plain.isNull())
        return std::nullopt;
    ItemList items;
    for (const QVariant &each : plain.toList()) {
        if (ItemPtr item = tvTitleItemOf(each))
            items.append(std::move(item));
    }
    return items;
}

TvTitlePageBase::TvTitlePageBase(QObject *parent)
    : QObject(parent), _store(AppState::instance().userStore())
{
    if (!_store)
        return;
    // Favourites and folders; watched marks, progress and the recent list.
    connect(_store, &UserStore::listsVersionChanged, this, [this] { onUserData(); });
    connect(_store, &UserStore::historyVersionChanged, this, [this] { onUserData(); });
    // The account closed under the page: it shows no account's data any more,
    // once the closing is over.
    connect(_store, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
}

TvTitlePageBase::~TvTitlePageBase() = default;

void TvTitlePageBase::setView(QQuickItem *view)
{
    if (view == _view)
        return;
    _view = view;
    _hadView = _hadView || view;
    Q_EMIT viewChanged();
}

bool TvTitlePageBase::favorite() const
{
    const ItemPtr item = titleItem();
    return _store && item && _store->isFavorite(item->key);
}

QString TvTitlePageBase::markLabel() const
{
    const ItemPtr item = titleItem();
    return item ? watchMarkLabel(WatchMark::of(_store, *item), *AppLocalizationsDelegate::active()) : QString();
}

bool TvTitlePageBase::markWatched() const
{
    const ItemPtr item = titleItem();
    return item && WatchMark::of(_store, *item).watched;
}

QString TvTitlePageBase::favoriteLabel() const
{
    return favoriteText(*AppLocalizationsDelegate::active(), favorite());
}

QString TvTitlePageBase::favoriteText(const AppLocalizations &l, bool favorite)
{
    return favorite ? l.pick(QStringLiteral("Remove from Favorites"), QStringLiteral("Favorilerden çıkar"))
                    : l.pick(QStringLiteral("Add to Favorites"), QStringLiteral("Favorilere ekle"));
}

void TvTitlePageBase::classBegin()
{
    _making = true;
}

void TvTitlePageBase::componentComplete()
{
    _making = false;
    setUp();
}

void TvTitlePageBase::toggleFavorite()
{
    const ItemPtr item = titleItem();
    if (_store && item)
        _store->toggleFavorite(item->key);
    onUserData();
}

void TvTitlePageBase::onUserData()
{
    rebuild();
}

void TvTitlePageBase::rebuild()
{
    if (gone())
        return;
    if (_rebuilding || _making) {
        _rebuildLater();
        return;
    }
    _rebuilding = true;
    Q_EMIT rebuilt();
    _rebuilding = false;
}

void TvTitlePageBase::_rebuildLater()
{
    if (_rebuildWaiting)
        return;
    _rebuildWaiting = true;
    QPointer<TvTitlePageBase> self(this);
    auto then = [self] {
        if (!self)
            return;
        self->_rebuildWaiting = false;
        self->rebuild();
    };
    if (_view && _view->window())
        tvAfterNextFrame(_view, then);
    else
        QTimer::singleShot(0, this, then);
}

QCoro::Task<void> TvTitlePageBase::openPage(QQuickItem *context, TvPlayerRequest screen)
{
    if (!TvHooks::openPlayer)
        co_return;
    QPointer<TvTitlePageBase> self(this);
    QCoro::Task<void> playing = TvHooks::openPlayer(context, std::move(screen));
    co_await playing;
    if (self)
        self->onUserData();
}

} // namespace zelvo
