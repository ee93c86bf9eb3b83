#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/methodref.h>

#include <QAction>
#include <QKeySequence>
#include <QString>

namespace Wardwright {

class ActionList;

// A command that controls and menu items carry. Its state (caption, hint, enabled,
// visible, checked, image) is mirrored into every control linked to it (ActionLink), and
// a click on such a control executes it.
//
// update() and execute() follow a chain: the action list's handler first, then the
// application's hook, then the action's own handler, stopping at the first that handles
// the call. Both are virtual so that derived actions can decide before the chain runs and
// still call the base implementation.
//
// The state lives in the QAction base alone (text, tips, enabled, visible, checked,
// icon, shortcut): the setters of this class assign it there and notify stateChanged()
// once; a change made through a QAction* (QAction's setters are not virtual) notifies
// stateChanged() too, so linked controls follow either way. The action keeps only what
// QAction has no place for: the hint it makes the tips from and the index of its image
// in the list's image list. As in Qt, a hidden action is not enabled. Its triggered()
// signal executes the action. A shortcut is the QAction's, live where the action is
// shown; a linked menu item shows it and carries it in the platform's menus.
//
// Owned, as a component, by its owner (usually the form); it also leaves its action list
// when destroyed, and the list destroys the actions it holds.
class WARDWRIGHT_PLATFORM_EXPORT Action : public QAction, public Component
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/actionlist.h>)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible)
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex)
    Q_PROPERTY(QKeySequence shortCut READ shortCut WRITE setShortCut)
    Q_PROPERTY(QString category READ category WRITE setCategory)
    Q_PROPERTY(int helpContext READ helpContext WRITE setHelpContext)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck)
    Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex)
    Q_PROPERTY(Wardwright::MethodRef onExecute READ onExecute WRITE setOnExecute)
    Q_PROPERTY(Wardwright::MethodRef onUpdate READ onUpdate WRITE setOnUpdate)
    Q_PROPERTY(Wardwright::MethodRef onHint READ onHint WRITE setOnHint)
    Q_PROPERTY(Wardwright::ActionList *actionList READ actionList WRITE setActionList)
    Q_PROPERTY(bool disableIfNoHandler READ disableIfNoHandler WRITE setDisableIfNoHandler STORED false)

public:
    // Defaults: enabled, visible, unchecked, no image (-1), no shortcut, no list,
    // disableIfNoHandler on.
    explicit Action(Component *owner = nullptr);
    ~Action() override;

    QString caption() const { return text(); }
    void setCaption(const QString &caption);

    // "Short|Long": the part before the bar is the tool tip, the part after it the
    // status-bar text; a hint without a bar serves as both.
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);
    static QString shortHint(const QString &hint);
    static QString longHint(const QString &hint);

    // Virtual, so that a derived action may combine what the application sets with a
    // state of its own; QAction::setEnabled and setVisible reach it as a change made
    // outside (stateSetOutside()).
    virtual void setEnabled(bool enabled);
    virtual void setVisible(bool visible);
    // Checking an action with a groupIndex above 0 unchecks the other actions of its list
    // with the same groupIndex.
    void setChecked(bool checked);
    int imageIndex() const { return m_imageIndex; }
    // Sets the icon of the list's image list at index (none when there is none). An icon
    // set through QAction::setIcon is kept while the index is -1, also when the action
    // joins a list.
    void setImageIndex(int index);
    QKeySequence shortCut() const { return shortcut(); }
    void setShortCut(const QKeySequence &shortCut);

    const QString &category() const { return m_category; }
    void setCategory(const QString &category) { m_category = category; }
    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context) { m_helpContext = context; }
    // Execute toggles checked (an action checked in a group stays checked).
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool on);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index) { m_groupIndex = index; }

    // Notify events take the sender: void handler(QObject *sender). A handler is bound by
    // name (form files) or as a callable in code: MethodRef(context, lambda) or
    // MethodRef(receiver, &Receiver::method).
    const MethodRef &onExecute() const { return m_onExecute; }
    void setOnExecute(const MethodRef &handler) { m_onExecute = handler; }
    const MethodRef &onUpdate() const { return m_onUpdate; }
    void setOnUpdate(const MethodRef &handler) { m_onUpdate = handler; }
    // void handler(QString *hint, bool *canShow): may change the tool tip or suppress it.
    const MethodRef &onHint() const { return m_onHint; }
    void setOnHint(const MethodRef &handler) { m_onHint = handler; }

    // The list holding the action (not owned); setting it moves the action to the end of
    // the new list.
    ActionList *actionList() const { return m_actionList; }
    void setActionList(ActionList *list);

    // When no handler takes the update, an action without an onExecute handler is
    // disabled. On by default.
    bool disableIfNoHandler() const { return m_disableIfNoHandler; }
    void setDisableIfNoHandler(bool on) { m_disableIfNoHandler = on; }

    // Offers the update to the list's onUpdate, the application's hook and the action's
    // own onUpdate, stopping at the first that handles it; answers whether one did.
    virtual bool update();
    // Updates first; a disabled action then does nothing and answers false. Otherwise
    // offers the execution to the list's onExecute, the application's hook and the own
    // onExecute; answers whether one handled it.
    virtual bool execute();

    // Lets onHint adjust the short hint about to be shown; answers whether to show it.
    bool doHint(QString &hint);

    // An action is nested in its list within its form; nesting it in its owner takes it
    // out of its list. Throws Exception for any other parent.
    QObject *parentComponent() const override;
    void setParentComponent(QObject *parent) override;

    // The QAction whose enabled, visible and checked state linked controls show: this
    // action, unless a derived action shows another one in its place.
    virtual const QAction *shown() const { return this; }

Q_SIGNALS:
    // Something that linked controls mirror has changed (caption, hint, enabled, visible,
    // checked, image, shortcut), through this class or through a QAction*.
    void stateChanged();

protected:
    bool event(QEvent *event) override;

    // Runs assign, which changes the QAction state, and notifies stateChanged() once
    // when QAction reports a change. Nested calls notify once, at the end of the outer.
    template<typename Assign>
    void assignState(Assign assign)
    {
        ++m_assigning;
        try {
            assign();
        } catch (...) {
            endAssign();
            throw;
        }
        endAssign();
    }
    // Inside assignState(): notifies even when QAction reports no change (the hint, the
    // image index or a state shown elsewhere has changed).
    void stateAssigned() { m_assigned = true; }
    // A change of the QAction state made outside this class's setters (through a
    // QAction*). Derived actions may adjust the state here; stateChanged() follows.
    virtual void stateSetOutside() {}
    // The action has joined or left a list.
    virtual void actionListChanged() {}

private:
    friend class ActionLink; // marks the idle pass that last updated the action
    friend class ActionList; // tells of a change of its image list

    void endAssign();
    void qactionChanged();
    void syncCheckable();
    void imagesChanged();

    QString m_hint;
    QString m_category;
    MethodRef m_onExecute;
    MethodRef m_onUpdate;
    MethodRef m_onHint;
    ActionList *m_actionList = nullptr;
    quint64 m_idlePass = 0;
    int m_imageIndex = -1;
    qint64 m_imageIconKey = QIcon().cacheKey(); // the icon last taken from the image list
    int m_helpContext = 0;
    int m_groupIndex = 0;
    int m_assigning = 0;        // depth of assignState()
    bool m_assigned = false;    // QAction reported a change inside assignState()
    bool m_autoCheck = false;
    bool m_checkableForMark = false; // checkable only because it is checked
    bool m_disableIfNoHandler = true;
};

} // namespace Wardwright
