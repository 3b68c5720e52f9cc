#pragma once

#include "player/creditstiming.h"
#include "player/mpv/mpvplayer.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace zelvo {

// The technical facts of the playing stream, as the stream-information
// rows show them; every field but playerName may be missing.
struct StreamInfo {
    QString playerName = QStringLiteral("mpv");
    std::optional<QString> format;
    std::optional<QString> videoCodec;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> fps;
    std::optional<QString> hardwareDecoder;
    std::optional<double> videoBitrate; // bits per second
    std::optional<QString> audioCodec;
    std::optional<int> audioChannels;
    std::optional<int> sampleRate;      // Hz
    std::optional<double> audioBitrate; // bits per second
    std::optional<double> bufferedAhead; // seconds
    std::optional<double> downloadRate;  // bytes per second
};

// Reads the fourteen properties at once; what libmpv cannot tell (or tells
// as no number where one is due) stays missing. Without a player only
// playerName is set.
QCoro::Task<StreamInfo> readMpvStreamInfo(QPointer<MpvPlayer> player);

// The chapters of what plays, from "chapter-list" or, failing that, one
// chapter property at a time; an empty list on any failure.
QCoro::Task<QList<MediaChapter>> readMpvChapters(QPointer<MpvPlayer> player);

} // namespace zelvo
