// Applying the rights of a change of user to 10,000 secured actions in 20 secured lists,
// every action shown in a plain QMenu of a shown main window and every other one in a
// plain QToolBar too. The rights of the user logged on alternate between every item and
// the odd-numbered items only, as a logon of a user of other rights changes them; timed is
// applying them (TgkSecurity::applyRights, which a logon runs), so half of the actions
// change their state every time. The user template holds 1,000 users, each with a copy of
// a security template of 1,000 checkable leaves.
//
// DisableAndHide: lists alternately disable and hide denied actions.
// Message: every list refuses with a message, so each denied action trades places with
// its stand-in in its menu and tool bar.
// QtAlone, the reference: the same half of as many plain QActions in the same menus and
// tool bars changes state through QAction's own setters.
// At the end the program prints the target of the rights change and its ratio to Qt alone.
#include "benchtemplates.h"
#include "targetsreporter.h"
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace Wardwright;

namespace {

constexpr int Lists = 20;
constexpr int ActionsPerList = 500;
constexpr int Users = 1000;
constexpr int Items = Bench::Categories * Bench::LeavesPerCategory;

struct Scene {
    QTemporaryDir folder;
    Form form; // owns the security component, the lists and the actions
    QMainWindow window;
    TgkSecurity *security = nullptr;
    bool loggedOn = false;
    bool evenGranted = true;

    explicit Scene(bool withMessage)
    {
        UserStore::setDefaultLocation(folder.filePath(QStringLiteral("store.sqlite")));
        security = new TgkSecurity(&form);
        security->SetUserTemplateFileName(folder.filePath(QStringLiteral("UserTemplate")));
        Bench::fillSecurityTemplate(security->SecurityTemplate());
        for (int u = 0; u < Users; ++u)
            security->UserTemplate().AddUserToUserTemplate(security->SecurityTemplate(),
                                                           "User " + std::to_string(u), "", true, pgUsers);
        security->Start();
        loggedOn = security->Logon(QStringLiteral("User %1").arg(Users - 1), QString(), true);

        for (int l = 0; l < Lists; ++l) {
            auto *list = new TgkActionList(&form);
            list->SetOptions(withMessage ? gkActnLst::sorShowMessageOnFail
                             : l % 2      ? gkActnLst::sorSetInvisibleOnFail
                                          : gkActnLst::sorSetDisabledOnFail);
            list->SeTqnSecurityObject(security);
            QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(l));
            QToolBar *bar = window.addToolBar(QStringLiteral("Bar %1").arg(l));
            for (int a = 0; a < ActionsPerList; ++a) {
                auto *action = new TgkAction(&form);
                action->setActionList(list);
                action->setCaption(QStringLiteral("Action %1.%2").arg(l).arg(a));
                action->SetSecurityId((l * ActionsPerList + a) % Items + 1);
                menu->addAction(action);
                if (a % 2 == 0)
                    bar->addAction(action);
            }
        }
        window.resize(1000, 800);
        window.show();
    }
    ~Scene() { UserStore::setDefaultLocation(QString()); }

    // Grants or revokes the even-numbered items of the user logged on, in the model only.
    void flipRights()
    {
        TgkSecurityTemplate &users = security->UserTemplate();
        TTreeNode *user = users.GetUserNodeByUserName(security->GetCurrentUser().toStdString());
        evenGranted = !evenGranted;
        for (int id = 2; id <= Items; id += 2)
            users.SetRightOfUserNode(user, id, evenGranted);
    }
};

// The same menus and tool bars of plain QActions, of which the same half change state by
// QAction's own setters (disabled or hidden as their list would): the least Qt does to
// show a change of state.
struct PlainScene {
    QMainWindow window;
    std::vector<QAction *> changing;
    std::vector<bool> hides;
    bool granted = true;

    PlainScene()
    {
        for (int l = 0; l < Lists; ++l) {
            QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(l));
            QToolBar *bar = window.addToolBar(QStringLiteral("Bar %1").arg(l));
            for (int a = 0; a < ActionsPerList; ++a) {
                auto *action = new QAction(QStringLiteral("Action %1.%2").arg(l).arg(a), &window);
                menu->addAction(action);
                if (a % 2 == 0)
                    bar->addAction(action);
                if (((l * ActionsPerList + a) % Items + 1) % 2 == 0) {
                    changing.push_back(action);
                    hides.push_back(l % 2 != 0);
                }
            }
        }
        window.resize(1000, 800);
        window.show();
    }

    void apply()
    {
        granted = !granted;
        for (std::size_t i = 0; i < changing.size(); ++i) {
            if (hides[i])
                changing[i]->setVisible(granted);
            else
                changing[i]->setEnabled(granted);
        }
    }
};

// Built once for every run of a benchmark; they must die before the application object.
std::unique_ptr<Scene> theScenes[2];
std::unique_ptr<PlainScene> thePlainScene;

void applyRightsOfAChange(benchmark::State &state, bool withMessage)
{
    std::unique_ptr<Scene> &scene = theScenes[withMessage];
    if (!scene) {
        scene = std::make_unique<Scene>(withMessage);
        QApplication::processEvents();
    }
    if (!scene->loggedOn)
        state.SkipWithError("The logon failed");
    for (auto _ : state) {
        state.PauseTiming();
        scene->flipRights();
        // An application's event loop runs between two changes of user: widgets lay out
        // what the last change posted them.
        QApplication::processEvents();
        state.ResumeTiming();
        scene->security->applyRights();
    }
    state.SetItemsProcessed(state.iterations() * Lists * ActionsPerList);
}

void QtAlone(benchmark::State &state)
{
    if (!thePlainScene) {
        thePlainScene = std::make_unique<PlainScene>();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
        thePlainScene->apply();
    }
    state.SetItemsProcessed(state.iterations() * Lists * ActionsPerList);
}

void DisableAndHide(benchmark::State &state)
{
    applyRightsOfAChange(state, false);
}

void Message(benchmark::State &state)
{
    applyRightsOfAChange(state, true);
}

} // namespace

BENCHMARK(QtAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DisableAndHide)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Message)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench::TargetsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Bench::TargetsReporter::printHeading();
    Bench::TargetsReporter::row("rights change of 10,000 actions, disable and hide (ms)", reporter.ms("DisableAndHide"),
                                5.0, 1.0);
    Bench::TargetsReporter::row("  the same over Qt alone (ms)", reporter.ms("DisableAndHide"), reporter.ms("QtAlone"));
    Bench::TargetsReporter::row("  refused with a message, over Qt alone (ms)", reporter.ms("Message"),
                                reporter.ms("QtAlone"));
    benchmark::Shutdown();
    for (std::unique_ptr<Scene> &scene : theScenes)
        scene.reset();
    thePlainScene.reset();
    return 0;
}
