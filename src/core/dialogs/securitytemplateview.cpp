#include <Wardwright/securitytemplateview.h>

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securitytemplatemodel_p.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>

#include <vector>

namespace Wardwright {

SecurityTemplateView::SecurityTemplateView(Component *owner)
    : QTreeView(nullptr)
    , Control(this, owner)
    , m_model(new SecurityTemplateModel(this))
{
    setHeaderHidden(true);
    // Every row is one line: the view need not measure rows it does not show.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(m_model);
    // Connected after the view's own handling of the reset, which forgets its state.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SecurityTemplateView::takeDisplayState);
    connect(m_model, &SecurityTemplateModel::expansionChanged, this,
            [this](const QModelIndex &index, bool expanded) { setExpanded(index, expanded); });
    connect(m_model, &SecurityTemplateModel::selectionChanged, this, [this](const QModelIndex &index) {
        if (index != currentIndex())
            setCurrentIndex(index);
    });
    connect(this, &QTreeView::expanded, this,
            [](const QModelIndex &index) { SecurityTemplateModel::nodeOf(index)->Expand(); });
    connect(this, &QTreeView::collapsed, this,
            [](const QModelIndex &index) { SecurityTemplateModel::nodeOf(index)->Collapse(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (TgkSecurityTemplate *shown = m_model->securityTemplate())
            shown->SetSelected(SecurityTemplateModel::nodeOf(current));
    });
}

SecurityTemplateView::~SecurityTemplateView() = default;

TgkSecurityTemplate *SecurityTemplateView::securityTemplate() const
{
    return m_model->securityTemplate();
}

void SecurityTemplateView::setSecurityTemplate(TgkSecurityTemplate *Template)
{
    m_model->setSecurityTemplate(Template);
}

void SecurityTemplateView::takeDisplayState()
{
    const TgkSecurityTemplate *shown = m_model->securityTemplate();
    if (!shown)
        return;
    // Only expanded nodes are entered, so this costs what is shown, not the whole tree.
    std::vector<const TTreeNode *> pending;
    for (int i = shown->rootCount() - 1; i >= 0; --i)
        pending.push_back(shown->rootAt(i));
    while (!pending.empty()) {
        const TTreeNode *node = pending.back();
        pending.pop_back();
        if (!node->Expanded())
            continue;
        expand(m_model->indexOf(node));
        for (int i = node->Count() - 1; i >= 0; --i)
            pending.push_back(node->Item(i));
    }
    setCurrentIndex(m_model->indexOf(shown->Selected()));
}

bool SecurityTemplateView::isEditable() const
{
    return m_model->isEditable();
}

void SecurityTemplateView::setEditable(bool editable)
{
    m_model->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
    setDragEnabled(editable);
    setAcceptDrops(editable);
    setDropIndicatorShown(editable);
    setDragDropMode(editable ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

bool SecurityTemplateView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only the triggers of an editable view open an editor; the others pass to the base,
    // which does nothing else with them.
    if (isEditable() && (editTriggers() & trigger) && index.isValid()) {
        bool allow = false;
        Q_EMIT editing(index, &allow);
        if (!allow)
            return false;
    }
    return QTreeView::edit(index, trigger, event);
}

void SecurityTemplateView::startDrag(Qt::DropActions supportedActions)
{
    bool allow = false;
    Q_EMIT dragStarting(&allow);
    if (allow)
        QTreeView::startDrag(supportedActions);
    Q_EMIT dragEnded();
}

bool SecurityTemplateView::acceptsDropAt(const QDropEvent *event)
{
    if (event->source() != this)
        return false;
    bool accept = false;
    Q_EMIT dragOver(indexAt(event->position().toPoint()), &accept);
    return accept;
}

void SecurityTemplateView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entered so that moves follow; each move says where a drop is accepted.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void SecurityTemplateView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event); // scrolls and draws the indicator
    if (acceptsDropAt(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SecurityTemplateView::dropEvent(QDropEvent *event)
{
    if (!acceptsDropAt(event)) {
        event->ignore();
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // The receiver moves the node itself; the view must remove no rows after the drag.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT dropped(target);
}

void SecurityTemplateView::dblClick()
{
    m_onDblClick.invoke(static_cast<QObject *>(this));
}

void SecurityTemplateView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        dblClick();
}

} // namespace Wardwright
