#include <Wardwright/form.h>

#include <Wardwright/control.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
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
    resizeClient(QSize(width - (outerWidth() - clientWidth()), clientHeight()));
}

void Form::setOuterHeight(int height)
{
    resizeClient(QSize(clientWidth(), height - (outerHeight() - clientHeight())));
}

void Form::resizeClient(QSize size)
{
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
    setModalResult(ModalResult::None);
    m_shownModally = true;
    // Qt takes a new modality only while the window is hidden.
    hide();
    setWindowModality(Qt::ApplicationModal);
    show();
}

void Form::endModal()
{
    hide();
    setWindowModality(Qt::NonModal);
    m_shownModally = false;
}

void Form::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        if (m_position == Position::ScreenCenter) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        } else if (m_position == Position::Default) {
            setAttribute(Qt::WA_Moved, false);
        }
    }
    QWidget::setVisible(visible);
}

void Form::loaded()
{
    Component::loaded();
    Control::arrangeControls(this);
}

void Form::closeEvent(QCloseEvent *event)
{
    if (m_shownModally) {
        // The dialog service ends the modal showing; closing the window is a Cancel.
        event->ignore();
        setModalResult(ModalResult::Cancel);
        return;
    }
    QWidget::closeEvent(event);
}

void Form::keyPressEvent(QKeyEvent *event)
{
    const bool handled = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier
        ? (event->key() == Qt::Key_Escape && clickButtonWith("cancel"))
            || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && clickButtonWith("default"))
        : false;
    if (!handled)
        QWidget::keyPressEvent(event);
}

bool Form::clickButtonWith(const char *property)
{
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
    QWidget::resizeEvent(event);
    Control::arrangeControls(this);
}

void Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activeControl)
        m_activeControl->setFocus();
}

} // namespace Wardwright
