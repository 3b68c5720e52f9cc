#pragma once

// Catalogue items made in place, a few hundred to a block of one mapping,
// instead of one heap allocation and one reference count each: a catalogue
// read from its snapshot made 200,000 allocations, and every list of items
// (the orders, the category lists, the index by key) counted a reference in
// each item's own count, one memory miss per item and list. An item's
// pointer shares its block's count, which stays in the cache while a list
// is made; a block's items go together once none of them is held, and its
// pages are given back then, so that a kept item keeps its block alive,
// not the whole section.

#include <cstddef>
#include <memory>
#include <new>

namespace zelvo {

// The memory of a section's blocks: one mapping, asking the system for
// large pages (a fresh page costs a fault each; large ones 512 times
// fewer). Unmapped when its last block is gone.
class ItemRegion {
public:
    explicit ItemRegion(size_t bytes);
    ~ItemRegion();
    ItemRegion(const ItemRegion &) = delete;
    ItemRegion &operator=(const ItemRegion &) = delete;

    char *at(size_t offset) const { return _at + offset; }
    // Hands back the pages of [offset, offset + bytes), whose items are
    // gone; both are multiples of pageSize().
    void release(size_t offset, size_t bytes) const;
    static size_t pageSize();

private:
    char *_at = nullptr;
    size_t _size = 0;
};

template <class T>
class ItemBlocks {
public:
    // Room for count items; more are not made.
    explicit ItemBlocks(size_t count)
        : _region(count ? std::make_shared<ItemRegion>(blocksFor(count) * blockBytes()) : nullptr)
        , _left(count)
    {
    }

    // A new item, default-constructed in place; nullptr once count were made.
    std::shared_ptr<T> make()
    {
        if (_left == 0)
            return nullptr;
        if (!_block || _block->made == perBlock()) {
            _block = std::make_shared<Block>(_region, _nextOffset);
            _nextOffset += blockBytes();
        }
        T *item = new (_region->at(_block->offset + _block->made * sizeof(T))) T();
        ++_block->made;
        --_left;
        return std::shared_ptr<T>(_block, item);
    }

private:
    struct Block {
        Block(std::shared_ptr<ItemRegion> region, size_t offset) : region(std::move(region)), offset(offset) {}
        ~Block()
        {
            for (size_t i = 0; i < made; ++i)
                reinterpret_cast<T *>(region->at(offset + i * sizeof(T)))->~T();
            // the region goes with its last block anyway
            if (region.use_count() > 1)
                region->release(offset, blockBytes());
        }
        Block(const Block &) = delete;
        Block &operator=(const Block &) = delete;

        std::shared_ptr<ItemRegion> region;
        size_t offset;
        size_t made = 0;
    };

    static_assert(alignof(T) <= alignof(std::max_align_t));
    static constexpr size_t kBlockTarget = 64 * 1024;
    static size_t perBlock() { return sizeof(T) >= kBlockTarget ? 1 : kBlockTarget / sizeof(T); }
    // whole pages, so that a block's pages are its own
    static size_t blockBytes()
    {
        const size_t page = ItemRegion::pageSize();
        return (perBlock() * sizeof(T) + page - 1) / page * page;
    }
    static size_t blocksFor(size_t count) { return (count + perBlock() - 1) / perBlock(); }

    std::shared_ptr<ItemRegion> _region;
    std::shared_ptr<Block> _block;
    size_t _nextOffset = 0;
    size_t _left;
};

} // namespace zelvo
