#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstring>
#include <optional>

// MPEG-TS helpers of the live relay and the recorder: cut byte streams at
// packet boundaries and find a picture a decoder can start with. They only
// read the buffer and never fail on short or damaged input.
namespace zelvo {

constexpr qsizetype kTsPacket = 188;

// Offset of the first packet boundary: a 0x47 confirmed by another 188 bytes
// later, or too close to the end to be confirmed. -1 when there is none.
qsizetype tsSyncAt(QByteArrayView bytes);

struct TsKeyframes {
    QByteArray head;          // the PAT packet, then the PMT packet (376 bytes)
    QList<qsizetype> offsets; // packets that start a keyframe, in order
};
// The program's head and keyframe packets; none without a PAT, a PMT and a
// recognised video stream.
std::optional<TsKeyframes> tsKeyframes(QByteArrayView bytes);

struct TsKeyframeStart {
    qsizetype offset;
    QByteArray head;
};
// The first packet flagged as a random access point, for a buffer that
// begins at a packet boundary; the PMT is only looked for after the PAT.
std::optional<TsKeyframeStart> tsKeyframeStart(QByteArrayView bytes);

namespace ts {

struct SectionSpan {
    qsizetype start;   // the table id
    qsizetype dataEnd; // where the CRC begins
};

inline int pid(const char *p) { return ((uchar(p[1]) & 0x1F) << 8) | uchar(p[2]); }
inline bool unitStart(const char *p) { return uchar(p[1]) & 0x40; }

// Offset of the payload of the packet at o, or -1.
qsizetype payload(QByteArrayView bytes, qsizetype o);
// A section with this table id that begins and ends in the packet at o.
std::optional<SectionSpan> section(QByteArrayView bytes, qsizetype o, int tableId);
// The video packet at o starts a keyframe of a stream of this type.
bool key(QByteArrayView bytes, qsizetype o, int streamType);
bool isVideoType(int streamType);

// Calls f(offset) for each packet, finding packets again after damaged or
// missing bytes; f returns false to stop.
template <typename F>
void packets(QByteArrayView bytes, F &&f)
{
    const qsizetype n = bytes.size();
    qsizetype pos = tsSyncAt(bytes);
    if (pos < 0)
        return;
    const char *d = bytes.data();
    while (pos + kTsPacket <= n) {
        if (d[pos] == 0x47) {
            if (!f(pos))
                return;
            pos += kTsPacket;
            continue;
        }
        const qsizetype next = tsSyncAt(bytes.sliced(pos));
        if (next < 0)
            return;
        pos += next;
    }
}

} // namespace ts
} // namespace zelvo
