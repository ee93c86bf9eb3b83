/*
 * Builds the editor's window around a secured action list. Each command is a TgkAction with a
 * fixed Security ID and failure option, owned by the window and wired to an ordinary slot, and the
 * TgkSecurity component decides for the user logged on which commands work. main calls
 * startSecurity after construction and before any logon, so the stored users are read and the
 * component is started first. Every command also records its caption in the ran list after its own
 * slot, which the check run reads. Slots that would open a dialog do nothing while interaction is
 * off, and the status bar follows the logged-on user through the component's signal.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

using namespace Wardwright;

namespace {

// Security IDs of the commands; the security template is built from them.
enum CommandId : std::int32_t { idNew = 1, idOpen, idSave, idClose, idCut, idCopy, idPaste, idTile, idCascade, idUsers };

// Null when no sub-window is active or its widget is not a QTextEdit, so every caller tests the
// result.
QTextEdit *activeEditor(QMdiArea *mdi)
{
    QMdiSubWindow *window = mdi->activeSubWindow();
    return window ? qobject_cast<QTextEdit *>(window->widget()) : nullptr;
}

} // namespace

MainWindow::MainWindow()
    : m_security(std::make_unique<TgkSecurity>())
    , m_actions(std::make_unique<TgkActionList>())
    , m_mdi(new QMdiArea(this))
{
    setWindowTitle(tr("Secured MDI editor"));
    setCentralWidget(m_mdi);
    resize(720, 480);

    // The users of this program live under a key of their own in the per-user store.
    m_security->setUsersKey(QStringLiteral("\\Software\\Wardwright\\SecuredMdi\\Users"));
    // The program sets the IDs itself, so the security template keeps them: without
    // soForceIDFromClients the first start would number the commands in list order, and a
    // right granted by ID would grant another command.
    m_security->setOptions(gkSecurity::soCreateSupervisorIfMissing | gkSecurity::soShowCheckedOKOnly
                           | gkSecurity::soForceIDFromClients);
    // Each TgkAction finds the security component through its list; while the list names none,
    // SecurityObject() is null and a command behaves as a plain, unchecked action.
    m_actions->setSecurityObject(m_security.get());

    using namespace gkActnLst;
    // Denied commands behave differently: Save, Tile and Cascade vanish, Users stays and refuses
    // with a message when run, and the rest are greyed out. With the check run's rights 1, 4, 6
    // and 8, New, Close, Copy and Tile work, Open, Cut and Paste are disabled, and Save and
    // Cascade are hidden.
    TgkAction *newAction = command(tr("&New"), idNew, soSetDisabledOnFail, QKeySequence::New);
    TgkAction *openAction = command(tr("&Open..."), idOpen, soSetDisabledOnFail, QKeySequence::Open);
    TgkAction *saveAction = command(tr("&Save"), idSave, soSetInvisibleOnFail, QKeySequence::Save);
    TgkAction *closeAction = command(tr("&Close"), idClose, soSetDisabledOnFail);
    TgkAction *cutAction = command(tr("Cu&t"), idCut, soSetDisabledOnFail, QKeySequence::Cut);
    TgkAction *copyAction = command(tr("&Copy"), idCopy, soSetDisabledOnFail, QKeySequence::Copy);
    TgkAction *pasteAction = command(tr("&Paste"), idPaste, soSetDisabledOnFail, QKeySequence::Paste);
    TgkAction *tileAction = command(tr("&Tile"), idTile, soSetInvisibleOnFail);
    TgkAction *cascadeAction = command(tr("C&ascade"), idCascade, soSetInvisibleOnFail);
    TgkAction *usersAction = command(tr("&Users..."), idUsers, soShowMessageOnFail);
    // Cut and Paste are the commands whose keys newChild hands to each new editor through
    // guardWidget.
    m_editorKeys = {{cutAction, QKeySequence::Cut}, {pasteAction, QKeySequence::Paste}};

    connect(newAction, &QAction::triggered, this, &MainWindow::newFile);
    connect(openAction, &QAction::triggered, this, &MainWindow::openFile);
    connect(saveAction, &QAction::triggered, this, &MainWindow::saveFile);
    connect(closeAction, &QAction::triggered, m_mdi, &QMdiArea::closeActiveSubWindow);
    // With no active editor the trigger does nothing.
    connect(cutAction, &QAction::triggered, this, [this] {
        if (QTextEdit *editor = activeEditor(m_mdi))
            editor->cut();
    });
    connect(copyAction, &QAction::triggered, this, [this] {
        if (QTextEdit *editor = activeEditor(m_mdi))
            editor->copy();
    });
    connect(pasteAction, &QAction::triggered, this, [this] {
        if (QTextEdit *editor = activeEditor(m_mdi))
            editor->paste();
    });
    connect(tileAction, &QAction::triggered, m_mdi, &QMdiArea::tileSubWindows);
    connect(cascadeAction, &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    connect(usersAction, &QAction::triggered, this, &MainWindow::showUsers);
    // Connected after each command's own slot, so Qt calls it second and the caption is recorded
    // after that slot has run.
    for (TgkAction *action : std::as_const(m_commands))
        connect(action, &QAction::triggered, this, [this, action] { ranCommand(action->caption()); });

    // Exit and Change User are no secured commands: everybody may leave or log on anew.
    auto *changeUserAction = new QAction(tr("C&hange user..."), this);
    connect(changeUserAction, &QAction::triggered, this, &MainWindow::changeUser);
    auto *exitAction = new QAction(tr("E&xit"), this);
    exitAction->setShortcut(QKeySequence::Quit);
    connect(exitAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addActions({newAction, openAction, saveAction, closeAction});
    file->addSeparator();
    file->addAction(changeUserAction);
    file->addAction(exitAction);
    menuBar()->addMenu(tr("&Edit"))->addActions({cutAction, copyAction, pasteAction});
    menuBar()->addMenu(tr("&Window"))->addActions({tileAction, cascadeAction});
    // The same Change User action sits in both the File and the Security menu.
    menuBar()->addMenu(tr("&Security"))->addActions({usersAction, changeUserAction});

    QToolBar *tools = addToolBar(tr("Commands"));
    tools->addActions({newAction, openAction, saveAction});
    tools->addSeparator();
    tools->addActions({cutAction, copyAction, pasteAction});
    tools->addSeparator();
    tools->addAction(usersAction);

    // The status bar follows every change of user; the call below fills it before anyone has
    // logged on.
    connect(m_security.get(), &TgkSecurity::currentUserChanged, this, &MainWindow::showUser);
    showUser();
}

// Members are destroyed in reverse declaration order, so m_actions goes before m_security, and the
// list's destructor can still leave the component's clients.
MainWindow::~MainWindow() = default;

TgkAction *MainWindow::command(const QString &text, std::int32_t securityId, gkActnLst::TgkSecurityOptions option,
                               const QKeySequence &shortcut)
{
    // The window owns the action through its parent. m_commands keeps creation order, which
    // matches the File, Edit, Window and Security menus.
    auto *action = new TgkAction();
    action->setParent(this);
    action->setCaption(text);
    action->setShortCut(shortcut);
    action->setSecurityId(securityId);
    action->setSecurityOption(option);
    action->setActionList(m_actions.get());
    m_commands.append(action);
    return action;
}

bool MainWindow::startSecurity()
{
    try {
        // Users are read before start, so the component starts from the stored rights; an
        // Exception from either step is shown in a box and reported as false, on which main exits
        // with 1.
        m_security->loadUsers();
        m_security->start(); // builds the security template from the commands on a first start
    } catch (const Exception &e) {
        QMessageBox::critical(this, windowTitle(), Application::messageOf(e));
        return false;
    }
    return true;
}

void MainWindow::ranCommand(const QString &name)
{
    // Captions carry mnemonics: "&New" is recorded as "New", and "Cu&t" as "Cut".
    m_ran.append(QString(name).remove(u'&'));
}

QTextEdit *MainWindow::newChild(const QString &title)
{
    auto *editor = new QTextEdit;
    // The editor's own Ctrl+X, Ctrl+V and context menu obey the Cut and Paste rights too.
    for (const auto &[action, key] : m_editorKeys)
        action->guardWidget(editor, key);
    QMdiSubWindow *window = m_mdi->addSubWindow(editor);
    window->setWindowTitle(title);
    window->show();
    return editor;
}

void MainWindow::newFile()
{
    // The counter is incremented first and never goes back, so the first window is "Untitled 1"
    // and closing it does not free the number.
    newChild(tr("Untitled %1").arg(++m_untitled));
}

void MainWindow::openFile()
{
    // A check run triggers every command, so this returns before any dialog could wait for a
    // person.
    if (!m_interactive)
        return;
    const QString name = QFileDialog::getOpenFileName(this, tr("Open"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::warning(this, windowTitle(), tr("Cannot read %1: %2").arg(name, file.errorString()));
        return;
    }
    // The file is read whole as UTF-8, and its full path becomes the sub-window's title.
    newChild(name)->setPlainText(QString::fromUtf8(file.readAll()));
}

void MainWindow::saveFile()
{
    if (!m_interactive)
        return;
    QTextEdit *editor = activeEditor(m_mdi);
    // Without an active editor there is nothing to save.
    if (!editor)
        return;
    const QString name = QFileDialog::getSaveFileName(this, tr("Save"));
    QFile file(name);
    // Short-circuiting opens the file only for a non-empty name and writes only to an open file; a
    // write count below zero also counts as a failure.
    if (name.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text)
        || file.write(editor->toPlainText().toUtf8()) < 0)
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1").arg(name));
}

void MainWindow::showUsers()
{
    if (!m_interactive)
        return;
    QString text;
    // One line per user with the IDs of his rights in the order rights() gives them; rights 1, 4,
    // 6 and 8 give "Restricted: 1, 4, 6, 8".
    for (const QString &user : m_security->users()) {
        QStringList ids;
        for (std::int32_t id : m_security->rights(user))
            ids.append(QString::number(id));
        text += tr("%1: %2\n").arg(user, ids.join(u", "));
    }
    QMessageBox::information(this, tr("Users and their Security IDs"), text);
}

void MainWindow::changeUser()
{
    try {
        // Called as main calls it at start; an Exception is shown in a box instead of escaping the
        // slot.
        m_security->Logon(QString(), QString(), false);
    } catch (const Exception &e) {
        QMessageBox::critical(this, windowTitle(), Application::messageOf(e));
    }
}

void MainWindow::showUser()
{
    // An empty name is taken to mean that nobody is logged on.
    const QString user = m_security->GetCurrentUser();
    statusBar()->showMessage(user.isEmpty() ? tr("Nobody is logged on") : tr("Logged on: %1").arg(user));
}
