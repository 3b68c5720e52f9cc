#pragma once

#include "player/screens/seekaccumulator.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvo {

class MpvPlayer;

// What the seek bars of the player screens show, shared by the screens:
// the position in ms (the drag's value while it lasts), the duration in ms
// (0 unknown), the preview size setting's name, a thumbnail as a data URL
// and the skip feedback as the gesture overlay takes it.
double seekBarPosition(const MpvPlayer *player, std::optional<double> scrubMs);
double seekBarDuration(const MpvPlayer *player);
// "small", "medium" or "large".
QString previewSizeName();
// Empty for no picture.
QString jpegDataUrl(const QByteArray &jpeg);
QVariantMap feedbackMap(const QString &icon, const QString &text, double alignment);
// A run of skips as the overlay reads it; empty with none.
QVariantMap feedbackMap(const std::optional<SkipFeedback> &feedback);

} // namespace zelvo
