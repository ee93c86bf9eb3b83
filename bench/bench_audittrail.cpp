// The audit trail's cost: one record appended inside a write transaction of the user
// store (what a grant or a logon adds to its own write), a grant stored with and without
// its record, and a trail of a million records opened in the Security Log's model (the
// newest page, a filtered page), counted, searched and verified.
#include <Wardwright/localaudittrail.h>
#include <Wardwright/audittrailmodel.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Wardwright;

namespace {

// A throwaway store is built in a temporary directory, and batch() makes reproducible records for
// every benchmark here. WriteTransaction and GrantStored build a fresh store each time they run.
// LargeTrailFixture fills its store with a million records on its first SetUp, and later SetUp
// calls on the same fixture object return at once, so the repeated runs reuse that fill. The model
// benchmarks open a second connection to the same file, while Verify reads through the fixture's
// own UserStore.
const QString Key = QStringLiteral("\\Software\\Wardwright\\Bench\\Audit");
constexpr int LargeTrail = 1'000'000;

// Record i comes from user i%1000 and targets user (i*7)%1000; every third record is a logon. For
// example, i=4 gives "user4", RightGranted, "user28", "4 Item", and i=3 gives LogonSucceeded.
std::vector<AuditRecord> batch(int first, int count)
{
    std::vector<AuditRecord> records;
    records.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        records.push_back(AuditRecord::make(Key, QStringLiteral("user%1").arg(i % 1000),
                                            i % 3 ? AuditKind::RightGranted : AuditKind::LogonSucceeded,
                                            QStringLiteral("user%1").arg((i * 7) % 1000), QStringLiteral("%1 Item").arg(i)));
    return records;
}

// One record in a durable write transaction that writes one value beside it, against the
// same transaction without the record.
void WriteTransaction(benchmark::State &state)
{
    // Arg(0) and Arg(1) give the runs without and with the record.
    const bool withRecord = state.range(0) != 0;
    QTemporaryDir dir;
    UserStore store(dir.filePath(QStringLiteral("store.sqlite")));
    store.createKey(Key);
    LocalAuditTrail trail(store, Key);
    // The 1,000 seed records mean each timed append goes onto a trail that already has records.
    std::vector<AuditRecord> seed = batch(0, 1000);
    trail.append(seed);
    qint32 generation = 0;
    for (auto _ : state) {
        // The Generation value and the appended record are both written before the one commit, so
        // they land in the same write.
        UserStore::Transaction transaction(store);
        store.writeInteger(QStringLiteral("Generation"), ++generation);
        if (withRecord) {
            // Using the generation as the index gives every iteration its own record, so
            // generation 5 yields "5 Item".
            std::vector<AuditRecord> one = batch(generation, 1);
            trail.append(one);
        }
        transaction.commit();
    }
    state.SetLabel(withRecord ? "with its audit record" : "without a record");
}

// A grant stored by the component (100 users x 100 leaves), its record in the same write.
void GrantStored(benchmark::State &state)
{
    QTemporaryDir dir;
    // TgkSecurity's store is created in the temporary directory; the location is cleared again
    // once the loop ends.
    UserStore::setDefaultLocation(dir.filePath(QStringLiteral("store.sqlite")));
    TgkPasswordVerifier::SetDefaultCost({1, 8});
    TgkSecurity security;
    security.SetUserTemplateRegistryKeyName(Key);
    TgkSecurityTemplate &shape = security.SecurityTemplate();
    TTreeNode *root = shape.AddChild(nullptr, "Security");
    for (int i = 1; i <= 100; ++i) {
        const std::string caption = "Item " + std::to_string(i);
        TTreeNode *leaf = shape.AddChild(root, caption);
        TSecurityNodeData record{};
        record.SecurityId = i;
        record.SetCaptionText(caption);
        leaf->SetData(record);
        leaf->SetImageIndex(4);
        leaf->SetSelectedIndex(4);
    }
    security.Start();
    // Only the supervisor Sue gets a password; the 100 users made by the following loop have none.
    security.UserTemplate().AddUserToUserTemplate(shape, "Sue", TgkPasswordVerifier::Make("boss"), true, pgSupervisors);
    for (int i = 0; i < 100; ++i)
        security.UserTemplate().AddUserToUserTemplate(shape, "user" + std::to_string(i), std::string(), false, pgUsers);
    security.WriteUserTemplateIntoRegistry(std::string());
    // Sue is logged on before any grant, so every timed setRight runs under her logon.
    security.Logon(QStringLiteral("Sue"), QStringLiteral("boss"), true);
    bool granted = true;
    for (auto _ : state) {
        // Toggling the same right of user7 on and off means each call stores a real change and its
        // record.
        security.setRight(QStringLiteral("user7"), 42, granted);
        granted = !granted;
    }
    UserStore::setDefaultLocation(QString());
}

class LargeTrailFixture : public benchmark::Fixture
{
public:
    void SetUp(benchmark::State &) override
    {
        if (m_store)
            return;
        m_store = std::make_unique<UserStore>(m_dir.filePath(QStringLiteral("store.sqlite")));
        // Durable commits are turned off only here, where the 100 appends of 10,000 records build
        // the million.
        m_store->setDurableCommits(false);
        LocalAuditTrail trail(*m_store, Key);
        for (int first = 0; first < LargeTrail; first += 10'000) {
            std::vector<AuditRecord> records = batch(first, 10'000);
            trail.append(records);
        }
    }

protected:
    // The trail on a connection of its own, as the Security Log opens it.
    std::unique_ptr<AuditTrail> trail() const
    {
        // The model gets its own UserStore opened from the file name, rather than the connection
        // that filled it.
        return std::make_unique<LocalAuditTrail>(std::make_unique<UserStore>(m_store->fileName()), Key);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserStore> m_store;
};

BENCHMARK_DEFINE_F(LargeTrailFixture, OpenNewestPage)(benchmark::State &state)
{
    for (auto _ : state) {
        // A new model is built on each iteration, so the time includes opening the connection as
        // well as fetching the first page.
        AuditTrailModel model(trail());
        benchmark::DoNotOptimize(model.rowCount());
    }
}

BENCHMARK_DEFINE_F(LargeTrailFixture, FilterByUserAffected)(benchmark::State &state)
{
    AuditTrailModel model(trail());
    AuditFilter filter;
    // Because 7*500 % 1000 = 500 and 7 is coprime with 1000, exactly the records whose index is
    // ≡500 mod 1000 target user500, which is 1,000 of the million.
    filter.target = QStringLiteral("user500");
    for (auto _ : state) {
        // The filter is set again on every iteration so that each one re-runs the query.
        model.setFilter(filter);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

BENCHMARK_DEFINE_F(LargeTrailFixture, SearchText)(benchmark::State &state)
{
    AuditTrailModel model(trail());
    AuditFilter filter;
    filter.text = QStringLiteral("99999 item");
    for (auto _ : state) {
        model.setFilter(filter);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

BENCHMARK_DEFINE_F(LargeTrailFixture, Verify)(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LocalAuditTrail(*m_store, Key).verify());
}

} // namespace

BENCHMARK(WriteTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(GrantStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK_REGISTER_F(LargeTrailFixture, OpenNewestPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK_REGISTER_F(LargeTrailFixture, FilterByUserAffected)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
// Searching text and verifying both cover the whole million records, so each repetition runs a
// single iteration.
BENCHMARK_REGISTER_F(LargeTrailFixture, SearchText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK_REGISTER_F(LargeTrailFixture, Verify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char **argv)
{
    // The component makes its dialogs' widgets; none is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Test mode is switched on before any benchmark creates a component.
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
