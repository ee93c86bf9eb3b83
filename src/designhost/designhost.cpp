/*
 * The main designer window: it holds one form being designed, a palette of component classes, a
 * tree of the form's components and a property inspector. Every edit ends in recordChange, which
 * rebuilds the tree, reselects, writes the whole form to text and pushes a FormChange holding the
 * text and selected names from before and after. Undo, redo and paste all go through restore,
 * which rebuilds the form from such text. m_document holds the last written text and
 * m_documentSelection the names selected then. m_restoring and m_filling stop rebuilds from
 * echoing back as edits. An application-wide event filter keeps the form's own controls inert and
 * places the host beside the form once that window shows.
 */
#include <Wardwright/designhost.h>

#include <Wardwright/application.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/component.h>
#include <Wardwright/componenteditor.h>
#include <Wardwright/componenticon.h>
#include <Wardwright/control.h>
#include <Wardwright/designedform.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/formchange.h>
#include <Wardwright/formdocument.h>
#include <Wardwright/formfile.h>
#include <Wardwright/formsurface.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/panel.h>
#include <Wardwright/platformpalette.h>
#include <Wardwright/propertyinspector.h>
#include <Wardwright/registration.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/toolbutton.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace Wardwright {

namespace {

// QSettings key for the grid step; gridSize reads it with a default of 8, and both reading and
// writing clamp it to 1..64.
const QString GridSizeKey = QStringLiteral("designer/gridSize");
// QSettings key for the reopen list, newest first, holding at most RecentFilesKept absolute paths.
const QString RecentFilesKey = QStringLiteral("designer/recentFiles");
constexpr int RecentFilesKept = 8;
// Form-file text of components, as Copy puts it on the clipboard.
const QString ComponentsMime = QStringLiteral("application/x-wardwright-components");

// A DesignedForm reports the class name it was made with; any other object is named by
// ClassRegistry from its meta-object.
QString classNameOf(const QObject *object)
{
    if (const auto *designed = qobject_cast<const DesignedForm *>(object))
        return designed->formClassName();
    return ClassRegistry::className(object->metaObject());
}

// Each tree item carries its object in column 0 under Qt::UserRole; fillComponentList stores it
// there.
QObject *objectOf(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).value<QObject *>();
}

// Whether a control of that class may sit in container: tool buttons only on a tool bar,
// other controls on the form, a panel or a tool bar.
bool holds(const QObject *container, const QMetaObject *controlClass)
{
    // Tool buttons are tested first, so that they are kept off forms and panels, which hold every
    // other control.
    if (controlClass->inherits(&ToolButton::staticMetaObject))
        return qobject_cast<const ToolBar *>(container);
    return qobject_cast<const Form *>(container) || qobject_cast<const Panel *>(container)
        || qobject_cast<const ToolBar *>(container);
}

} // namespace

// The platform palette is registered before buildPalette reads the registry's pages and classes.
DesignHost::DesignHost(QWidget *parent)
    : QMainWindow(parent)
    , m_undo(new QUndoStack(this))
{
    setWindowIcon(componentIcon(u"TgkSecurity"_qs));
    registerPlatformPalette();

    m_palette = new QTabWidget;
    m_palette->setDocumentMode(true);
    m_palette->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_paletteClasses = new QActionGroup(this);
    // At most one class is checked at a time, and a checked one can be unchecked again, so that no
    // class is chosen; chosenClass then returns null.
    m_paletteClasses->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    buildPalette();

    m_components = new QTreeWidget;
    m_components->setHeaderLabels({tr("Component"), tr("Class")});
    m_components->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_components->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_components->setContextMenuPolicy(Qt::CustomContextMenu);
    // A selection the user makes in the tree drives the inspector and the surface; m_filling is
    // set while the host fills or marks the tree itself, so those changes are not handled a second
    // time here.
    connect(m_components, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_filling)
            return;
        m_inspector->setSelection(selection());
        m_documentSelection = selectionNames();
        if (m_surface)
            m_surface->update();
    });
    connect(m_components, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (Component *c = Component::of(objectOf(item)))
            editComponent(*c);
    });
    // The menu holds the component editor's verbs; a component without an editor gets an empty
    // menu, and nothing is shown.
    connect(m_components, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *item = m_components->itemAt(at);
        Component *c = item ? Component::of(objectOf(item)) : nullptr;
        if (!c)
            return;
        // The unique_ptr deletes the menu as soon as exec returns.
        std::unique_ptr<QMenu> menu(componentMenu(*c, this));
        if (!menu->isEmpty())
            menu->exec(m_components->viewport()->mapToGlobal(at));
    });

    m_inspector = new PropertyInspector(*this);

    auto *splitter = new QSplitter;
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_components);
    splitter->addWidget(m_inspector);
    splitter->setStretchFactor(1, 1);
    // The starting split in pixels; the inspector, with stretch factor 1, takes any extra width.
    splitter->setSizes({330, 430});

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_palette);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    buildMenus();
    resize(760, 560);

    // The title's [*] mark follows the undo stack's clean state: it shows after an edit and goes
    // again on save or after undoing back.
    connect(m_undo, &QUndoStack::cleanChanged, this, &DesignHost::updateTitle);
    // Filtering every object's events lets the host see the form's widgets and window; the
    // destructor removes the filter.
    qApp->installEventFilter(this);
    updateTitle();
}

// The filter is removed and the undo stack disconnected first, so that eventFilter and updateTitle
// do not run on a host that is being torn down.
DesignHost::~DesignHost()
{
    qApp->removeEventFilter(this);
    disconnect(m_undo, nullptr, this, nullptr);
    // The form's components go while the packages whose classes they are still run.
    m_inspector->setForm(nullptr);
    // The inspector has dropped the form on the line before, so it keeps no pointer to the
    // components that go here.
    m_form.reset();
}

void DesignHost::buildMenus()
{
    // Actions collected in m_formCommands are enabled only while a form is open; updateCommands
    // sets them.
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New Form..."), QKeySequence::New, this, [this] { chooseNewForm(); });
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] { chooseFile(); });
    m_recent = file->addMenu(tr("&Reopen"));
    connect(m_recent, &QMenu::aboutToShow, this, &DesignHost::fillRecentMenu);
    m_formCommands.append(file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); }));
    m_formCommands.append(file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, [this] { chooseSaveFile(); }));
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    // QUndoStack's own actions enable themselves and change their text as commands are pushed and
    // undone.
    QAction *undo = m_undo->createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, tr("&Redo"));
    redo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    m_cut = edit->addAction(tr("Cu&t"), QKeySequence::Cut, this, &DesignHost::cutSelection);
    m_copy = edit->addAction(tr("&Copy"), QKeySequence::Copy, this, &DesignHost::copySelection);
    m_paste = edit->addAction(tr("&Paste"), QKeySequence::Paste, this, &DesignHost::paste);
    m_delete = edit->addAction(tr("&Delete"), QKeySequence::Delete, this, &DesignHost::deleteSelection);
    edit->addSeparator();
    m_formCommands.append(edit->addAction(tr("Select &All"), QKeySequence::SelectAll, this, [this] {
        // The list holds the form's components but not the form itself.
        QList<Component *> all;
        for (int i = 0; i < m_form->componentCount(); ++i)
            all.append(m_form->component(i));
        select(all);
    }));
    // Typing in the inspector or the list keeps its own Cut, Copy, Paste and Delete: the
    // commands take the keys only where no editor wants them (see eventFilter).
    for (QAction *action : {m_cut, m_copy, m_paste, m_delete})
        m_formCommands.append(action);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    m_formCommands.append(view->addAction(tr("&Form"), QKeySequence(Qt::Key_F12), this, [this] {
        m_form->raise();
        m_form->activateWindow();
        m_surface->setFocus();
    }));
    view->addAction(tr("&Component List"), QKeySequence(Qt::ALT | Qt::Key_0), this, [this] { m_components->setFocus(); });
    view->addAction(tr("&Inspector"), QKeySequence(Qt::Key_F11), this, [this] { m_inspector->setFocus(); });
    // The focus goes to the page of the current palette tab.
    view->addAction(tr("&Palette"), QKeySequence(Qt::ALT | Qt::Key_P), this, [this] { m_palette->currentWidget()->setFocus(); });

    QMenu *component = menuBar()->addMenu(tr("&Component"));
    m_formCommands.append(component->addAction(tr("&Edit Component"), QKeySequence(Qt::CTRL | Qt::Key_Return), this, [this] {
        // With several components selected, only the first is edited.
        if (!selection().isEmpty())
            editComponent(*selection().first());
    }));
    m_formCommands.append(component->addAction(tr("&Verbs..."), QKeySequence(Qt::SHIFT | Qt::Key_F10), this, [this] {
        if (selection().isEmpty())
            return;
        std::unique_ptr<QMenu> menu(componentMenu(*selection().first(), this));
        // A keyboard command has no click position, so the menu opens at the centre of the host.
        if (!menu->isEmpty())
            menu->exec(mapToGlobal(rect().center()));
    }));

    QMenu *options = menuBar()->addMenu(tr("&Options"));
    options->addAction(tr("&Grid Size..."), this, &DesignHost::chooseGridSize);
}

// One tab per palette page and one checkable action per class, all in the exclusive group; the
// class's meta-object pointer rides in the action's data, where chosenClass reads it back.
void DesignHost::buildPalette()
{
    for (const QString &page : DesignRegistry::palettePages()) {
        auto *tab = new QWidget;
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        for (const QMetaObject *meta : DesignRegistry::paletteClasses(page)) {
            const QString className = ClassRegistry::className(meta);
            auto *choose = new QAction(componentIcon(className), className, m_paletteClasses);
            choose->setCheckable(true);
            choose->setData(QVariant::fromValue(static_cast<const void *>(meta)));
            auto *button = new QToolButton;
            button->setObjectName(u"palette:"_qs + className);
            button->setDefaultAction(choose);
            button->setAutoRaise(true);
            button->setIconSize(QSize(28, 28));
            row->addWidget(button);
        }
        row->addStretch(1);
        m_palette->addTab(tab, page);
    }
}

const QMetaObject *DesignHost::chosenClass() const
{
    const QAction *chosen = m_paletteClasses->checkedAction();
    // The pointer went in as const void *, so it is cast back the same way.
    return chosen ? static_cast<const QMetaObject *>(chosen->data().value<const void *>()) : nullptr;
}

// The current form is replaced only after the file has been read; a read or open failure is
// reported and leaves everything as it was. Callers ask maySetFormAside before calling.
bool DesignHost::openFile(const QString &fileName)
{
    std::unique_ptr<Form> form;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception("Cannot open form file " + fileName.toStdString() + ": " + file.errorString().toStdString());
        form = FormFile::read(file.readAll(), FormFile::Mode::Designing);
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        return false;
    }
    m_fileName = fileName;
    setForm(std::move(form), true);
    rememberRecent(fileName);
    return true;
}

// A class the registry knows as a Form subclass is created as itself; any other valid name gives a
// DesignedForm carrying that class name.
bool DesignHost::newForm(const QString &className)
{
    if (!Component::isValidName(className))
        return false;
    std::unique_ptr<Form> form;
    try {
        const QMetaObject *meta = ClassRegistry::find(className);
        if (meta && meta->inherits(&Form::staticMetaObject))
            form.reset(dynamic_cast<Form *>(ClassRegistry::create(className, nullptr)));
        else
            form = std::make_unique<DesignedForm>(className);
        const QString name = FormDocument::nameStem(className);
        form->setName(name);
        form->setCaption(name);
        // A new form starts with a 480 by 320 client area.
        form->setClientWidth(480);
        form->setClientHeight(320);
        // At the screen's top left corner; the host makes room beside it.
        form->move(screen()->availableGeometry().topLeft());
        form->setDesigning(true);
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        return false;
    }
    m_fileName.clear();
    setForm(std::move(form), true);
    return true;
}

// Detaching the inspector before the assignment deletes the old form keeps it from holding deleted
// components.
void DesignHost::setForm(std::unique_ptr<Form> form, bool place)
{
    m_inspector->setForm(nullptr);
    m_form = std::move(form);
    // The surface is made over each new form; eventFilter sends the form's key presses to it.
    m_surface = new FormSurface(*this, *m_form);
    m_form->setWindowIcon(componentIcon(u"Form"_qs));
    m_form->show();
    if (place) {
        // Where the form lands and how large its frame is the window system tells only
        // once the window is on the screen: the host moves out of its way then.
        m_placeBesideForm = true;
        // If the window is already on the screen, the host moves now; otherwise eventFilter does
        // it on the form's first Expose.
        if (m_form->windowHandle()->isExposed())
            placeBesideForm();
    }
    m_inspector->setForm(m_form.get());
    fillComponentList();
    // While restoring, the undo stack and m_document stay, and restore makes the selection itself.
    if (!m_restoring) {
        m_undo->clear();
        m_document = FormFile::write(*m_form);
        select({m_form.get()});
    }
    updateTitle();
}

// Rebuilds the form from form-file text for undo, redo and paste. m_restoring keeps Modified from
// recording the rebuild as an edit and setForm from clearing the undo stack. Text that cannot be
// read is reported and the last good text in m_document is read instead, which leaves m_document
// unchanged; paste compares it to tell a refusal.
void DesignHost::restore(const QByteArray &document, const QStringList &names)
{
    // The form goes before its other state is read: a security component allows no second
    // one on a window of the same name.
    const QPoint place = m_form ? m_form->pos() : QPoint();
    m_restoring = true;
    m_inspector->setForm(nullptr);
    m_components->clear();
    m_form.reset();
    std::unique_ptr<Form> form;
    try {
        form = FormFile::read(document, FormFile::Mode::Designing);
        m_document = document;
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        form = FormFile::read(m_document, FormFile::Mode::Designing); // the state it had
    }
    // The form's window comes back where the one it replaces was, whatever its position
    // setting: the developer sees the change, not a window that moves.
    form->move(place);
    setForm(std::move(form), false);
    m_restoring = false;
    QList<Component *> selected;
    // Names that no longer exist are skipped; with none left, the form itself is selected.
    for (const QString &name : names) {
        if (Component *c = m_form->findComponent(name))
            selected.append(c);
    }
    select(selected.isEmpty() ? QList<Component *>{m_form.get()} : selected);
}

// A form never saved has no file name yet, so the user is asked for one.
bool DesignHost::save()
{
    if (!m_form)
        return false;
    if (m_fileName.isEmpty())
        return chooseSaveFile();
    return saveAs(m_fileName);
}

// QSaveFile writes beside the target and replaces it only on commit, so a failed or short write
// leaves the old file as it was. On success, the undo stack is marked clean at this point.
bool DesignHost::saveAs(const QString &fileName)
{
    if (!m_form)
        return false;
    try {
        const QByteArray document = FormFile::write(*m_form);
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
            throw Exception("Cannot save form file " + fileName.toStdString() + ": " + file.errorString().toStdString());
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        return false;
    }
    m_fileName = fileName;
    m_undo->setClean();
    rememberRecent(fileName);
    updateTitle();
    return true;
}

bool DesignHost::isModified() const
{
    return !m_undo->isClean();
}

// True when there is nothing to save, when the user chooses No, or when Yes saves successfully;
// Cancel, a closed dialog or a failed save give false.
bool DesignHost::maySetFormAside()
{
    if (!isModified())
        return true;
    const QString file = m_fileName.isEmpty() ? tr("Untitled") : QFileInfo(m_fileName).fileName();
    switch (DialogService::ask(tr("Save changes to %1?").arg(file), DialogService::Kind::Confirmation,
                               DialogService::Button::Yes | DialogService::Button::No | DialogService::Button::Cancel)) {
    case ModalResult::Yes:
        return save();
    case ModalResult::No:
        return true;
    default:
        return false;
    }
}

void DesignHost::chooseFile()
{
    OpenDialog dialog;
    dialog.setFilter(tr("Form files (*.json)|*.json|All files (*)|*"));
    // Unsaved changes are asked about only once a file has been chosen.
    if (dialog.execute() && maySetFormAside())
        openFile(dialog.fileName());
}

void DesignHost::chooseNewForm()
{
    bool ok = false;
    const QString className = QInputDialog::getText(this, tr("New Form"), tr("Form class:"), QLineEdit::Normal,
                                                    u"TForm1"_qs, &ok).trimmed();
    if (!ok || !maySetFormAside())
        return;
    if (!Component::isValidName(className)) {
        DialogService::ask(tr("%1 is not a valid class name.").arg(className), DialogService::Kind::Error,
                           DialogService::Button::Ok);
        return;
    }
    newForm(className);
}

bool DesignHost::chooseSaveFile()
{
    // An untitled form offers its name with .json; an empty result means the dialog was cancelled,
    // which gives false.
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save Form As"), m_fileName.isEmpty() ? m_form->name() + u".json"_qs : m_fileName,
        tr("Form files (*.json);;All files (*)"), nullptr, QFileDialog::DontUseNativeDialog);
    return !fileName.isEmpty() && saveAs(fileName);
}

int DesignHost::gridSize() const
{
    // A stored 100 reads as 64, a stored 0 as 1, and a missing value as 8.
    return std::clamp(QSettings().value(GridSizeKey, 8).toInt(), 1, 64);
}

void DesignHost::setGridSize(int size)
{
    QSettings().setValue(GridSizeKey, std::clamp(size, 1, 64));
}

void DesignHost::chooseGridSize()
{
    bool ok = false;
    const int size = QInputDialog::getInt(this, tr("Grid Size"), tr("Grid step in pixels:"), gridSize(), 1, 64, 1, &ok);
    if (ok)
        setGridSize(size);
}

QStringList DesignHost::recentFiles() const
{
    return QSettings().value(RecentFilesKey).toStringList();
}

void DesignHost::rememberRecent(const QString &fileName)
{
    // The path is made absolute, any earlier copy is removed and the path is put first, then the
    // list is cut to 8; reopening the third file moves it to the top.
    QStringList files = recentFiles();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    files.removeAll(path);
    files.prepend(path);
    QSettings().setValue(RecentFilesKey, files.mid(0, RecentFilesKept));
}

void DesignHost::fillRecentMenu()
{
    // Rebuilt each time the menu is about to show, so it reflects the current settings; entries
    // are numbered from 1 with an accelerator.
    m_recent->clear();
    const QStringList files = recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // The path is captured by value, so each entry keeps its own file after the list goes out
        // of scope.
        m_recent->addAction(u"&%1 %2"_qs.arg(i + 1).arg(file), this, [this, file] {
            if (maySetFormAside())
                openFile(file);
        });
    }
    if (files.isEmpty())
        m_recent->addAction(tr("(none)"))->setEnabled(false);
}

Component *DesignHost::placeComponent(const QMetaObject *componentClass, Component *target, const QPoint &at)
{
    // Unchecking the palette class means the next click on the form selects rather than places
    // again.
    if (QAction *chosen = m_paletteClasses->checkedAction())
        chosen->setChecked(false);
    return createComponent(componentClass, target, at);
}

// Collects candidate parents in order of preference and gives the new component to the first that
// accepts it; setParentComponent throwing Exception counts as a refusal. A control dropped on a
// button inside a panel skips the button, which holds does not allow, and goes into the panel.
Component *DesignHost::createComponent(const QMetaObject *componentClass, Component *target, const QPoint &at)
{
    if (!m_form)
        return nullptr;
    const QString className = ClassRegistry::className(componentClass);
    const bool control = componentClass->inherits(&QWidget::staticMetaObject);
    // Where it may go: the target and the components holding it, the selection, the
    // form's components, the form.
    QList<QObject *> places;
    // Walks from the target up its parent chain and stops at the form, which is added last.
    for (QObject *o = target ? target->object() : nullptr; o && o != m_form.get();) {
        places.append(o);
        Component *c = Component::of(o);
        o = c ? c->parentComponent() : nullptr;
    }
    // Non-visual components may also sit on the selection or on any of the form's components.
    if (!control) {
        for (Component *c : selection())
            places.append(c->object());
        for (int i = 0; i < m_form->componentCount(); ++i)
            places.append(m_form->component(i)->object());
    }
    places.append(m_form.get());
    Component *component = nullptr;
    try {
        // Created on the designing form, the component may look at the form at once (a
        // secured action list offers to convert the standard ones) before it is named.
        component = ClassRegistry::create(className, m_form.get());
        // freeName takes a name as used when findComponent finds a component of that name.
        component->setName(FormDocument::freeName(FormDocument::nameStem(className),
                                                   [this](const QString &n) { return m_form->findComponent(n); }));
        QObject *placed = nullptr;
        for (QObject *place : std::as_const(places)) {
            if (control && !holds(place, componentClass))
                continue;
            try {
                component->setParentComponent(place);
                placed = place;
                break;
            } catch (const Exception &) {
                // not a place it takes: the next one
            }
        }
        if (!placed)
            throw Exception("There is no place on the form for a " + className.toStdString());
        if (auto *c = dynamic_cast<Control *>(component))
            c->setBounds(QRect(c->widget()->parentWidget()->mapFrom(m_form.get(), at), c->widget()->size()));
        // A new component shows its name as its caption, as a placeholder to overwrite;
        // tool buttons stay bare, as they show images.
        QObject *object = component->object();
        const int caption = object->metaObject()->indexOfProperty("caption");
        // Only a QString caption that is still empty is filled.
        if (caption >= 0 && object->metaObject()->property(caption).metaType() == QMetaType::fromType<QString>()
            && !object->inherits("QToolButton") && object->property("caption").toString().isEmpty())
            object->setProperty("caption", component->name());
    } catch (const std::exception &failure) {
        if (component)
            delete component->object();
        Application::handleException(failure);
        return nullptr;
    }
    // recordChange also selects the new component.
    recordChange(tr("Add %1").arg(component->name()), {component});
    return component;
}

QList<Component *> DesignHost::selection() const
{
    QList<Component *> list;
    // In the tree's selection order; items whose object is not a component are left out.
    for (QTreeWidgetItem *item : m_components->selectedItems()) {
        if (Component *c = Component::of(objectOf(item)))
            list.append(c);
    }
    return list;
}

QStringList DesignHost::selectionNames() const
{
    QStringList names;
    for (Component *c : selection())
        names.append(c->name());
    return names;
}

// Marks the tree, scrolls to the first marked item, and brings the inspector, the recorded
// selection names, the surface and the commands in line with it.
void DesignHost::select(const QList<Component *> &components)
{
    markSelected(components);
    QList<QTreeWidgetItem *> items = m_components->selectedItems();
    if (!items.isEmpty())
        m_components->scrollToItem(items.first());
    m_inspector->setSelection(selection());
    m_documentSelection = selectionNames();
    if (m_surface)
        m_surface->update();
    updateCommands();
}

void DesignHost::markSelected(const QList<Component *> &components)
{
    // The guard stops the tree's selection handler from running once for every item changed.
    m_filling = true;
    for (QTreeWidgetItemIterator it(m_components); *it; ++it)
        (*it)->setSelected(components.contains(Component::of(objectOf(*it))));
    m_filling = false;
}

// The caller owns the returned menu. Each verb action looks its component up again through a
// QPointer and makes a fresh editor when triggered: the object may have been deleted, or the form
// rebuilt by restore, while the menu was open, and the QPointer is then null.
QMenu *DesignHost::componentMenu(Component &component, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto editor = DesignRegistry::createComponentEditor(*this, component);
    if (!editor)
        return menu;
    QPointer<QObject> target = component.object();
    for (int i = 0; i < editor->GetVerbCount(); ++i) {
        menu->addAction(editor->GetVerb(i), this, [this, target, i] {
            Component *c = Component::of(target);
            const auto use = c ? DesignRegistry::createComponentEditor(*this, *c) : nullptr;
            try {
                if (use)
                    use->ExecuteVerb(i);
            } catch (const std::exception &failure) {
                Application::handleException(failure);
            }
        });
    }
    return menu;
}

void DesignHost::editComponent(Component &component)
{
    // Failures inside the editor are reported, not passed on.
    const auto editor = DesignRegistry::createComponentEditor(*this, component);
    try {
        if (editor)
            editor->Edit();
    } catch (const std::exception &failure) {
        Application::handleException(failure);
    }
}

// The form itself is never deleted. The inspector lets go before anything is deleted. Afterwards
// the form is selected.
void DesignHost::deleteSelection()
{
    QList<QPointer<QObject>> doomed;
    for (Component *c : selection()) {
        if (c != m_form.get())
            doomed.append(c->object());
    }
    if (doomed.isEmpty())
        return;
    m_inspector->setSelection({});
    // A panel takes what sits in it along: what is gone already is skipped.
    for (const QPointer<QObject> &object : std::as_const(doomed))
        delete object.data();
    recordChange(tr("Delete"), {m_form.get()});
}

void DesignHost::copySelection()
{
    QStringList names = selectionNames();
    // The form is never copied; with only the form selected, nothing happens.
    names.removeAll(m_form->name());
    if (names.isEmpty())
        return;
    try {
        // FormDocument::copy takes the named components out of the whole form's text.
        const QByteArray text = FormDocument::copy(FormFile::write(*m_form), names);
        auto *data = new QMimeData;
        data->setData(ComponentsMime, text);
        // Also set as plain text, so paste accepts form-file text copied from any other program.
        data->setText(QString::fromUtf8(text));
        QApplication::clipboard()->setMimeData(data);
    } catch (const std::exception &failure) {
        Application::handleException(failure);
    }
}

void DesignHost::cutSelection()
{
    copySelection();
    deleteSelection();
}

void DesignHost::paste()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // The components' own format is preferred; otherwise the clipboard's plain text is tried.
    const QByteArray text = !data ? QByteArray()
        : data->hasFormat(ComponentsMime) ? data->data(ComponentsMime)
                                          : data->text().toUtf8();
    if (!m_form || !FormDocument::holdsComponents(text))
        return;
    // Into the one container selected, else onto the form.
    const QList<Component *> selected = selection();
    QString container;
    if (selected.size() == 1 && (qobject_cast<Panel *>(selected.first()->object()) || qobject_cast<ToolBar *>(selected.first()->object())))
        container = selected.first()->name();
    QStringList pasted;
    // FormDocument::paste yields the whole new form text and reports the names pasted, which
    // restore then selects.
    const QByteArray document = FormDocument::paste(FormFile::write(*m_form), text, container, &pasted);
    // The before state is taken before restore, because restore replaces m_document.
    const FormChange::State before{m_document, m_documentSelection};
    restore(document, pasted);
    // restore keeps the previous m_document when the new text cannot be read, so a difference here
    // means the paste was refused.
    if (m_document != document)
        return; // refused; the reason has been shown
    m_undo->push(new FormChange(tr("Paste"), before, {m_document, selectionNames()},
                                [this](const QByteArray &d, const QStringList &s) { restore(d, s); }));
}

// The selection names from before are saved first, because refilling the tree replaces
// m_documentSelection. The form's new text is compared with m_document: an edit that leaves it the
// same, such as setting a property to its current value, pushes nothing. Undo and redo call
// restore with the stored text and names.
void DesignHost::recordChange(const QString &text, const QList<Component *> &after)
{
    const QStringList selectedBefore = m_documentSelection;
    fillComponentList();
    markSelected(after);
    // The change may come from a row of the inspector: its rows stay while it shows the
    // same components.
    if (m_inspector->selection() == after)
        m_inspector->refresh();
    else
        m_inspector->setSelection(after);
    m_documentSelection = selectionNames();
    if (m_surface)
        m_surface->update();
    updateCommands();
    QByteArray document;
    try {
        document = FormFile::write(*m_form);
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        return;
    }
    if (document == m_document)
        return;
    const FormChange::State before{m_document, selectedBefore};
    m_document = document;
    m_undo->push(new FormChange(text, before, {m_document, m_documentSelection},
                                [this](const QByteArray &d, const QStringList &s) { restore(d, s); }));
    updateTitle();
}

void DesignHost::Modified()
{
    // Rebuilding a form during restore sets properties too; those are not edits.
    if (m_restoring)
        return;
    // The inspector holds its selection weakly: what it still holds is what is left.
    const QList<Component *> kept = m_inspector->selection();
    recordChange(tr("Change"), kept.isEmpty() ? QList<Component *>{m_form.get()} : kept);
}

void DesignHost::showValues()
{
    m_inspector->refresh();
}

// Searches every QAction of the host and returns the first enabled one whose shortcuts include
// keys, or null if there is none.
QAction *DesignHost::commandFor(const QKeySequence &keys) const
{
    for (QAction *action : findChildren<QAction *>()) {
        if (action->isEnabled() && action->shortcuts().contains(keys))
            return action;
    }
    return nullptr;
}

// Built in two passes because a parent may come after its child in the component list: the first
// makes every item, the second attaches each to its parent's item. A component whose parent has no
// item, such as the form, goes under the root.
void DesignHost::fillComponentList()
{
    m_filling = true;
    m_components->clear();
    if (m_form) {
        auto *root = new QTreeWidgetItem(m_components, {m_form->name(), classNameOf(m_form.get())});
        root->setData(0, Qt::UserRole, QVariant::fromValue<QObject *>(m_form.get()));
        QHash<QObject *, QTreeWidgetItem *> items{{m_form.get(), root}};
        for (int i = 0; i < m_form->componentCount(); ++i) {
            QObject *object = m_form->component(i)->object();
            auto *item = new QTreeWidgetItem({m_form->component(i)->name(), classNameOf(object)});
            item->setData(0, Qt::UserRole, QVariant::fromValue(object));
            items.insert(object, item);
        }
        // Nested as the form file nests them; a parent may come after its child.
        for (int i = 0; i < m_form->componentCount(); ++i) {
            Component *c = m_form->component(i);
            QTreeWidgetItem *parent = items.value(c->parentComponent(), root);
            parent->addChild(items.value(c->object()));
        }
        m_components->expandAll();
    }
    m_filling = false;
}

// Example: a form frame at (0,0), 500 by 400, with a host 760 by 600 on a 1920 by 1080 screen: the
// first candidate (508,0) lies on the screen, does not touch the form, and is used.
void DesignHost::placeBesideForm()
{
    m_placeBesideForm = false;
    // The form keeps the place it is designed at; the host moves out of its way: to the
    // right of it, below, to the left or above, the first where it fits on the screen.
    // Where none has room, it goes below and takes the height left, as far as it can
    // shrink, so that its title bar and menu stay on the screen and uncovered.
    const QRect form = m_form->frameGeometry();
    // A host that does not overlap the form stays where it is.
    if (!frameGeometry().intersects(form))
        return;
    const QRect screen = m_form->screen()->availableGeometry();
    const QSize frame = frameGeometry().size();
    const QPoint candidates[] = {QPoint(form.right() + 8, form.top()), QPoint(form.left(), form.bottom() + 8),
                                 QPoint(form.left() - 8 - frame.width(), form.top()),
                                 QPoint(form.left(), form.top() - 8 - frame.height())};
    QPoint place = candidates[1];
    bool fits = false;
    for (QPoint candidate : candidates) {
        // The max keeps the clamp range valid when the frame is wider or taller than the screen.
        candidate.setX(std::clamp(candidate.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())));
        candidate.setY(std::clamp(candidate.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
        if (screen.contains(QRect(candidate, frame)) && !QRect(candidate, frame).intersects(form)) {
            place = candidate;
            fits = true;
            break;
        }
    }
    if (!fits) {
        // frameHeight is the window frame's share of the height; room is the height left below
        // place once that frame is counted.
        const int frameHeight = frame.height() - height();
        const int room = screen.bottom() + 1 - place.y() - frameHeight;
        if (height() > room)
            resize(width(), std::max(minimumSizeHint().height(), room));
        place.setX(std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())));
    }
    move(place);
}

void DesignHost::updateTitle()
{
    // The title names the file, Untitled for an unsaved form, or no form.
    const QString file = m_fileName.isEmpty() ? (m_form ? tr("Untitled") : tr("no form")) : QFileInfo(m_fileName).fileName();
    setWindowTitle(tr("%1[*] - Wardwright Designer").arg(file));
    setWindowModified(isModified());
    updateCommands();
}

// Commands that need a form follow whether one is open; Cut, Copy and Delete also need a selection
// holding something besides the form alone.
void DesignHost::updateCommands()
{
    const bool open = m_form != nullptr;
    for (QAction *action : std::as_const(m_formCommands))
        action->setEnabled(open);
    m_paletteClasses->setEnabled(open);
    if (open) {
        const QList<Component *> selected = selection();
        const bool components = !selected.isEmpty() && !(selected.size() == 1 && selected.first() == m_form.get());
        m_cut->setEnabled(components);
        m_copy->setEnabled(components);
        m_delete->setEnabled(components);
    }
}

// Closing is refused when the user cancels or a save fails; otherwise the inspector lets go before
// the form is deleted.
void DesignHost::closeEvent(QCloseEvent *event)
{
    if (!maySetFormAside()) {
        event->ignore();
        return;
    }
    event->accept();
    m_inspector->setForm(nullptr);
    m_form.reset();
}

// Runs for every object in the application. Only the form's own widgets are intercepted, not the
// surface, so designing input reaches the surface while the form's controls stay inert; paint,
// resize and other events still pass.
bool DesignHost::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_form)
        return false;
    // Completes the placement deferred by setForm once the form's window is exposed.
    if (event->type() == QEvent::Expose && m_placeBesideForm && watched == m_form->windowHandle()
        && m_form->windowHandle()->isExposed())
        placeBesideForm();
    // The form's actions do not run at design time, whatever their shortcuts.
    if (event->type() == QEvent::Shortcut) {
        const Component *c = Component::of(watched);
        // A shortcut event is eaten when it is sent to a component owned by the form.
        return c && c->owner() == m_form.get();
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget == m_surface || (widget != m_form.get() && !m_form->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // The form is set aside with the host, not on its own.
        event->ignore();
        return true;
    case QEvent::KeyPress:
        // Keys meant for the form's controls go to the surface over them, once.
        if (m_surface && !m_surface->isAncestorOf(widget) && !widget->isAncestorOf(m_surface))
            QCoreApplication::sendEvent(m_surface, event);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Mouse, wheel, context-menu and key-release events never reach the form's controls.
        return true;
    default:
        return false;
    }
}

} // namespace Wardwright
