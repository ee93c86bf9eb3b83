#include <Wardwright/action.h>

#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/imagelist.h>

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
    connect(this, &QAction::triggered, this, [this] {
        QPointer<Action> guard(this);
        execute();
        // A checkable QAction toggles itself before it triggers; the state kept here wins.
        if (guard)
            QAction::setChecked(m_checked);
    });
}

Action::~Action()
{
    if (m_actionList)
        m_actionList->remove(this);
}

void Action::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    QAction::setText(caption);
    emit stateChanged();
}

void Action::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    QAction::setToolTip(shortHint(hint));
    QAction::setStatusTip(longHint(hint));
    emit stateChanged();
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
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    QAction::setEnabled(enabled);
    emit stateChanged();
}

void Action::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    QAction::setVisible(visible);
    emit stateChanged();
}

void Action::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (checked && m_groupIndex > 0 && m_actionList) {
        for (int i = 0; i < m_actionList->count(); ++i) {
            Action *other = m_actionList->action(i);
            if (other != this && other->m_groupIndex == m_groupIndex)
                other->setChecked(false);
        }
    }
    syncCheckable();
    QAction::setChecked(checked);
    emit stateChanged();
}

void Action::setAutoCheck(bool on)
{
    m_autoCheck = on;
    syncCheckable();
}

void Action::syncCheckable()
{
    QAction::setCheckable(m_autoCheck || m_checked);
}

void Action::setImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    emit stateChanged();
}

void Action::setShortCut(const QKeySequence &shortCut)
{
    if (shortCut == m_shortCut)
        return;
    m_shortCut = shortCut;
    emit stateChanged();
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
}

void Action::imagesChanged()
{
    ++m_imageSerial;
    emit stateChanged();
}

QIcon Action::icon() const
{
    const ImageList *images = m_actionList ? m_actionList->images() : nullptr;
    return images ? images->icon(m_imageIndex) : QIcon();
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
    if (!guard || !m_enabled)
        return false;
    if (m_autoCheck && (!m_checked || m_groupIndex == 0))
        setChecked(!m_checked);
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
