/*
 * Turns the loosely typed calls of the media channel into SessionCommand values, and those into
 * log text. The call's method picks the map key that holds the name, the name's place in one table
 * gives the action, and the remaining entries are read according to what that action requires. A
 * missing name or required number rejects the whole call, while a bad optional entry is simply
 * left out.
 */
#include "player/platform/sessioncommand.h"

#include "player/channelnumber.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// The order must match SessionAction, because a name's index is cast to the action and back:
// "seekTo" at index 4 is SessionAction::seekTo.
const std::array<QString, 13> kNames{
    QStringLiteral("play"),       QStringLiteral("pause"),          QStringLiteral("toggle"),
    QStringLiteral("stop"),       QStringLiteral("seekTo"),         QStringLiteral("skip"),
    QStringLiteral("interruptionBegan"), QStringLiteral("interruptionEnded"),
    QStringLiteral("focusLoss"),  QStringLiteral("focusLossTransient"), QStringLiteral("focusGain"),
    QStringLiteral("duck"),       QStringLiteral("noisy")};

constexpr int kFirstAudioEvent = int(SessionAction::interruptionBegan);

// A finite number in range, rounded; none otherwise.
std::optional<qint64> roundedNumber(const QVariant &value)
{
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 2;
    return channelNumber(value, -limit, limit);
}

} // namespace

QString sessionActionName(SessionAction action)
{
    return kNames[std::size_t(action)];
}

std::optional<SessionCommand> SessionCommand::fromCall(const QString &method, const QVariant &arguments)
{
    // Arguments of another type read as an empty map, so the name lookup below finds nothing and
    // the call is rejected.
    const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
    const bool isCommand = method == QLatin1String("command");
    if (!isCommand && method != QLatin1String("audio"))
        return std::nullopt;
    const QVariant name = map.value(isCommand ? QStringLiteral("action") : QStringLiteral("event"));
    if (name.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto found = std::find(kNames.begin(), kNames.end(), name.toString());
    if (found == kNames.end())
        return std::nullopt;
    const auto action = SessionAction(found - kNames.begin());
    // Rejects a name from the wrong half of the table: "pause" has index 1, below the first audio
    // event at 6, so in an "audio" call both sides are false and equal.
    if ((int(action) >= kFirstAudioEvent) == isCommand)
        return std::nullopt;

    const std::optional<qint64> position = roundedNumber(map.value(QStringLiteral("positionMs")));
    const std::optional<qint64> seconds = roundedNumber(map.value(QStringLiteral("seconds")));
    if ((action == SessionAction::seekTo && !position) || (action == SessionAction::skip && !seconds))
        return std::nullopt;

    SessionCommand command;
    command.action = action;
    // A position before the start is raised to 0: -300 gives 0 ms.
    if (position)
        command.position = std::chrono::milliseconds(std::max<qint64>(*position, 0));
    command.seconds = seconds;
    const QVariant resume = map.value(QStringLiteral("shouldResume"));
    command.shouldResume = resume.typeId() == QMetaType::Bool && resume.toBool();
    const QVariant reason = map.value(QStringLiteral("reason"));
    if (reason.typeId() == QMetaType::QString)
        command.reason = reason.toString();
    return command;
}

QString SessionCommand::toString() const
{
    QString text = QStringLiteral("SessionCommand(") + sessionActionName(action);
    if (position)
        text += QStringLiteral(" %1ms").arg(qint64(position->count()));
    if (seconds)
        text += QStringLiteral(" %1s").arg(*seconds);
    if (shouldResume)
        text += QStringLiteral(" resume");
    return text + QLatin1Char(')');
}

} // namespace zelvo
