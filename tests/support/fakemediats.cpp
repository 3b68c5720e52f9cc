/*
 * Plays a short transport stream as an endless one by patching packets while they are copied out.
 * The constructor cuts the input to whole packets and measures how long one round lasts; next()
 * copies packets and passes each to shift(), which adjusts counters and times from the second
 * round on. The position, the round number and the last counter per PID carry over between calls,
 * so packets must go through shift() in stream order.
 */
#include "support/fakemediats.h"

#include <QHash>

namespace zelvo::test {

namespace {

constexpr qsizetype kPacket = 188;
constexpr qint64 kWrap = qint64(1) << 33; // time stamps count 33 bits

// The PID has 13 bits, five from byte 1 and eight from byte 2, so it is at most 8191 and fits the
// counter table.
int pidOf(const unsigned char *p)
{
    return ((p[1] & 0x1f) << 8) | p[2];
}

// The adaptation field must exist and hold at least 7 bytes, one of flags and six of PCR, before
// the PCR flag counts.
bool hasPcr(const unsigned char *p)
{
    return (p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10);
}

// Joins the 33-bit base, in 90 kHz ticks, with the 9-bit extension into one count at 27 MHz.
qint64 readPcr(const unsigned char *p)
{
    const qint64 base = (qint64(p[6]) << 25) | (qint64(p[7]) << 17) | (qint64(p[8]) << 9)
        | (qint64(p[9]) << 1) | (p[10] >> 7);
    return base * 300 + (((p[10] & 1) << 8) | p[11]);
}

// Splits the count again: 1000 becomes base 3 and extension 100, which readPcr() turns back into 3
// * 300 + 100. The 0x7e sets the six reserved bits between the two.
void writePcr(unsigned char *p, qint64 pcr)
{
    const qint64 base = (pcr / 300) % kWrap;
    const int extension = int(pcr % 300);
    p[6] = quint8(base >> 25);
    p[7] = quint8(base >> 17);
    p[8] = quint8(base >> 9);
    p[9] = quint8(base >> 1);
    p[10] = quint8(((base & 1) << 7) | 0x7e | (extension >> 8));
    p[11] = quint8(extension);
}

// The 33 bits lie in groups of 3, 15 and 15, each followed by a marker bit that the shifts drop.
qint64 readStamp(const unsigned char *s)
{
    return (qint64((s[0] >> 1) & 7) << 30) | (qint64(s[1]) << 22) | (qint64(s[2] >> 1) << 15)
        | (qint64(s[3]) << 7) | (s[4] >> 1);
}

void writeStamp(unsigned char *s, qint64 v)
{
    v %= kWrap;
    // Keeps the upper four bits, which tell a PTS from a DTS, and sets the marker bit; the two
    // later groups get theirs below.
    s[0] = quint8((s[0] & 0xf0) | ((v >> 29) & 0x0e) | 1);
    s[1] = quint8(v >> 22);
    s[2] = quint8(((v >> 14) & 0xfe) | 1);
    s[3] = quint8(v >> 7);
    s[4] = quint8(((v << 1) & 0xfe) | 1);
}

// Where the PTS and DTS of a PES header start in the packet, or -1; the
// PES stream id when asked.
void stampOffsets(const unsigned char *p, int *pts, int *dts, int *streamId = nullptr)
{
    *pts = *dts = -1;
    if (!(p[1] & 0x40) || !(p[3] & 0x10))
        return; // no PES starts here
    // The payload follows the 4 header bytes and the adaptation field with its length byte: a
    // field of 20 bytes puts it at 25.
    const int start = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    // 19 bytes reach to the end of a DTS. A PES header that does not leave that much room in its
    // first packet counts as having no stamps.
    if (start + 19 > kPacket || p[start] != 0 || p[start + 1] != 0 || p[start + 2] != 1)
        return;
    switch (p[start + 3]) {
    case 0xbc: case 0xbe: case 0xbf: case 0xf0: case 0xf1: case 0xf2: case 0xf8: case 0xff:
        return; // streams without the optional header
    default:
        break;
    }
    if (streamId)
        *streamId = p[start + 3];
    // 2 means a PTS alone and 3 a PTS followed by a DTS, so testing bit 2 finds the PTS in both
    // cases.
    const int flags = p[start + 7] >> 6;
    if (flags & 2)
        *pts = start + 9;
    if (flags == 3)
        *dts = start + 14;
}

} // namespace

// A cut-off packet at the end is dropped: 1000 bytes become 940, five packets.
FakeMediaTs::FakeMediaTs(const QByteArray &ts)
    : _ts(ts.left(ts.size() / kPacket * kPacket))
{
    _counter.fill(-1);
    const auto *b = reinterpret_cast<const unsigned char *>(_ts.constData());
    struct Span { qint64 first = -1; qint64 last = -1; qint64 count = 0; bool video = false; };
    QHash<int, Span> stamps;
    int pcrPid = -1;
    qint64 firstPcr = -1;
    qint64 lastPcr = -1;
    qsizetype firstPcrAt = 0;
    qsizetype lastPcrAt = 0;
    for (qsizetype at = 0; at < _ts.size(); at += kPacket) {
        const unsigned char *p = b + at;
        // A packet without the sync byte empties the stream and leaves the duration at 0, so
        // isValid() is false.
        if (p[0] != 0x47) {
            _ts.clear();
            return;
        }
        // The first PID with a PCR is the clock for the whole measurement, as clocks of different
        // PIDs need not agree.
        if (hasPcr(p) && (pcrPid < 0 || pidOf(p) == pcrPid)) {
            pcrPid = pidOf(p);
            lastPcr = readPcr(p);
            lastPcrAt = at;
            if (firstPcr < 0) {
                firstPcr = lastPcr;
                firstPcrAt = at;
            }
        }
        int pts = 0;
        int dts = 0;
        int streamId = 0;
        stampOffsets(p, &pts, &dts, &streamId);
        if (pts < 0)
            continue;
        Span &span = stamps[pidOf(p)];
        span.video = (streamId & 0xf0) == 0xe0;
        const qint64 value = readStamp(p + pts);
        // Smallest and largest rather than first and last seen, since B-frames put presentation
        // times out of order.
        span.first = span.first < 0 ? value : qMin(span.first, value);
        span.last = qMax(span.last, value);
        ++span.count;
    }
    // Video carries one picture per PES, so its span plus one frame is the
    // round; audio PES hold several frames and serve only without video.
    qint64 ticks = 0; // 90 kHz
    bool video = false;
    // The hash has no fixed order, so the choice must not depend on it: the first video stream
    // replaces what audio gave, later audio is skipped, and among equals the longest wins.
    for (const Span &span : std::as_const(stamps)) {
        if (span.count < 2 || (video && !span.video))
            continue;
        // The average gap stands for the last frame: 50 pictures 3600 ticks apart span 176400,
        // plus 176400 / 49 = 3600 makes 180000, or 2 s.
        const qint64 round = span.last - span.first + (span.last - span.first) / (span.count - 1);
        ticks = span.video && !video ? round : qMax(ticks, round);
        video = video || span.video;
    }
    if (ticks > 0) {
        _duration = double(ticks) / 90000.0;
    } else if (lastPcr > firstPcr && lastPcrAt > firstPcrAt) {
        // Bytes per second between the first and last PCR, applied to the whole file: 100000 bytes
        // in 1 s make a file of 200000 bytes last 2 s.
        const double rate = double(lastPcrAt - firstPcrAt) / (double(lastPcr - firstPcr) / 27e6);
        _duration = double(_ts.size()) / rate;
    }
}

QByteArray FakeMediaTs::next(qsizetype packets)
{
    QByteArray out;
    if (_ts.isEmpty())
        return out;
    out.reserve(packets * kPacket);
    for (qsizetype i = 0; i < packets; ++i) {
        out.append(_ts.constData() + _position, kPacket);
        // The round number rises after a file's last packet is shifted, so that packet still
        // belongs to the old round.
        shift(reinterpret_cast<unsigned char *>(out.data()) + i * kPacket, _round);
        _position += kPacket;
        if (_position == _ts.size()) {
            _position = 0;
            ++_round;
        }
    }
    return out;
}

// Replays the rounds from 0 on a separate stream, because the counters of round n depend on those
// before it. This object's own position stays put, and the work grows with n.
QByteArray FakeMediaTs::round(qint64 n) const
{
    FakeMediaTs stream(_ts);
    const qsizetype packets = _ts.size() / kPacket;
    QByteArray out;
    for (qint64 i = 0; i <= n; ++i)
        out = stream.next(packets);
    return out;
}

void FakeMediaTs::shift(unsigned char *p, qint64 round)
{
    const int pid = pidOf(p);
    const bool payload = p[3] & 0x10;
    if (round > 0 && _counter[pid] >= 0) {
        // A counter steps on with a payload and repeats without one; after 15 comes 0.
        const int counter = payload ? (_counter[pid] + 1) & 0x0f : _counter[pid];
        p[3] = quint8((p[3] & 0xf0) | counter);
    }
    // Also recorded in round 0, which gives the next round its starting values.
    _counter[pid] = qint8(p[3] & 0x0f);
    if (round == 0)
        return;
    // Rounded to whole ticks before multiplying, so that every round is moved by the same step: 2
    // s in round 3 gives 540000.
    const qint64 ticks = qint64(_duration * 90000.0 + 0.5) * round;
    // One 90 kHz tick is 300 PCR units. The sum wraps where the 33-bit base does.
    if (hasPcr(p))
        writePcr(p, (readPcr(p) + ticks * 300) % (kWrap * 300));
    int pts = 0;
    int dts = 0;
    stampOffsets(p, &pts, &dts);
    if (pts >= 0)
        writeStamp(p + pts, readStamp(p + pts) + ticks);
    if (dts >= 0)
        writeStamp(p + dts, readStamp(p + dts) + ticks);
}

} // namespace zelvo::test
