#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/methodref.h>

#include <QObject>

#include <exception>

namespace Wardwright {

// The application object: owner of the application's forms, hooks into every action's
// update and execute chain, the run and terminate of the event loop, and the idle-time
// update of actions.
//
// One exists at a time, created after the QApplication and destroyed before it; it
// destroys the forms it owns. While it exists, every time the event loop is about to
// wait it updates, once each, the actions linked to controls that are shown, to the
// top-level items of shown main menus and to menu items that carry a shortcut. The
// items of a sub-menu update when the sub-menu is about to show.
class Form;

class WARDWRIGHT_PLATFORM_EXPORT Application : public QObject, public Component
{
    Q_OBJECT
    Q_PROPERTY(Wardwright::MethodRef onActionExecute READ onActionExecute WRITE setOnActionExecute)
    Q_PROPERTY(Wardwright::MethodRef onActionUpdate READ onActionUpdate WRITE setOnActionUpdate)

public:
    // Throws Exception without a QApplication or while another application object exists.
    Application();
    ~Application() override;

    // The application object, or null when there is none.
    static Application *instance();

    // void handler(Wardwright::Action *action, bool *handled): second in the chains of
    // every action, after the action's list; setting *handled ends the chain.
    const MethodRef &onActionExecute() const { return m_onActionExecute; }
    void setOnActionExecute(const MethodRef &handler) { m_onActionExecute = handler; }
    const MethodRef &onActionUpdate() const { return m_onActionUpdate; }
    void setOnActionUpdate(const MethodRef &handler) { m_onActionUpdate = handler; }

    // The main form: the first form the application object owns; null when it owns none.
    Form *mainForm() const;

    // Runs the event loop until the application terminates and answers its exit code;
    // answers 0 at once when terminate() came first.
    int run();
    // Ends the running event loop; called before run() (while the main form is being
    // created), it keeps the loop from starting at all.
    void terminate();
    bool isTerminated() const { return m_terminated; }

    // One idle-time pass: updates, once each, the actions of shown controls and menu
    // items. Runs by itself when the event loop is about to wait; tests call it directly.
    // A failure of an update handler leaves the pass.
    void idleUpdate();

    // Reports a failure that reached the event loop, as the default handler does: in an
    // error box naming the failure. Needs no application object.
    static void handleException(const std::exception &failure);
    // The message of failure as a person reads it, the one place where messages are
    // translated: an Exception's pattern translated in the context "Wardwright::Exception"
    // where a translation is installed, then its arguments filled in (inner failures
    // translated the same way); any other exception's what() as it is.
    static QString messageOf(const std::exception &failure);

private:
    void onAboutToBlock();

    MethodRef m_onActionExecute;
    MethodRef m_onActionUpdate;
    bool m_terminated = false;
    bool m_inIdleUpdate = false;
};

} // namespace Wardwright
