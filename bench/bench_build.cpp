// Building the security template from 20 secured action lists holding 10,000 secured
// actions in 1,000 category paths three levels deep (10 areas, 100 groups, 1,000 topics,
// each text used once, since the lookup matches a text at its level anywhere in the tree),
// ten actions a path, each list with an image list of ten images. Once with fresh IDs, once keeping the IDs
// the actions carry (soForceIDFromClients, which adds the duplicate test).
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace Wardwright;

namespace {

constexpr int Lists = 20;
constexpr int Actions = 10'000;
constexpr int ImagesPerList = 10;

class Owner : public QObject, public Component
{
public:
    Owner()
        : Component(this, nullptr)
    {
    }
};

struct Scene
{
    Owner owner;
    TgkSecurity *security = new TgkSecurity(&owner);

    Scene()
    {
        std::vector<TgkActionList *> lists;
        for (int l = 0; l < Lists; ++l) {
            auto *list = new TgkActionList(&owner);
            auto *images = new ImageList(&owner);
            for (int i = 0; i < ImagesPerList; ++i) {
                QImage image(16, 16, QImage::Format_RGB32);
                image.fill(qRgb(l * 12, i * 25, 128));
                images->add(image);
            }
            list->setImages(images);
            list->SeTqnSecurityObject(security);
            lists.push_back(list);
        }
        // Path p's ten actions spread over the lists, so that every list meets categories
        // that other lists made before.
        for (int a = 0; a < Actions; ++a) {
            const int path = a % 1000;
            auto *action = new TgkAction(&owner);
            action->setCategory(
                QStringLiteral("Area %1/Group %2/Topic %3").arg(path / 100).arg(path / 10).arg(path));
            action->setCaption(QStringLiteral("Command %1").arg(a));
            action->setImageIndex(a % ImagesPerList);
            action->SetSecurityId(a + 1);
            action->setActionList(lists[size_t(a % Lists)]);
        }
    }
};

void Build(benchmark::State &state, bool keepIds)
{
    Scene scene;
    if (keepIds)
        scene.security->SetOptions(scene.security->Options() | gkSecurity::soForceIDFromClients);
    TgkSecurityTemplate &t = scene.security->SecurityTemplate();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.security->DoBuildSecurityTemplateFromClients(t, scene.security->Images()));
    state.counters["nodes"] = t.Count();
    state.SetItemsProcessed(state.iterations() * Actions);
}

} // namespace

BENCHMARK_CAPTURE(Build, NewIds, false)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Build, KeptIds, true)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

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
