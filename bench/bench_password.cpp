// Cost of one password check at the configured verifier cost (the build's default), and of
// a failed check in the logon dialog for an unknown name and for a known user whatever his
// password node holds: all should cost the same, so that the time taken tells nothing.
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkCript.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace Wardwright;

static void PasswordCheck(benchmark::State &state)
{
    const std::string verifier = TgkPasswordVerifier::Make("correct horse");
    for (auto _ : state)
        benchmark::DoNotOptimize(TgkPasswordVerifier::Check(verifier, "correct horse"));
}
BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the known user's password node holds, or an unknown name.
enum class Stored { CurrentVerifier, UnknownName, Scrambled, Empty, CheaperVerifier };

std::string storedCaption(Stored stored)
{
    switch (stored) {
    case Stored::Scrambled:
        return TCripter::Cript("correct horse");
    case Stored::Empty:
        return {};
    case Stored::CheaperVerifier: {
        const TgkPasswordVerifier::Cost current = TgkPasswordVerifier::DefaultCost();
        TgkPasswordVerifier::SetDefaultCost({1, 8});
        std::string cheaper = TgkPasswordVerifier::Make("correct horse");
        TgkPasswordVerifier::SetDefaultCost(current);
        return cheaper;
    }
    default:
        return TgkPasswordVerifier::Make("correct horse");
    }
}

static void FailedLogonCheck(benchmark::State &state)
{
    const auto stored = Stored(state.range(0));
    TgkSecurityTemplate security;
    TgkSecurityTemplate users;
    users.AddUserToUserTemplate(security, "Ann", storedCaption(stored), true, pgUsers);
    TdlgPassword dialog;
    dialog.SetUserTemplate(&users);
    dialog.SetSecurityTemplate(&security);
    dialog.edtUserName->setText(stored == Stored::UnknownName ? u"Nobody"_qs : u"Ann"_qs);
    dialog.edtPassword->setText(u"wrong horse"_qs);
    TgkPasswordVerifier::Dummy(); // made once, not timed
    for (auto _ : state)
        benchmark::DoNotOptimize(dialog.CheckUserPassword());
    const char *const labels[] = {"known name, current verifier", "unknown name", "scrambled password",
                                  "empty password", "cheaper verifier"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(FailedLogonCheck)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
