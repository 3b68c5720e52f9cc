/*
 * Turns a native call into a PipEvent: kindNamed picks the kind from the method name, then
 * fromCall reads the argument map field by field. A missing or unusable entry does not reject the
 * event; it leaves that field empty or at its default, so the listener still gets the rest.
 */
#include "player/pip/pipevent.h"

#include "player/channelnumber.h"

#include <QVariantMap>

#include <array>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// In the order of PipEventKind, since kindNamed casts the index: "failed" at 2 becomes
// PipEventKind::failed. A new kind needs its name at the same place and a larger array size.
const std::array<QString, 6> kKindNames{QStringLiteral("restore"),  QStringLiteral("closed"),
                                        QStringLiteral("failed"),   QStringLiteral("progress"),
                                        QStringLiteral("starting"), QStringLiteral("stage")};

std::optional<std::chrono::milliseconds> millis(const QVariant &value)
{
    const auto ms = channelNumber(value, 0, std::numeric_limits<qint64>::max() / 2);
    return ms ? std::optional(std::chrono::milliseconds(*ms)) : std::nullopt;
}

std::optional<int> nonZero(const QVariant &value)
{
    const auto n = channelNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Zero counts as no code, so 0 reads as empty while -1 and 404 are kept.
    return n && *n != 0 ? std::optional<int>(int(*n)) : std::nullopt;
}

std::optional<QString> text(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<PipEventKind> PipEvent::kindNamed(const QString &method)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == method)
            return PipEventKind(i);
    }
    return std::nullopt;
}

PipEvent PipEvent::fromCall(PipEventKind kind, const QVariant &argument)
{
    const QVariantMap map = argument.typeId() == QMetaType::QVariantMap ? argument.toMap() : QVariantMap();
    PipEvent event;
    event.kind = kind;
    event.position = millis(map.value(QStringLiteral("positionMs")));
    event.duration = millis(map.value(QStringLiteral("durationMs")));
    event.reason = text(map.value(QStringLiteral("reason")));
    event.detail = text(map.value(QStringLiteral("detail")));
    event.stage = text(map.value(QStringLiteral("stage")));
    event.elapsed = millis(map.value(QStringLiteral("elapsedMs")));
    event.domain = text(map.value(QStringLiteral("domain")));
    event.code = nonZero(map.value(QStringLiteral("code")));
    event.httpStatus = nonZero(map.value(QStringLiteral("httpStatus")));
    const QVariant retried = map.value(QStringLiteral("retried"));
    event.retried = retried.typeId() == QMetaType::Bool && retried.toBool();
    const QVariant playing = map.value(QStringLiteral("playing"));
    // An explicit false alone means paused; a missing entry, or a number 0, reads as playing.
    // retried above is the reverse and needs an explicit true.
    event.playing = !(playing.typeId() == QMetaType::Bool && !playing.toBool());
    return event;
}

} // namespace zelvo
