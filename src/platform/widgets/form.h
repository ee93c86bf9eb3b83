#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/methodref.h>
#include <Wardwright/modalresult.h>
#include <Wardwright/systemcolor.h>

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;

namespace Wardwright {

class MdiClient;
class MenuItem;

// A top-level window that owns the components placed on it, read from a form file or
// built in code. A form owned by another component (the application object) dies with it;
// a form without owner belongs to whoever created it.
//
// Published: caption, left, top, clientWidth, clientHeight (always stored), position,
// borderStyle, activeControl, formStyle, windowMenu, color, onClose, tag. width and height are the outer size, client size plus the
// frame the window system reports (none before the window exists); they are not stored.
//
// Modal showing. showModal() hands the form to the dialog service (DialogService), which
// shows it until its modal result is not None and answers that result. While the form is
// shown modally, setting modalResult to anything but None closes it once the current
// event has been handled, so that a button's click handler can reset the result the
// button set and keep the form open; closing the window sets Cancel. Escape clicks the
// shown, enabled button whose `cancel` property is true, Return or Enter the one whose
// `default` property is true (unless the focused control takes the key itself).
//
// MDI. A form of style MDIForm holds an MdiClient, which fills the space its aligned
// controls leave, shows the background colour and lists the open children in the form's
// windowMenu. Once loaded, the form's own controls without align move into the client
// area, where they keep their places on the form and the children open above them. A form of style MDIChild shows, once loaded, as a sub-window of the MDI
// form that the application object owns first (Application::mainForm()); its outer size
// is the sub-window's. Showing an MDI child without such a form throws Exception.
//
// Closing. Closing a form that is not shown modally runs onClose, void handler(QObject
// *sender, Wardwright::Form::CloseAction *action), with the action proposed: Minimize for
// an MDI child, Hide otherwise. The handler may change it: None keeps the form open,
// Hide hides it, Minimize minimises an MDI child (others hide), Free hides it and
// destroys it once the current event has been handled.
class WARDWRIGHT_PLATFORM_EXPORT Form : public QWidget, public Component
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int left READ left WRITE setLeft)
    Q_PROPERTY(int top READ top WRITE setTop)
    Q_PROPERTY(int clientWidth READ clientWidth WRITE setClientWidth)
    Q_PROPERTY(int clientHeight READ clientHeight WRITE setClientHeight)
    Q_PROPERTY(int width READ outerWidth WRITE setOuterWidth STORED false)
    Q_PROPERTY(int height READ outerHeight WRITE setOuterHeight STORED false)
    Q_PROPERTY(Position position READ position WRITE setPosition)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(QWidget *activeControl READ activeControl WRITE setActiveControl)
    Q_PROPERTY(FormStyle formStyle READ formStyle WRITE setFormStyle)
    Q_PROPERTY(Wardwright::MenuItem *windowMenu READ windowMenu WRITE setWindowMenu)
    Q_PROPERTY(Wardwright::SystemColor::Value color READ color WRITE setColor)
    Q_PROPERTY(Wardwright::MethodRef onClose READ onClose WRITE setOnClose)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_CLASSINFO("alwaysStored", "left,top,clientWidth,clientHeight")
    Q_MOC_INCLUDE(<Wardwright/menuitem.h>)

public:
    // Where the form appears when shown: at left/top (Designed, the default), where the
    // window system puts it (Default), or centred on the screen (ScreenCenter).
    enum class Position { Designed, Default, ScreenCenter };
    Q_ENUM(Position)
    // Sizeable (the default) or a dialog frame of fixed size.
    enum class BorderStyle { Sizeable, Dialog };
    Q_ENUM(BorderStyle)
    enum class FormStyle { Normal, MDIForm, MDIChild };
    Q_ENUM(FormStyle)
    enum class CloseAction { None, Hide, Free, Minimize };
    Q_ENUM(CloseAction)

    explicit Form(Component *owner = nullptr);
    ~Form() override;

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }

    int left() const { return x(); }
    void setLeft(int left) { move(left, y()); }
    int top() const { return y(); }
    void setTop(int top) { move(x(), top); }
    int clientWidth() const { return QWidget::width(); }
    void setClientWidth(int width);
    int clientHeight() const { return QWidget::height(); }
    void setClientHeight(int height);
    int outerWidth() const { return frameGeometry().width(); }
    void setOuterWidth(int width);
    int outerHeight() const { return frameGeometry().height(); }
    void setOuterHeight(int height);

    Position position() const { return m_position; }
    void setPosition(Position position) { m_position = position; }
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);

    // The control that takes the focus when the form is shown; not owned, may be null.
    QWidget *activeControl() const { return m_activeControl; }
    void setActiveControl(QWidget *control) { m_activeControl = control; }

    // Set once, before the form is shown: a form does not change between MDI roles.
    // Throws Exception for a change of a shown form.
    FormStyle formStyle() const { return m_formStyle; }
    void setFormStyle(FormStyle style);
    // The client area of an MDI form; null for other styles. Owned by the form.
    MdiClient *mdiClient() const { return m_mdiClient; }
    // The sub-window an MDI child shows in; null until shown and for other styles.
    QMdiSubWindow *mdiSubWindow() const;

    // The menu item under which an MDI form lists its children; not owned, may be null.
    MenuItem *windowMenu() const;
    void setWindowMenu(MenuItem *item);

    // The background: of the client area of an MDI form, else of the form. Default
    // clBtnFace.
    SystemColor::Value color() const { return m_color; }
    void setColor(SystemColor::Value color);

    const MethodRef &onClose() const { return m_onClose; }
    void setOnClose(const MethodRef &handler) { m_onClose = handler; }

    ModalResult modalResult() const { return m_modalResult; }
    void setModalResult(ModalResult result);

    // Shows the form modally through the current dialog service and answers its modal
    // result. The form stays alive; its creator frees it.
    ModalResult showModal();
    bool isShownModally() const { return m_shownModally; }

    // For dialog services only: beginModal() starts the modal state (modal result None,
    // window-modal, shown); endModal() hides the form and ends it. beginModal() throws
    // Exception when the form is already shown modally.
    void beginModal();
    void endModal();

    void setVisible(bool visible) override;
    void loaded() override;

Q_SIGNALS:
    // Emitted by setModalResult when the value changes.
    void modalResultChanged(Wardwright::ModalResult result);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resizeClient(QSize size);
    void applyColor();
    void moveControlsIntoClientArea();
    // Puts an MDI child into the client area of the application's MDI form.
    void showAsMdiChild();
    // Clicks the shown, enabled button whose property of that name is true.
    bool clickButtonWith(const char *property);

    QPointer<QWidget> m_activeControl;
    QPointer<MenuItem> m_windowMenu;
    // A QWidget pointer: the sub-window may be met half destroyed, when it destroys the
    // form as its child, and then it is no longer a QMdiSubWindow.
    QPointer<QWidget> m_subWindow;
    MdiClient *m_mdiClient = nullptr; // child widget
    MethodRef m_onClose;
    FormStyle m_formStyle = FormStyle::Normal;
    SystemColor::Value m_color = SystemColor::clBtnFace;
    Position m_position = Position::Designed;
    BorderStyle m_borderStyle = BorderStyle::Sizeable;
    ModalResult m_modalResult = ModalResult::None;
    bool m_shownModally = false;
};

} // namespace Wardwright
