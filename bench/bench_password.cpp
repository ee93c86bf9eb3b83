// Cost of one password check at the configured verifier cost (the build's default), and of
// a failed check in the logon dialog, for a known and for an unknown user name: the two
// should cost the same, so that the time taken tells no names.
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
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

static void FailedLogonCheck(benchmark::State &state)
{
    const bool known = state.range(0) == 1;
    TgkSecurityTemplate security;
    TgkSecurityTemplate users;
    users.AddUserToUserTemplate(security, "Ann", TgkPasswordVerifier::Make("correct horse"), true, pgUsers);
    TdlgPassword dialog;
    dialog.SetUserTemplate(&users);
    dialog.SetSecurityTemplate(&security);
    dialog.edtUserName->setText(known ? u"Ann"_qs : u"Nobody"_qs);
    dialog.edtPassword->setText(u"wrong horse"_qs);
    TgkPasswordVerifier::Dummy(); // made once, not timed
    for (auto _ : state)
        benchmark::DoNotOptimize(dialog.CheckUserPassword());
    state.SetLabel(known ? "known name" : "unknown name");
}
BENCHMARK(FailedLogonCheck)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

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
