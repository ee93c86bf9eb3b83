#pragma once

#include <Wardwright/wardwright_design_export.h>

#include <Wardwright/designereditors.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/form.h>
#include <Wardwright/gkSecurityTemplate.h>

class QMenu;

namespace Wardwright {

class Action;
class ActionList;
class Button;
class Edit;
class ImageList;
class Label;
class Panel;
class SecurityTemplateView;
class SpeedButton;
class TgkSecurity;
class ToolBar;

// The Security Template Designer: the modal form in which a developer shapes the security
// template of one security component. It works on a working copy of the template: it
// rebuilds it from the component's clients, clears it, adds categories and checkable
// leaves under the selected node, deletes nodes, renames them in place, moves categories
// and leaves onto categories by drag and drop and changes the Security ID of a leaf.
// EditSecurityTemplate fills the copy, shows the form and writes the copy back on OK.
//
// Built in code (276 by 438, wider when the tool bar needs it, at least 184 by 192). The
// component is not owned; the working copy and its image list are the form's own.
class WARDWRIGHT_DESIGN_EXPORT TgkSecurityTemplateEditor : public Form
{
    Q_OBJECT

public:
    explicit TgkSecurityTemplateEditor(Component *owner = nullptr);
    ~TgkSecurityTemplateEditor() override;

    // The controls and actions, owned by the form as its components.
    ToolBar *ToolBar1;
    SpeedButton *SpeedButton1;
    SpeedButton *SpeedButton2;
    Label *pnlId;
    Edit *edtSecurityId;
    Panel *pnlParent;
    SecurityTemplateView *ftvSecurityTemplate;
    Button *btnOK;
    Button *btnCancel;
    ImageList *ilActions;
    ActionList *ActionList2;
    Action *actNewHierarchicalNode;
    Action *actNewCheckableNode;
    Action *actDeleteNode;
    // The tree's context menu with the three node actions; a child of the form.
    QMenu *pmnuNode;

    // The working copy that ftvSecurityTemplate shows.
    TgkSecurityTemplate &WorkingCopy() { return FWorkingCopy; }
    // The component edited; not owned. Rebuilding needs it.
    TgkSecurity *Security() const { return FSecurity; }
    void SetSecurity(TgkSecurity *Value) { FSecurity = Value; }
    // The node being dragged; null outside a drag.
    TTreeNode *DraggedNode() const { return FDraggedNode; }

    // Handlers of the tool bar, the actions, the tree and the ID box.
    Q_INVOKABLE void ToolButton1Click(QObject *Sender);
    Q_INVOKABLE void ToolButton2Click(QObject *Sender);
    Q_INVOKABLE void actNewHierarchicalNodeUpdate(QObject *Sender);
    Q_INVOKABLE void actNewHierarchicalNodeExecute(QObject *Sender);
    Q_INVOKABLE void actNewCheckableNodeExecute(QObject *Sender);
    Q_INVOKABLE void actDeleteNodeExecute(QObject *Sender);
    // Drag and drop of the tree: a drag starts from a selected category or leaf; it drops
    // only onto a category, where the node becomes the last child.
    void tvStartDrag(QObject *Sender, bool *Allow);
    void tvDragOver(QObject *Sender, TTreeNode *Target, bool *Accept);
    void tvDragDrop(QObject *Sender, TTreeNode *Target);
    void tvEndDrag(QObject *Sender);
    // Renaming in place: refused at level 0. An accepted text is cleaned as the build
    // cleans action captions (no control characters, no leading blanks); a leaf keeps its
    // old text rather than take an empty one. The record's Caption takes the first 40
    // bytes, cut on a character boundary.
    void ftvSecurityTemplateEditing(QObject *Sender, TTreeNode *Node, bool *AllowEdit);
    void ftvSecurityTemplateEdited(QObject *Sender, TTreeNode *Node, QString *S);
    // Shows the ID box with the Security ID of the node selected, when it has one.
    void ftvSecurityTemplateChange(QObject *Sender, TTreeNode *Node);
    // Enter takes the ID typed for the selected node when no node carries it yet.
    void edtSecurityIdKeyDown(QObject *Sender, int Key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Adds a child of the selected node with that text, ID and image.
    void AddNode(const char *Text, std::int32_t SecurityId, int Image);
    void ExpandRoot();
    void UpdateActions();

    TgkSecurityTemplate FWorkingCopy;
    TgkSecurity *FSecurity = nullptr;
    TTreeNode *FDraggedNode = nullptr;
};

// Opens the designer on Security's security template; on OK adds 1 to its tag, writes the
// working copy and its image list back (no images unless soShowIcons is set) and deletes
// the stored users under UserTemplateRegistryKeyName, which were made for the old
// template. True on OK; Cancel changes nothing.
WARDWRIGHT_DESIGN_EXPORT bool EditSecurityTemplate(TgkSecurity &Security);

// The editor of the SecurityTemplate property of TgkSecurity: its ellipsis opens the
// Security Template Designer.
class WARDWRIGHT_DESIGN_EXPORT TgkSecurityTemplateProperty : public DesignerPropertyEditor<TgkSecurity, &EditSecurityTemplate>
{
public:
    using DesignerPropertyEditor::DesignerPropertyEditor;
};

// The component editor of TgkSecurity: one verb, "Security Template Editor", which opens
// the Security Template Designer; a double-click runs it too.
class WARDWRIGHT_DESIGN_EXPORT TgkSecurityTemplateEdit : public DesignerComponentEditor<TgkSecurity, &EditSecurityTemplate>
{
public:
    TgkSecurityTemplateEdit(Designer &designer, Component &component)
        : DesignerComponentEditor(designer, component, 0, QStringLiteral("Security Template Editor"))
    {
    }

    // The one verb's text, whatever the index.
    QString GetVerb(int) const override { return QStringLiteral("Security Template Editor"); }
};

namespace gkSecEdit {
// Registers TgkSecurityTemplateProperty and TgkSecurityTemplateEdit with a design host.
WARDWRIGHT_DESIGN_EXPORT void Register();
} // namespace gkSecEdit

} // namespace Wardwright
