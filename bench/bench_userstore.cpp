// Writing and reading one binary value of 180 MB in the per-user store: the size of a
// stored user template of about a million nodes (180-byte records plus the tree text).
// Each write is one transaction, committed to disk; times are wall-clock.
#include <Wardwright/userstore.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using Wardwright::UserStore;

namespace {

constexpr qint64 ValueSize = 180'000'000;
const QString Key = QStringLiteral("\\Software\\Wardwright\\Bench\\UserTemplate");
const QString Name = QStringLiteral("UserTemplate");

QByteArray largeValue()
{
    QByteArray value(ValueSize, Qt::Uninitialized);
    for (qint64 i = 0; i < ValueSize; ++i)
        value[i] = char((i * 131) >> 8);
    return value;
}

void WriteLargeValue(benchmark::State &state)
{
    QTemporaryDir dir;
    UserStore store(dir.filePath(QStringLiteral("store.sqlite")));
    store.createKey(Key);
    const QByteArray value = largeValue();
    for (auto _ : state) {
        UserStore::Transaction transaction(store);
        store.writeBinary(Name, value);
        transaction.commit();
    }
    state.SetBytesProcessed(state.iterations() * ValueSize);
}

void ReadLargeValue(benchmark::State &state)
{
    QTemporaryDir dir;
    UserStore store(dir.filePath(QStringLiteral("store.sqlite")));
    store.createKey(Key);
    store.writeBinary(Name, largeValue());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.readBinary(Name, ValueSize));
    state.SetBytesProcessed(state.iterations() * ValueSize);
}

} // namespace

BENCHMARK(WriteLargeValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadLargeValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
