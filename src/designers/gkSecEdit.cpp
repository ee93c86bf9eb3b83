/*
 * Builds the Security Template Designer in code and runs it for one TgkSecurity. The constructor
 * creates the node actions, the tool bar with its ID box, the tree view and the buttons. It then
 * connects the view's and the model's signals to the handler methods, turning model indexes into
 * tree nodes. Every handler works on FWorkingCopy, which the tree shows directly, and FDraggedNode
 * carries the dragged node from the start of a drag to its drop or end. EditSecurityTemplate fills
 * the copy, shows the form modally and writes the copy back only on OK.
 */
#include <Wardwright/gkSecEdit.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/label.h>
#include <Wardwright/panel.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>
#include <Wardwright/speedbutton.h>
#include <Wardwright/toolbar.h>

#include <QImage>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

// The glyphs live in the design library, which a static build drops unless something
// references them; Q_INIT_RESOURCE does, and it has to be called outside a namespace.
static void initDesignerResources()
{
    Q_INIT_RESOURCE(designers);
}

namespace Wardwright {

namespace {

// The positions of the category and checkable icons in the icon list a build makes.
constexpr int CategoryImage = 2;
constexpr int CheckableImage = 4;

// All three node actions share one update handler, actNewHierarchicalNodeUpdate, which sets the
// enabled state of all three at once. execute names the form method that runs when the action
// fires.
Action *addNodeAction(TgkSecurityTemplateEditor *form, ActionList *list, const QString &name, const QString &caption,
                  const char *execute)
{
    auto *action = new Action(form);
    action->setName(name);
    action->setActionList(list);
    action->setCaption(caption);
    action->setOnExecute(MethodRef(form, execute));
    action->setOnUpdate(MethodRef(form, "actNewHierarchicalNodeUpdate"));
    return action;
}

// A tool button showing the glyph of that resource name beside its caption.
SpeedButton *addToolButton(TgkSecurityTemplateEditor *form, ToolBar *bar, const QString &name, int width,
                           const QString &glyph, const QString &caption, const QString &hint, const char *click)
{
    auto *button = new SpeedButton(form);
    button->setName(name);
    button->setParentComponent(bar);
    // The glyph is read from the resources that initDesignerResources registers; for example,
    // TBUILDTEMPLATE is read from :/wardwright/TBUILDTEMPLATE. The registration must therefore
    // come before the first button is added.
    button->setGlyph(QImage(u":/wardwright/"_qs + glyph));
    button->setText(caption);
    // Wide enough for glyph and caption in the font shown.
    button->setWidth(std::max(width, button->sizeHint().width()));
    button->setHint(hint);
    button->setOnClick(MethodRef(form, click));
    return button;
}

} // namespace

TgkSecurityTemplateEditor::TgkSecurityTemplateEditor(Component *owner)
    : Form(owner)
{
    setName(u"gkSecurityTemplateEditor"_qs);
    setCaption(tr("Security Template Designer"));
    setLeft(424);
    setTop(78);
    setClientWidth(268);
    setClientHeight(411);
    setMinimumSize(184, 192);

    ilActions = new ImageList(this);
    ilActions->setName(u"ilActions"_qs);
    ActionList2 = new ActionList(this);
    ActionList2->setName(u"ActionList2"_qs);
    actNewHierarchicalNode = addNodeAction(this, ActionList2, u"actNewHierarchicalNode"_qs,
                                       tr("New Hierarchical Node"), "actNewHierarchicalNodeExecute");
    actNewCheckableNode = addNodeAction(this, ActionList2, u"actNewCheckableNode"_qs, tr("New Checkable Node"),
                                    "actNewCheckableNodeExecute");
    actDeleteNode = addNodeAction(this, ActionList2, u"actDeleteNode"_qs, tr("Delete Node"), "actDeleteNodeExecute");

    ToolBar1 = new ToolBar(this);
    ToolBar1->setName(u"ToolBar1"_qs);
    ToolBar1->setParentComponent(this);
    ToolBar1->setHeight(25);
    ToolBar1->setButtonHeight(21);
    ToolBar1->setShowHints(true);
    ToolBar1->setWrapable(false);
    initDesignerResources();
    // The minimum widths 129 and 56, plus the Id label's 24 and the box's 56, add up to 265, which
    // is under the client width of 268. The form therefore widens at the end only when a button's
    // size hint is larger than its minimum.
    SpeedButton1 = addToolButton(this, ToolBar1, u"SpeedButton1"_qs, 129, u"TBUILDTEMPLATE"_qs,
                                 tr("Build Sec. Template"), tr("Rebuild Security Template from Client Action Lists"),
                                 "ToolButton1Click");
    SpeedButton2 = addToolButton(this, ToolBar1, u"SpeedButton2"_qs, 56, u"TCLEARTEMPLATE"_qs, tr("Clear"),
                                 tr("Empty Security Template"), "ToolButton2Click");
    pnlId = new Label(this);
    pnlId->setName(u"pnlId"_qs);
    pnlId->setParentComponent(ToolBar1);
    pnlId->setWidth(24);
    pnlId->setText(tr("Id"));
    pnlId->setAlignment(Qt::AlignCenter);
    pnlId->setVisible(false);
    edtSecurityId = new Edit(this);
    edtSecurityId->setName(u"edtSecurityId"_qs);
    edtSecurityId->setParentComponent(ToolBar1);
    edtSecurityId->setWidth(56);
    edtSecurityId->setVisible(false);
    // The filter lets Return and Enter typed in the box reach edtSecurityIdKeyDown instead of the
    // form's OK button.
    edtSecurityId->installEventFilter(this);

    pnlParent = new Panel(this);
    pnlParent->setName(u"pnlParent"_qs);
    pnlParent->setParentComponent(this);
    // The panel runs from y 25 to y 370, under the 25-pixel bar, leaving room for the buttons at y
    // 380, which end at 405 of the 411.
    pnlParent->setBounds(QRect(0, 25, 268, 345));
    pnlParent->setAnchors(Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
    ftvSecurityTemplate = new SecurityTemplateView(this);
    ftvSecurityTemplate->setName(u"ftvSecurityTemplate"_qs);
    ftvSecurityTemplate->setParentComponent(pnlParent);
    ftvSecurityTemplate->setBounds(QRect(3, 3, 262, 339));
    ftvSecurityTemplate->setAnchors(Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
    ftvSecurityTemplate->setHint(tr("Drag & Drop hierarchical nodes to customize"));
    ftvSecurityTemplate->setEditable(true);
    // The view shows and edits the working copy itself; the component's template is written only
    // by EditSecurityTemplate after OK.
    ftvSecurityTemplate->setSecurityTemplate(&FWorkingCopy);

    btnOK = new Button(this);
    btnOK->setName(u"btnOK"_qs);
    btnOK->setParentComponent(this);
    btnOK->setBounds(QRect(104, 380, 75, 25));
    btnOK->setAnchors(Placement::Anchors(Placement::Right) | Placement::Bottom);
    btnOK->setText(tr("OK"));
    btnOK->setModalResult(ModalResult::Ok);
    btnCancel = new Button(this);
    btnCancel->setName(u"btnCancel"_qs);
    btnCancel->setParentComponent(this);
    btnCancel->setBounds(QRect(185, 380, 75, 25));
    btnCancel->setAnchors(Placement::Anchors(Placement::Right) | Placement::Bottom);
    btnCancel->setText(tr("Cancel"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(ModalResult::Cancel);

    pmnuNode = new QMenu(this);
    pmnuNode->setObjectName(u"pmnuNode"_qs);
    pmnuNode->addAction(actNewHierarchicalNode);
    pmnuNode->addAction(actNewCheckableNode);
    pmnuNode->addAction(actDeleteNode);
    ftvSecurityTemplate->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ftvSecurityTemplate, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The actions are refreshed first, so the menu's items are enabled for the node selected
        // when the menu opens.
        UpdateActions();
        pmnuNode->popup(ftvSecurityTemplate->viewport()->mapToGlobal(position));
    });

    SecurityTemplateView *view = ftvSecurityTemplate;
    SecurityTemplateModel *model = view->templateModel();
    // Each handler gets a TTreeNode from nodeOf and answers through the bool or QString pointer,
    // so it can refuse an edit, a drag or a drop, or change the text the view keeps.
    connect(view, &SecurityTemplateView::editing, this, [this, view](const QModelIndex &index, bool *allow) {
        ftvSecurityTemplateEditing(view, SecurityTemplateModel::nodeOf(index), allow);
    });
    connect(model, &SecurityTemplateModel::nodeTextEdited, this, [this, view](const QModelIndex &index, QString *text) {
        ftvSecurityTemplateEdited(view, SecurityTemplateModel::nodeOf(index), text);
    });
    connect(view, &SecurityTemplateView::dragStarting, this, [this, view](bool *allow) { tvStartDrag(view, allow); });
    connect(view, &SecurityTemplateView::dragOver, this, [this, view](const QModelIndex &target, bool *accept) {
        tvDragOver(view, SecurityTemplateModel::nodeOf(target), accept);
    });
    connect(view, &SecurityTemplateView::dropped, this,
            [this, view](const QModelIndex &target) { tvDragDrop(view, SecurityTemplateModel::nodeOf(target)); });
    connect(view, &SecurityTemplateView::dragEnded, this, [this, view] { tvEndDrag(view); });
    // The ID box and the node actions follow the selection at once, and after a change of
    // structure, which may take the selected node away.
    connect(model, &SecurityTemplateModel::selectionChanged, this, [this, view](const QModelIndex &index) {
        ftvSecurityTemplateChange(view, SecurityTemplateModel::nodeOf(index));
    });
    // A rebuild or a clear resets the model, so the node is read again from Selected() instead of
    // from a signal argument.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this, view] { ftvSecurityTemplateChange(view, FWorkingCopy.Selected()); });

    setActiveControl(ftvSecurityTemplate);
    UpdateActions();
    // The bar's one row holds the buttons, as wide as their glyphs and captions need, and
    // the ID box; the form grows to show them all, the controls following their anchors.
    setClientWidth(std::max(clientWidth(), SpeedButton1->width() + SpeedButton2->width() + pnlId->width()
                                               + edtSecurityId->width()));
}

TgkSecurityTemplateEditor::~TgkSecurityTemplateEditor()
{
    // The view lets go of the working copy before its records are released.
    ftvSecurityTemplate->setSecurityTemplate(nullptr);
    FWorkingCopy.ClearTemplate();
}

bool TgkSecurityTemplateEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter pressed in edtSecurityId are taken here; every other key and every
    // other object go on to Form.
    if (watched == edtSecurityId && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edtSecurityIdKeyDown(edtSecurityId, key);
            return true; // not the form's default button
        }
    }
    return Form::eventFilter(watched, event);
}

void TgkSecurityTemplateEditor::ExpandRoot()
{
    if (FWorkingCopy.Count() > 0)
        FWorkingCopy.rootAt(0)->Expand(true);
}

void TgkSecurityTemplateEditor::UpdateActions()
{
    // Each action's update handler is actNewHierarchicalNodeUpdate, which recomputes all three
    // from the current selection.
    actNewHierarchicalNode->update();
    actNewCheckableNode->update();
    actDeleteNode->update();
}

void TgkSecurityTemplateEditor::ToolButton1Click(QObject *)
{
    // A template of at most 2 nodes is rebuilt without asking; a larger one is rebuilt only after
    // the user confirms with OK.
    if (FWorkingCopy.Count() > 2
        && DialogService::ask(tr("By rebuilding Security Template from clients you will lose all your changes."),
                              DialogService::Kind::Warning, DialogService::Button::Ok | DialogService::Button::Cancel)
               != ModalResult::Ok)
        return;
    // Without a component there are no clients to build from, so nothing changes.
    if (!FSecurity)
        return;
    try {
        // The build writes into the working copy and the form's image list; the component's own
        // template stays untouched until OK.
        FSecurity->DoBuildSecurityTemplateFromClients(FWorkingCopy, *ilActions);
    } catch (const std::exception &failure) {
        // The build checks before it empties anything: the designer stays as it was.
        DialogService::ask(Application::messageOf(failure), DialogService::Kind::Error,
                           DialogService::Button::Ok);
        return;
    }
    ExpandRoot();
}

void TgkSecurityTemplateEditor::ToolButton2Click(QObject *)
{
    if (FWorkingCopy.Count() > 2
        && DialogService::ask(tr("Do you really want to clear the Security Template?"),
                              DialogService::Kind::Confirmation,
                              DialogService::Button::Ok | DialogService::Button::Cancel)
               != ModalResult::Ok)
        return;
    FWorkingCopy.ClearTemplate();
    // The image list is emptied too. While soShowIcons is set, OK then gives the component an
    // empty image list.
    ilActions->clear();
}

void TgkSecurityTemplateEditor::actNewHierarchicalNodeUpdate(QObject *)
{
    const TTreeNode *selected = FWorkingCopy.Selected();
    const TNodeType type = FWorkingCopy.GetNodeTypeSecurityTemplate(selected);
    // Example: for an ntUserLeave leaf at level 2, both new-node actions are disabled and Delete
    // is enabled. A level-0 node can never be deleted, and with no selection all three actions are
    // disabled.
    const bool rootOrCategory = selected && (selected->Level() == 0 || type == ntIntermediate);
    actNewHierarchicalNode->setEnabled(rootOrCategory);
    actNewCheckableNode->setEnabled(selected && type != ntUserLeave);
    actDeleteNode->setEnabled(selected && selected->Level() != 0);
}

void TgkSecurityTemplateEditor::AddNode(const char *Text, std::int32_t SecurityId, int Image)
{
    TTreeNode *parent = FWorkingCopy.Selected();
    if (!parent)
        return;
    // Text is only marked with QT_TR_NOOP at the call and is translated here, so the node text and
    // the record caption both get the translated text.
    const std::string text = tr(Text).toStdString();
    TTreeNode *node = FWorkingCopy.AddChild(parent, text);
    TSecurityNodeData record{};
    record.SecurityId = SecurityId;
    record.SetCaptionText(text);
    // This is read after AddChild, so it gives the new node's place in the whole tree.
    record.NodeIndex = node->AbsoluteIndex();
    node->SetData(record);
    node->SetImageIndex(Image);
    node->SetSelectedIndex(Image);
    parent->Expand();
}

void TgkSecurityTemplateEditor::actNewHierarchicalNodeExecute(QObject *)
{
    // A category carries Security ID 0, so selecting it hides the ID box.
    AddNode(QT_TR_NOOP("New Hierarchical Node"), 0, CategoryImage);
}

void TgkSecurityTemplateEditor::actNewCheckableNodeExecute(QObject *)
{
    // A checkable node gets an ID from GenerateSecurityId, and the ID box shows that ID when the
    // node is selected.
    AddNode(QT_TR_NOOP("New Checkable Node"), FWorkingCopy.GenerateSecurityId(), CheckableImage);
}

void TgkSecurityTemplateEditor::actDeleteNodeExecute(QObject *)
{
    FWorkingCopy.DeleteNode(FWorkingCopy.Selected());
}

void TgkSecurityTemplateEditor::tvStartDrag(QObject *Sender, bool *Allow)
{
    // A drag starts only for a selected category or leaf dragged within ftvSecurityTemplate.
    // FDraggedNode records that node for the drop and stays null when the drag is refused.
    TTreeNode *selected = FWorkingCopy.Selected();
    const TNodeType type = FWorkingCopy.GetNodeTypeSecurityTemplate(selected);
    *Allow = Sender == ftvSecurityTemplate && selected && (type == ntUserLeave || type == ntIntermediate);
    FDraggedNode = *Allow ? selected : nullptr;
}

void TgkSecurityTemplateEditor::tvDragOver(QObject *, TTreeNode *Target, bool *Accept)
{
    *Accept = FDraggedNode && Target && FWorkingCopy.GetNodeTypeSecurityTemplate(Target) == ntIntermediate;
}

void TgkSecurityTemplateEditor::tvDragDrop(QObject *, TTreeNode *Target)
{
    // MoveTo refuses a drop onto the node itself or into its own subtree.
    if (FDraggedNode && Target && FWorkingCopy.GetNodeTypeSecurityTemplate(Target) == ntIntermediate)
        FDraggedNode->MoveTo(Target, naAddChild);
    // The dragged node is cleared after every drop, whether it moved or not; tvEndDrag also clears
    // it for a drag that ends without a drop.
    FDraggedNode = nullptr;
}

void TgkSecurityTemplateEditor::tvEndDrag(QObject *)
{
    FDraggedNode = nullptr;
}

// Null and level-0 nodes are refused, so the root's text cannot be changed in place.
void TgkSecurityTemplateEditor::ftvSecurityTemplateEditing(QObject *, TTreeNode *Node, bool *AllowEdit)
{
    *AllowEdit = Node && Node->Level() != 0;
}

void TgkSecurityTemplateEditor::ftvSecurityTemplateEdited(QObject *, TTreeNode *Node, QString *S)
{
    // Example: a leaf renamed to a text that cleans to empty keeps Node->Text(), while a category
    // takes the empty text.
    std::string text = TgkSecurity::nodeText(*S);
    if (text.empty() && FWorkingCopy.GetNodeTypeSecurityTemplate(Node) == ntUserLeave)
        text = Node->Text();
    *S = QString::fromStdString(text);
    // The caption is set from the same cleaned text that goes back to the view through S.
    Node->SetCaption(text);
}

void TgkSecurityTemplateEditor::ftvSecurityTemplateChange(QObject *, TTreeNode *Node)
{
    // With no node the ID counts as 0. For example, ID 1005 shows the box with "1005", while ID 0
    // hides both the label and the box.
    const std::int32_t id = Node ? Node->Record().SecurityId : 0;
    pnlId->setVisible(id != 0);
    edtSecurityId->setVisible(id != 0);
    if (id != 0)
        edtSecurityId->setText(QString::number(id));
    UpdateActions();
}

void TgkSecurityTemplateEditor::edtSecurityIdKeyDown(QObject *, int Key)
{
    TTreeNode *selected = FWorkingCopy.Selected();
    if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || !selected)
        return;
    bool number = false;
    // The text is trimmed and read in base 10, so " 42 " gives 42. A text such as "12a" fails, and
    // the box is reset to the node's current ID.
    const int id = edtSecurityId->text().trimmed().toInt(&number, 10);
    if (!number) {
        edtSecurityId->setText(QString::number(selected->Record().SecurityId));
        return;
    }
    // When the ID is already taken, a message is shown and the typed text stays in the box; the
    // node is not changed.
    if (!FWorkingCopy.IsValidSecurityId(id)) {
        DialogService::showMessage(tr("Security ID already exist"));
        return;
    }
    selected->SetSecurityId(id);
    UpdateActions();
}

bool EditSecurityTemplate(TgkSecurity &Security)
{
    TgkSecurityTemplateEditor form;
    // The component is set before the form is shown, because the rebuild button does nothing
    // without one.
    form.SetSecurity(&Security);
    TgkSecurityTemplate &copy = form.WorkingCopy();
    copy.ClearTemplate();
    CopyEntireUserTemplate(Security.SecurityTemplate(), copy);
    // With soShowIcons, the component's images go to ilActions and the copy uses them. Without it,
    // the copy has no images, and OK then clears the component's images.
    if (Security.Options().testFlag(gkSecurity::soShowIcons)) {
        form.ilActions->assign(Security.Images());
        copy.SetImages(form.ilActions);
    } else {
        copy.SetImages(nullptr);
    }
    if (copy.Count() > 0)
        copy.rootAt(0)->Expand(true);
    if (form.showModal() != ModalResult::Ok)
        return false;

    // The tag grows by 1 on every OK, even when the template is unchanged.
    Security.setTag(Security.tag() + 1);
    Security.SecurityTemplate().ClearTemplate();
    CopyEntireUserTemplate(copy, Security.SecurityTemplate());
    if (copy.Images())
        Security.Images().assign(*form.ilActions);
    else
        Security.Images().clear();
    // The stored users hold rights made for the old template. The template stays changed
    // when they cannot be deleted; the designer is told why, so that he removes them.
    try {
        // A failure to delete the users is only reported. The function still returns true, so the
        // property and component editors still mark the form modified.
        Security.DeleteStoredUsers();
    } catch (const Exception &failure) {
        DialogService::ask(Application::messageOf(failure), DialogService::Kind::Error, DialogService::Button::Ok);
    }
    return true;
}

} // namespace Wardwright
