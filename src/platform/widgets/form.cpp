/*
 * Implements Form's window behaviour: its style, MDI roles, sizing, colour, modal state and
 * closing. setFormStyle creates or deletes the MdiClient, and applyColor then paints either that
 * client or the form. loaded() arranges the controls, moves the unaligned ones into an MDI form's
 * client area and shows an MDI child; setVisible puts that child into the main form's client area
 * through showAsMdiChild. A dialog service calls beginModal and endModal around its wait, while
 * closeEvent turns a close during that time into Cancel and otherwise runs onClose and carries out
 * the action chosen.
 */
#include <Wardwright/form.h>

#include <Wardwright/application.h>
#include <Wardwright/control.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/mdiclient.h>
#include <Wardwright/menuitem.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScreen>

namespace Wardwright {

Form::Form(Component *owner)
    : QWidget(nullptr)
    , Component(this, owner)
{
}

Form::~Form()
{
    // The components go while the form is still whole: their widgets leave it with events.
    destroyComponents();
    // A child destroyed by its owner takes its sub-window along.
    if (m_subWindow)
        m_subWindow->deleteLater();
}

void Form::setFormStyle(FormStyle style)
{
    if (style == m_formStyle)
        return;
    if (isVisible())
        throw Exception("The style of form " + name().toStdString() + " cannot change while it is shown");
    // The old client goes before a new one is made, so a form holds at most one; the equality
    // check above keeps an existing client when the style does not change.
    m_formStyle = style;
    delete m_mdiClient;
    m_mdiClient = nullptr;
    if (style == FormStyle::MDIForm) {
        m_mdiClient = new MdiClient(this);
        m_mdiClient->setWindowMenu(m_windowMenu);
    }
    // The colour now has to reach the new client, or the form itself once there is no client.
    applyColor();
}

QMdiSubWindow *Form::mdiSubWindow() const
{
    return qobject_cast<QMdiSubWindow *>(m_subWindow.data());
}

MenuItem *Form::windowMenu() const
{
    return m_windowMenu;
}

void Form::setWindowMenu(MenuItem *item)
{
    m_windowMenu = item;
    if (m_mdiClient)
        m_mdiClient->setWindowMenu(item);
}

void Form::setColor(SystemColor::Value color)
{
    if (color == m_color)
        return;
    m_color = color;
    applyColor();
}

void Form::applyColor()
{
    if (m_mdiClient) {
        m_mdiClient->setBackground(SystemColor::brush(m_color));
        return;
    }
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, SystemColor::brush(m_color));
    setPalette(palette);
}

void Form::moveControlsIntoClientArea()
{
    // origin is the viewport's top-left in form coordinates. With the viewport at (0,24) below a
    // 24-pixel menu, a control at (10,40) on the form lands at (10,16) in the viewport, which is
    // the same place on screen.
    QWidget *area = m_mdiClient->viewport();
    const QPoint origin = area->mapTo(this, QPoint(0, 0));
    for (int i = 0; i < componentCount(); ++i) {
        auto *control = dynamic_cast<Control *>(component(i));
        QWidget *widget = control ? control->widget() : nullptr;
        // Components without a widget, widgets nested inside other controls, and aligned controls
        // stay where they are; the aligned ones keep framing the client.
        if (!widget || widget->parentWidget() != this || control->align() != Placement::Align::None)
            continue;
        const QRect bounds = widget->geometry().translated(-origin);
        // Read before setParent, because Qt hides a widget when its parent changes.
        const bool hidden = !control->visibleSetting();
        widget->setParent(area);
        widget->setGeometry(bounds);
        widget->setHidden(hidden);
        // Beneath the children, which open later.
        widget->lower();
    }
}

void Form::showAsMdiChild()
{
    const Application *app = Application::instance();
    const Form *parent = app ? app->mainForm() : nullptr;
    // The MDI form has to be the application's main form, and it must hold a client.
    if (!parent || !parent->mdiClient())
        throw Exception("Cannot create form. No MDI forms are currently active");
    // From here on setVisible shows and hides this sub-window together with the form.
    m_subWindow = parent->mdiClient()->addChild(this);
}

void Form::setClientWidth(int width)
{
    resizeClient(QSize(width, clientHeight()));
}

void Form::setClientHeight(int height)
{
    resizeClient(QSize(clientWidth(), height));
}

void Form::setOuterWidth(int width)
{
    // The frame is the outer size minus the client size. With an outer width of 308 and a client
    // width of 300, setOuterWidth(400) gives a client width of 392.
    resizeClient(QSize(width - (outerWidth() - clientWidth()), clientHeight()));
}

void Form::setOuterHeight(int height)
{
    resizeClient(QSize(clientWidth(), height - (outerHeight() - clientHeight())));
}

void Form::resizeClient(QSize size)
{
    // A dialog frame keeps its minimum and maximum equal to its size. A plain resize would be
    // clamped to the old fixed size, so setFixedSize moves the limits along with the size.
    if (m_borderStyle == BorderStyle::Dialog)
        setFixedSize(size);
    else
        resize(size);
    // A hidden form gets its resize event only when shown; its controls follow now.
    Control::arrangeControls(this);
}

void Form::setBorderStyle(BorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    // setWindowFlags hides the widget. Dialog freezes the current size; Sizeable lifts the limits
    // that Dialog set.
    if (style == BorderStyle::Dialog) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setFixedSize(size());
    } else {
        setWindowFlags(Qt::Window);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::setModalResult(ModalResult result)
{
    // Unchanged values emit nothing, so listeners to modalResultChanged see only real changes.
    if (result == m_modalResult)
        return;
    m_modalResult = result;
    Q_EMIT modalResultChanged(result);
}

ModalResult Form::showModal()
{
    return DialogService::current().showModal(*this);
}

void Form::beginModal()
{
    if (m_shownModally)
        throw Exception("Form " + name().toStdString() + " is already shown modally");
    // A result left over from an earlier showing would otherwise end this one at once. It is reset
    // before the flag is set.
    setModalResult(ModalResult::None);
    m_shownModally = true;
    // Qt takes a new modality only while the window is hidden.
    hide();
    setWindowModality(Qt::ApplicationModal);
    show();
}

void Form::endModal()
{
    // The modal result stays as it is, so the caller can still read it after the showing ends.
    hide();
    setWindowModality(Qt::NonModal);
    m_shownModally = false;
}

void Form::setVisible(bool visible)
{
    // The sub-window is made on the first real showing; in design mode an MDI child shows as a
    // plain window.
    if (visible && m_formStyle == FormStyle::MDIChild && !m_subWindow && !isDesigning())
        showAsMdiChild();
    if (m_subWindow) {
        QWidget::setVisible(visible);
        m_subWindow->setVisible(visible);
        return;
    }
    if (visible && !isVisible()) {
        // Placement happens only when a hidden form is shown, so a form that is already visible
        // does not jump.
        if (m_position == Position::ScreenCenter) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        } else if (m_position == Position::Default) {
            // Without WA_Moved, the window system chooses the place instead of left/top.
            setAttribute(Qt::WA_Moved, false);
        }
    }
    QWidget::setVisible(visible);
}

void Form::loaded()
{
    Component::loaded();
    // The aligned controls get their places first, because the client viewport's position depends
    // on them.
    Control::arrangeControls(this);
    if (m_mdiClient && !isDesigning())
        moveControlsIntoClientArea();
    if (m_formStyle == FormStyle::MDIChild && !isDesigning())
        show();
}

void Form::closeEvent(QCloseEvent *event)
{
    if (m_shownModally) {
        // The dialog service ends the modal showing; closing the window is a Cancel.
        event->ignore();
        setModalResult(ModalResult::Cancel);
        return;
    }
    // onClose receives the action through a pointer and may change it before the switch reads it.
    CloseAction action = m_formStyle == FormStyle::MDIChild ? CloseAction::Minimize : CloseAction::Hide;
    m_onClose.invoke(static_cast<QObject *>(this), &action);
    switch (action) {
    case CloseAction::None:
        event->ignore();
        return;
    case CloseAction::Minimize:
        if (m_subWindow) {
            event->ignore();
            m_subWindow->showMinimized();
            return;
        }
        // Without a sub-window, Minimize falls through and the close is accepted, which hides the
        // form.
        break;
    case CloseAction::Free:
        // Destroyed once the event is handled: the sub-window with its child, or the form.
        if (m_subWindow)
            m_subWindow->deleteLater();
        else
            deleteLater();
        break;
    case CloseAction::Hide:
        if (m_subWindow) {
            // Refused, so that the sub-window stays alive, hidden.
            event->ignore();
            m_subWindow->hide();
            return;
        }
        break;
    }
    QWidget::closeEvent(event);
    // Only Free reaches this point with a sub-window still present; that sub-window is hidden now
    // and deleted later.
    if (m_subWindow)
        m_subWindow->hide();
}

void Form::keyPressEvent(QKeyEvent *event)
{
    // Only keys without modifiers, or keypad keys, count. A key that no button takes goes on to
    // QWidget, which passes it to the parent.
    const bool handled = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier
        ? (event->key() == Qt::Key_Escape && clickButtonWith("cancel"))
            || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && clickButtonWith("default"))
        : false;
    if (!handled)
        QWidget::keyPressEvent(event);
}

bool Form::clickButtonWith(const char *property)
{
    // findChildren searches every descendant, and the first matching button in that order wins.
    const auto buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->property(property).toBool() && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void Form::resizeEvent(QResizeEvent *event)
{
    // The aligned controls follow each new size, including a size the window system sets.
    QWidget::resizeEvent(event);
    Control::arrangeControls(this);
}

void Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A QPointer to a destroyed control reads as null here, so focus is then left alone.
    if (m_activeControl)
        m_activeControl->setFocus();
}

} // namespace Wardwright
