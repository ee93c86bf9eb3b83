#include <Wardwright/blockmemory_p.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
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

// Regions from this size on have their pages faulted in ahead of use.
constexpr std::size_t FaultAheadBytes = std::size_t(32) << 20;

// Faults the pages of memory in, a huge page at a time from the end towards the start,
// until stop is asked for. The pages keep their contents: a page the caller has filled
// meanwhile is merely found present.
void faultIn(const std::stop_token &stop, std::byte *memory, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    for (std::size_t end = bytes; end > 0 && !stop.stop_requested();) {
        const std::size_t start = end > BlockMemory::HugePageSize ? end - BlockMemory::HugePageSize : 0;
        if (madvise(memory + start, end - start, MADV_POPULATE_WRITE) != 0)
            return; // a system without it: the caller's writes fault the pages in
        end = start;
    }
#else
    (void)stop;
    (void)memory;
    (void)bytes;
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

// Regions given back, kept for the next storage to take. The memory of a template that a
// load or a copy replaces is just what the next load or copy needs, and taking it again
// costs neither page faults nor the clearing of fresh pages. At most as many bytes are
// kept as are in use, so a process never holds more than twice its storage, and what a
// process no longer uses goes back to the system.
class RegionCache
{
public:
    static RegionCache &instance()
    {
        static auto *cache = new RegionCache; // never destroyed: storage may go at exit
        return *cache;
    }

    // A region of at least bytes (and at most twice as many, or it would waste what it
    // keeps); bytes becomes its size, and fresh whether it comes from the system rather
    // than from a storage that gave it back. Null when the system will not map one.
    std::byte *take(std::size_t &bytes, bool &fresh)
    {
        fresh = false;
        {
            const std::lock_guard lock(m_mutex);
            const auto kept = m_kept.lower_bound(bytes);
            if (kept != m_kept.end() && kept->first <= 2 * bytes) {
                bytes = kept->first;
                std::byte *memory = kept->second;
                m_kept.erase(kept);
                m_keptBytes -= bytes;
                m_usedBytes += bytes;
                return memory;
            }
        }
        std::byte *memory = mapRegion(bytes);
        if (memory) {
            const std::lock_guard lock(m_mutex);
            m_usedBytes += bytes;
            fresh = true;
        }
        return memory;
    }

    void give(std::byte *memory, std::size_t bytes)
    {
        const std::lock_guard lock(m_mutex);
        m_usedBytes -= bytes;
        try {
            m_kept.emplace(bytes, memory);
        } catch (const std::bad_alloc &) {
            unmapRegion(memory, bytes);
            return;
        }
        m_keptBytes += bytes;
        while (m_keptBytes > m_usedBytes) {
            const auto largest = std::prev(m_kept.end());
            unmapRegion(largest->second, largest->first);
            m_keptBytes -= largest->first;
            m_kept.erase(largest);
        }
    }

private:
    std::mutex m_mutex;
    std::multimap<std::size_t, std::byte *> m_kept; // by size
    std::size_t m_keptBytes = 0;
    std::size_t m_usedBytes = 0; // in regions taken and not given back
};

} // namespace

BlockMemory &BlockMemory::operator=(BlockMemory &&other) noexcept
{
    clear();
    m_blockBytes = other.m_blockBytes;
    m_faulting = std::move(other.m_faulting);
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
        std::size_t regionBytes = (std::max(bytes, HugePageSize) + HugePageSize - 1) / HugePageSize * HugePageSize;
        bool fresh = false;
        if (std::byte *memory = RegionCache::instance().take(regionBytes, fresh)) {
            m_regions.push_back({memory, regionBytes, true});
            if (fresh && regionBytes >= FaultAheadBytes)
                faultAhead(memory, regionBytes);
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

void BlockMemory::faultAhead(std::byte *memory, std::size_t bytes) noexcept
{
    stopFaulting();
    try {
        m_faulting = std::jthread(faultIn, memory, bytes);
    } catch (const std::system_error &) {
        // No thread to spare: the caller's writes fault the pages in.
    }
}

void BlockMemory::stopFaulting() noexcept
{
    if (m_faulting.joinable()) {
        m_faulting.request_stop();
        m_faulting.join();
    }
}

void BlockMemory::clear() noexcept
{
    stopFaulting();
    for (const Region &region : m_regions) {
        if (region.mapped)
            RegionCache::instance().give(region.memory, region.bytes);
        else
            ::operator delete(region.memory);
    }
    m_regions.clear();
    m_next = nullptr;
    m_left = 0;
    m_handedOut = 0;
}

} // namespace Wardwright
