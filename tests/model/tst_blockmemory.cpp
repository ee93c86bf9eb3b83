#include <Wardwright/blockmemory.h>

#include <QTest>

#include <cstring>
#include <utility>

using namespace Wardwright;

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
        QTest::newRow("large, faulted in ahead") << std::size_t(65536) << std::size_t(1024); // 64 MiB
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
            for (std::size_t i = 0; i < count; ++i)
                std::memset(first + i * blockBytes, int(i % 251), blockBytes);
            std::memset(next, 0xAB, blockBytes);
            for (std::size_t i = 0; i < count; i += 7)
                QCOMPARE(first[i * blockBytes + blockBytes - 1], std::byte(i % 251));
            QCOMPARE(next[blockBytes / 2], std::byte(0xAB));

            BlockMemory moved(blockBytes);
            moved = std::move(memory); // the regions, and a faulting under way, go along
            QCOMPARE(first[(count - 1) * blockBytes], std::byte((count - 1) % 251));
        }
    }

    void clearingWhileFaultingIn()
    {
        for (int i = 0; i < 3; ++i) {
            BlockMemory memory(65536);
            memory.allocate(1024)[0] = std::byte(1);
            memory.clear(); // long before the thread could have faulted in 64 MiB
            memory.allocate(1024)[65535] = std::byte(2);
        }
    }
};

QTEST_GUILESS_MAIN(TestBlockMemory)
#include "tst_blockmemory.moc"
