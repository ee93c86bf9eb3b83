#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/methodref.h>

#include <QToolButton>

namespace Wardwright {

class Action;

// A button of a tool bar (ToolBar), showing the image imageIndex of its tool bar's image
// list. A Check button stays down once clicked until clicked again; a Separator is a gap
// with a line that does nothing. A click executes the linked action, or runs onClick
// (void handler(QObject *sender)) when no action is linked. Defaults: Button style, no
// image (-1), no caption.
class WARDWRIGHT_PLATFORM_EXPORT ToolButton : public QToolButton, public Control
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/action.h>)
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(Style style READ style WRITE setStyle)
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex)
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(Wardwright::Action *action READ action WRITE setAction)

public:
    enum class Style { Button, Check, Separator };
    Q_ENUM(Style)

    explicit ToolButton(Component *owner = nullptr);
    ~ToolButton() override;

    Style style() const { return m_style; }
    void setStyle(Style style);

    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    // Takes the image again from the tool bar's image list.
    void refreshIcon();

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Not owned; null when none is linked.
    Action *action() const;
    void setAction(Action *action);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MethodRef m_onClick;
    Style m_style = Style::Button;
    int m_imageIndex = -1;
};

} // namespace Wardwright
