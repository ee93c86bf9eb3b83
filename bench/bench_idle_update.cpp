// One idle-time update pass over 10,000 actions in 20 action lists, each action linked to
// a push button of one shown window and carrying a trivial update handler. A pass that
// changes nothing is the common case; a second benchmark flips every action's enabled
// state on each pass, so that every button follows.
#include <Wardwright/action.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace Wardwright;

namespace {

constexpr int Lists = 20;
constexpr int ActionsPerList = 500;

class Handlers : public QObject
{
    Q_OBJECT

public:
    bool enabled = true;
    Q_INVOKABLE void keep(QObject *sender) { static_cast<Action *>(sender)->setEnabled(true); }
    Q_INVOKABLE void flip(QObject *sender) { static_cast<Action *>(sender)->setEnabled(enabled); }
};

class Owner : public QObject, public Component
{
public:
    Owner()
        : Component(this, nullptr)
    {
    }
};

// Lists, actions and one shown window with a button for every action.
struct Scene {
    Owner owner;
    Handlers handlers;
    QWidget window;

    explicit Scene(const char *handler)
    {
        for (int l = 0; l < Lists; ++l) {
            auto *list = new ActionList(&owner);
            for (int a = 0; a < ActionsPerList; ++a) {
                auto *action = new Action(&owner);
                action->setActionList(list);
                action->setCaption(QStringLiteral("Action %1.%2").arg(l).arg(a));
                action->setOnUpdate(MethodRef(&handlers, handler));
                auto *button = new QPushButton(&window);
                button->setGeometry((a % 50) * 20, (l * 10 + a / 50) * 4, 20, 4);
                ActionLink::setAction(button, action);
            }
        }
        window.resize(1000, 800);
        window.show();
    }
};

void IdlePassUnchanged(benchmark::State &state)
{
    Scene scene("keep");
    Application::instance()->idleUpdate();
    for (auto _ : state)
        Application::instance()->idleUpdate();
    state.SetItemsProcessed(state.iterations() * Lists * ActionsPerList);
}

void IdlePassEveryActionChanges(benchmark::State &state)
{
    Scene scene("flip");
    for (auto _ : state) {
        scene.handlers.enabled = !scene.handlers.enabled;
        Application::instance()->idleUpdate();
    }
    state.SetItemsProcessed(state.iterations() * Lists * ActionsPerList);
}

} // namespace

BENCHMARK(IdlePassUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(IdlePassEveryActionChanges)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    Application application;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_idle_update.moc"
