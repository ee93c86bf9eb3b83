#pragma once

#include <Wardwright/blockmemory_p.h>
#include <Wardwright/exception.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace Wardwright {

// Storage for the nodes of a template, each beside its record, in blocks of 256 that are
// numbered by 32-bit slots, so that links between nodes cost half a pointer. Every block
// begins with its owner, which a node finds from its position in the block (kept in the
// node): nodes need no owner pointer of their own, and a template that takes over the
// storage of another renames the owner once per block. Slots are raw memory: the user
// constructs the node, and decides whether the record beside it is meaningful. Records
// may be written before their node exists (a stream's records come before its tree).
// Released slots are handed out again; clear() frees every block at once (the blocks come
// from BlockMemory, in huge pages once the storage is large). Moving storage
// hands the blocks over to the target's owner and leaves the source empty.
template<typename Node, typename Record, typename Owner>
class NodeStorage
{
public:
    static constexpr std::uint32_t BlockShift = 8;
    static constexpr std::uint32_t BlockSize = std::uint32_t(1) << BlockShift;
    using Position = std::uint8_t; // a slot's place in its block

    explicit NodeStorage(Owner *owner)
        : m_owner(owner)
    {
    }
    NodeStorage(const NodeStorage &) = delete;
    NodeStorage &operator=(NodeStorage &&other) noexcept
    {
        m_memory = std::move(other.m_memory);
        m_blocks = std::move(other.m_blocks);
        m_free = std::move(other.m_free);
        m_next = std::exchange(other.m_next, 0);
        other.clear();
        for (Block *block : m_blocks)
            block->owner = m_owner;
        return *this;
    }

    // A free slot: the last one released, or the next one never used.
    std::uint32_t allocate()
    {
        if (!m_free.empty()) {
            const std::uint32_t slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        reserve(1);
        return m_next++;
    }
    void release(std::uint32_t slot) { m_free.push_back(slot); }
    // Makes the next count slots that allocate() hands out exist already, so that their
    // records can be written first. Throws Exception beyond 32-bit slots.
    void reserve(std::uint32_t count)
    {
        const std::uint64_t needed = std::uint64_t(m_next) + count;
        if (needed > UINT32_MAX)
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The template holds more nodes than 32-bit slots reach"));
        const std::uint64_t held = std::uint64_t(m_blocks.size()) * BlockSize;
        if (held >= needed)
            return;
        const auto blocks = static_cast<std::size_t>((needed - held + BlockSize - 1) / BlockSize);
        m_blocks.reserve(m_blocks.size() + blocks);
        std::byte *memory = m_memory.allocate(blocks);
        for (std::size_t i = 0; i < blocks; ++i) {
            Block *block = new (memory + i * sizeof(Block)) Block; // slots left uninitialised
            block->owner = m_owner;
            block->first = static_cast<std::uint32_t>(m_blocks.size() * BlockSize);
            m_blocks.push_back(block);
        }
    }

    Node *node(std::uint32_t slot) const
    {
        return reinterpret_cast<Node *>(m_blocks[slot >> BlockShift]->entries[slot & (BlockSize - 1)].node);
    }
    Record *record(std::uint32_t slot) const { return &m_blocks[slot >> BlockShift]->entries[slot & (BlockSize - 1)].record; }
    static Position positionOf(std::uint32_t slot) { return static_cast<Position>(slot & (BlockSize - 1)); }

    // The slot of a node, found from its position.
    static std::uint32_t slotOf(const Node *node, Position position) { return blockOf(node, position)->first + position; }

    // The layout, which a node reads to find its owner and its record without this class:
    // the record's place in a slot, the bytes of a slot, and those in front of a block's
    // first slot (the owner's address first).
    static constexpr std::size_t recordOffset() { return offsetof(Slot, record); }
    static constexpr std::size_t slotBytes() { return sizeof(Slot); }
    static constexpr std::size_t blockHeaderBytes()
    {
        static_assert(offsetof(Block, owner) == 0);
        return offsetof(Block, entries);
    }

    void clear()
    {
        m_memory.clear();
        m_blocks.clear();
        m_free.clear();
        m_next = 0;
    }

private:
    struct Slot
    {
        alignas(Node) std::byte node[sizeof(Node)]; // first, so that a node is its slot
        Record record;
    };
    struct Block
    {
        Owner *owner; // first
        std::uint32_t first; // the slot of entries[0]
        Slot entries[BlockSize];
    };

    static Slot *storageOf(const Node *node)
    {
        return reinterpret_cast<Slot *>(const_cast<std::byte *>(reinterpret_cast<const std::byte *>(node)));
    }
    static Block *blockOf(const Node *node, Position position)
    {
        return reinterpret_cast<Block *>(reinterpret_cast<std::byte *>(storageOf(node) - position) - offsetof(Block, entries));
    }

    Owner *m_owner;
    BlockMemory m_memory{sizeof(Block)};
    std::vector<Block *> m_blocks; // in m_memory
    std::vector<std::uint32_t> m_free;
    std::uint32_t m_next = 0; // slots from here on were never handed out
};

} // namespace Wardwright
