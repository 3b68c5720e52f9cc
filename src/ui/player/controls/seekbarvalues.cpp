/*
 * Turns player state, settings and picture bytes into the plain numbers, strings and maps the seek
 * bars show; each function works alone and keeps no state.
 */
#include "ui/player/controls/seekbarvalues.h"

#include "data/settings/settingsstore.h"
#include "player/mpv/mpvplayer.h"
#include "state/appstate.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

double seekBarPosition(const MpvPlayer *player, std::optional<double> scrubMs)
{
    if (scrubMs)
        return std::round(*scrubMs);
    // The player counts in seconds and the bar in ms, so 12.5 becomes 12500; an unknown position
    // or no player gives 0.
    return player ? player->position().value_or(0) * 1000 : 0;
}

double seekBarDuration(const MpvPlayer *player)
{
    // A negative duration is raised to 0, so it reads the same as an unknown one.
    return player ? std::max(0.0, player->duration().value_or(0) * 1000) : 0;
}

QString previewSizeName()
{
    AppState &state = AppState::instance();
    // Without loaded settings the medium size stands in, as it does for a value the switch doesn't
    // name.
    const SkipPreviewSize size =
        state.hasSettings() ? state.settings().playerShortcuts().previewSize() : SkipPreviewSize::medium;
    switch (size) {
    case SkipPreviewSize::small:
        return QStringLiteral("small");
    case SkipPreviewSize::large:
        return QStringLiteral("large");
    default:
        return QStringLiteral("medium");
    }
}

QString jpegDataUrl(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return {};
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QVariantMap feedbackMap(const QString &icon, const QString &text, double alignment)
{
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("text"), text}, {QStringLiteral("alignment"), alignment}};
}

QVariantMap feedbackMap(const std::optional<SkipFeedback> &feedback)
{
    return feedback ? feedbackMap(feedback->icon, feedback->text, feedback->alignment) : QVariantMap();
}

} // namespace zelvo
