#pragma once

#include "core/hugepages.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace zelvo {

// Hands out memory for data that is written once and freed all together (a
// playlist's finished batches): cut in order from a few large chunks, which
// go back to the system when the slab goes, and which HugePageAllocator
// asks for in 2 MB pages: filling hundreds of megabytes 4 KB at a time
// costs a page fault each, and reading them back an address-cache miss.
// Chunks start small and double, so that a small playlist takes little.
// What was handed out first can go back before the slab does (giveBack),
// for data read once in order. One thread at a time.
class PageSlab {
public:
    // How far the slab has handed out memory.
    struct Mark {
        std::size_t chunk = 0;
        std::size_t used = 0;
    };

    PageSlab() = default;
    ~PageSlab()
    {
        for (const Chunk &chunk : _chunks) {
            if (chunk.data)
                HugePageAllocator<std::byte>().deallocate(chunk.data, chunk.size);
        }
    }
    PageSlab(const PageSlab &) = delete;
    PageSlab &operator=(const PageSlab &) = delete;

    void *allocate(std::size_t bytes, std::size_t align)
    {
        std::size_t at = (_used + align - 1) / align * align;
        if (_chunks.empty() || at + bytes > _chunks.back().size) {
            const std::size_t size = std::max(bytes, _chunks.empty() ? kFirstChunk : std::min(2 * _chunks.back().size, kLargestChunk));
            _chunks.push_back({HugePageAllocator<std::byte>().allocate(size), size});
            at = 0;
        }
        _used = at + bytes;
        return _chunks.back().data + at;
    }

    Mark mark() const { return {_chunks.empty() ? 0 : _chunks.size() - 1, _used}; }

    // Gives the whole pages of what was handed out before upTo back to the
    // system: none of it may be read again. Chunks before upTo's go whole.
    void giveBack(Mark upTo)
    {
        for (; _givenChunks < upTo.chunk && _givenChunks < _chunks.size(); ++_givenChunks) {
            Chunk &chunk = _chunks[_givenChunks];
            HugePageAllocator<std::byte>().deallocate(chunk.data, chunk.size);
            chunk.data = nullptr;
        }
#ifdef __linux__
        if (upTo.chunk < _chunks.size() && upTo.chunk == _givenChunks) {
            // Large pages, as the chunk was asked for: a smaller range
            // would split one.
            Chunk &chunk = _chunks[upTo.chunk];
            const std::size_t end = upTo.used / kPage * kPage;
            if (end > chunk.given) {
                ::madvise(chunk.data + chunk.given, end - chunk.given, MADV_DONTNEED);
                chunk.given = end;
            }
        }
#endif
    }

private:
    static constexpr std::size_t kFirstChunk = std::size_t(2) << 20;
    static constexpr std::size_t kLargestChunk = std::size_t(32) << 20;
    static constexpr std::size_t kPage = HugePageAllocator<std::byte>::kHugePage;
    struct Chunk {
        std::byte *data;
        std::size_t size;
        std::size_t given = 0; // its first bytes, given back
    };
    std::vector<Chunk> _chunks;
    std::size_t _used = 0;
    std::size_t _givenChunks = 0; // the first chunks, unmapped
};

// A container's allocator that takes from a slab (nothing is given back
// until the slab goes), or from the heap when it has none.
template <typename T>
struct SlabAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    PageSlab *slab = nullptr;

    SlabAllocator() = default;
    explicit SlabAllocator(PageSlab *from) noexcept
        : slab(from)
    {
    }
    template <typename U>
    SlabAllocator(const SlabAllocator<U> &other) noexcept
        : slab(other.slab)
    {
    }

    T *allocate(std::size_t n)
    {
        if (slab)
            return static_cast<T *>(slab->allocate(n * sizeof(T), alignof(T)));
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *at, std::size_t) noexcept
    {
        if (!slab)
            ::operator delete(at);
    }
    template <typename U>
    bool operator==(const SlabAllocator<U> &other) const noexcept
    {
        return slab == other.slab;
    }
};

} // namespace zelvo
