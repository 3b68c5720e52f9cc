#include "ui/player/sheets/audiosheetmodel.h"

#include "ui/kit/l10n.h"

namespace zelvo {

AudioSheetModel::AudioSheetModel(QObject *parent)
    : TrackSheetModel(QStringLiteral("aid"), QStringLiteral("audio"), parent)
{
}

void AudioSheetModel::setDelay(AudioDelay *delay)
{
    if (delay == _delay)
        return;
    disconnect(_delayWatch);
    _delay = delay;
    if (delay)
        _delayWatch = connect(delay, &AudioDelay::changed, this, &TrackSheetModel::changed);
    emit changed();
}

QString AudioSheetModel::title() const
{
    QStringList ids;
    for (const SheetTrack &track : tracks())
        ids.append(track.id);
    return L10n::active()->pick(QStringLiteral("Audio (%1)"), QStringLiteral("Ses (%1)")).arg(pickableTrackCount(ids));
}

QVariantList AudioSheetModel::rows() const
{
    const L10nPtr l = L10n::active();
    const QString current = currentId();
    QVariantList rows;
    for (const SheetTrack &track : tracks()) {
        if (track.id == u"auto")
            continue;
        rows.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("name"), trackDisplayName(*l, track.id, track.title, track.language)},
                                {QStringLiteral("marked"), track.id == current}});
    }
    return rows;
}

QVariantList AudioSheetModel::delaySteps() const
{
    return stepsWith(QStringLiteral("Audio delay %1 s"), QStringLiteral("Ses gecikmesi %1 sn"),
                     QStringLiteral("audioDelay"));
}

QString AudioSheetModel::delayText() const { return secondsText(_delay ? _delay->seconds() : 0.0); }

void AudioSheetModel::select(const QString &id)
{
    selectTrack(_player, QStringLiteral("aid"), id);
}

void AudioSheetModel::stepDelay(double step)
{
    if (_delay)
        _delay->set(_player, _delay->seconds() + step);
}

} // namespace zelvo
