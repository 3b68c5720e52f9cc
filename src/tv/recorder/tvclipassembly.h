#pragma once

#include <QList>
#include <QString>

namespace zelvo {

// One segment file of a clip and the times it covers (epoch ms).
struct TvClipInput {
    QString path;
    qint64 started = 0;
    qint64 ended = 0;
};

// Joins a clip's segment files into one MPEG-TS file at path, streaming
// whole 188-byte packets. The first segment, when it began before the
// window start, is entered at the window's share of its length and then at
// the first keyframe within 4 MiB (on into the next segments when its rest
// holds none), with the PAT and PMT written first.
// Blocking file work for a worker thread; false on any error, with the
// partial file left for the caller to delete.
bool assembleClip(const QList<TvClipInput> &segments, qint64 windowStart, const QString &path);

} // namespace zelvo
