// One running instance of an application on the central store, as a process of its own
// for the tests that run several against one server. Arguments: the connection, the
// application key and a folder for this instance's own per-user store.
//
// It reads the users, starts with one secured command per item of the test template and
// then takes commands on its standard input, one a line, answering each with one line
// that begins with the command's word:
//   logon <user> <password>      -> "logon 1" or "logon 0"
//   set <user> <id> <0|1>        -> "set ok", or "set error <message>"; a write refused as
//                                   stale is made again on the users loaded anew
//   remove <user>                -> "remove ok" or "remove error <message>"
// Between the answers it tells, unasked, "enabled <id> <0|1>" whenever a command's state
// changes and "message <text>" for every message shown (answered with OK).
#include "rightsfixture.h"
#include "securityfixtures.h"

#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <map>

#include <unistd.h>

using namespace Wardwright;
using namespace Fixtures;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line.simplified() + u'\n'), stdout);
    std::fflush(stdout);
}

// Every message is told on the output and answered with OK.
class ToldMessages : public DialogService
{
public:
    ModalResult prompt(const QString &text, Kind, Buttons) override
    {
        say(u"message "_qs + text);
        return ModalResult::Ok;
    }
    ModalResult showModal(Form &) override { return ModalResult::Cancel; }
    bool chooseOpenFile(OpenDialog &) override { return false; }
};

// Runs an edit; a write refused because another instance stored users since is made
// again on the users it loaded, as a user would.
QString edited(const std::function<void()> &edit)
{
    for (int attempt = 0;; ++attempt) {
        try {
            edit();
            return u"ok"_qs;
        } catch (const Exception &e) {
            const QString message = Application::messageOf(e);
            if (attempt == 20 || !message.contains(u"changed by another instance"_qs))
                return u"error "_qs + message;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    QStandardPaths::setTestModeEnabled(true);
    TgkPasswordVerifier::SetDefaultCost({1, 8});
    UserStore::setDefaultLocation(QString::fromLocal8Bit(argv[3]) + u"/store.sqlite"_qs);
    ToldMessages messages;
    DialogService::install(&messages);

    TgkSecurity security;
    buildSecurityTemplate(security.SecurityTemplate());
    security.SetOptions(TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions));
    security.SetUserTemplateRegistryKeyName(QString::fromLocal8Bit(argv[2]));
    security.SetCentralStoreConnection(QString::fromLocal8Bit(argv[1]));
    std::string credential;
    security.ReadUserTemplateFromRegistry(credential);

    Form form;
    auto *list = new TgkActionList(&form);
    list->SeTqnSecurityObject(&security);
    std::map<std::int32_t, bool> enabled;
    for (std::int32_t id : {New, Open, Copy, Exit}) {
        auto *command = new TgkAction(&form);
        command->SetOptions(gkActnLst::soSetDisabledOnFail);
        command->SetSecurityId(id);
        command->setActionList(list);
        QObject::connect(command, &Action::stateChanged, [command, id, &enabled] {
            const auto told = enabled.find(id);
            if (told != enabled.end() && told->second == command->isEnabled())
                return;
            enabled[id] = command->isEnabled();
            say(u"enabled %1 %2"_qs.arg(id).arg(int(command->isEnabled())));
        });
    }
    security.Start();
    say(u"ready"_qs);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(u' ');
            if (words.value(0) == u"logon" && words.size() == 3)
                say(u"logon %1"_qs.arg(int(security.Logon(words[1], words[2], true))));
            else if (words.value(0) == u"set" && words.size() == 4)
                say(u"set "_qs + edited([&] { security.setRight(words[1], words[2].toInt(), words[3] == u"1"); }));
            else if (words.value(0) == u"remove" && words.size() == 2)
                say(u"remove "_qs + edited([&] { security.removeUser(words[1]); }));
            else
                say(u"unknown "_qs + words.join(u' '));
        }
    });
    const int result = app.exec();
    list->SeTqnSecurityObject(nullptr);
    DialogService::install(nullptr);
    return result;
}
