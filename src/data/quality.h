#pragma once

#include <QString>
#include <QStringView>

namespace zelvo {

// What a stream's name says about its channel and its picture.
struct QualityInfo {
    QString mergeKey;   // equal for every stream of one channel
    QString cleanName;  // the name without quality, modifier and bitrate marks
    QString label;      // "FHD", "HD HEVC", "RAW", "Standart", ...
    qint64 rank = 0;    // higher is better picture
};

QualityInfo parseQuality(QStringView name);
// The same worked out by the patterns for every name; parseQuality takes a
// quicker way for most names, which must give the same.
QualityInfo parseQualityByPatterns(QStringView name);

// parseQuality(name).mergeKey, worked out without the rest; guide channel
// names are matched with it.
QString guideNameKey(QStringView name);

} // namespace zelvo
