#pragma once

// Hand-built transport-stream packets for the scanning tables.
#include <QByteArray>
#include <QList>
#include <QPair>

namespace zelvo::test::tsbuild {

// One 188-byte packet; rai adds an adaptation field with the random-access
// indicator set. The payload is padded with 0xFF.
inline QByteArray packet(int pid, bool unitStart, const QByteArray &payload, bool rai = false)
{
    QByteArray p;
    p.append(char(0x47));
    p.append(char((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F)));
    p.append(char(pid & 0xFF));
    p.append(char((rai ? 0x30 : 0x10)));
    if (rai) {
        p.append(char(1));
        p.append(char(0x40));
    }
    p.append(payload.left(188 - p.size()));
    p.append(QByteArray(188 - p.size(), char(0xFF)));
    return p;
}

inline QByteArray section(int tableId, const QByteArray &afterLength, int extraLength = 0)
{
    const int length = int(afterLength.size()) + 4 + extraLength;
    QByteArray s;
    s.append(char(0)); // pointer field
    s.append(char(tableId));
    s.append(char(0xB0 | ((length >> 8) & 0x0F)));
    s.append(char(length & 0xFF));
    s.append(afterLength);
    s.append(QByteArray(4, char(0xAB))); // CRC, not checked
    return s;
}

// PAT listing (program number, PMT PID) pairs.
inline QByteArray pat(const QList<QPair<int, int>> &programs, int extraLength = 0)
{
    QByteArray body("\x00\x01\xC1\x00\x00", 5);
    for (const auto &[number, pmtPid] : programs) {
        body.append(char(number >> 8));
        body.append(char(number & 0xFF));
        body.append(char(0xE0 | (pmtPid >> 8)));
        body.append(char(pmtPid & 0xFF));
    }
    return packet(0, true, section(0, body, extraLength));
}

// PMT listing (stream type, elementary PID) pairs.
inline QByteArray pmt(int pid, const QList<QPair<int, int>> &streams)
{
    QByteArray body("\x00\x01\xC1\x00\x00\xE1\x00\xF0\x00", 9);
    for (const auto &[type, esPid] : streams) {
        body.append(char(type));
        body.append(char(0xE0 | (esPid >> 8)));
        body.append(char(esPid & 0xFF));
        body.append("\xF0\x00", 2);
    }
    return packet(pid, true, section(2, body));
}

// A video PES start whose elementary stream holds these bytes.
inline QByteArray pes(const QByteArray &es)
{
    return QByteArray("\x00\x00\x01\xE0\x00\x00\x80\x80\x05\x21\x00\x01\x00\x01", 14) + es;
}

inline QByteArray nal(int first) { return QByteArray("\x00\x00\x00\x01", 4) + char(first) + QByteArray("\x42\x42"); }

} // namespace zelvo::test::tsbuild
