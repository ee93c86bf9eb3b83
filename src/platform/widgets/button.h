#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/methodref.h>
#include <Wardwright/modalresult.h>

#include <QPushButton>

namespace Wardwright {

class Action;

// A push button. A click first sets the modal result of the form it sits on to the
// button's modalResult (so that the click handler may reset it to None), then executes
// the linked action, or runs onClick (void handler(QObject *sender)) when no action is
// linked. The form clicks its `default` button on Return and its `cancel` button on
// Escape. Defaults: empty caption, not default, not cancel, modal result None.
//
// modalResult is published as the number of a ModalResult, as form files store it.
class WARDWRIGHT_PLATFORM_EXPORT Button : public QPushButton, public Control
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/action.h>)
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(bool default READ isDefault WRITE setDefault)
    Q_PROPERTY(bool cancel READ isCancel WRITE setCancel)
    Q_PROPERTY(int modalResult READ modalResultNumber WRITE setModalResultNumber)
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(Wardwright::Action *action READ action WRITE setAction)

public:
    explicit Button(Component *owner = nullptr);
    ~Button() override;

    bool isCancel() const { return m_cancel; }
    void setCancel(bool cancel) { m_cancel = cancel; }

    ModalResult modalResult() const { return m_modalResult; }
    void setModalResult(ModalResult result) { m_modalResult = result; }
    int modalResultNumber() const { return static_cast<int>(m_modalResult); }
    void setModalResultNumber(int result) { m_modalResult = static_cast<ModalResult>(result); }

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Not owned; null when none is linked.
    Action *action() const;
    void setAction(Action *action);

private:
    void handleClick();

    MethodRef m_onClick;
    ModalResult m_modalResult = ModalResult::None;
    bool m_cancel = false;
};

} // namespace Wardwright
