/*
 * Shows plain text and turns a left-button release inside the label into click(), which runs
 * onClick.
 */
#include <Wardwright/label.h>

#include <QMouseEvent>

namespace Wardwright {

Label::Label(Component *owner)
    : QLabel(nullptr)
    , Control(this, owner)
{
    setTextFormat(Qt::PlainText);
}

Label::~Label() = default;

void Label::click()
{
    m_onClick.invoke(static_cast<QObject *>(this));
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A release after dragging outside the label does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

} // namespace Wardwright
