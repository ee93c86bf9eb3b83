#include <Wardwright/actionlink.h>

#include <Wardwright/action.h>
#include <Wardwright/application.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QImage>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Wardwright {

namespace {

// Every link of the process. A link that dies during a pass leaves a hole, closed once
// no pass runs, so that the pass never skips or repeats a link.
struct LinkSet {
    std::vector<ActionLink *> links;
    int passesRunning = 0;
    bool hasHoles = false;
    quint64 pass = 0;
};

LinkSet &linkSet()
{
    static LinkSet set;
    return set;
}

QMetaProperty writableProperty(const QMetaObject *meta, const char *name)
{
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    return property.isWritable() ? property : QMetaProperty();
}

// The link of a plain widget: mirrors through the widget's own properties (text,
// toolTip, statusTip, enabled, visible, checked, icon or imageIndex).
class WidgetLink final : public ActionLink
{
public:
    WidgetLink(QWidget *widget, Action *action);

protected:
    bool isShown() const override { return m_widget->isVisible(); }
    void apply(unsigned changes) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyVisible(bool visible);
    void applyChecked(bool checked);
    void applyImage();

    QWidget *m_widget;
    QMetaProperty m_text;
    QMetaProperty m_hint;
    QMetaProperty m_checked;
    QMetaProperty m_checkable;
    QMetaProperty m_imageIndex;
    QMetaProperty m_icon;
    QMetaProperty m_glyph;
    bool m_clickedByMouse = false;
    bool m_hasOwnClick = false;
    bool m_iconSet = false;
};

WidgetLink::WidgetLink(QWidget *widget, Action *action)
    : ActionLink(widget, action)
    , m_widget(widget)
{
    const QMetaObject *meta = widget->metaObject();
    m_text = writableProperty(meta, "text");
    m_hint = writableProperty(meta, "hint");
    m_checked = writableProperty(meta, "checked");
    m_checkable = writableProperty(meta, "checkable");
    m_imageIndex = writableProperty(meta, "imageIndex");
    m_icon = writableProperty(meta, "icon");
    m_glyph = meta->property(meta->indexOfProperty("glyph"));

    // A control that publishes Action handles its clicks itself (click()).
    if (meta->indexOfProperty("action") < 0) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            connect(button, &QAbstractButton::clicked, this, &WidgetLink::execute);
        } else {
            m_clickedByMouse = true;
            m_hasOwnClick = meta->indexOfProperty("onClick") >= 0;
            // Scroll areas take their mouse events in the viewport.
            if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
                area->viewport()->installEventFilter(this);
        }
    }
    widget->installEventFilter(this);
    refresh();
}

void WidgetLink::apply(unsigned changes)
{
    Action *a = action();
    if ((changes & Caption) && m_text.isValid())
        m_text.write(m_widget, a->caption());
    if (changes & Hint) {
        // Controls keep the hint themselves and make the tips from it.
        if (m_hint.isValid()) {
            m_hint.write(m_widget, a->hint());
        } else {
            m_widget->setToolTip(Action::shortHint(a->hint()));
            m_widget->setStatusTip(Action::longHint(a->hint()));
        }
    }
    if (changes & Enabled)
        m_widget->setEnabled(a->shown()->isEnabled());
    if (changes & Visible)
        applyVisible(a->shown()->isVisible());
    if (changes & Checked)
        applyChecked(a->shown()->isChecked());
    if (changes & Image)
        applyImage();
}

void WidgetLink::applyVisible(bool visible)
{
    // Showing a widget that has no parent yet would open it as a window of its own.
    if (m_widget->isHidden() == visible && (visible ? !m_widget->isWindow() : true))
        m_widget->setVisible(visible);
}

void WidgetLink::applyChecked(bool checked)
{
    if (!m_checked.isValid())
        return;
    if (checked && m_checkable.isValid())
        m_checkable.write(m_widget, true);
    if (m_checked.read(m_widget).toBool() != checked)
        m_checked.write(m_widget, checked);
}

void WidgetLink::applyImage()
{
    // Controls that show an image of a list (tool buttons) take the index; others the
    // icon, unless a glyph of their own is set.
    if (m_imageIndex.isValid()) {
        m_imageIndex.write(m_widget, action()->imageIndex());
        return;
    }
    if (!m_icon.isValid() || (m_glyph.isValid() && !m_glyph.read(m_widget).value<QImage>().isNull()))
        return;
    const QIcon icon = action()->icon();
    // A null icon clears only what the link itself has set.
    if (icon.isNull() && !m_iconSet)
        return;
    m_icon.write(m_widget, icon);
    m_iconSet = !icon.isNull();
}

bool WidgetLink::eventFilter(QObject *watched, QEvent *event)
{
    Action *a = action();
    if (!a)
        return false;
    if (event->type() == QEvent::ToolTip && watched == m_widget && a->onHint().isAssigned()) {
        QString hint = Action::shortHint(a->hint());
        const auto *help = static_cast<QHelpEvent *>(event);
        if (a->doHint(hint) && !hint.isEmpty())
            QToolTip::showText(help->globalPos(), hint, m_widget);
        else
            QToolTip::hideText();
        return true;
    }
    if (m_clickedByMouse && event->type() == QEvent::MouseButtonRelease && m_widget->isEnabled()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *receiver = static_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton && receiver->rect().contains(mouse->position().toPoint())) {
            execute();
            // The action takes the place of the control's own click handler.
            return m_hasOwnClick;
        }
    }
    return false;
}

} // namespace

ActionLink::ActionLink(QObject *target, Action *action)
    : QObject(target)
    , m_action(action)
{
    LinkSet &set = linkSet();
    m_index = set.links.size();
    set.links.push_back(this);
    connect(action, &Action::stateChanged, this, &ActionLink::actionChanged);
    // Qt deletes the link with its target; an action that goes first takes the link along.
    connect(action, &QObject::destroyed, this, [this] { delete this; });
}

ActionLink::~ActionLink()
{
    LinkSet &set = linkSet();
    if (set.passesRunning > 0) {
        set.links[m_index] = nullptr;
        set.hasHoles = true;
        return;
    }
    ActionLink *last = set.links.back();
    set.links[m_index] = last;
    last->m_index = m_index;
    set.links.pop_back();
}

Action *ActionLink::action() const
{
    return m_action.data();
}

void ActionLink::setAction(QWidget *widget, Action *action)
{
    if (actionOf(widget) == action)
        return;
    delete of(widget);
    if (action)
        new WidgetLink(widget, action);
}

ActionLink *ActionLink::of(const QObject *target)
{
    return target ? target->findChild<ActionLink *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Action *ActionLink::actionOf(const QObject *target)
{
    const ActionLink *link = of(target);
    return link ? link->action() : nullptr;
}

void ActionLink::click(QObject *target, const MethodRef &onClick)
{
    if (ActionLink *link = of(target)) {
        link->execute();
        return;
    }
    try {
        onClick.invoke(target);
    } catch (const std::exception &failure) {
        report(failure);
    }
}

void ActionLink::execute()
{
    if (!m_action)
        return;
    QPointer<ActionLink> guard(this);
    try {
        m_action->execute();
    } catch (const std::exception &failure) {
        report(failure);
    }
    // A checkable control has toggled itself on the click; the action's state wins.
    if (guard && m_action)
        apply(Checked);
}

void ActionLink::report(const std::exception &failure)
{
    Application *app = Application::instance();
    if (!app)
        throw; // called inside a handler: without an application the caller sees the failure
    app->handleException(failure);
}

void ActionLink::updateAction()
{
    if (m_action)
        m_action->update();
}

void ActionLink::updateShownActions()
{
    LinkSet &set = linkSet();
    const quint64 pass = ++set.pass;
    ++set.passesRunning;
    try {
        // Links made during the pass are appended and visited too.
        for (size_t i = 0; i < set.links.size(); ++i) {
            ActionLink *link = set.links[i];
            if (!link || !link->isShown())
                continue;
            Action *action = link->m_action.data();
            if (!action || action->m_idlePass == pass)
                continue;
            action->m_idlePass = pass;
            action->update();
        }
    } catch (...) {
        --set.passesRunning;
        throw;
    }
    if (--set.passesRunning == 0 && set.hasHoles) {
        std::erase(set.links, nullptr);
        for (size_t i = 0; i < set.links.size(); ++i)
            set.links[i]->m_index = i;
        set.hasHoles = false;
    }
}

ActionLink::Mirror ActionLink::mirrorOf(const Action &action)
{
    const QAction *shown = action.shown();
    return Mirror{action.caption(),        action.hint(),      action.shortCut(),  action.imageIndex(),
                  action.icon().cacheKey(), shown->isEnabled(), shown->isVisible(), shown->isChecked()};
}

void ActionLink::refresh()
{
    m_mirror = mirrorOf(*m_action);
    apply(AllChanges);
}

void ActionLink::actionChanged()
{
    const Mirror now = mirrorOf(*m_action);
    unsigned changes = 0;
    if (now.caption != m_mirror.caption)
        changes |= Caption;
    if (now.hint != m_mirror.hint)
        changes |= Hint;
    if (now.shortCut != m_mirror.shortCut)
        changes |= ShortCut;
    if (now.imageIndex != m_mirror.imageIndex || now.icon != m_mirror.icon)
        changes |= Image;
    if (now.enabled != m_mirror.enabled)
        changes |= Enabled;
    if (now.visible != m_mirror.visible)
        changes |= Visible;
    if (now.checked != m_mirror.checked)
        changes |= Checked;
    m_mirror = now;
    if (changes)
        apply(changes);
}

} // namespace Wardwright
