/*
 * Appends each failure time to its account's list, in the order reported, duplicates included.
 */
#include "player/pip/piphlsmemory.h"

namespace zelvo {

PipHlsMemory &PipHlsMemory::instance()
{
    static PipHlsMemory memory;
    return memory;
}

void PipHlsMemory::noteFailure(const QString &account, const QDateTime &at)
{
    _failures[account].append(at);
}

} // namespace zelvo
