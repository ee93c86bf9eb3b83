#pragma once

#include <Wardwright/Wardwright.h>

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QMdiArea;
class QMenu;
class QTextEdit;

// The editor's main window. Its commands are secured actions of one secured action list,
// shown in ordinary menus and a tool bar and connected the Qt way; the security component
// decides which of them the user logged on may use.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Reads the stored users and starts the security component; false, after saying why,
    // when the stored users cannot be read.
    bool startSecurity();
    Wardwright::TgkSecurity &security() { return *m_security; }
    // The secured commands, in menu order.
    const QList<Wardwright::TgkAction *> &commands() const { return m_commands; }
    // The commands whose slots ran, in order.
    const QStringList &ran() const { return m_ran; }
    // Without interaction the commands that would ask something (Open, Save, Users) open
    // no dialog: a check run must never wait for a person.
    void setInteractive(bool interactive) { m_interactive = interactive; }

private:
    Wardwright::TgkAction *command(const QString &text, std::int32_t securityId, Wardwright::gkActnLst::TgkSecurityOptions option,
                                   const QKeySequence &shortcut = {});
    void ranCommand(const QString &name);
    QTextEdit *newChild(const QString &title);
    void newFile();
    void openFile();
    void saveFile();
    void showUsers();
    void changeUser();
    void showUser();

    std::unique_ptr<Wardwright::TgkSecurity> m_security;
    std::unique_ptr<Wardwright::TgkActionList> m_actions;
    QList<Wardwright::TgkAction *> m_commands;
    // The commands whose keys the editors also handle themselves.
    QList<std::pair<Wardwright::TgkAction *, QKeySequence::StandardKey>> m_editorKeys;
    QMdiArea *m_mdi;
    QStringList m_ran;
    int m_untitled = 0;
    bool m_interactive = true;
};
