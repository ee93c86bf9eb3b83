/*
 * Runs a queue of steps against whatever modal widget is active, polling through queued calls
 * instead of sleeping. start posts run for the current step. run retries once per event-loop round
 * until the active modal widget matches or RoundsPerStep rounds have passed. It then advances
 * m_next and posts either the next step or the watch on the last widget before calling the act,
 * because the act may block in a nested modal loop. A failure is stored, stops further steps and
 * keeps rejecting or closing modal widgets for a bounded number of rounds.
 */
#include "modalsteps.h"

#include <Wardwright/component.h>
#include <Wardwright/form.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

using namespace Wardwright;

namespace {

// Rounds of the event loop a step waits for its widget: far more than any flow needs
// between two steps, few enough to end a broken flow at once.
constexpr int RoundsPerStep = 2000;

QString describe(const QWidget *widget)
{
    // Names the active modal widget for failure messages; a null widget is reported as none.
    if (!widget)
        return u"no modal widget"_qs;
    if (const auto *box = qobject_cast<const QMessageBox *>(widget))
        return u"message box \""_qs + box->text() + u'"';
    if (const auto *form = qobject_cast<const Form *>(widget))
        return u"form "_qs + form->name();
    return QString::fromLatin1(widget->metaObject()->className());
}

} // namespace

ModalSteps::Match ModalSteps::form(const QString &name)
{
    return [name](QWidget *widget) {
        const auto *form = qobject_cast<Form *>(widget);
        return form && form->name() == name;
    };
}

ModalSteps::Match ModalSteps::message(const QString &text)
{
    return [text](QWidget *widget) {
        const auto *box = qobject_cast<QMessageBox *>(widget);
        return box && box->text() == text;
    };
}

ModalSteps &ModalSteps::then(Match match, Act act)
{
    m_steps.push_back({std::move(match), std::move(act)});
    return *this;
}

ModalSteps &ModalSteps::answer(const QString &text, QMessageBox::StandardButton button)
{
    // The match has already checked that the widget is a message box; a missing button reaches
    // click as null and fails there.
    return then(message(text), [button](QWidget *widget) { click(static_cast<QMessageBox *>(widget)->button(button)); });
}

void ModalSteps::start()
{
    post();
}

QString ModalSteps::failure() const
{
    if (!m_failure.isEmpty())
        return m_failure;
    // Example: with three steps and m_next at 1, the text reads "step 2 of 3 never ran".
    if (m_next < m_steps.size())
        return u"step %1 of %2 never ran"_qs.arg(m_next + 1).arg(m_steps.size());
    return QString();
}

void ModalSteps::post()
{
    if (m_next < m_steps.size())
        QMetaObject::invokeMethod(this, [this] { run(RoundsPerStep); }, Qt::QueuedConnection);
}

void ModalSteps::run(int rounds)
{
    QWidget *active = QApplication::activeModalWidget();
    // A wrong widget counts the same as no widget: the step queues itself again with one round
    // fewer and fails at zero.
    if (!active || !m_steps[m_next].match(active)) {
        if (rounds == 0)
            fail(u"step %1: its widget never came; %2 is active"_qs.arg(m_next + 1).arg(describe(active)));
        else
            QMetaObject::invokeMethod(this, [this, rounds] { run(rounds - 1); }, Qt::QueuedConnection);
        return;
    }
    // Copied, so the act stays usable even if it adds steps and the vector grows.
    const Act act = m_steps[m_next].act;
    const std::size_t step = ++m_next;
    if (m_next < m_steps.size())
        post();
    else
        QMetaObject::invokeMethod(this, [this, active] { watchAfterLastStep(active, RoundsPerStep); }, Qt::QueuedConnection);
    act(active);
    // A check that failed inside the step leaves the flow where it was: end it.
    if (QTest::currentTestFailed() && m_failure.isEmpty())
        fail(u"step %1 failed"_qs.arg(step));
}

void ModalSteps::watchAfterLastStep(QWidget *last, int rounds)
{
    QWidget *active = QApplication::activeModalWidget();
    if (active && active != last) {
        fail(u"after the last step, %1 came"_qs.arg(describe(active)));
        return;
    }
    if (active && rounds == 0) {
        fail(u"after the last step, %1 stayed open"_qs.arg(describe(active)));
        return;
    }
    // Rounds count down only while last is still open; once no modal widget is active, the watch
    // keeps polling without end.
    const int left = active ? rounds - 1 : rounds;
    QMetaObject::invokeMethod(this, [this, last, left] { watchAfterLastStep(last, left); }, Qt::QueuedConnection);
}

void ModalSteps::fail(const QString &why)
{
    m_failure = why;
    // Moving m_next past the last step stops post, and the stored reason makes done return false.
    m_next = m_steps.size();
    closeModalWidgets(RoundsPerStep);
}

void ModalSteps::closeModalWidgets(int rounds)
{
    // Whatever the broken flow shows next is closed too, so that it returns.
    if (QWidget *widget = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->close();
    }
    if (rounds > 0)
        QMetaObject::invokeMethod(this, [this, rounds] { closeModalWidgets(rounds - 1); }, Qt::QueuedConnection);
}

void ModalSteps::click(QWidget *widget)
{
    QVERIFY2(widget, "no widget to click");
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ModalSteps::click(QWidget *root, const QString &componentName)
{
    click(widget(root, componentName));
}

void ModalSteps::type(QWidget *root, const QString &componentName, const QString &text)
{
    QWidget *target = widget(root, componentName);
    if (auto *combo = qobject_cast<QComboBox *>(target))
        target = combo->lineEdit();
    auto *edit = qobject_cast<QLineEdit *>(target);
    QVERIFY2(edit, qPrintable(componentName + u" is no line edit"_qs));
    edit->setFocus();
    // Select-all followed by Backspace clears the old text with real keys before the new text is
    // typed.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QWidget *ModalSteps::widget(QWidget *root, const QString &componentName)
{
    const Component *owner = Component::of(root);
    const Component *found = owner ? owner->findComponent(componentName) : nullptr;
    // Null when root has no component, or has none of that name, which click then reports.
    return found ? qobject_cast<QWidget *>(found->object()) : nullptr;
}
