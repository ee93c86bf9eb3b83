#include <Wardwright/blockmemory.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Wardwright {

namespace {

// bytes of memory aligned to a huge page, backed by huge pages where the system offers
// them; null when the system will not map it.
std::byte *mapRegion(std::size_t bytes)
{
#if defined(__linux__)
    // Mapped with a huge page to spare and trimmed, so that the region starts on one.
    const std::size_t spare = BlockMemory::HugePageSize;
    void *mapped = mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<std::byte *>(mapped);
    const std::size_t head = (spare - reinterpret_cast<std::uintptr_t>(start) % spare) % spare;
    if (head > 0)
        munmap(start, head);
    munmap(start + head + bytes, spare - head);
    madvise(start + head, bytes, MADV_HUGEPAGE);
    return start + head;
#else
    (void)bytes;
    return nullptr;
#endif
}

void unmapRegion(std::byte *memory, std::size_t bytes)
{
#if defined(__linux__)
    munmap(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace

BlockMemory &BlockMemory::operator=(BlockMemory &&other) noexcept
{
    clear();
    m_blockBytes = other.m_blockBytes;
    m_regions = std::move(other.m_regions);
    m_next = std::exchange(other.m_next, nullptr);
    m_left = std::exchange(other.m_left, 0);
    m_handedOut = std::exchange(other.m_handedOut, 0);
    other.m_regions.clear();
    return *this;
}

std::byte *BlockMemory::allocate(std::size_t count)
{
    if (count > m_left) {
        const std::size_t bytes = count * m_blockBytes;
        m_regions.reserve(m_regions.size() + 1);
        if ((m_handedOut + count) * m_blockBytes < HugePageSize) {
            // Still small: just the blocks asked for, from the heap.
            m_regions.push_back({static_cast<std::byte *>(::operator new(bytes)), bytes, false});
            m_handedOut += count;
            return m_regions.back().memory;
        }
        // A whole number of huge pages, at least one.
        const std::size_t regionBytes = (std::max(bytes, HugePageSize) + HugePageSize - 1) / HugePageSize * HugePageSize;
        if (std::byte *memory = mapRegion(regionBytes)) {
            m_regions.push_back({memory, regionBytes, true});
            m_next = memory;
            m_left = regionBytes / m_blockBytes;
        } else {
            m_regions.push_back({static_cast<std::byte *>(::operator new(bytes)), bytes, false});
            m_next = m_regions.back().memory;
            m_left = count;
        }
    }
    std::byte *blocks = m_next;
    m_next += count * m_blockBytes;
    m_left -= count;
    m_handedOut += count;
    return blocks;
}

void BlockMemory::clear() noexcept
{
    for (const Region &region : m_regions) {
        if (region.mapped)
            unmapRegion(region.memory, region.bytes);
        else
            ::operator delete(region.memory);
    }
    m_regions.clear();
    m_next = nullptr;
    m_left = 0;
    m_handedOut = 0;
}

} // namespace Wardwright
