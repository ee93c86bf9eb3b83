#pragma once

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>

#include <QObject>

#include <cstdint>

namespace Wardwright {

class TgkSecurity;
class TgkActionList;

// The failure options of secured actions and lists. The security component carries an
// unrelated option enumeration of the same name in its own unit (gkSecurity).
namespace gkActnLst {
Q_NAMESPACE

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

// Text with which the designers mark entries for which a new action will be generated.
inline constexpr const char *RCST_TEXT_NEW_ACTION = "A new gkAction to be generated /";

} // namespace gkActnLst

// The type of TgkActionList::ActionListDesigner: it carries no data; the design host opens
// the action list designer from the property of this type.
class TgkActionListDesigner : public QObject
{
    Q_OBJECT
};

// A secured action: a plain action that carries a Security ID and, at every update and
// execute, asks the security component of its list whether the user logged on holds it.
// When he does not, the action is disabled, hidden, or refuses to run with the message
// "Insuficient rigths.", as its own Options or, for soParent, its list's Options say; in
// every mode a denied action never runs its handler.
//
// An action without a list, or in a list that is no TgkActionList or names no security
// component, behaves as a plain action (except that a missing onExecute handler does not
// disable it). When loaded, it binds to itself the controls named, TAB-separated, in
// ActionDesigner.
class TgkAction : public Action
{
    Q_OBJECT
    Q_PROPERTY(QString ActionDesigner READ ActionDesigner WRITE SetActionDesigner)
    Q_PROPERTY(Wardwright::gkActnLst::TgkSecurityOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(int SecurityId READ SecurityId WRITE SetSecurityId)
    Q_CLASSINFO("alwaysStored", "ActionDesigner,Options,SecurityId")

public:
    // SecurityId 0, Options soParent, ActionDesigner empty, disableIfNoHandler off.
    explicit TgkAction(Component *owner = nullptr);

    std::int32_t SecurityId() const { return FSecurityId; }
    void SetSecurityId(std::int32_t Value) { FSecurityId = Value; }
    const QString &ActionDesigner() const { return FActionDesigner; }
    void SetActionDesigner(const QString &Value) { FActionDesigner = Value; }
    gkActnLst::TgkSecurityOptions Options() const { return FOptions; }
    void SetOptions(gkActnLst::TgkSecurityOptions Value) { FOptions = Value; }

    // The option in force: Options, or for soParent the list's option.
    gkActnLst::TgkSecurityOptions EffectiveOption() const;
    // The security component of the action's list, or null.
    TgkSecurity *SecurityObject() const;

    // Applies the rights decision, then the update chain.
    bool update() override;
    // Refuses a denied action whatever its option: in the message mode with "Insuficient
    // rigths.", otherwise silently, after an update that disables or hides it. An allowed
    // action runs the plain execute.
    bool execute() override;
    // Binds the controls named in ActionDesigner.
    void loaded() override;

private:
    std::int32_t FSecurityId = 0;
    QString FActionDesigner;
    gkActnLst::TgkSecurityOptions FOptions = gkActnLst::soParent;
};

// A secured action list: an action list that names the security component whose rights
// check its TgkActions ask, and the failure option of its soParent actions. Setting
// SecurityObject registers the list as that component's client (and leaves the previous
// one); destroying the list leaves the component's clients. Options defaults to
// sorSetDisabledOnFail.
class TgkActionList : public ActionList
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
    void SeTqnSecurityObject(TgkSecurity *Value);
    gkActnLst::TgkSecurityOptionsRoot Options() const { return FOptions; }
    void SetOptions(gkActnLst::TgkSecurityOptionsRoot Value) { FOptions = Value; }
    // Always null: the property only gives the design host a place to open its designer.
    TgkActionListDesigner *ActionListDesigner() const { return nullptr; }

private:
    TgkSecurity *FSecurityObject = nullptr;
    gkActnLst::TgkSecurityOptionsRoot FOptions = gkActnLst::sorSetDisabledOnFail;
};

} // namespace Wardwright
