// The start-up of a form that holds a security component and a secured action list of
// 1,000 secured actions (in 110 categories two levels deep), with a stored user template
// of about one million nodes (899 users, each with his copy of the 1,111 items): from the
// start of reading the form file until the logon dialog is shown. The stored template is
// read from its file, the security template built from the clients, and the dialog
// answered at once by a service that cancels; freeing the form is not timed.
#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securityclasses.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Wardwright;

namespace {

constexpr int Actions = 1000;
constexpr int UserTemplateNodes = 1'000'000;

using Clock = std::chrono::steady_clock;

// Answers every dialog with Cancel and notes when the logon dialog came.
class CancellingService : public DialogService
{
public:
    ModalResult prompt(const QString &, Kind, Buttons) override { return ModalResult::Cancel; }
    ModalResult showModal(Form &) override
    {
        shownAt = Clock::now();
        return ModalResult::Cancel;
    }
    bool chooseOpenFile(OpenDialog &) override { return false; }

    Clock::time_point shownAt;
};

QByteArray formFile(TgkSecurityOptionSet options, const QString &usersFile)
{
    QJsonArray actions;
    for (int a = 0; a < Actions; ++a) {
        const QJsonObject properties{{u"caption"_qs, QStringLiteral("Command %1").arg(a)},
                                     {u"category"_qs, QStringLiteral("Area %1/Group %2").arg(a / 100).arg(a / 10)},
                                     {u"SecurityId"_qs, a + 1}};
        actions.append(QJsonObject{{u"class"_qs, u"TgkAction"_qs},
                                   {u"name"_qs, QStringLiteral("act%1").arg(a)},
                                   {u"properties"_qs, properties}});
    }
    const QByteArray names = QMetaEnum::fromType<TgkSecurityOptionSet>().valueToKeys(int(options.toInt()));
    const QJsonObject security{
        {u"class"_qs, u"TgkSecurity"_qs},
        {u"name"_qs, u"gkSecurity1"_qs},
        {u"properties"_qs,
         QJsonObject{{u"Options"_qs, QJsonArray::fromStringList(QString::fromLatin1(names).split(u'|'))},
                     {u"UserTemplateFileName"_qs, usersFile}}}};
    const QJsonObject list{{u"class"_qs, u"TgkActionList"_qs},
                           {u"name"_qs, u"gkActionList1"_qs},
                           {u"properties"_qs, QJsonObject{{u"SecurityObject"_qs, u"gkSecurity1"_qs}}},
                           {u"components"_qs, actions}};
    const QJsonObject form{{u"class"_qs, u"Form"_qs},
                           {u"name"_qs, u"MainForm"_qs},
                           {u"components"_qs, QJsonArray{security, list}}};
    return QJsonDocument(form).toJson(QJsonDocument::Compact);
}

TgkSecurity &securityOf(const Form &form)
{
    return *qobject_cast<TgkSecurity *>(form.findComponent(u"gkSecurity1")->object());
}

void StartupUpToTheLogonDialog(benchmark::State &state)
{
    QTemporaryDir folder;
    UserStore::setDefaultLocation(folder.filePath(u"store.sqlite"_qs));
    const QString usersFile = folder.filePath(u"users.bin"_qs);
    const TgkSecurityOptionSet options =
        TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions) | gkSecurity::soForceBuildSecurityFromClients;

    // Store the users once: a start without logon builds the template and makes the
    // supervisor; users are added up to the size wanted, the last one proposed at start-up.
    {
        const TgkSecurityOptionSet withoutLogon = options & ~TgkSecurityOptionSet(gkSecurity::soAutoLogon);
        const std::unique_ptr<Form> form = FormFile::read(formFile(withoutLogon, usersFile));
        TgkSecurity &security = securityOf(*form);
        TgkSecurityTemplate &users = security.UserTemplate();
        QString last;
        for (int n = 1; users.Count() < UserTemplateNodes; ++n) {
            last = QStringLiteral("User %1").arg(n);
            users.AddUserToUserTemplate(security.SecurityTemplate(), last.toStdString(), "", true, pgUsers);
        }
        security.AddInLastUser(last);
        if (!security.WriteUserTemplateIntoRegistry(std::string()))
            state.SkipWithError("the users could not be stored");
        state.counters["user template nodes"] = users.Count();
    }

    const QByteArray document = formFile(options, usersFile);
    CancellingService service;
    DialogService *previous = DialogService::install(&service);
    for (auto _ : state) {
        const auto started = Clock::now();
        const std::unique_ptr<Form> form = FormFile::read(document);
        if (service.shownAt < started) {
            state.SkipWithError("the start-up showed no logon dialog");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(service.shownAt - started).count());
        benchmark::DoNotOptimize(securityOf(*form).UserTemplate().Count());
    }
    DialogService::install(previous);
    UserStore::setDefaultLocation(QString());
}

} // namespace

BENCHMARK(StartupUpToTheLogonDialog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    registerSecurityClasses();
    Application application;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
