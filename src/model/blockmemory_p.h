#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace Wardwright {

// The memory behind a template's storage, handed out in blocks of one size and freed all
// at once. While the storage is small its blocks come one by one from the heap; once it
// has grown to a huge page (2 MiB) they come a huge page's worth or more at a time,
// mapped straight from the system, aligned to huge pages and marked as wanting them. A
// large template then costs a few hundred page faults instead of a fault for every 4 KiB,
// which is most of what loading it in a fresh process would otherwise spend. Regions
// given back are kept for the next storage (the next load or copy of a template needs
// what the one it replaces held), as long as the process uses at least as much, and
// otherwise go back to the system. Where the system has no such pages the regions are
// plain memory. A large region fresh from the system has its pages faulted in by a
// thread of its own, from the end, while the caller fills it from the start: the system
// supplies the pages on two processors instead of one. Memory handed out is
// uninitialised. Moving hands every region over and leaves the source empty.
class WARDWRIGHT_MODEL_EXPORT BlockMemory
{
public:
    static constexpr std::size_t HugePageSize = std::size_t(2) << 20;

    explicit BlockMemory(std::size_t blockBytes)
        : m_blockBytes(blockBytes)
    {
    }
    ~BlockMemory() { clear(); }
    BlockMemory(const BlockMemory &) = delete;
    BlockMemory &operator=(BlockMemory &&other) noexcept;

    // count consecutive blocks, aligned for any type.
    std::byte *allocate(std::size_t count);
    void clear() noexcept;

    // Whether a thread is faulting in the pages of the latest large fresh region: from
    // when it starts until clear() or a later region stops it and waits for its end.
    bool faultingIn() const noexcept { return m_faulting.joinable(); }

private:
    struct Region
    {
        std::byte *memory;
        std::size_t bytes;
        bool mapped;
    };

    // Starts faulting in the pages of a fresh region, stopping the faulting of an earlier one.
    void faultAhead(std::byte *memory, std::size_t bytes) noexcept;
    void stopFaulting() noexcept;

    std::size_t m_blockBytes;
    std::vector<Region> m_regions;
    std::byte *m_next = nullptr; // the blocks left in the last region
    std::size_t m_left = 0;
    std::size_t m_handedOut = 0; // blocks so far
    std::jthread m_faulting; // faulting in the pages of the latest large fresh region
};

} // namespace Wardwright
