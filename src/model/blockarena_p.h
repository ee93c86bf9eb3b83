#pragma once

#include <Wardwright/blockmemory_p.h>
#include <Wardwright/exception.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Wardwright {

// Storage for many short runs of T (a template's texts, its child lists) in 64 KiB
// blocks, each run named by a 32-bit offset, which costs half a pointer. Runs are handed
// out from the end of the last block or from released runs of the same length, and
// clear() frees every block at once (the blocks come from BlockMemory, in huge pages once
// the arena is large), so a million runs cost neither an allocation nor a free each. A run never moves while it is held; a run longer than a block gets blocks of
// its own. Items are trivially copyable and left uninitialised. Moving an arena hands its
// blocks over and leaves the source empty. An arena may publish the address of its table
// of blocks wherever it changes, so that a reader finds an item from its offset without
// the arena: the item at offset is table[offset / BlockLength] + offset % BlockLength.
template<typename T>
class BlockArena
{
public:
    static constexpr std::uint32_t BlockLength = 65536 / sizeof(T);
    static_assert((BlockLength & (BlockLength - 1)) == 0, "blocks hold a power of two of items");

    // published, when given, always holds the address of the table of blocks.
    explicit BlockArena(T *const **published = nullptr)
        : m_published(published)
    {
        publish();
    }
    BlockArena(BlockArena &&other) noexcept { *this = std::move(other); }
    BlockArena &operator=(BlockArena &&other) noexcept
    {
        m_memory = std::move(other.m_memory);
        m_blocks = std::move(other.m_blocks);
        m_free = std::move(other.m_free);
        m_freeRuns = std::exchange(other.m_freeRuns, 0);
        m_next = std::exchange(other.m_next, 0);
        m_end = std::exchange(other.m_end, 0);
        other.clear();
        publish();
        return *this;
    }

    // The offset of a run of length items (any offset for an empty run, which is never
    // read). Throws Exception when 32-bit offsets run out.
    std::uint32_t allocate(std::uint32_t length)
    {
        if (length == 0)
            return 0;
        if (m_freeRuns > 0) {
            const auto found = m_free.find(length);
            if (found != m_free.end() && !found->second.empty()) {
                const std::uint32_t offset = found->second.back();
                found->second.pop_back();
                --m_freeRuns;
                return offset;
            }
        }
        if (length > m_end - m_next)
            addBlocks(length);
        const std::uint32_t offset = m_next;
        m_next += length;
        return offset;
    }
    // Gives a run back for the next run of the same length.
    void release(std::uint32_t offset, std::uint32_t length)
    {
        if (length == 0)
            return;
        m_free[length].push_back(offset);
        ++m_freeRuns;
    }

    T *at(std::uint32_t offset) const { return m_blocks[offset / BlockLength] + offset % BlockLength; }

    void clear()
    {
        m_memory.clear();
        m_blocks.clear();
        m_free.clear();
        m_freeRuns = 0;
        m_next = m_end = 0;
        publish();
    }

private:
    // Room for length items after what is handed out: a fresh block, or for a long run
    // as many blocks as it spans, in one piece.
    void addBlocks(std::uint32_t length)
    {
        const std::size_t blocks = (std::size_t(length) + BlockLength - 1) / BlockLength;
        const std::size_t first = m_blocks.size();
        if ((first + blocks) * BlockLength > UINT32_MAX)
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The template holds more text than 32-bit offsets reach"));
        m_blocks.reserve(first + blocks);
        T *memory = reinterpret_cast<T *>(m_memory.allocate(blocks));
        for (std::size_t i = 0; i < blocks; ++i)
            m_blocks.push_back(memory + i * BlockLength);
        m_next = static_cast<std::uint32_t>(first * BlockLength);
        m_end = static_cast<std::uint32_t>((first + blocks) * BlockLength);
        publish();
    }

    void publish() noexcept
    {
        if (m_published)
            *m_published = m_blocks.data();
    }

    T *const **m_published = nullptr; // stays with the arena when it is moved
    BlockMemory m_memory{BlockLength * sizeof(T)};
    std::vector<T *> m_blocks; // in m_memory, by offset / BlockLength
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_free; // released runs by length
    std::size_t m_freeRuns = 0;
    std::uint32_t m_next = 0; // free room at the end of the last block
    std::uint32_t m_end = 0;
};

} // namespace Wardwright
