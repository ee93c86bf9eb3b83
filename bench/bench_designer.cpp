// The Security Template Designer at scale, shown on the offscreen platform: rebuilding the
// working copy from a client list of 10,000 secured actions in 1,000 categories (and
// showing the result), and opening the designer on a security template of 100,001 nodes
// (root, 1,000 categories of 99 leaves) until its window has been laid out.
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecEdit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

using namespace Wardwright;

namespace {

// Answers every question with OK and shows a form without a local event loop: it runs
// whileShown, then lets the window lay itself out and closes it with Cancel.
class BenchService : public DialogService
{
public:
    std::function<void(Form &)> whileShown;

    ModalResult prompt(const QString &, Kind, Buttons) override { return ModalResult::Ok; }
    ModalResult showModal(Form &form) override
    {
        form.show();
        QApplication::processEvents();
        if (whileShown)
            whileShown(form);
        form.hide();
        return ModalResult::Cancel;
    }
    bool chooseOpenFile(OpenDialog &) override { return false; }
};

struct Scene
{
    Form owner;
    TgkSecurity *security = new TgkSecurity(&owner);
    BenchService service;

    Scene() { DialogService::install(&service); }
    ~Scene() { DialogService::install(nullptr); }
};

void RebuildInDesigner(benchmark::State &state)
{
    constexpr int Actions = 10'000;
    Scene scene;
    auto *list = new TgkActionList(&scene.owner);
    list->SeTqnSecurityObject(scene.security);
    for (int a = 0; a < Actions; ++a) {
        auto *action = new TgkAction(&scene.owner);
        action->setCategory(QStringLiteral("Category %1").arg(a % 1000));
        action->setCaption(QStringLiteral("Command %1").arg(a));
        action->setActionList(list);
    }
    int nodes = 0;
    scene.service.whileShown = [&](Form &form) {
        auto &editor = static_cast<TgkSecurityTemplateEditor &>(form);
        for (auto _ : state) {
            editor.ToolButton1Click(nullptr);
            QApplication::processEvents();
        }
        nodes = editor.WorkingCopy().Count();
    };
    EditSecurityTemplate(*scene.security);
    state.counters["nodes"] = nodes;
}

void OpenDesigner(benchmark::State &state)
{
    Scene scene;
    TgkSecurityTemplate &t = scene.security->SecurityTemplate();
    TTreeNode *root = t.AddChild(nullptr, "User");
    std::int32_t id = 0;
    for (int c = 0; c < 1000; ++c) {
        TTreeNode *category = t.AddChild(root, "Category " + std::to_string(c));
        category->SetCaption(category->Text());
        for (int l = 0; l < 99; ++l) {
            TTreeNode *leaf = t.AddChild(category, "Command " + std::to_string(++id));
            leaf->SetSecurityId(id);
            leaf->SetCaption(leaf->Text());
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EditSecurityTemplate(*scene.security));
    state.counters["nodes"] = t.Count();
}

} // namespace

BENCHMARK(RebuildInDesigner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenDesigner)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
