#include <Wardwright/gkActnLst.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkStringItems.h>
#include <Wardwright/menuitem.h>
#include <Wardwright/widgetguard_p.h>

#include <QActionGroup>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace Wardwright {

using namespace gkActnLst;

TgkAction::TgkAction(Component *owner)
    : Action(owner)
{
    // An action that only protects a control keeps that control enabled without a handler.
    setDisableIfNoHandler(false);
}

TgkAction::TgkAction(const QString &text, QObject *parent)
    : TgkAction(Component::of(parent))
{
    if (!owner())
        setParent(parent);
    setCaption(text);
}

TgkAction::TgkAction(const QIcon &icon, const QString &text, QObject *parent)
    : TgkAction(text, parent)
{
    QAction::setIcon(icon);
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

void TgkAction::SetSecurityId(std::int32_t Value)
{
    FSecurityId = Value;
    applyRights();
}

void TgkAction::SetOptions(TgkSecurityOptions Value)
{
    FOptions = Value;
    applyRights();
}

bool TgkAction::rightHeld(const TgkSecurity *security) const
{
    return !security || security->CheckId(FSecurityId);
}

void TgkAction::guardWidget(QWidget *widget, QKeySequence::StandardKey key)
{
    WidgetGuard::of(widget)->add(this, key);
}

void TgkAction::applyRights()
{
    applyDecision(rightHeld(SecurityObject()));
    decisionChangedOutsideList();
}

void TgkAction::decisionChangedOutsideList()
{
    if (auto *list = qobject_cast<TgkActionList *>(actionList()))
        list->FSecuredStale = true;
}

void TgkAction::applyDecision(bool held)
{
    // At design time nobody is logged on: an action shows as the form designs it.
    const bool allowed = isDesigning() || held;
    // Most actions keep their right at a change of user; they stay as they are shown. A
    // refused one of the message mode is shown anew: its stand-in takes up what the
    // application set meanwhile, of which QAction reports nothing while its group is
    // disabled.
    if (allowed == FAllowed) {
        if (allowed)
            return;
        if (const TgkSecurityOptions option = EffectiveOption(); option == FShownOption && option != soShowMessageOnFail)
            return;
    }
    FAllowed = allowed;
    showState();
}

void TgkAction::setEnabled(bool enabled)
{
    FAppEnabled = enabled;
    assignState([&] {
        Action::setEnabled(enabled);
        showState();
    });
}

void TgkAction::setVisible(bool visible)
{
    FAppVisible = visible;
    assignState([&] {
        Action::setVisible(visible);
        showState();
    });
}

void TgkAction::stateSetOutside()
{
    // A change the action did not make itself is the application's, as far as QAction
    // reports it: a hidden QAction reports itself disabled.
    if (isVisible() != FShownVisible)
        FAppVisible = isVisible();
    if (isVisible() && isEnabled() != FShownEnabled)
        FAppEnabled = isEnabled();
    showState();
}

void TgkAction::showState()
{
    const TgkSecurityOptions option = FAllowed ? soParent : EffectiveOption();
    FShownOption = option;
    assignState([&] {
        // The group the application put the action in, if any: the action is there while
        // allowed. A denied action leaves it for its rights group, so that no call of the
        // application triggers it and no choice of a sibling in an exclusive group toggles it.
        if (QActionGroup *group = actionGroup(); !group || group != FRights)
            FAppGroup = group;
        if (!FAllowed && !FRights) {
            FRights = new QActionGroup(this);
            FRights->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        }
        if (FRights) {
            // The rights group disables the action, and hides it in the hide mode, while
            // it is denied: QAction never triggers an action of a disabled group, and it
            // keeps what the application sets meanwhile, shown once the group allows.
            // Hidden before disabled, enabled before shown: a hidden action is disabled
            // as well, so either way widgets hear of one change rather than two.
            const bool visible = option != soSetInvisibleOnFail;
            if (!visible && FRights->isVisible())
                FRights->setVisible(false);
            if (FRights->isEnabled() != FAllowed)
                FRights->setEnabled(FAllowed);
            if (visible && !FRights->isVisible())
                FRights->setVisible(true);
        }
        QActionGroup *const home = FAllowed && FAppGroup ? FAppGroup.data() : FRights;
        if (actionGroup() != home) {
            // Back in an exclusive group where a sibling was chosen meanwhile, the sibling's
            // choice holds.
            if (home == FAppGroup && isChecked() && FAppGroup->isExclusive() && FAppGroup->checkedAction())
                QAction::setChecked(false);
            QAction::setActionGroup(home);
            // The rights group, of one action and exclusive of nothing, has no use for the
            // action's signals; left connected, every change of state would call it.
            if (home == FRights)
                disconnect(this, nullptr, FRights, nullptr);
        }
        FShownEnabled = isEnabled();
        FShownVisible = isVisible();
        const bool withMessage = option == soShowMessageOnFail;
        if (withMessage != FRefusedWithMessage) {
            FRefusedWithMessage = withMessage;
            stateAssigned(); // linked controls now show the other QAction
        }
        if (FRefusedWithMessage) {
            // QAction reports no change of the state a disabled group covers; the group
            // allows for a moment to read what the application has set meanwhile.
            FRights->setEnabled(true);
            if (isVisible())
                FAppEnabled = isEnabled();
            FRights->setEnabled(false);
        }
        if (FRefusedWithMessage || FStandIn)
            mirrorIntoStandIn();
        // Widgets that took the action since it was last shown are covered too.
        if (FRefusedWithMessage)
            replaceIn(this, FStandIn);
        else if (FStandIn)
            replaceIn(FStandIn, this);
    });
}

void TgkAction::mirrorIntoStandIn()
{
    if (!FStandIn) {
        FStandIn = new QAction(this);
        connect(FStandIn, &QAction::triggered, this, [this] {
            QPointer<TgkAction> guard(this);
            execute();
            // A checkable stand-in has toggled itself; the action's state wins.
            if (guard)
                FStandIn->setChecked(isChecked());
        });
    }
    const bool enabled = FStandIn->isEnabled();
    const bool visible = FStandIn->isVisible();
    const bool checked = FStandIn->isChecked();
    FStandIn->setText(text());
    FStandIn->setIconText(iconText());
    // QAction reports every icon set as a change, equal or not, and each change refreshes
    // every widget that shows the stand-in.
    if (FStandIn->icon().cacheKey() != icon().cacheKey())
        FStandIn->setIcon(icon());
    FStandIn->setToolTip(toolTip());
    FStandIn->setStatusTip(statusTip());
    FStandIn->setWhatsThis(whatsThis());
    FStandIn->setShortcuts(shortcuts());
    FStandIn->setShortcutContext(shortcutContext());
    FStandIn->setCheckable(isCheckable());
    FStandIn->setChecked(isChecked());
    // The rights group leaves the action's visibility to the application in this mode.
    FStandIn->setVisible(isVisible());
    FStandIn->setEnabled(FAppEnabled);
    if (FRefusedWithMessage && (enabled != FStandIn->isEnabled() || visible != FStandIn->isVisible()
                                || checked != FStandIn->isChecked()))
        stateAssigned();
}

void TgkAction::replaceIn(QAction *from, QAction *to)
{
    const QList<QObject *> shownIn = from->associatedObjects();
    if (shownIn.isEmpty())
        return;
    // A tool bar makes a tool button of its own for each action it holds; the other tool
    // buttons show the action as their default action, or in their menu.
    std::vector<QToolButton *> buttons;
    for (QObject *object : shownIn) {
        if (auto *button = qobject_cast<QToolButton *>(object)) {
            auto *bar = qobject_cast<QToolBar *>(button->parentWidget());
            if (!bar || bar->widgetForAction(from) != button)
                buttons.push_back(button);
        }
    }
    for (QObject *object : shownIn) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || qobject_cast<QToolButton *>(widget))
            continue;
        widget->insertAction(from, to);
        widget->removeAction(from);
    }
    for (QToolButton *button : buttons) {
        if (button->defaultAction() == from)
            button->setDefaultAction(to);
        else
            button->insertAction(from, to);
        button->removeAction(from);
    }
}

const QAction *TgkAction::shown() const
{
    return FRefusedWithMessage ? FStandIn : this;
}

bool TgkAction::update()
{
    // Shown anew whatever changed: this also covers widgets that took the action since.
    // An action allowed as before, without a stand-in, shows what it showed and is left
    // untouched, the common case of an idle pass over thousands of actions.
    const bool allowed = rightHeld(SecurityObject());
    const bool shownAsBefore = allowed && FAllowed && !FStandIn;
    if (allowed != FAllowed) {
        FAllowed = allowed;
        decisionChangedOutsideList();
    }
    if (!shownAsBefore)
        showState();
    return Action::update();
}

bool TgkAction::execute()
{
    // Refused whatever the option: the action may be executed directly, or by a control
    // of the platform that shows the stand-in.
    TgkSecurity *security = SecurityObject();
    if (security && !security->CheckId(FSecurityId)) {
        if (EffectiveOption() == soShowMessageOnFail) {
            security->RecordRefusedCommand(FSecurityId, text());
            DialogService::showMessage(tr("Insuficient rigths."));
        }
        applyRights();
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
    // A list read from a form file is no new one: its form was converted when it was made.
    if (owner && isDesigning() && !owner->isLoading())
        ConvertStandardActionLists();
}

namespace {

// A menu item or control of the form that uses action.
bool uses(QObject *component, const Action *action)
{
    const bool linkable = qobject_cast<MenuItem *>(component) || component->isWidgetType();
    return linkable && ActionLink::actionOf(component) == action;
}

void relink(QObject *component, Action *action)
{
    if (auto *item = qobject_cast<MenuItem *>(component))
        item->setAction(action);
    else
        ActionLink::setAction(static_cast<QWidget *>(component), action);
}

} // namespace

void TgkActionList::ConvertStandardActionLists()
{
    Component *form = owner();
    bool agreed = false;
    // Copies are appended behind the components walked, and a list freed lies above the
    // next one visited, so the positions below stay valid.
    for (int i = form->componentCount() - 1; i >= 0; --i) {
        QObject *component = form->component(i)->object();
        if (auto *security = qobject_cast<TgkSecurity *>(component)) {
            SeTqnSecurityObject(security);
            continue;
        }
        auto *standard = qobject_cast<ActionList *>(component);
        if (!standard || qobject_cast<TgkActionList *>(component))
            continue;
        for (int a = 0; a < standard->count(); ++a) {
            Action *source = standard->action(a);
            TgkAction *copy = nullptr;
            const int count = form->componentCount();
            for (int j = 0; j < count; ++j) {
                QObject *user = form->component(j)->object();
                if (!uses(user, source))
                    continue;
                if (!agreed) {
                    if (DialogService::ask(tr("A standard ActionList component found. Do you want to convert to "
                                              "Wardwright one (strongly recomended)?"),
                                           DialogService::Kind::Confirmation,
                                           DialogService::Button::Yes | DialogService::Button::No)
                        == ModalResult::No)
                        return;
                    agreed = true;
                    if (!images() && standard->images())
                        setImages(standard->images());
                    if (!onExecute().isAssigned())
                        setOnExecute(standard->onExecute());
                    if (!onUpdate().isAssigned())
                        setOnUpdate(standard->onUpdate());
                    if (!onChange().isAssigned())
                        setOnChange(standard->onChange());
                }
                if (!copy)
                    copy = MakeAngkCopy(source);
                relink(user, copy);
            }
        }
        if (agreed
            && DialogService::ask(tr("Do you want to delete the conveted standard ActionList component?"),
                                  DialogService::Kind::Confirmation,
                                  DialogService::Button::Yes | DialogService::Button::No)
                   == ModalResult::Yes)
            delete standard;
    }
}

TgkAction *TgkActionList::MakeAngkCopy(Action *Source)
{
    auto *action = new TgkAction(owner());
    if (Source) {
        action->setCaption(Source->caption());
        action->setChecked(Source->isChecked());
        // The published state: a secured source's own, not what its rights show now.
        action->setEnabled(Source->property("enabled").toBool());
        action->setHelpContext(Source->helpContext());
        action->setHint(Source->hint());
        action->setImageIndex(Source->imageIndex());
        action->setShortCut(Source->shortCut());
        action->setVisible(Source->property("visible").toBool());
        action->setOnExecute(Source->onExecute());
        action->setOnUpdate(Source->onUpdate());
        action->setOnHint(Source->onHint());
        action->setCategory(Source->category());
        action->setTag(Source->tag());
    }
    action->setActionList(this);
    if (FSecurityObject)
        action->SetSecurityId(FSecurityObject->GenerateUniqueSecurityId());
    const QString base = Source ? u"gk"_qs + Source->name() : u"gkAutoGenerated"_qs;
    for (int number = 0;; ++number) {
        try {
            action->setName(number == 0 ? base : base + QString::number(number));
            break;
        } catch (const Exception &) {
            // Taken: the next number is tried.
        }
    }
    return action;
}

TgkActionList::~TgkActionList()
{
    SeTqnSecurityObject(nullptr);
}

void TgkActionList::SeTqnSecurityObject(TgkSecurity *Value)
{
    if (Value == FSecurityObject)
        return;
    if (FSecurityObject)
        FSecurityObject->RemoveClientObject(this);
    if (Value)
        Value->AddClientObject(this);
    FSecurityObject = Value;
    applyRights();
}

void TgkActionList::SetOptions(TgkSecurityOptionsRoot Value)
{
    FOptions = Value;
    applyRights();
}

void TgkActionList::applyRights()
{
    // By index: an action shown anew may be removed from the list by a slot of a widget,
    // and such a slot may make an action decide on its own.
    for (std::size_t i = 0; i < FSecuredActions.size(); ++i) {
        if (FSecuredStale) {
            for (Secured &entry : FSecuredActions)
                entry = {entry.action, entry.action->FSecurityId, entry.action->FAllowed};
            FSecuredStale = false;
        }
        const Secured entry = FSecuredActions[i];
        // An action shown allowed that stays allowed is left as it is, untouched: with
        // thousands of actions most of a change of user is this.
        const bool held = !FSecurityObject || FSecurityObject->CheckId(entry.id);
        if (entry.allowed && held)
            continue;
        entry.action->applyDecision(held);
        if (i < FSecuredActions.size() && FSecuredActions[i].action == entry.action)
            FSecuredActions[i].allowed = entry.action->FAllowed;
    }
}

void TgkActionList::actionAdded(Action *action)
{
    if (auto *secured = qobject_cast<TgkAction *>(action))
        FSecuredActions.push_back({secured, secured->FSecurityId, secured->FAllowed});
}

void TgkActionList::actionRemoved(Action *action)
{
    std::erase_if(FSecuredActions, [action](const Secured &entry) { return entry.action == action; });
}

} // namespace Wardwright
