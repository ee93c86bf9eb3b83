/*
 * Shows simpleText when simplePanel is on. With autoHint on, it filters its window's events and
 * copies each status tip into simpleText.
 */
#include <Wardwright/statusbar.h>

#include <QStatusTipEvent>

namespace Wardwright {

StatusBar::StatusBar(Component *owner)
    : QStatusBar(nullptr)
    , Control(this, owner)
{
    setAlign(Placement::Align::Bottom);
}

StatusBar::~StatusBar() = default;

void StatusBar::setSimplePanel(bool on)
{
    m_simplePanel = on;
    // Applies the new mode to the shown text at once.
    showSimpleText();
}

void StatusBar::setSimpleText(const QString &text)
{
    m_simpleText = text;
    showSimpleText();
}

void StatusBar::setAutoHint(bool on)
{
    m_autoHint = on;
    watchWindow();
}

void StatusBar::showSimpleText()
{
    // Empty text clears the bar even with simplePanel on.
    if (m_simplePanel && !m_simpleText.isEmpty())
        showMessage(m_simpleText);
    else
        clearMessage();
}

void StatusBar::watchWindow()
{
    // A bar without a parent is its own window, and then nothing is watched.
    if (m_autoHint && window() != this)
        window()->installEventFilter(this);
}

bool StatusBar::event(QEvent *event)
{
    // A new parent can mean a new window, so the bar watches that one.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QStatusBar::event(event);
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Events from a window the bar has left are ignored.
    if (m_autoHint && watched == window() && event->type() == QEvent::StatusTip)
        setSimpleText(static_cast<QStatusTipEvent *>(event)->tip());
    // The tip still goes on to the window.
    return QStatusBar::eventFilter(watched, event);
}

} // namespace Wardwright
