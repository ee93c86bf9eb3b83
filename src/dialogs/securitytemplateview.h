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
// only. A double-click on a node selects it and runs onDblClick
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

    const MethodRef &onDblClick() const { return m_onDblClick; }
    void setOnDblClick(const MethodRef &handler) { m_onDblClick = handler; }

    // Runs onDblClick, as a double-click on the selected node does.
    Q_INVOKABLE void dblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Expands what the nodes say is expanded and selects the template's selected node.
    void takeDisplayState();

    SecurityTemplateModel *m_model;
    MethodRef m_onDblClick;
};

} // namespace Wardwright
