#include <Wardwright/action.h>

#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/imagelist.h>

#include <QActionEvent>
#include <QPointer>

namespace Wardwright {

namespace {

// Offers action to a list-wide or application-wide handler of the chains:
// void handler(Wardwright::Action *action, bool *handled).
bool offer(const MethodRef &handler, Action *action)
{
    bool handled = false;
    handler.invoke(action, &handled);
    return handled;
}

const MethodRef noHandler{};

} // namespace

Action::Action(Component *owner)
    : Component(this, owner)
{
    connect(this, &QAction::triggered, this, [this](bool checked) {
        // A checkable QAction toggles itself before it triggers. execute() makes the toggle
        // of autoCheck itself, and an action checkable only to show its mark keeps its
        // state: both take Qt's toggle back. One made checkable the Qt way keeps it.
        if (isCheckable() && (m_autoCheck || m_checkableForMark))
            assignState([&] { QAction::setChecked(!checked); });
        execute();
    });
}

Action::~Action()
{
    if (m_actionList)
        m_actionList->remove(this);
}

void Action::endAssign()
{
    if (--m_assigning > 0 || !m_assigned)
        return;
    m_assigned = false;
    Q_EMIT stateChanged();
}

bool Action::event(QEvent *event)
{
    // QAction tells itself of each change of its state, before changed(); taking that here
    // spares every change a walk of the signal's connections.
    const bool handled = QAction::event(event);
    if (event->type() == QEvent::ActionChanged && static_cast<QActionEvent *>(event)->action() == this)
        qactionChanged();
    return handled;
}

void Action::qactionChanged()
{
    if (m_assigning > 0) {
        m_assigned = true;
        return;
    }
    assignState([this] {
        m_assigned = true;
        stateSetOutside();
    });
}

void Action::setCaption(const QString &caption)
{
    assignState([&] { QAction::setText(caption); });
}

void Action::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    assignState([&] {
        // Controls that keep the hint themselves follow it even when the tips stay.
        stateAssigned();
        QAction::setToolTip(shortHint(hint));
        QAction::setStatusTip(longHint(hint));
    });
}

QString Action::shortHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString Action::longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void Action::setEnabled(bool enabled)
{
    assignState([&] { QAction::setEnabled(enabled); });
}

void Action::setVisible(bool visible)
{
    assignState([&] { QAction::setVisible(visible); });
}

void Action::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    assignState([&] {
        if (checked && m_groupIndex > 0 && m_actionList) {
            for (int i = 0; i < m_actionList->count(); ++i) {
                Action *other = m_actionList->action(i);
                if (other != this && other->m_groupIndex == m_groupIndex)
                    other->setChecked(false);
            }
        }
        // Only a checked action, or one that execute() toggles, needs to be checkable.
        if (checked)
            QAction::setCheckable(true);
        QAction::setChecked(checked);
        syncCheckable();
    });
}

void Action::setAutoCheck(bool on)
{
    m_autoCheck = on;
    assignState([this] { syncCheckable(); });
}

void Action::syncCheckable()
{
    m_checkableForMark = !m_autoCheck && isChecked();
    QAction::setCheckable(m_autoCheck || isChecked());
}

void Action::setImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    imagesChanged();
}

void Action::setShortCut(const QKeySequence &shortCut)
{
    assignState([&] { QAction::setShortcut(shortCut); });
}

void Action::setActionList(ActionList *list)
{
    if (list == m_actionList)
        return;
    if (m_actionList)
        m_actionList->remove(this);
    m_actionList = list;
    if (list)
        list->append(this);
    imagesChanged();
    actionListChanged();
}

void Action::imagesChanged()
{
    const ImageList *images = m_actionList ? m_actionList->images() : nullptr;
    assignState([&] {
        // Tool buttons show the index itself, so a new index notifies even without images.
        stateAssigned();
        // An icon the application set itself (QAction::setIcon) stays until the action
        // takes an image of its list; an icon of the list goes with its image.
        if (m_imageIndex >= 0 || icon().cacheKey() == m_imageIconKey) {
            QAction::setIcon(images ? images->icon(m_imageIndex) : QIcon());
            m_imageIconKey = icon().cacheKey();
        }
    });
}

QObject *Action::parentComponent() const
{
    return m_actionList;
}

void Action::setParentComponent(QObject *parent)
{
    auto *list = qobject_cast<ActionList *>(parent);
    if (!list)
        Component::setParentComponent(parent);
    setActionList(list);
}

bool Action::update()
{
    // A handler may destroy the action; the chain stops there.
    QPointer<Action> guard(this);
    Application *app = Application::instance();
    bool handled = offer(m_actionList ? m_actionList->onUpdate() : noHandler, this);
    if (!handled && guard)
        handled = offer(app ? app->onActionUpdate() : noHandler, this);
    if (!handled && guard)
        handled = m_onUpdate.invoke(static_cast<QObject *>(this));
    if (!handled && guard && m_disableIfNoHandler && !m_onExecute.isAssigned())
        setEnabled(false);
    return handled;
}

bool Action::execute()
{
    QPointer<Action> guard(this);
    update();
    if (!guard || !isEnabled())
        return false;
    if (m_autoCheck && (!isChecked() || m_groupIndex == 0))
        setChecked(!isChecked());
    Application *app = Application::instance();
    bool handled = offer(m_actionList ? m_actionList->onExecute() : noHandler, this);
    if (!handled && guard)
        handled = offer(app ? app->onActionExecute() : noHandler, this);
    if (!handled && guard)
        handled = m_onExecute.invoke(static_cast<QObject *>(this));
    return handled;
}

bool Action::doHint(QString &hint)
{
    bool canShow = true;
    m_onHint.invoke(&hint, &canShow);
    return canShow;
}

} // namespace Wardwright
