#include <Wardwright/designhost.h>

#include <Wardwright/application.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/component.h>
#include <Wardwright/componenteditor.h>
#include <Wardwright/designedform.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/propertyinspector.h>
#include <Wardwright/registration.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace Wardwright {

namespace {

QString classNameOf(const QObject *object)
{
    if (const auto *designed = qobject_cast<const DesignedForm *>(object))
        return designed->formClassName();
    return ClassRegistry::className(object->metaObject());
}

QObject *objectOf(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).value<QObject *>();
}

} // namespace

DesignHost::DesignHost(QWidget *parent)
    : QMainWindow(parent)
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] { chooseFile(); });
    m_save = file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    m_palette = new QTabWidget;
    m_palette->setDocumentMode(true);
    m_palette->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buildPalette();

    m_components = new QTreeWidget;
    m_components->setHeaderLabels({tr("Component"), tr("Class")});
    m_components->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_components->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_components->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_components, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            m_inspector->setSelection(selection());
    });
    connect(m_components, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (Component *c = Component::of(objectOf(item)))
            editComponent(*c);
    });
    connect(m_components, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *item = m_components->itemAt(at);
        Component *c = item ? Component::of(objectOf(item)) : nullptr;
        if (!c)
            return;
        std::unique_ptr<QMenu> menu(componentMenu(*c, this));
        if (!menu->isEmpty())
            menu->exec(m_components->viewport()->mapToGlobal(at));
    });

    m_inspector = new PropertyInspector(*this);

    auto *splitter = new QSplitter;
    splitter->addWidget(m_components);
    splitter->addWidget(m_inspector);
    splitter->setSizes({330, 430});

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_palette);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
    resize(760, 560);

    qApp->installEventFilter(this);
    updateTitle();
}

DesignHost::~DesignHost()
{
    qApp->removeEventFilter(this);
    // The form's components go while the packages whose classes they are still run.
    m_inspector->setForm(nullptr);
    m_form.reset();
}

void DesignHost::buildPalette()
{
    for (const QString &page : DesignRegistry::palettePages()) {
        auto *tab = new QWidget;
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        for (const QMetaObject *meta : DesignRegistry::paletteClasses(page)) {
            const QString className = ClassRegistry::className(meta);
            auto *button = new QToolButton;
            button->setObjectName(u"palette:"_qs + className);
            button->setToolTip(className);
            button->setAutoRaise(true);
            const QString bitmap = u":/wardwright/"_qs + className.toUpper();
            if (QFile::exists(bitmap)) {
                button->setIcon(QIcon(QPixmap(bitmap)));
                button->setIconSize(QSize(32, 32));
            } else {
                button->setText(className);
            }
            connect(button, &QToolButton::clicked, this, [this, meta] { createComponent(meta); });
            row->addWidget(button);
        }
        row->addStretch(1);
        m_palette->addTab(tab, page);
    }
}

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
    m_inspector->setForm(nullptr);
    m_form = std::move(form);
    m_fileName = fileName;
    m_modified = false;
    m_form->show();
    // Where the form lands and how large its frame is the window system tells only once
    // the window is on the screen: the host moves out of its way then.
    m_placeBesideForm = true;
    if (m_form->windowHandle()->isExposed())
        placeBesideForm();
    m_inspector->setForm(m_form.get());
    fillComponentList();
    select({m_form.get()});
    updateTitle();
    return true;
}

bool DesignHost::save()
{
    if (!m_form)
        return false;
    try {
        const QByteArray document = FormFile::write(*m_form);
        QSaveFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
            throw Exception("Cannot save form file " + m_fileName.toStdString() + ": " + file.errorString().toStdString());
    } catch (const std::exception &failure) {
        Application::handleException(failure);
        return false;
    }
    m_modified = false;
    updateTitle();
    return true;
}

bool DesignHost::maySetFormAside()
{
    if (!m_modified)
        return true;
    switch (DialogService::ask(tr("Save changes to %1?").arg(QFileInfo(m_fileName).fileName()),
                               DialogService::Kind::Confirmation,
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
    if (dialog.execute() && maySetFormAside())
        openFile(dialog.fileName());
}

Component *DesignHost::createComponent(const QMetaObject *componentClass)
{
    if (!m_form)
        return nullptr;
    const QString className = ClassRegistry::className(componentClass);
    Component *component = nullptr;
    try {
        // Created on the designing form, the component may look at the form at once (a
        // secured action list offers to convert the standard ones) before it is named.
        component = ClassRegistry::create(className, m_form.get());
        const QString stem = className.startsWith(u'T') ? className.mid(1) : className;
        int number = 1;
        while (m_form->findComponent(stem + QString::number(number)))
            ++number;
        component->setName(stem + QString::number(number));
        component->setParentComponent(m_form.get());
    } catch (const std::exception &failure) {
        if (component)
            delete component->object();
        Application::handleException(failure);
        return nullptr;
    }
    Modified();
    select({component});
    return component;
}

QList<Component *> DesignHost::selection() const
{
    QList<Component *> list;
    for (QTreeWidgetItem *item : m_components->selectedItems()) {
        if (Component *c = Component::of(objectOf(item)))
            list.append(c);
    }
    return list;
}

void DesignHost::select(const QList<Component *> &components)
{
    markSelected(components);
    QList<QTreeWidgetItem *> items = m_components->selectedItems();
    if (!items.isEmpty())
        m_components->scrollToItem(items.first());
    m_inspector->setSelection(selection());
}

void DesignHost::markSelected(const QList<Component *> &components)
{
    m_filling = true;
    for (QTreeWidgetItemIterator it(m_components); *it; ++it)
        (*it)->setSelected(components.contains(Component::of(objectOf(*it))));
    m_filling = false;
}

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
    const auto editor = DesignRegistry::createComponentEditor(*this, component);
    try {
        if (editor)
            editor->Edit();
    } catch (const std::exception &failure) {
        Application::handleException(failure);
    }
}

void DesignHost::Modified()
{
    m_modified = true;
    // The inspector holds its selection weakly: what it still holds is what is left.
    const QList<Component *> kept = m_inspector->selection();
    fillComponentList();
    markSelected(kept);
    m_inspector->refresh();
    updateTitle();
}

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

void DesignHost::placeBesideForm()
{
    m_placeBesideForm = false;
    // The form keeps the place it is designed at; the host moves out of its way, to the
    // right of it or else below it, as far as the screen allows.
    const QRect form = m_form->frameGeometry();
    if (!frameGeometry().intersects(form))
        return;
    const QRect screen = m_form->screen()->availableGeometry();
    QPoint place(form.right() + 8, form.top());
    if (place.x() + frameGeometry().width() > screen.right()) {
        place = QPoint(form.left(), form.bottom() + 8);
        // Below the form the host takes the height left, as far as it can shrink: its
        // title bar and menu stay on the screen and uncovered.
        const int frameHeight = frameGeometry().height() - height();
        const int room = screen.bottom() + 1 - place.y() - frameHeight;
        if (height() > room)
            resize(width(), std::max(minimumSizeHint().height(), room));
    }
    place.setX(std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() - frameGeometry().width())));
    place.setY(std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() - frameGeometry().height())));
    move(place);
}

void DesignHost::updateTitle()
{
    const QString file = m_fileName.isEmpty() ? tr("no form") : QFileInfo(m_fileName).fileName();
    setWindowTitle(tr("%1[*] - Wardwright Designer").arg(file));
    setWindowModified(m_modified);
    m_save->setEnabled(m_form != nullptr);
    for (QToolButton *button : m_palette->findChildren<QToolButton *>())
        button->setEnabled(m_form != nullptr);
}

Component *DesignHost::componentAt(QWidget *widget) const
{
    for (QWidget *w = widget; w && w != m_form.get(); w = w->parentWidget()) {
        Component *c = Component::of(w);
        if (c && c->owner() == m_form.get())
            return c;
    }
    return m_form.get();
}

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

bool DesignHost::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_form)
        return false;
    if (event->type() == QEvent::Expose && m_placeBesideForm && watched == m_form->windowHandle()
        && m_form->windowHandle()->isExposed())
        placeBesideForm();
    // The form's actions do not run at design time, whatever their shortcuts.
    if (event->type() == QEvent::Shortcut) {
        const Component *c = Component::of(watched);
        return c && c->owner() == m_form.get();
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != m_form.get() && !m_form->isAncestorOf(widget)))
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // The form is set aside with the host, not on its own.
        event->ignore();
        return true;
    case QEvent::MouseButtonPress:
        select({componentAt(widget)});
        return true;
    case QEvent::MouseButtonDblClick:
        editComponent(*componentAt(widget));
        return true;
    case QEvent::ContextMenu: {
        Component *c = componentAt(widget);
        std::unique_ptr<QMenu> menu(componentMenu(*c, this));
        if (!menu->isEmpty())
            menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace Wardwright
