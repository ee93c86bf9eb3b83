// A plain Qt Widgets MDI editor protected with Wardwright.
//
//   securedmdi            logs on through the logon dialog (the first time: "Supervisor",
//                         empty password) and runs the editor
//   securedmdi --check DIR
//                         without any dialog: as the supervisor gives the user "Restricted"
//                         (password "restricted") New, Close, Copy and Tile, logs him on,
//                         prints every command's state, triggers each one, prints the
//                         commands whose slots ran (and any message instead of a box), and
//                         saves pictures of the window and its menus in DIR
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTextStream>

using namespace Wardwright;

namespace {

// Answers every message of a check run by printing it, so that nothing waits for a person.
class PrintingDialogs : public DialogService
{
public:
    explicit PrintingDialogs(QTextStream &out)
        : m_out(out)
    {
    }
    ModalResult prompt(const QString &text, Kind, Buttons) override
    {
        m_out << "message: " << text << '\n';
        return ModalResult::Ok;
    }
    ModalResult showModal(Form &) override { return ModalResult::Cancel; }
    bool chooseOpenFile(OpenDialog &) override { return false; }

private:
    QTextStream &m_out;
};

int check(MainWindow &window, const QString &folder)
{
    TgkSecurity &security = window.security();
    window.setInteractive(false);
    QTextStream out(stdout);
    PrintingDialogs dialogs(out);
    DialogService *previous = DialogService::install(&dialogs);
    const auto restore = qScopeGuard([previous] { DialogService::install(previous); });
    if (!security.logOn(u"Supervisor"_qs, QString(), true)) {
        out << "the supervisor cannot log on\n";
        return 1;
    }
    if (!security.users().contains(u"Restricted"_qs)) {
        security.addUser(u"Restricted"_qs, pgUsers, u"restricted"_qs);
        for (std::int32_t id : {1, 4, 6, 8})
            security.setRight(u"Restricted"_qs, id, true);
    }
    if (!security.logOn(u"Restricted"_qs, u"restricted"_qs, true)) {
        out << "Restricted cannot log on\n";
        return 1;
    }
    window.show();
    QApplication::processEvents();
    for (TgkAction *command : window.commands()) {
        out << QString(command->caption()).remove(u'&') << (command->isEnabled() ? " enabled" : " disabled")
            << (command->isVisible() ? " shown" : " hidden") << '\n';
    }
    for (TgkAction *command : window.commands())
        command->trigger();
    out << "ran: " << window.ran().join(u", ") << '\n';
    QDir().mkpath(folder);
    if (!window.grab().save(QDir(folder).filePath(u"restricted.png"_qs)))
        return 1;
    for (QAction *menu : window.menuBar()->actions()) {
        // Each menu as it drops down, for a look at what the user is offered.
        menu->menu()->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        menu->menu()->grab().save(QDir(folder).filePath(QString(menu->text()).remove(u'&') + u".png"_qs));
        menu->menu()->hide();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"securedmdi"_qs);
    const QStringList arguments = QApplication::arguments();

    MainWindow window;
    if (!window.startSecurity())
        return 1;
    if (arguments.size() == 3 && arguments.at(1) == u"--check")
        return check(window, arguments.at(2));

    window.show();
    try {
        window.security().logOn(QString(), QString(), false);
    } catch (const Exception &e) {
        DialogService::showMessage(Application::messageOf(e));
    }
    return app.exec();
}
