#include <Wardwright/gkActnLst.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkStringItems.h>

#include <QWidget>

namespace Wardwright {

using namespace gkActnLst;

TgkAction::TgkAction(Component *owner)
    : Action(owner)
{
    // An action that only protects a control keeps that control enabled without a handler.
    setDisableIfNoHandler(false);
}

TgkSecurityOptions TgkAction::EffectiveOption() const
{
    if (FOptions != soParent)
        return FOptions;
    auto *list = qobject_cast<TgkActionList *>(actionList());
    return list ? TgkSecurityOptions(list->Options()) : soParent;
}

TgkSecurity *TgkAction::SecurityObject() const
{
    auto *list = qobject_cast<TgkActionList *>(actionList());
    return list ? list->SecurityObject() : nullptr;
}

bool TgkAction::update()
{
    if (TgkSecurity *security = SecurityObject()) {
        switch (EffectiveOption()) {
        case soSetDisabledOnFail:
            setEnabled(security->CheckId(FSecurityId));
            break;
        case soSetInvisibleOnFail:
            setVisible(security->CheckId(FSecurityId));
            break;
        case soShowMessageOnFail:
        case soParent:
            break;
        }
    }
    return Action::update();
}

bool TgkAction::execute()
{
    // Hiding or disabling shows the refusal, but the action may be executed before an update
    // hid it, through a shortcut, or after an update handler enabled it again: the check
    // is made here whatever the option.
    TgkSecurity *security = SecurityObject();
    if (security && !security->CheckId(FSecurityId)) {
        if (EffectiveOption() == soShowMessageOnFail)
            DialogService::showMessage(QStringLiteral("Insuficient rigths."));
        else
            update();
        return false;
    }
    return Action::execute();
}

void TgkAction::loaded()
{
    Action::loaded();
    Component *form = actionList() ? actionList()->owner() : nullptr;
    if (!form)
        return;
    const std::string names = FActionDesigner.toStdString();
    for (int i = 1;; ++i) {
        const std::string name = GetStringItem(names, i, '\t');
        if (name.empty())
            break;
        // Only controls are bound; a name that is missing or names anything else is skipped.
        Component *found = form->findComponent(QString::fromStdString(name));
        if (auto *control = found ? qobject_cast<QWidget *>(found->object()) : nullptr)
            ActionLink::setAction(control, this);
    }
}

TgkActionList::TgkActionList(Component *owner)
    : ActionList(owner)
{
}

TgkActionList::~TgkActionList()
{
    SeTqnSecurityObject(nullptr);
}

void TgkActionList::SeTqnSecurityObject(TgkSecurity *Value)
{
    if (Value != FSecurityObject) {
        if (FSecurityObject)
            FSecurityObject->RemoveClientObject(this);
        if (Value)
            Value->AddClientObject(this);
    }
    FSecurityObject = Value;
}

} // namespace Wardwright
