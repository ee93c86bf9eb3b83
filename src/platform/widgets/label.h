#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/methodref.h>

#include <QLabel>
#include <QPointer>

namespace Wardwright {

// A line of text on a form. The caption is plain text; an '&' marks the key that moves
// the focus to focusControl. onClick runs when the label is clicked: void handler(QObject
// *sender). Defaults: empty caption, left and vertically centred, no word wrap.
class WARDWRIGHT_PLATFORM_EXPORT Label : public QLabel, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(QWidget *focusControl READ focusControl WRITE setFocusControl)
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)

public:
    explicit Label(Component *owner = nullptr);
    ~Label() override;

    // Not owned; may be null.
    QWidget *focusControl() const { return buddy(); }
    void setFocusControl(QWidget *control) { setBuddy(control); }

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Runs onClick, as a click with the mouse does.
    Q_INVOKABLE void click();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MethodRef m_onClick;
};

} // namespace Wardwright
