#pragma once

// A figure of this process's /proc/self/status, for the memory checks of
// tests and benchmarks.
#include <QByteArray>
#include <QFile>
#include <cstring>

namespace zelvo::test {

// The kB of a line such as "VmRSS:" (resident now) or "VmHWM:" (its peak);
// -1 when it cannot be read.
inline qint64 procStatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 residentKb() { return procStatusKb("VmRSS:"); }
inline qint64 peakResidentKb() { return procStatusKb("VmHWM:"); }

// Forgets the peak where the kernel allows it, so that the next
// peakResidentKb() measures what follows on its own.
inline void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace zelvo::test
