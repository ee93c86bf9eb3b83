// One idle-time update pass over 10,000 secured actions in 20 secured lists, every action
// linked to a button of one shown form, each asking the security component whether the
// user logged on holds its Security ID. The user template holds 1,000 users, each with a
// copy of a security template of 1,000 checkable leaves: about a million nodes. Nothing
// changes between passes, the common case of an application at rest.
#include "benchtemplates.h"
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Wardwright;

namespace {

constexpr int Lists = 20;
constexpr int ActionsPerList = 500;
constexpr int Users = 1000;

// The form with its security component, lists, actions and buttons; the last user
// logged on, who holds every right.
struct Scene {
    QTemporaryDir folder;
    Form form;
    bool loggedOn = false;

    Scene()
    {
        UserStore::setDefaultLocation(folder.filePath(QStringLiteral("store.sqlite")));
        auto *security = new TgkSecurity(&form);
        security->SetUserTemplateFileName(folder.filePath(QStringLiteral("UserTemplate")));
        Bench::fillSecurityTemplate(security->SecurityTemplate());
        for (int u = 0; u < Users; ++u)
            security->UserTemplate().AddUserToUserTemplate(security->SecurityTemplate(),
                                                           "User " + std::to_string(u), "", true, pgUsers);
        security->Start();
        loggedOn = security->Logon(QStringLiteral("User %1").arg(Users - 1), QString(), true);

        for (int l = 0; l < Lists; ++l) {
            auto *list = new TgkActionList(&form);
            list->SetOptions(l % 2 ? gkActnLst::sorSetInvisibleOnFail : gkActnLst::sorSetDisabledOnFail);
            list->SeTqnSecurityObject(security);
            for (int a = 0; a < ActionsPerList; ++a) {
                auto *action = new TgkAction(&form);
                action->setActionList(list);
                action->setCaption(QStringLiteral("Action %1.%2").arg(l).arg(a));
                action->SetSecurityId((l * ActionsPerList + a) % (Bench::Categories * Bench::LeavesPerCategory) + 1);
                auto *button = new Button(&form);
                button->setParentComponent(&form);
                button->setGeometry((a % 50) * 20, (l * 10 + a / 50) * 4, 20, 4);
                button->setAction(action);
            }
        }
        form.setClientWidth(1000);
        form.setClientHeight(800);
        form.show();
    }
    ~Scene() { UserStore::setDefaultLocation(QString()); }

    int nodes() const
    {
        return qobject_cast<TgkSecurity *>(form.component(0)->object())->UserTemplate().Count();
    }
};

// Built once for every run of the benchmark; it must die before the application objects.
std::unique_ptr<Scene> theScene;

void SecuredIdlePass(benchmark::State &state)
{
    if (!theScene) {
        theScene = std::make_unique<Scene>();
        Application::instance()->idleUpdate();
    }
    if (!theScene->loggedOn)
        state.SkipWithError("The logon failed");
    for (auto _ : state)
        Application::instance()->idleUpdate();
    state.counters["nodes"] = theScene->nodes();
    state.SetItemsProcessed(state.iterations() * Lists * ActionsPerList);
}

} // namespace

BENCHMARK(SecuredIdlePass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication qapp(argc, argv);
    Application application;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theScene.reset();
    return 0;
}
