/*
 * Finds packet boundaries and video keyframes in a block of MPEG transport stream bytes. The path
 * runs from the PAT to the PMT's PID, from the PMT to the first known video stream, and from there
 * to the packets that start a keyframe. payload and section do the bounds checks on which the
 * table readers rest. Offsets count from the start of the given block, and no state is kept
 * between calls.
 */
#include "features/livetee/tsscan.h"

namespace zelvo {

// A 0x47 can also be ordinary data, so it counts only if another follows one packet later. Too
// near the end to check, it is accepted unconfirmed: in 200 bytes, a hit at 12 would need byte 200
// and is returned as it is.
qsizetype tsSyncAt(QByteArrayView bytes)
{
    const char *d = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const void *hit = std::memchr(d + i, 0x47, size_t(n - i));
        if (!hit)
            return -1;
        i = static_cast<const char *>(hit) - d;
        if (i + kTsPacket >= n || d[i + kTsPacket] == 0x47)
            return i;
        ++i;
    }
    return -1;
}

namespace ts {

// Control 1 has the payload right after the 4-byte header, and 3 puts an adaptation field before
// it; other values have none. For o = 188 and a field length of 7 the result is 200. It can lie
// past the end of a cut-off packet, so callers check it again.
qsizetype payload(QByteArrayView bytes, qsizetype o)
{
    if (o < 0 || o + 4 > bytes.size())
        return -1;
    const char *p = bytes.data() + o;
    const int control = (uchar(p[3]) >> 4) & 3;
    qsizetype at = -1;
    if (control == 1) {
        at = o + 4;
    } else if (control == 3) {
        if (o + 5 > bytes.size())
            return -1;
        at = o + 5 + uchar(p[4]);
    }
    return at < 0 || at >= o + kTsPacket ? -1 : at;
}

// The byte at the payload start says how many bytes to skip before the section. Only a section
// that fits whole into this packet is accepted. The span leaves out the 4 checksum bytes: start 5
// and length 13 give a data end of 17.
std::optional<SectionSpan> section(QByteArrayView bytes, qsizetype o, int tableId)
{
    const qsizetype p = payload(bytes, o);
    if (p < 0 || p >= bytes.size())
        return std::nullopt;
    const qsizetype end = qMin(o + kTsPacket, bytes.size());
    const uchar *d = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype s = p + 1 + d[p];
    if (s + 3 > end || d[s] != tableId)
        return std::nullopt;
    const qsizetype length = ((d[s + 1] & 0x0F) << 8) | d[s + 2];
    if (s + 3 + length > end)
        return std::nullopt;
    return SectionSpan{s, s + 3 + length - 4};
}

// key reads the payload only for 1, 2, 27 and 36; the other types count as keyframes by the
// random-access flag alone.
bool isVideoType(int type)
{
    switch (type) {
    case 1: case 2: case 16: case 27: case 36: case 66: case 234:
        return true;
    default:
        return false;
    }
}

bool key(QByteArrayView bytes, qsizetype o, int type)
{
    if (o < 0 || o + kTsPacket > bytes.size())
        return false;
    const uchar *d = reinterpret_cast<const uchar *>(bytes.data());
    const int control = (d[o + 3] >> 4) & 3;
    // The flags byte exists only if the adaptation field's length is not 0, so the length is
    // tested first.
    if ((control == 2 || control == 3) && d[o + 4] != 0 && (d[o + 5] & 0x40))
        return true;
    qsizetype p = payload(bytes, o);
    const qsizetype end = o + kTsPacket;
    if (p < 0 || p + 9 > end)
        return false;
    if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1)
        return false;
    // Skips the 9 fixed PES header bytes and the optional ones counted in the last of them. A
    // payload at o + 4 with 5 optional bytes puts the video data at o + 18.
    p = p + 9 + d[p + 8];
    for (; p + 4 <= end; ++p) {
        if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1)
            continue;
        const int c = d[p + 3];
        switch (type) {
        case 1:
        case 2:
            if (c == 0xB3)
                return true;
            if (c == 0x00)
                return false;
            break;
        case 27: {
            const int nal = c & 0x1F;
            // A parameter set or IDR slice decides for a keyframe, an ordinary slice against it.
            // Other units, such as the delimiter 0x09, leave only the switch, and the scan goes on
            // within this packet.
            if (nal == 5 || nal == 7)
                return true;
            if (nal == 1)
                return false;
            break;
        }
        case 36: {
            // The type sits one bit higher here: 0x40 gives 32, a parameter set, and 0x02 gives 1,
            // an ordinary slice.
            const int nal = (c >> 1) & 0x3F;
            if ((nal >= 16 && nal <= 21) || nal == 32 || nal == 33)
                return true;
            if (nal <= 15)
                return false;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

} // namespace ts

namespace {

// The PMT PID of the first program other than 0 that a PAT packet lists, or -1.
int patPmtPid(QByteArrayView bytes, qsizetype o)
{
    const auto span = ts::section(bytes, o, 0);
    if (!span)
        return -1;
    const uchar *d = reinterpret_cast<const uchar *>(bytes.data());
    // Entries of 4 bytes follow the 8-byte table header. Program 0 names the network PID, not a
    // PMT. The PID has 13 bits: 0xE1 0x00 gives 256.
    for (qsizetype e = span->start + 8; e + 4 <= span->dataEnd; e += 4) {
        const int program = (d[e] << 8) | d[e + 1];
        if (program != 0)
            return ((d[e + 2] & 0x1F) << 8) | d[e + 3];
    }
    return -1;
}

// A pid of -1 means that no video stream was found.
struct VideoStream {
    int pid = -1;
    int type = 0;
};

// The first recognised video stream a PMT packet lists.
VideoStream pmtVideo(QByteArrayView bytes, qsizetype o)
{
    const auto span = ts::section(bytes, o, 2);
    if (!span)
        return {};
    const qsizetype s = span->start;
    if (span->dataEnd < s + 12)
        return {};
    const uchar *d = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype infoLength = ((d[s + 10] & 0x0F) << 8) | d[s + 11];
    // Each entry is 5 bytes plus its descriptors, so one with 6 descriptor bytes puts the next 11
    // further on.
    for (qsizetype e = s + 12 + infoLength; e + 5 <= span->dataEnd;
         e += 5 + (((d[e + 3] & 0x0F) << 8) | d[e + 4])) {
        const int type = d[e];
        if (ts::isVideoType(type))
            return {((d[e + 1] & 0x1F) << 8) | d[e + 2], type};
    }
    return {};
}

QByteArray headOf(QByteArrayView bytes, qsizetype pat, qsizetype pmt)
{
    QByteArray head;
    head.reserve(2 * kTsPacket);
    head.append(bytes.data() + pat, kTsPacket);
    head.append(bytes.data() + pmt, kTsPacket);
    return head;
}

} // namespace

// Each pass covers the block anew, so a PMT lying before the PAT is found too. Missing tables give
// no result, while tables without a keyframe give a head and an empty list.
std::optional<TsKeyframes> tsKeyframes(QByteArrayView bytes)
{
    qsizetype pat = -1;
    int pmtPid = -1;
    ts::packets(bytes, [&](qsizetype o) {
        const char *p = bytes.data() + o;
        if (ts::pid(p) == 0 && ts::unitStart(p)) {
            pmtPid = patPmtPid(bytes, o);
            if (pmtPid >= 0) {
                pat = o;
                return false;
            }
        }
        return true;
    });
    if (pat < 0)
        return std::nullopt;
    qsizetype pmt = -1;
    VideoStream video;
    ts::packets(bytes, [&](qsizetype o) {
        const char *p = bytes.data() + o;
        if (ts::pid(p) == pmtPid && ts::unitStart(p)) {
            video = pmtVideo(bytes, o);
            if (video.pid >= 0) {
                pmt = o;
                return false;
            }
        }
        return true;
    });
    if (pmt < 0)
        return std::nullopt;
    TsKeyframes result{headOf(bytes, pat, pmt), {}};
    ts::packets(bytes, [&](qsizetype o) {
        const char *p = bytes.data() + o;
        if (ts::pid(p) == video.pid && ts::unitStart(p) && ts::key(bytes, o, video.type))
            result.offsets.append(o);
        return true;
    });
    return result;
}

// The block must begin on a packet boundary: a wrong sync byte before both tables are found ends
// the search. A PMT counts only after the PAT that names its PID.
std::optional<TsKeyframeStart> tsKeyframeStart(QByteArrayView bytes)
{
    const char *d = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype pat = -1;
    qsizetype pmt = -1;
    int pmtPid = -1;
    VideoStream video;
    for (qsizetype o = 0; o + kTsPacket <= n && (pat < 0 || pmt < 0); o += kTsPacket) {
        const char *p = d + o;
        if (p[0] != 0x47)
            return std::nullopt;
        if (!ts::unitStart(p))
            continue;
        if (ts::pid(p) == 0 && pat < 0) {
            pmtPid = patPmtPid(bytes, o);
            if (pmtPid >= 0)
                pat = o;
        } else if (pmtPid >= 0 && ts::pid(p) == pmtPid && pmt < 0) {
            video = pmtVideo(bytes, o);
            if (video.pid >= 0)
                pmt = o;
        }
    }
    if (pat < 0 || pmt < 0)
        return std::nullopt;
    // Starts again at 0, so the keyframe may lie before the tables. Only the random-access flag
    // counts here; the payload is not searched as in key.
    for (qsizetype o = 0; o + kTsPacket <= n; o += kTsPacket) {
        const uchar *p = reinterpret_cast<const uchar *>(d + o);
        if (p[0] != 0x47 || ts::pid(d + o) != video.pid || !ts::unitStart(d + o))
            continue;
        const int control = (p[3] >> 4) & 3;
        if ((control == 2 || control == 3) && p[4] != 0 && (p[5] & 0x40))
            return TsKeyframeStart{o, headOf(bytes, pat, pmt)};
    }
    return std::nullopt;
}

} // namespace zelvo
