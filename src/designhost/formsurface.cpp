/*
 * Turns the designed form into an editing canvas: a transparent child widget over the form catches
 * mouse and key input, maps points to components and paints outlines, icon tiles, selection
 * handles and the rubber band. A press picks a drag mode (Move, Resize or Band) and records the
 * selected controls' start geometries. Moves recompute bounds from those starts, snapped to the
 * host's grid, and the release records the whole drag as one undo step. Selection, placement,
 * editing and undo all go through DesignHost.
 */
#include <Wardwright/formsurface.h>

#include <Wardwright/classregistry.h>
#include <Wardwright/componenticon.h>
#include <Wardwright/control.h>
#include <Wardwright/designhost.h>
#include <Wardwright/form.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/toolbar.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace Wardwright {

namespace {

// Side of a selection handle in pixels, centred on the selection's edges and corners.
constexpr int HandleSize = 6;
// Side of a non-visual component's icon tile. Tiles sit 4 pixels apart along the bottom edge.
constexpr int IconSize = 28;

// The deepest visible child widget of parent at pos (parent coordinates), or null;
// skip is left out (the surface itself).
QWidget *widgetAt(QWidget *parent, const QPoint &pos, const QWidget *skip)
{
    // Walks the children from the last one backward, skipping windows, hidden widgets and skip.
    // The point is shifted into each child's coordinates: a child at (10,10) gets (15,20) as
    // (5,10).
    const QObjectList children = parent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (!child || child == skip || child->isWindow() || !child->isVisible() || !child->geometry().contains(pos))
            continue;
        QWidget *inner = widgetAt(child, pos - child->pos(), skip);
        return inner ? inner : child;
    }
    return nullptr;
}

} // namespace

// As a child of the form sized to its rect and raised over the controls, the surface takes the
// mouse input the controls would otherwise get. StrongFocus lets it receive the arrow and Enter
// keys.
FormSurface::FormSurface(DesignHost &host, Form &form)
    : QWidget(&form)
    , m_host(host)
    , m_form(form)
{
    setObjectName(u"designSurface"_qs);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(form.rect());
    form.installEventFilter(this);
    raise();
    show();
}

// Returning false lets the form handle its resize and child events as usual.
bool FormSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form) {
        if (event->type() == QEvent::Resize)
            setGeometry(m_form.rect());
        else if (event->type() == QEvent::ChildAdded)
            raise(); // above the controls placed since
    }
    return false;
}

// Non-visual components directly under the form, and main menus, get tiles in component order. The
// third tile starts at x = 4 + 2 * 32 = 68, with its top 32 pixels above the bottom edge.
QList<std::pair<Component *, QRect>> FormSurface::icons() const
{
    QList<std::pair<Component *, QRect>> shown;
    for (int i = 0; i < m_form.componentCount(); ++i) {
        Component *c = m_form.component(i);
        QObject *parent = c->parentComponent();
        const bool nonVisual = !c->object()->isWidgetType() && (!parent || parent == &m_form);
        if (nonVisual || qobject_cast<MainMenu *>(c->object())) {
            const int x = 4 + static_cast<int>(shown.size()) * (IconSize + 4);
            shown.append({c, QRect(x, height() - IconSize - 4, IconSize, IconSize)});
        }
    }
    return shown;
}

// An icon tile takes precedence over the widget. An empty rect for a hidden control or a
// non-control tells callers there is nothing to paint or hit.
QRect FormSurface::boundsOf(const Component &component) const
{
    for (const auto &[c, rect] : icons()) {
        if (c == &component)
            return rect;
    }
    const auto *control = dynamic_cast<const Control *>(&component);
    if (!control || !control->widget()->isVisible())
        return {};
    return QRect(control->widget()->mapTo(&m_form, QPoint()), control->widget()->size());
}

// Tiles are hit first. Otherwise it climbs from the deepest widget to the first one whose
// component the form owns, so a click on a button's inner widget finds the button. It falls back
// to the form.
Component *FormSurface::componentAt(const QPoint &pos) const
{
    for (const auto &[c, rect] : icons()) {
        if (rect.contains(pos))
            return c;
    }
    for (QWidget *w = widgetAt(&m_form, pos, this); w && w != &m_form; w = w->parentWidget()) {
        Component *c = Component::of(w);
        if (c && c->owner() == &m_form)
            return c;
    }
    return &m_form;
}

// Eight handles clockwise from the top-left corner, even indexes being corners. dragTo and the
// painting rely on this order. For bounds at (10,10) sized 100x50, the corners start at (7,7) and
// (107,57).
QList<QRect> FormSurface::handles(const QRect &bounds)
{
    const int left = bounds.left() - HandleSize / 2;
    const int right = bounds.right() + 1 - HandleSize / 2;
    const int top = bounds.top() - HandleSize / 2;
    const int bottom = bounds.bottom() + 1 - HandleSize / 2;
    const int midX = bounds.center().x() - HandleSize / 2 + 1;
    const int midY = bounds.center().y() - HandleSize / 2 + 1;
    const QSize size(HandleSize, HandleSize);
    return {QRect(QPoint(left, top), size),    QRect(QPoint(midX, top), size),     QRect(QPoint(right, top), size),
            QRect(QPoint(right, midY), size),  QRect(QPoint(right, bottom), size), QRect(QPoint(midX, bottom), size),
            QRect(QPoint(left, bottom), size), QRect(QPoint(left, midY), size)};
}

// Selected components that are not visible controls are left out.
QList<Control *> FormSurface::selectedControls() const
{
    QList<Control *> controls;
    for (Component *c : m_host.selection()) {
        if (auto *control = dynamic_cast<Control *>(c); control && control->widget()->isVisible())
            controls.append(control);
    }
    return controls;
}

void FormSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Flat controls (tool bars, their buttons) show nothing of themselves while empty: a
    // dashed outline shows where they are.
    painter.setPen(QPen(palette().mid().color(), 1, Qt::DashLine));
    for (int i = 0; i < m_form.componentCount(); ++i) {
        const auto *control = dynamic_cast<const Control *>(m_form.component(i));
        if (control && (control->widget()->inherits("QToolButton") || qobject_cast<const ToolBar *>(control->widget()))) {
            const QRect bounds = boundsOf(*control);
            if (!bounds.isEmpty())
                painter.drawRect(bounds.adjusted(0, 0, -1, -1));
        }
    }
    const QList<Component *> selected = m_host.selection();
    for (const auto &[c, rect] : icons()) {
        painter.fillRect(rect, palette().base());
        painter.setPen(palette().mid().color());
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        componentIcon(c == &m_form ? QString() : ClassRegistry::className(c->object()->metaObject()))
            .paint(&painter, rect.adjusted(2, 2, -2, -2));
    }
    // With several selected, only the even (corner) handles are drawn, in gray.
    const bool single = selected.size() == 1;
    for (Component *c : selected) {
        const QRect bounds = boundsOf(*c);
        if (bounds.isEmpty())
            continue;
        // One component shows the handles it is resized by; several show gray corners.
        const QList<QRect> marks = handles(bounds);
        for (int i = 0; i < marks.size(); ++i) {
            if (single)
                painter.fillRect(marks[i], Qt::black);
            else if (i % 2 == 0)
                painter.fillRect(marks[i], Qt::darkGray);
        }
    }
    if (m_drag == Drag::Band) {
        painter.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
        painter.drawRect(m_band.normalized());
    }
}

// Rounds to the nearest grid multiple, halves away from zero: with grid 8, 12 and 13 give 16, and
// -5 gives -8.
int FormSurface::snap(int value) const
{
    const int grid = m_host.gridSize();
    return static_cast<int>(std::lround(static_cast<double>(value) / grid)) * grid;
}

// Drags are computed from these start geometries rather than the current ones, so snapping never
// builds up over many moves.
void FormSurface::hold(const QList<Control *> &controls)
{
    m_held.clear();
    for (Control *c : controls)
        m_held.append({c->widget(), c->widget()->geometry()});
}

// Takes focus so the keys reach keyPressEvent. Placing a chosen class comes before any selection
// handling.
void FormSurface::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_pressAt = pos;
    m_changed = false;
    Component *hit = componentAt(pos);
    if (const QMetaObject *chosen = m_host.chosenClass()) {
        m_host.placeComponent(chosen, hit, QPoint(snap(pos.x()), snap(pos.y())));
        return;
    }
    const QList<Control *> controls = selectedControls();
    // Resize handles count only with exactly one visible control selected. Each handle accepts one
    // extra pixel on every side.
    if (controls.size() == 1 && m_host.selection().size() == 1) {
        const QList<QRect> marks = handles(boundsOf(*controls.first()));
        for (int i = 0; i < marks.size(); ++i) {
            if (marks[i].adjusted(-1, -1, 1, 1).contains(pos)) {
                m_drag = Drag::Resize;
                m_handle = i;
                hold(controls);
                return;
            }
        }
    }
    QList<Component *> selection = m_host.selection();
    // Shift or Ctrl toggles the component in the selection. The form itself is never toggled, and
    // an emptied selection falls back to the form.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        if (hit == &m_form)
            return;
        selection.removeAll(&m_form);
        if (!selection.removeAll(hit))
            selection.append(hit);
        m_host.select(selection.isEmpty() ? QList<Component *>{&m_form} : selection);
        update();
        return;
    }
    if (hit == &m_form) {
        m_drag = Drag::Band;
        m_band = QRect(pos, pos);
        m_host.select({&m_form});
        update();
        return;
    }
    // A press on a member of the selection keeps it whole, so the group moves together. m_pressed
    // lets a plain click narrow it to one on release.
    if (!selection.contains(hit))
        m_host.select({hit});
    m_pressed = hit->object();
    m_drag = Drag::Move;
    hold(selectedControls());
    update();
}

void FormSurface::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::Band) {
        m_band.setBottomRight(pos);
        update();
    } else if ((m_drag == Drag::Move || m_drag == Drag::Resize)
               && (m_changed || (pos - m_pressAt).manhattanLength() >= QApplication::startDragDistance())) {
        if (dragTo(pos)) {
            m_changed = true;
            m_host.showValues();
        }
        update();
    }
}

bool FormSurface::dragTo(const QPoint &pos)
{
    // The null check covers a held widget destroyed during the drag.
    if (m_held.isEmpty() || !m_held.first().object)
        return false;
    const QPoint delta = pos - m_pressAt;
    const QRect first = m_held.first().start;
    // The control pressed lands on the grid; the others keep their distances to it.
    const int dx = snap(first.left() + delta.x()) - first.left();
    const int dy = snap(first.top() + delta.y()) - first.top();
    bool changed = false;
    for (const Held &held : std::as_const(m_held)) {
        auto *control = dynamic_cast<Control *>(Component::of(held.object));
        if (!control)
            continue;
        QRect bounds = held.start;
        if (m_drag == Drag::Move) {
            bounds.translate(dx, dy);
        } else {
            // Handles 0, 6 and 7 move the left edge, 2 to 4 the right, 0 to 2 the top and 4 to 6
            // the bottom. Each edge stops one grid cell from the opposite one. Dragging the right
            // edge of a control spanning 16 to 95 by -70 gives snap(26) = 24, so right becomes 23.
            const int minimum = m_host.gridSize();
            if (m_handle == 0 || m_handle == 6 || m_handle == 7)
                bounds.setLeft(std::min(snap(bounds.left() + delta.x()), bounds.right() + 1 - minimum));
            if (m_handle >= 2 && m_handle <= 4)
                bounds.setRight(std::max(snap(bounds.right() + 1 + delta.x()), bounds.left() + minimum) - 1);
            if (m_handle <= 2)
                bounds.setTop(std::min(snap(bounds.top() + delta.y()), bounds.bottom() + 1 - minimum));
            if (m_handle >= 4 && m_handle <= 6)
                bounds.setBottom(std::max(snap(bounds.bottom() + 1 + delta.y()), bounds.top() + minimum) - 1);
        }
        if (bounds != control->widget()->geometry()) {
            control->setBounds(bounds);
            changed = true;
        }
    }
    return changed;
}

void FormSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The drag mode is reset first, so a recordChange that rebuilds the form finds no drag in
    // progress.
    const Drag drag = std::exchange(m_drag, Drag::None);
    if (drag == Drag::Band)
        selectBand();
    else if (m_changed)
        m_host.recordChange(drag == Drag::Move ? tr("Move") : tr("Size"), m_host.selection());
    else if (Component *pressed = Component::of(m_pressed); drag == Drag::Move && pressed)
        m_host.select({pressed}); // a click in a selection, not a drag of it, selects one
    m_pressed = nullptr;
    m_held.clear();
    m_changed = false;
    update();
}

// Icon tiles count as well. Empty rects never match, and no hit selects the form.
void FormSurface::selectBand()
{
    const QRect band = m_band.normalized();
    QList<Component *> touched;
    for (int i = 0; i < m_form.componentCount(); ++i) {
        Component *c = m_form.component(i);
        const auto *control = dynamic_cast<const Control *>(c);
        // Controls of the form itself; what sits in a panel goes with the panel.
        if (control && control->widget()->parentWidget() != &m_form)
            continue;
        const QRect bounds = boundsOf(*c);
        if (!bounds.isEmpty() && bounds.intersects(band))
            touched.append(c);
    }
    m_host.select(touched.isEmpty() ? QList<Component *>{&m_form} : touched);
}

void FormSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click while a class is chosen is left to the press that places it.
    if (event->button() == Qt::LeftButton && !m_host.chosenClass())
        m_host.editComponent(*componentAt(event->position().toPoint()));
}

void FormSurface::contextMenuEvent(QContextMenuEvent *event)
{
    // A right-click outside the selection selects just that component first, so the menu acts on
    // what is shown selected.
    Component *c = componentAt(event->pos());
    if (!m_host.selection().contains(c))
        m_host.select({c});
    // The host hands over the menu, and unique_ptr frees it after exec returns. An empty menu is
    // not shown.
    std::unique_ptr<QMenu> menu(m_host.componentMenu(*c, this));
    if (!menu->isEmpty())
        menu->exec(event->globalPos());
}

// One grid cell per key press, and Shift resizes with one cell as the least size. With grid 8,
// shrinking a width of 8 leaves 8, so nothing changes and no undo step is recorded.
void FormSurface::step(int dx, int dy, bool resize)
{
    const int grid = m_host.gridSize();
    bool changed = false;
    for (Control *c : selectedControls()) {
        QRect bounds = c->widget()->geometry();
        if (resize) {
            bounds.setWidth(std::max(grid, bounds.width() + dx * grid));
            bounds.setHeight(std::max(grid, bounds.height() + dy * grid));
        } else {
            bounds.translate(dx * grid, dy * grid);
        }
        if (bounds != c->widget()->geometry()) {
            c->setBounds(bounds);
            changed = true;
        }
    }
    if (changed)
        m_host.recordChange(resize ? tr("Size") : tr("Move"), m_host.selection());
    update();
}

void FormSurface::keyPressEvent(QKeyEvent *event)
{
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        step(-1, 0, resize);
        return;
    case Qt::Key_Right:
        step(1, 0, resize);
        return;
    case Qt::Key_Up:
        step(0, -1, resize);
        return;
    case Qt::Key_Down:
        step(0, 1, resize);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The new component lands one grid cell inside the top-left of the first selected
        // component, or of the form.
        if (const QMetaObject *chosen = m_host.chosenClass()) {
            const QList<Component *> selection = m_host.selection();
            Component *target = selection.isEmpty() ? &m_form : selection.first();
            const int grid = m_host.gridSize();
            m_host.placeComponent(chosen, target, boundsOf(*target).topLeft() + QPoint(grid, grid));
        } else if (!m_host.selection().isEmpty()) {
            m_host.editComponent(*m_host.selection().first());
        }
        return;
    case Qt::Key_Escape:
        // Escape drops the selection back to the form.
        m_host.select({&m_form});
        update();
        return;
    default:
        // The host's commands work from the form's window as from its own. They run once
        // this event is done: Undo puts another form, and this surface, in place. Other
        // keys end here, as the form's controls take none.
        if (QAction *command = m_host.commandFor(QKeySequence(event->keyCombination())))
            QMetaObject::invokeMethod(command, &QAction::trigger, Qt::QueuedConnection);
    }
}

} // namespace Wardwright
