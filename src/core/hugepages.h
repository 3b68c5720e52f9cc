#pragma once

#include <cstddef>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zelvo {

// An allocator for large tables that are probed at random (hash tables of a
// million entries): their memory is asked for in 2 MB pages where the
// system grants them on request, since with 4 KB pages nearly every probe
// also misses the address cache, which costs more than the probe itself.
// Small requests and other systems take the ordinary heap.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
#ifdef __linux__
        if (bytes >= kHugePage) {
            // Mapped a page longer and cut to a page boundary: only whole
            // aligned 2 MB ranges can be backed by large pages.
            const std::size_t size = rounded(bytes);
            void *mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                throw std::bad_alloc();
            char *const from = static_cast<char *>(mapped);
            char *const at = reinterpret_cast<char *>(rounded(reinterpret_cast<std::size_t>(from)));
            if (at != from)
                ::munmap(from, std::size_t(at - from));
            if (const std::size_t after = kHugePage - std::size_t(at - from))
                ::munmap(at + size, after);
            ::madvise(at, size, MADV_HUGEPAGE);
            return reinterpret_cast<T *>(at);
        }
#endif
        return static_cast<T *>(::operator new(bytes));
    }

    void deallocate(T *at, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
#ifdef __linux__
        if (bytes >= kHugePage) {
            ::munmap(at, rounded(bytes));
            return;
        }
#endif
        ::operator delete(at);
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U> &) const noexcept
    {
        return true;
    }

private:
    static std::size_t rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

template <typename T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

// Asks for 2 MB pages for the whole 2 MB ranges of a large buffer that is
// not touched yet (a fresh reservation), where the system grants them:
// advice only, so the buffer's contents and ownership are as they were.
inline void adviseHugePages([[maybe_unused]] const void *data, [[maybe_unused]] std::size_t bytes)
{
#ifdef __linux__
    constexpr std::size_t kPage = std::size_t(2) << 20;
    if (bytes < 2 * kPage)
        return;
    const std::size_t from = (reinterpret_cast<std::size_t>(data) + kPage - 1) / kPage * kPage;
    const std::size_t to = (reinterpret_cast<std::size_t>(data) + bytes) / kPage * kPage;
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}

// A large table's room reserved and advised as above, before it is filled.
template <typename Vector>
void reserveHuge(Vector &vector, std::size_t n)
{
    vector.reserve(n);
    adviseHugePages(vector.data(), vector.capacity() * sizeof(*vector.data()));
}

} // namespace zelvo
