#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/placement.h>

#include <QRect>
#include <QString>

class QWidget;

namespace Wardwright {

// What every visual component shares, next to its Qt widget base: position and size in
// its parent, hint, own visible and enabled settings, align and anchors.
//
// A control class derives from its Qt widget first and from Control second, and publishes
// the shared properties with WARDWRIGHT_CONTROL_PROPERTIES in its class body.
//
// visible and enabled are the control's own settings, as a form file stores them: a
// control on a hidden form is visible when it will show with the form, and a control in a
// disabled panel keeps enabled on. left, top, width and height are always stored.
class WARDWRIGHT_PLATFORM_EXPORT Control : public Component
{
public:
    // self is the widget that carries the control; owner as for Component.
    Control(QWidget *self, Component *owner);

    QWidget *widget() const { return m_widget; }

    int left() const;
    void setLeft(int left);
    int top() const;
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);
    // Moves and sizes the control at once; the same as setting the four values.
    void setBounds(const QRect &bounds);

    // "Short|Long": the short part is the tool tip, the long part the status-bar text
    // (shown by a status bar with autoHint); a hint without a bar serves as both.
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);

    // Not hidden explicitly: true from creation until setVisible(false).
    bool visibleSetting() const;
    // Not disabled explicitly, whatever the state of the parents.
    bool enabledSetting() const;

    Placement::Align align() const { return m_align; }
    void setAlign(Placement::Align align);
    Placement::Anchors anchors() const { return m_anchors; }
    void setAnchors(Placement::Anchors anchors);

    void setParentComponent(QObject *parent) override;

    // Places the controls inside container by their align and anchors, and those inside
    // them in turn. Containers (forms, panels) call it whenever their size changes.
    static void arrangeControls(QWidget *container);

private:
    // Keeps the distances to the parent's right and bottom edges that anchors hold.
    void recordMargins();
    void placed();

    QWidget *m_widget;
    QString m_hint;
    Placement::Align m_align = Placement::Align::None;
    Placement::Anchors m_anchors = Placement::Left | Placement::Top;
    int m_rightMargin = 0;
    int m_bottomMargin = 0;
};

} // namespace Wardwright

// The published properties every control shares; place in the class body after Q_OBJECT.
#define WARDWRIGHT_CONTROL_PROPERTIES                                                          \
    Q_PROPERTY(int left READ left WRITE setLeft)                                               \
    Q_PROPERTY(int top READ top WRITE setTop)                                                  \
    Q_PROPERTY(int width READ width WRITE setWidth)                                            \
    Q_PROPERTY(int height READ height WRITE setHeight)                                         \
    Q_PROPERTY(QString hint READ hint WRITE setHint)                                           \
    Q_PROPERTY(int tag READ tag WRITE setTag)                                                  \
    Q_PROPERTY(bool visible READ visibleSetting WRITE setVisible)                              \
    Q_PROPERTY(bool enabled READ enabledSetting WRITE setEnabled)                              \
    Q_PROPERTY(Wardwright::Placement::Align align READ align WRITE setAlign)                   \
    Q_PROPERTY(Wardwright::Placement::Anchors anchors READ anchors WRITE setAnchors)           \
    Q_CLASSINFO("alwaysStored", "left,top,width,height")
