#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/control.h>
#include <Wardwright/methodref.h>

#include <QTreeView>

namespace Wardwright {

class SecurityTemplateModel;
class TgkSecurityTemplate;

// The tree control that shows a TgkSecurityTemplate, through a SecurityTemplateModel of
// its own. The template's nodes keep the display state: expanding, collapsing or
// selecting in the view sets it in the nodes, setting it in the nodes shows in the view,
// and after a change of structure the view takes it back from the nodes. Texts are read
// only unless the view is made editable: then F2 or a click on the selected node renames
// it in place (editing asks first, the model's nodeTextEdited sees the text), and a node
// can be dragged onto another, the signals below deciding what may start, where it may
// land and what the drop does. A double-click on a node selects it and runs onDblClick
// (void handler(QObject *sender)). The template is not owned; null shows nothing.
class WARDWRIGHT_CORE_EXPORT SecurityTemplateView : public QTreeView, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(Wardwright::MethodRef onDblClick READ onDblClick WRITE setOnDblClick)

public:
    explicit SecurityTemplateView(Component *owner = nullptr);
    ~SecurityTemplateView() override;

    TgkSecurityTemplate *securityTemplate() const;
    void setSecurityTemplate(TgkSecurityTemplate *Template);
    SecurityTemplateModel *templateModel() const { return m_model; }

    using QTreeView::edit;

    // Renaming in place and dragging; off by default.
    bool isEditable() const;
    void setEditable(bool editable);

    const MethodRef &onDblClick() const { return m_onDblClick; }
    void setOnDblClick(const MethodRef &handler) { m_onDblClick = handler; }

    // Runs onDblClick, as a double-click on the selected node does.
    Q_INVOKABLE void dblClick();

Q_SIGNALS:
    // Connected directly, receivers answer through the pointers, which start as false.
    // Renaming index in place is about to start; *allow lets it.
    void editing(const QModelIndex &index, bool *allow);
    // A drag of the current node is about to start; *allow lets it.
    void dragStarting(bool *allow);
    // The drag is over target (invalid over empty space); *accept lets it drop there.
    void dragOver(const QModelIndex &target, bool *accept);
    // The drag was dropped on target, which dragOver accepted.
    void dropped(const QModelIndex &target);
    // The drag has ended, dropped or not.
    void dragEnded();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Expands what the nodes say is expanded and selects the template's selected node.
    void takeDisplayState();
    // Whether the drag may drop at the event's position, as dragOver answers.
    bool acceptsDropAt(const QDropEvent *event);

    SecurityTemplateModel *m_model;
    MethodRef m_onDblClick;
};

} // namespace Wardwright
