/*
 * Backs item blocks with page-aligned memory: an anonymous private mapping on Unix, an aligned
 * heap allocation elsewhere, freed by the matching branch of the destructor.
 */
#include "data/catalog/itemblocks.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zelvo {

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
} // namespace

size_t ItemRegion::pageSize()
{
#ifdef Q_OS_UNIX
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
#else
    return 4096;
#endif
}

ItemRegion::ItemRegion(size_t bytes) : _size(bytes)
{
#ifdef Q_OS_UNIX
    void *at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint, so its result is dropped: on refusal the mapping keeps ordinary pages. Mappings
    // under 2 MiB cannot hold one large page.
    if (bytes >= kLargePage)
        ::madvise(at, bytes, MADV_HUGEPAGE);
#endif
    _at = static_cast<char *>(at);
#else
    _at = static_cast<char *>(::operator new(bytes, std::align_val_t(pageSize())));
#endif
}

ItemRegion::~ItemRegion()
{
#ifdef Q_OS_UNIX
    ::munmap(_at, _size);
#else
    ::operator delete(_at, std::align_val_t(pageSize()));
#endif
}

void ItemRegion::release(size_t offset, size_t bytes) const
{
#ifdef Q_OS_UNIX
    ::madvise(_at + offset, bytes, MADV_DONTNEED);
#else
    // Aligned heap memory stays whole until the destructor frees it.
    Q_UNUSED(offset);
    Q_UNUSED(bytes);
#endif
}

} // namespace zelvo
