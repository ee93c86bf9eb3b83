#include <Wardwright/blockmemory_p.h>

#include <QTest>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace Wardwright;

namespace {

// Large enough to be faulted in by a thread: 64 MiB. Nothing else in this test holds
// storage, so every such region is fresh from the system.
constexpr std::size_t LargeBlockBytes = 65536;
constexpr std::size_t LargeCount = 1024;

std::byte patternOf(std::size_t block)
{
    return std::byte(block % 251 + 1);
}

// Fills each of blocks with its pattern, in the order given.
void fill(std::byte *memory, std::size_t blockBytes, const std::vector<std::size_t> &blocks)
{
    for (const std::size_t i : blocks)
        std::memset(memory + i * blockBytes, int(patternOf(i)), blockBytes);
}

// The first block, from 0, that does not hold its pattern throughout; count when all do.
std::size_t firstSpoiledBlock(const std::byte *memory, std::size_t blockBytes, std::size_t count)
{
    std::vector<std::byte> expected(blockBytes);
    for (std::size_t i = 0; i < count; ++i) {
        std::fill(expected.begin(), expected.end(), patternOf(i));
        if (std::memcmp(memory + i * blockBytes, expected.data(), blockBytes) != 0)
            return i;
    }
    return count;
}

// The blocks 0 to count - 1 in the order a writer meets them going from both ends at once.
std::vector<std::size_t> fromBothEnds(std::size_t count)
{
    std::vector<std::size_t> order;
    for (std::size_t low = 0, high = count; low < high;) {
        order.push_back(low++);
        if (low < high)
            order.push_back(--high);
    }
    return order;
}

} // namespace

// Large storage is faulted in by a thread of its own while it is filled; what is written
// meanwhile must stay, and clearing or moving the storage must end that thread first.
class TestBlockMemory : public QObject
{
    Q_OBJECT

private slots:
    void blocksStayApartAndKeepWhatIsWritten_data()
    {
        QTest::addColumn<std::size_t>("blockBytes");
        QTest::addColumn<std::size_t>("count");
        QTest::newRow("small, from the heap") << std::size_t(4096) << std::size_t(3);
        QTest::newRow("a huge page's worth") << std::size_t(65536) << std::size_t(40);
        QTest::newRow("large, faulted in ahead") << LargeBlockBytes << LargeCount;
    }
    void blocksStayApartAndKeepWhatIsWritten()
    {
        QFETCH(std::size_t, blockBytes);
        QFETCH(std::size_t, count);
        for (int round = 0; round < 2; ++round) { // the second round takes regions given back
            BlockMemory memory(blockBytes);
            std::byte *first = memory.allocate(count);
            std::byte *next = memory.allocate(1);
            QVERIFY(next >= first + count * blockBytes || next + blockBytes <= first);
            // Written at once, from both ends, while the pages may still be faulted in.
            fill(first, blockBytes, fromBothEnds(count));
            std::memset(next, 0xAB, blockBytes);
            QCOMPARE(firstSpoiledBlock(first, blockBytes, count), count);
            QCOMPARE(next[blockBytes / 2], std::byte(0xAB));

            BlockMemory moved(blockBytes);
            moved = std::move(memory); // the regions, and a faulting under way, go along
            QCOMPARE(firstSpoiledBlock(first, blockBytes, count), count);
        }
    }

    // The thread faults the region in from its end while the caller writes it from both
    // ends; moving the storage hands the thread over, clearing stops it and waits for it.
    void faultingInKeepsWhatIsWritten()
    {
        BlockMemory memory(LargeBlockBytes);
        QVERIFY(!memory.faultingIn());
        std::byte *first = memory.allocate(LargeCount);
        QVERIFY(memory.faultingIn());
        fill(first, LargeBlockBytes, fromBothEnds(LargeCount));
        QCOMPARE(firstSpoiledBlock(first, LargeBlockBytes, LargeCount), LargeCount);

        memory.allocate(1); // a small region besides leaves the thread at its work
        QVERIFY(memory.faultingIn());

        BlockMemory moved(LargeBlockBytes);
        moved = std::move(memory);
        QVERIFY(moved.faultingIn());
        QVERIFY(!memory.faultingIn());
        QCOMPARE(firstSpoiledBlock(first, LargeBlockBytes, LargeCount), LargeCount);

        moved.clear();
        QVERIFY(!moved.faultingIn());
    }

    // Cleared long before the thread could have faulted in 64 MiB: the thread is stopped
    // and joined, and the storage hands out a fresh region, faulted in anew, that keeps
    // what is written to it.
    void clearingWhileFaultingIn()
    {
        BlockMemory memory(LargeBlockBytes);
        for (int i = 0; i < 3; ++i) {
            memory.allocate(LargeCount)[0] = std::byte(1);
            QVERIFY(memory.faultingIn());
            memory.clear();
            QVERIFY(!memory.faultingIn());
        }
        std::byte *first = memory.allocate(LargeCount);
        QVERIFY(memory.faultingIn());
        fill(first, LargeBlockBytes, fromBothEnds(LargeCount));
        QCOMPARE(firstSpoiledBlock(first, LargeBlockBytes, LargeCount), LargeCount);
    }
};

QTEST_GUILESS_MAIN(TestBlockMemory)
#include "tst_blockmemory.moc"
