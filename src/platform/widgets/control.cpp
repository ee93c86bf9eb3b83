/*
 * Positions widgets that carry a Control. Each move, resize, align change or re-parent ends in
 * placed(), which records the margins to the parent's right and bottom edges and re-runs
 * arrangeControls. That function first moves or stretches anchored controls by their margins, then
 * stacks aligned controls into the leftover space, and descends into every child control.
 */
#include <Wardwright/control.h>

#include <Wardwright/action.h>

#include <QWidget>

#include <algorithm>

namespace Wardwright {

Control::Control(QWidget *self, Component *owner)
    : Component(self, owner)
    , m_widget(self)
{
    // A widget made without parent starts at window size; a control starts at the size
    // Qt gives a child widget.
    self->resize(100, 30);
}

int Control::left() const
{
    return m_widget->x();
}

void Control::setLeft(int left)
{
    setBounds(QRect(left, m_widget->y(), m_widget->width(), m_widget->height()));
}

int Control::top() const
{
    return m_widget->y();
}

void Control::setTop(int top)
{
    setBounds(QRect(m_widget->x(), top, m_widget->width(), m_widget->height()));
}

void Control::setWidth(int width)
{
    setBounds(QRect(m_widget->pos(), QSize(width, m_widget->height())));
}

void Control::setHeight(int height)
{
    setBounds(QRect(m_widget->pos(), QSize(m_widget->width(), height)));
}

void Control::setBounds(const QRect &bounds)
{
    m_widget->setGeometry(bounds);
    placed();
}

void Control::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    m_widget->setToolTip(Action::shortHint(hint));
    m_widget->setStatusTip(Action::longHint(hint));
}

bool Control::visibleSetting() const
{
    // Hidden counts only when explicit, so a control on a form not shown yet still reports true.
    return !(m_widget->isHidden() && m_widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool Control::enabledSetting() const
{
    // Qt sets WA_ForceDisabled only for the widget's own setEnabled(false), not for a disabled
    // parent.
    return !m_widget->testAttribute(Qt::WA_ForceDisabled);
}

void Control::setAlign(Placement::Align align)
{
    if (align == m_align)
        return;
    m_align = align;
    placed();
}

void Control::setAnchors(Placement::Anchors anchors)
{
    if (anchors == m_anchors)
        return;
    m_anchors = anchors;
    // Margins are measured from the current place, keeping the present distance to the newly
    // anchored edges.
    recordMargins();
}

void Control::setParentComponent(QObject *parent)
{
    Component::setParentComponent(parent);
    placed();
}

void Control::recordMargins()
{
    if (const QWidget *parent = m_widget->parentWidget()) {
        // Example: parent 400 wide, control at x 300 and 80 wide: right() is 379, so the margin is
        // 400 - 379 - 1 = 20.
        m_rightMargin = parent->width() - m_widget->geometry().right() - 1;
        m_bottomMargin = parent->height() - m_widget->geometry().bottom() - 1;
    }
}

// After the control was moved, sized or re-parented by code: its anchors measure from the
// new place, an aligned control takes its place in the parent again, and its own controls
// follow its size even while it is hidden (Qt delivers no resize event then).
void Control::placed()
{
    recordMargins();
    // An aligned control's new size shifts its siblings, so the whole parent is rearranged.
    if (m_align != Placement::Align::None && m_widget->parentWidget())
        arrangeControls(m_widget->parentWidget());
    arrangeControls(m_widget);
}

void Control::arrangeControls(QWidget *container)
{
    std::vector<Control *> controls;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Only non-window child widgets that are Controls take part in the layout.
        if (auto *control = dynamic_cast<Control *>(Component::of(child)); control && widget && !widget->isWindow())
            controls.push_back(control);
    }

    const QSize size = container->size();
    for (Control *c : controls) {
        if (c->m_align != Placement::Align::None)
            continue;
        QRect r = c->m_widget->geometry();
        // Anchored on both sides, the width stretches to keep the margin: container 500 wide, left
        // 20, margin 20 gives width 460; anchored right only, the control moves instead.
        if (c->m_anchors & Placement::Right) {
            if (c->m_anchors & Placement::Left)
                r.setWidth(std::max(0, size.width() - r.left() - c->m_rightMargin));
            else
                r.moveLeft(size.width() - r.width() - c->m_rightMargin);
        }
        if (c->m_anchors & Placement::Bottom) {
            if (c->m_anchors & Placement::Top)
                r.setHeight(std::max(0, size.height() - r.top() - c->m_bottomMargin));
            else
                r.moveTop(size.height() - r.height() - c->m_bottomMargin);
        }
        c->m_widget->setGeometry(r);
    }

    using Align = Placement::Align;
    QRect space(QPoint(0, 0), size);
    // Aligned controls cut strips in this fixed order from what is left, so Client gets the
    // remainder; hidden ones take no space.
    for (Align kind : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (Control *c : controls) {
            if (c->m_align != kind || !c->visibleSetting())
                continue;
            const QSize own = c->m_widget->size();
            QRect r = space;
            switch (kind) {
            case Align::Top:
                r.setHeight(own.height());
                // Example: space covers rows 0..299, a Top control 30 high takes rows 0..29, and
                // the space then starts at 30.
                space.setTop(r.bottom() + 1);
                break;
            case Align::Bottom:
                r.setTop(space.bottom() + 1 - own.height());
                space.setBottom(r.top() - 1);
                break;
            case Align::Left:
                r.setWidth(own.width());
                space.setLeft(r.right() + 1);
                break;
            case Align::Right:
                r.setLeft(space.right() + 1 - own.width());
                space.setRight(r.left() - 1);
                break;
            default:
                break;
            }
            c->m_widget->setGeometry(r);
        }
    }

    // Recursion lets each control's own children follow its new size.
    for (Control *c : controls)
        arrangeControls(c->m_widget);
}

} // namespace Wardwright
