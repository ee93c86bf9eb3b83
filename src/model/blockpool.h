#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Wardwright {

// Storage for many objects of one type in large blocks, as a template keeps its nodes and
// records: slots are handed out from the last block or from those released, and clear()
// frees every block at once, so a million small objects cost neither an allocation nor a
// free each. Slots are raw memory: the user constructs and destroys what it keeps there.
// Moving a pool hands its blocks over and leaves the source empty.
template<typename T>
class BlockPool
{
public:
    // Slots in a block: 64 KiB of them, so that blocks come from the allocator's heap
    // (reused as soon as freed) rather than fresh from the system each time.
    static constexpr std::size_t BlockSize = std::max<std::size_t>(1, 65536 / sizeof(T));

    BlockPool() = default;
    BlockPool(BlockPool &&other) noexcept { *this = std::move(other); }
    BlockPool &operator=(BlockPool &&other) noexcept
    {
        m_blocks = std::move(other.m_blocks);
        m_free = std::move(other.m_free);
        m_next = std::exchange(other.m_next, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        other.clear();
        return *this;
    }

    // A slot, from those released or the last block.
    T *allocate()
    {
        if (!m_free.empty()) {
            T *slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        if (m_next == m_end)
            reserve(BlockSize);
        return m_next++;
    }
    void release(T *slot) { m_free.push_back(slot); }

    // Room for count slots in one block, so that a bulk allocated next lies together.
    void reserve(std::size_t count)
    {
        if (static_cast<std::size_t>(m_end - m_next) >= count)
            return;
        count = std::max(count, BlockSize);
        m_next = addBlock(count);
        m_end = m_next + count;
    }
    // A block of count slots for the caller to fill as it likes; allocate() never hands
    // them out. Not initialised, so pages never written are never touched.
    T *addBlock(std::size_t count)
    {
        m_blocks.push_back(std::make_unique_for_overwrite<Slot[]>(count));
        return reinterpret_cast<T *>(m_blocks.back().get());
    }

    void clear()
    {
        m_blocks.clear();
        m_free.clear();
        m_next = m_end = nullptr;
    }

private:
    struct alignas(T) Slot
    {
        std::byte bytes[sizeof(T)];
    };
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
    std::vector<T *> m_free;
    T *m_next = nullptr; // free room at the end of the last block
    T *m_end = nullptr;
};

} // namespace Wardwright
