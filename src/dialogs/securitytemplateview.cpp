/*
 * Shows a security template in a tree view through the view's own model and keeps the template's
 * nodes and the view in step both ways. Expanding, collapsing or moving the current item in the
 * view is written into the nodes. The model's expansionChanged and selectionChanged signals carry
 * node changes back into the view. After a model reset the view has forgotten its expansion, so
 * takeDisplayState replays it from the nodes. A left double-click on a row runs onDblClick.
 */
#include <Wardwright/securitytemplateview.h>

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securitytemplatemodel.h>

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
        // Skipping an unchanged index avoids setting the current item again when the node's
        // selection came from the view itself.
        if (index != currentIndex())
            setCurrentIndex(index);
    });
    connect(this, &QTreeView::expanded, this,
            [](const QModelIndex &index) { SecurityTemplateModel::nodeOf(index)->Expand(); });
    connect(this, &QTreeView::collapsed, this,
            [](const QModelIndex &index) { SecurityTemplateModel::nodeOf(index)->Collapse(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // With no template shown there is no node to mark as selected.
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
    // Roots are pushed last to first so that the first root is popped first and nodes are visited
    // in display order; children are pushed the same way below.
    for (int i = shown->rootCount() - 1; i >= 0; --i)
        pending.push_back(shown->rootAt(i));
    while (!pending.empty()) {
        const TTreeNode *node = pending.back();
        pending.pop_back();
        // A collapsed node's children stay hidden, so its whole subtree is skipped.
        if (!node->Expanded())
            continue;
        expand(m_model->indexOf(node));
        for (int i = node->Count() - 1; i >= 0; --i)
            pending.push_back(node->Item(i));
    }
    setCurrentIndex(m_model->indexOf(shown->Selected()));
}

void SecurityTemplateView::dblClick()
{
    m_onDblClick.invoke(static_cast<QObject *>(this));
}

void SecurityTemplateView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // The base handler runs first; a double-click on empty space gives an invalid index and does
    // not run onDblClick.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        dblClick();
}

} // namespace Wardwright
