#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace Wardwright {

class Component;
class Control;
class DesignHost;
class Form;

// The glass over the form being designed: it takes the mouse and the keyboard so that
// the form's controls do not act, and draws the selection over them. A click selects the
// component under the mouse, Shift- or Ctrl-click adds or removes it, a drag on the form
// itself draws a band that selects the controls it touches. Dragging selected controls
// moves them, dragging a handle of a single one resizes it, both on the host's grid; the
// arrow keys move the selected controls by one grid step, with Shift they resize them.
// Tool bars and tool buttons show a dashed outline, as they are flat. Non-visual
// components show as their palette icons in a row along the form's bottom
// edge and are selected there. With a palette class chosen, a click places a new
// component of it there (Enter places it at the first grid point of the selection).
//
// Each change ends as one change of the host (one undo step); while the mouse drags,
// the host's inspector follows the values.
class FormSurface : public QWidget
{
    Q_OBJECT

public:
    FormSurface(DesignHost &host, Form &form);

    // The component drawn or placed at pos (surface coordinates), the form when none.
    Component *componentAt(const QPoint &pos) const;
    // Where a component shows on the surface: a control's bounds, a non-visual one's icon;
    // empty for one not shown.
    QRect boundsOf(const Component &component) const;
    // The resize handles of a rectangle: top-left, top, top-right, right, bottom-right,
    // bottom, bottom-left, left.
    static QList<QRect> handles(const QRect &bounds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, Resize, Band };

    struct Held
    {
        QPointer<QObject> object;
        QRect start; // in its parent
    };

    // The non-visual components shown as icons, with their places.
    QList<std::pair<Component *, QRect>> icons() const;
    QList<Control *> selectedControls() const;
    void hold(const QList<Control *> &controls);
    // Applies the drag to the held controls; true when one of them changed.
    bool dragTo(const QPoint &pos);
    void selectBand();
    int snap(int value) const;
    // Moves (Shift: resizes) the selected controls by a grid step in the direction.
    void step(int dx, int dy, bool resize);

    DesignHost &m_host;
    Form &m_form;
    Drag m_drag = Drag::None;
    QPoint m_pressAt;
    int m_handle = -1;
    QList<Held> m_held;
    QPointer<QObject> m_pressed; // the component a move starts on
    QRect m_band;
    bool m_changed = false;
};

} // namespace Wardwright
