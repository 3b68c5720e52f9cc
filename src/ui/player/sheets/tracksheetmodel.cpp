/*
 * Keeps the player and fallback track id that a track sheet works from, and builds the texts its
 * subclasses share. Changes in the player's state are relayed as changed, and track lists are read
 * from the player on each call. The fallback is fetched asynchronously by open, so the player has
 * to be set first.
 */
#include "ui/player/sheets/tracksheetmodel.h"

#include "ui/kit/l10n.h"

namespace zelvo {

TrackSheetModel::TrackSheetModel(QString property, QString type, QObject *parent)
    : QObject(parent), _property(std::move(property)), _type(std::move(type))
{
}

void TrackSheetModel::setPlayerObject(QObject *object)
{
    auto *player = qobject_cast<MpvPlayer *>(object);
    if (player == _player)
        return;
    // The old connection goes first, so a replaced player can't keep triggering updates, and its
    // fallback id is dropped with it.
    disconnect(_watch);
    _player = player;
    _fallback.reset();
    if (player)
        _watch = connect(player, &MpvPlayer::stateChanged, this, &TrackSheetModel::changed);
    emit changed();
}

void TrackSheetModel::open()
{
    QPointer<TrackSheetModel> self(this);
    // State travels as parameters because they are copied into the coroutine frame; captures would
    // die with the temporary lambda.
    [](QPointer<TrackSheetModel> model, QPointer<MpvPlayer> player, QString property) -> QCoro::Task<> {
        const std::optional<QString> id = co_await mpvTrackId(player, property);
        // The sheet may have gone or switched players during the wait, and the id would then
        // belong to another player.
        if (!model || model->_player != player)
            co_return;
        model->_fallback = id;
        emit model->changed();
    }(self, _player, _property);
}

QList<SheetTrack> TrackSheetModel::tracks() const
{
    return tracksOf(_player ? _player->trackList() : QVariantList(), _type);
}

QString TrackSheetModel::currentId() const
{
    const QString selected = selectedTrackId(tracks());
    if (selected != u"auto")
        return selected;
    return _fallback.value_or(QStringLiteral("auto"));
}

QVariantList TrackSheetModel::stepsWith(const QString &english, const QString &turkish, const QString &keyPrefix) const
{
    QVariantList steps;
    // Fixed one-decimal formatting gives stable keys: the prefix followed by "-1.0", "-0.1", "0.1"
    // or "1.0".
    for (const double step : {-1.0, -0.1, 0.1, 1.0}) {
        const QString label = delayStepLabel(step);
        steps.append(QVariantMap{{QStringLiteral("step"), step},
                                 {QStringLiteral("label"), label},
                                 {QStringLiteral("tooltip"), L10n::active()->pick(english, turkish).arg(label)},
                                 {QStringLiteral("key"), keyPrefix + QString::number(step, 'f', 1)}});
    }
    return steps;
}

QString TrackSheetModel::secondsText(double seconds) const
{
    return L10n::active()->pick(QStringLiteral("%1 s"), QStringLiteral("%1 sn")).arg(oneDecimal(seconds));
}

} // namespace zelvo
