// The privileges editor on a user template of about a million nodes (the built-in
// supervisor and 999 users, each with a copy of a security template of 1,000 checkable
// leaves), opened by the supervisor, who sees every user. Opening is timed from the start
// of the editing sequence (the filtered copy, the editor built and filled) until the editor
// is shown with its tree ready; the copy back on OK from the editor's OK until the
// sequence returns (the copy into the user template and the release of the working copy).
// Times are wall-clock.
#include "benchtemplates.h"
#include <Wardwright/combobox.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace Wardwright;

namespace {

using Clock = std::chrono::steady_clock;

// Shows the editor (so that its tree takes the working copy) and closes it with a result.
class ClosingService : public DialogService
{
public:
    ModalResult prompt(const QString &, Kind, Buttons) override { return ModalResult::Cancel; }
    ModalResult showModal(Form &form) override
    {
        form.beginModal();
        shownAt = Clock::now();
        form.endModal();
        closedAt = Clock::now();
        return result;
    }
    bool chooseOpenFile(OpenDialog &) override { return false; }

    ModalResult result = ModalResult::Cancel;
    Clock::time_point shownAt;
    Clock::time_point closedAt;
};

struct Fixture
{
    Fixture()
    {
        Bench::fillSecurityTemplate(securityTemplate);
        userTemplate.AddUserToUserTemplate(securityTemplate, "Supervisor", "", true, pgSupervisor);
        for (int i = 1; i < 1000; ++i)
            userTemplate.AddUserToUserTemplate(securityTemplate, "User " + std::to_string(i), "", i % 2 == 0, pgUsers);
        dialog.SetUserTemplate(&userTemplate);
        dialog.SetSecurityTemplate(&securityTemplate);
        dialog.SetUserPredefinedGroup(pgSupervisor);
        dialog.edtUserName->setText(QStringLiteral("Supervisor"));
        previous = DialogService::install(&service);
    }
    ~Fixture() { DialogService::install(previous); }

    TgkSecurityTemplate securityTemplate;
    TgkSecurityTemplate userTemplate;
    TdlgPassword dialog;
    ClosingService service;
    DialogService *previous;
};

void OpenPrivilegesEditor(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        const auto started = Clock::now();
        fixture.dialog.EditPrivileges();
        state.SetIterationTime(std::chrono::duration<double>(fixture.service.shownAt - started).count());
    }
    state.counters["nodes"] = fixture.userTemplate.Count();
}

void CopyBackOnOk(benchmark::State &state)
{
    Fixture fixture;
    fixture.service.result = ModalResult::Ok;
    for (auto _ : state) {
        if (!fixture.dialog.EditPrivileges())
            state.SkipWithError("the editor did not close with OK");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - fixture.service.closedAt).count());
    }
    state.counters["nodes"] = fixture.userTemplate.Count();
}

} // namespace

BENCHMARK(OpenPrivilegesEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyBackOnOk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
