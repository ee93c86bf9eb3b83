#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/glyph.h>
#include <Wardwright/methodref.h>

#include <QToolButton>

namespace Wardwright {

class Action;

// A flat button with a glyph that never takes the focus, as tool bars and panels hold
// them. A click executes the linked action, or runs onClick (void handler(QObject
// *sender)) when no action is linked. Without a glyph it shows the linked action's image.
// Defaults: 23 by 22, flat, no caption, no glyph.
class WARDWRIGHT_PLATFORM_EXPORT SpeedButton : public QToolButton, public Control
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/action.h>)
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(bool flat READ autoRaise WRITE setAutoRaise)
    Q_PROPERTY(QImage glyph READ glyph WRITE setGlyph STORED false)
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)
    Q_PROPERTY(Wardwright::Action *action READ action WRITE setAction)

public:
    explicit SpeedButton(Component *owner = nullptr);
    ~SpeedButton() override;

    const QImage &glyph() const { return m_glyph.image(); }
    void setGlyph(const QImage &glyph);

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Not owned; null when none is linked.
    Action *action() const;
    void setAction(Action *action);

    void defineProperties(Filer &filer) override;

private:
    Glyph m_glyph;
    MethodRef m_onClick;
};

} // namespace Wardwright
