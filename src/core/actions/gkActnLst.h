#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <vector>

class QActionGroup;

namespace Wardwright {

class TgkSecurity;
class TgkActionList;

// The failure options of secured actions and lists. The security component carries an
// unrelated option enumeration of the same name in its own unit (gkSecurity).
namespace gkActnLst {
Q_NAMESPACE_EXPORT(WARDWRIGHT_CORE_EXPORT)

// What a secured action does when the user logged on lacks its Security ID.
enum TgkSecurityOptions : quint8 {
    soSetDisabledOnFail,  // disabled
    soSetInvisibleOnFail, // hidden
    soShowMessageOnFail,  // left as it is; running it shows "Insuficient rigths."
    soParent,             // as the list's Options say
};
Q_ENUM_NS(TgkSecurityOptions)

// The list-wide option, used by actions whose own option is soParent.
enum TgkSecurityOptionsRoot : quint8 {
    sorSetDisabledOnFail,
    sorSetInvisibleOnFail,
    sorShowMessageOnFail,
};
Q_ENUM_NS(TgkSecurityOptionsRoot)

// Puts TgkActionList on the "Security" palette page of a design host and offers TgkAction
// for new actions, with TgkActionList as the class new actions take their defaults from.
WARDWRIGHT_CORE_EXPORT void Register();

// Text with which the designers mark entries for which a new action will be generated.
inline constexpr const char *RCST_TEXT_NEW_ACTION = "A new gkAction to be generated /";

} // namespace gkActnLst

// The type of TgkActionList::ActionListDesigner: it carries no data; the design host opens
// the action list designer from the property of this type.
class WARDWRIGHT_CORE_EXPORT TgkActionListDesigner : public QObject
{
    Q_OBJECT
};

// A secured action: a plain action that carries a Security ID and asks the security
// component of its list whether the user logged on holds it. The answer is applied at
// once whenever it may change: at each change of user, when SecurityId, Options, the
// list, the list's Options or its SecurityObject change, and at every update and execute.
//
// What the action shows is the application's own enabled and visible state (the last
// set through Action* or QAction*, by the application or its update handlers) combined
// with the right, the same way in every mode: an allowed action shows as the application
// set it; a denied one is disabled, in the hide mode hidden too. QAction keeps the
// application's state; the right lives in a QActionGroup of the action's own, disabled
// (and in the hide mode hidden) while the right is denied. QAction never triggers an
// action of a disabled group, so QAction::trigger(), a menu, a tool bar or a shortcut
// never emit triggered() for a denied action: no slot connected to it and no handler
// runs, whatever the application sets through a QAction*. An action that the application
// puts in a QActionGroup of its own stays there while allowed and moves to its rights
// group while denied (actionGroup() then names the rights group), so that neither a call
// nor the choice of a sibling in an exclusive group triggers or toggles it; it goes back
// once allowed, unchecked if a sibling of an exclusive group was chosen meanwhile. In the
// message mode a stand-in, a plain QAction owned by the action that
// mirrors its text, icon, tips, shortcut, checked state and the application's enabled and
// visible state, takes the action's place in every widget that shows it while it is
// denied (and gives it back once allowed); activating the stand-in shows "Insuficient
// rigths." once. The platform's controls show the stand-in's state (shown()) and execute
// the action, which refuses with the same message.
//
// An action without a list, or in a list that is no TgkActionList or names no security
// component, behaves as a plain action (except that a missing onExecute handler does not
// disable it). When loaded, it binds to itself the controls named, TAB-separated, in
// ActionDesigner.
class WARDWRIGHT_CORE_EXPORT TgkAction : public Action
{
    Q_OBJECT
    Q_PROPERTY(QString ActionDesigner READ ActionDesigner WRITE SetActionDesigner)
    Q_PROPERTY(Wardwright::gkActnLst::TgkSecurityOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(int SecurityId READ SecurityId WRITE SetSecurityId)
    // Form files keep the application's state, not what the rights of the moment show.
    Q_PROPERTY(bool enabled READ appEnabled WRITE setEnabled)
    Q_PROPERTY(bool visible READ appVisible WRITE setVisible)
    Q_CLASSINFO("alwaysStored", "ActionDesigner,Options,SecurityId")

public:
    // SecurityId 0, Options soParent, ActionDesigner empty, disableIfNoHandler off.
    explicit TgkAction(Component *owner = nullptr);
    // As QAction's: the caption (and icon) given, owned by parent: as its component when
    // parent is one (a form), else as its QObject child (a QMainWindow, say). The icon
    // stays when the action joins a list, as long as no imageIndex is set.
    TgkAction(const QString &text, QObject *parent);
    TgkAction(const QIcon &icon, const QString &text, QObject *parent);

    std::int32_t SecurityId() const { return FSecurityId; }
    void SetSecurityId(std::int32_t Value);
    const QString &ActionDesigner() const { return FActionDesigner; }
    void SetActionDesigner(const QString &Value) { FActionDesigner = Value; }
    gkActnLst::TgkSecurityOptions Options() const { return FOptions; }
    void SetOptions(gkActnLst::TgkSecurityOptions Value);

    // The option in force: Options, or for soParent the list's option.
    gkActnLst::TgkSecurityOptions EffectiveOption() const;
    // The security component of the action's list, or null.
    TgkSecurity *SecurityObject() const;

    // The names a Qt application writes; they forward to the names above, which form
    // files and the published API keep.
    std::int32_t securityId() const { return SecurityId(); }
    void setSecurityId(std::int32_t id) { SetSecurityId(id); }
    gkActnLst::TgkSecurityOptions securityOption() const { return Options(); }
    void setSecurityOption(gkActnLst::TgkSecurityOptions option) { SetOptions(option); }
    TgkSecurity *securityObject() const { return SecurityObject(); }

    // Whether the user logged on holds SecurityId now; true when the list names no
    // security component.
    bool isAllowed() const { return rightHeld(SecurityObject()); }
    // Guards the widget's own copy of this command, its standard key sequence key and the
    // entry of its standard context menu, with this action's right (WidgetGuard). The
    // guard lives with the widget; guarding several keys of one widget shares it.
    void guardWidget(QWidget *widget, QKeySequence::StandardKey key);

    // Asks the security component whether the user logged on holds SecurityId and shows
    // the action accordingly, unless the decision and the option in force are those last
    // shown; allowed when the list names no security component.
    void applyRights();

    // The application's state; what the action shows is combined with the right.
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;
    bool appEnabled() const { return FAppEnabled; }
    bool appVisible() const { return FAppVisible; }
    // The stand-in while the action is refused in the message mode, else the action.
    const QAction *shown() const override;

    // Applies the rights and shows the action anew, then runs the update chain, whose
    // handlers set the application's state.
    bool update() override;
    // Refuses a denied action whatever its option: in the message mode with "Insuficient
    // rigths.", otherwise silently. An allowed action runs the plain execute.
    bool execute() override;
    // Binds the controls named in ActionDesigner.
    void loaded() override;

protected:
    // QAction::setEnabled or setVisible through a QAction*: the application's state.
    void stateSetOutside() override;
    void actionListChanged() override { applyRights(); }

private:
    friend class TgkActionList;

    // applyRights() with the right already asked for, as a list applying the rights of
    // all its actions knows it.
    void applyDecision(bool held);
    // Whether the user logged on holds SecurityId; true without a security component.
    bool rightHeld(const TgkSecurity *security) const;
    // The decision or SecurityId changed other than through the list's applyRights():
    // the list reads its actions anew next time.
    void decisionChangedOutsideList();
    // Shows the application's state combined with the decision last made, and puts the
    // stand-in in the action's place, or the action back in the stand-in's, as needed.
    void showState();
    void mirrorIntoStandIn();
    // Puts to in the place of from in every widget that shows from.
    static void replaceIn(QAction *from, QAction *to);

    std::int32_t FSecurityId = 0;
    QString FActionDesigner;
    gkActnLst::TgkSecurityOptions FOptions = gkActnLst::soParent;
    QActionGroup *FRights = nullptr; // child, made when first denied
    QPointer<QActionGroup> FAppGroup; // the application's group, left while denied
    QAction *FStandIn = nullptr;     // child, made when first needed
    bool FAllowed = true;            // the decision last made
    gkActnLst::TgkSecurityOptions FShownOption = gkActnLst::soParent; // in force when last shown
    bool FRefusedWithMessage = false;
    bool FAppEnabled = true;         // the application's state, as last seen
    bool FAppVisible = true;
    bool FShownEnabled = true;       // as QAction reported it after the last showState()
    bool FShownVisible = true;
};

// A secured action list: an action list that names the security component whose rights
// check its TgkActions ask, and the failure option of its soParent actions. Setting
// SecurityObject registers the list as that component's client (and leaves the previous
// one); destroying the list leaves the component's clients. Options defaults to
// sorSetDisabledOnFail.
//
// A list created on an owner in the designing state looks at the owner's components at
// once: it takes the form's security component as its SecurityObject and offers to
// convert the standard action lists in use (plain ActionLists), copying each action that
// a menu item or control uses into a secured action of its own and pointing those menu
// items and controls at the copy. Nothing of this runs at run time, nor for a list read
// from a form file.
class WARDWRIGHT_CORE_EXPORT TgkActionList : public ActionList
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/gkSecurity.h>)
    Q_PROPERTY(Wardwright::TgkSecurity *SecurityObject READ SecurityObject WRITE SeTqnSecurityObject)
    Q_PROPERTY(Wardwright::gkActnLst::TgkSecurityOptionsRoot Options READ Options WRITE SetOptions)
    Q_PROPERTY(Wardwright::TgkActionListDesigner *ActionListDesigner READ ActionListDesigner STORED false)
    Q_CLASSINFO("alwaysStored", "Options")

public:
    explicit TgkActionList(Component *owner = nullptr);
    ~TgkActionList() override;

    TgkSecurity *SecurityObject() const { return FSecurityObject; }
    // The name form files keep for the setter of SecurityObject; setSecurityObject is the
    // one to write.
    void SeTqnSecurityObject(TgkSecurity *Value);
    gkActnLst::TgkSecurityOptionsRoot Options() const { return FOptions; }
    void SetOptions(gkActnLst::TgkSecurityOptionsRoot Value);

    // The names a Qt application writes; they forward to the names above.
    TgkSecurity *securityObject() const { return SecurityObject(); }
    // The list asks security for the rights of its actions and registers as its client;
    // null detaches it.
    void setSecurityObject(TgkSecurity *security) { SeTqnSecurityObject(security); }
    gkActnLst::TgkSecurityOptionsRoot securityOption() const { return Options(); }
    void setSecurityOption(gkActnLst::TgkSecurityOptionsRoot option) { SetOptions(option); }
    // Applies the rights to every TgkAction of the list (TgkAction::applyRights).
    void applyRights();
    // Always null: the property only gives the design host a place to open its designer.
    TgkActionListDesigner *ActionListDesigner() const { return nullptr; }

    // A new secured action in this list, owned by the list's owner: a copy of Source
    // (caption, hint, state, image, shortcut, help context, category, tag and the
    // onExecute, onUpdate and onHint handlers), or without Source an empty action. It is
    // named "gk" + Source's name, or "gkAutoGenerated", followed by 1, 2 ... while the name
    // is taken. With a security component it gets a fresh Security ID
    // (TgkSecurity::GenerateUniqueSecurityId), else 0. Options stay soParent and
    // ActionDesigner empty.
    TgkAction *MakeAngkCopy(Action *Source);

protected:
    void actionAdded(Action *action) override;
    void actionRemoved(Action *action) override;

private:
    friend class TgkAction; // tells the list when an action decided on its own

    // The design-time look at the owner's components, run by the constructor.
    void ConvertStandardActionLists();

    TgkSecurity *FSecurityObject = nullptr;
    // The list's TgkActions in list order with their SecurityId and the decision they
    // show, so that applying rights to thousands of them touches only those whose
    // decision may change. Stale once an action decided or changed its ID on its own.
    struct Secured
    {
        TgkAction *action;
        std::int32_t id;
        bool allowed;
    };
    std::vector<Secured> FSecuredActions;
    bool FSecuredStale = false;
    gkActnLst::TgkSecurityOptionsRoot FOptions = gkActnLst::sorSetDisabledOnFail;
};

} // namespace Wardwright
