/*
 * Turns mpv's track list into entries for a selection sheet, names them, and reads or sets the
 * chosen track. The ids "auto" and "no" stand beside the real track ids throughout. The last
 * functions format and step delay values.
 */
#include "player/screens/sheettracks.h"

#include "data/formatting.h"
#include "data/langinfo.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

// The list always starts with "auto" and "no", even when no track has the wanted type.
QList<SheetTrack> tracksOf(const QVariantList &trackList, const QString &type)
{
    QList<SheetTrack> tracks{{QStringLiteral("auto"), {}, {}, false, false},
                             {QStringLiteral("no"), {}, {}, false, false}};
    for (const QVariant &entry : trackList) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("type")).toString() != type)
            continue;
        SheetTrack track;
        track.id = map.value(QStringLiteral("id")).toString();
        track.title = map.value(QStringLiteral("title")).toString();
        const QString lang = map.value(QStringLiteral("lang")).toString();
        if (!lang.isEmpty())
            track.language = lang;
        track.data = map.value(QStringLiteral("external")).toBool();
        track.selected = map.value(QStringLiteral("selected")).toBool();
        tracks.append(track);
    }
    return tracks;
}

// Neither fixed entry is marked selected, so "auto" is the answer when no track is.
QString selectedTrackId(const QList<SheetTrack> &tracks)
{
    for (const SheetTrack &track : tracks) {
        if (track.selected)
            return track.id;
    }
    return QStringLiteral("auto");
}

QString trackDisplayName(const AppLocalizations &l, const QString &id, const std::optional<QString> &title,
                         const std::optional<QString> &language)
{
    if (id == u"no")
        return l.pick(QStringLiteral("Off"), QStringLiteral("Kapalı"));
    QStringList parts;
    // A language that cannot be normalised is shown as it came; with neither language nor title,
    // the id makes the name, such as "Track 3".
    if (const std::optional<QString> code = normalizeLangCode(language))
        parts.append(langName(l, *code));
    else if (language && !language->isEmpty())
        parts.append(*language);
    if (title && !title->isEmpty())
        parts.append(*title);
    if (parts.isEmpty())
        return l.pick(QStringLiteral("Track %1"), QStringLiteral("İz %1")).arg(id);
    return parts.join(QStringLiteral(" \u00B7 "));
}

int pickableTrackCount(const QStringList &ids)
{
    return int(std::count_if(ids.cbegin(), ids.cend(),
                             [](const QString &id) { return id != u"auto" && id != u"no"; }));
}

// Both parameters are taken by value, since the coroutine must own them across the await. An
// absent player, a failed reply and an empty value all give nullopt.
QCoro::Task<std::optional<QString>> mpvTrackId(QPointer<MpvPlayer> player, QString property)
{
    if (!player)
        co_return std::nullopt;
    const MpvReply reply = co_await player->getProperty(property);
    if (!reply.ok())
        co_return std::nullopt;
    // libmpv gives "no" as the flag false.
    const QString text = reply.value.typeId() == QMetaType::Bool
        ? (reply.value.toBool() ? QStringLiteral("auto") : QStringLiteral("no"))
        : reply.value.toString();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

void selectTrack(MpvPlayer *player, const QString &property, const QString &id)
{
    if (!player)
        return;
    // Track numbers go to mpv as integers, "auto" and "no" as strings.
    bool number = false;
    const int value = id.toInt(&number);
    player->setProperty(property, number ? QVariant(value) : QVariant(id));
}

QString delayStepLabel(double step)
{
    const double size = std::abs(step);
    // Whole steps lose their decimals: 1 gives "+1", 0.5 gives "+0.5".
    const QString digits = size == std::floor(size) ? QString::number(int(size)) : QString::number(size, 'f', 1);
    return (step < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + digits;
}

// -0.04 rounds to negative zero and is printed as "0.0".
QString oneDecimal(double value)
{
    // -0.0 would print with a sign.
    const double rounded = std::round(value * 10.0) / 10.0;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

double steppedDelay(double value, double limit)
{
    // std::clamp would let NaN through; infinities also become 0 here, not the limit.
    if (!std::isfinite(value))
        value = 0;
    // The trip through text drops binary residue, so 0.1 + 0.2 gives 0.3 and repeated steps do not
    // drift. limit must not be negative.
    return oneDecimal(std::clamp(value, -limit, limit)).toDouble();
}

} // namespace zelvo
