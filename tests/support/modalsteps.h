#pragma once

// Drives the real modal loops of the dialog service as a person would, with no scripted
// responder installed: each step waits, posted to the event loop, until the active modal
// widget is the one it expects, then acts on it with real key and mouse events. A step posts
// the next one before it acts, so that the next step runs inside whatever nested loop the
// act opens (a message box over a dialog, a dialog over an editor). No step sleeps: a step
// whose widget never comes fails after a bounded number of rounds of the event loop and
// closes the modal widgets left open, so that the test ends instead of hanging; so does a
// step whose checks fail, a modal widget that comes after the last step, and the last
// step's widget when it stays open.

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace Wardwright {
class Form;
}

class ModalSteps : public QObject
{
public:
    using Match = std::function<bool(QWidget *)>;
    using Act = std::function<void(QWidget *)>;

    // Matches the form (a Wardwright::Form) of that component name.
    static Match form(const QString &name);
    // Matches a message box that shows text.
    static Match message(const QString &text);

    // Adds a step: once the active modal widget satisfies match, act runs on it.
    ModalSteps &then(Match match, Act act);
    // A message box that shows text, answered with that button.
    ModalSteps &answer(const QString &text, QMessageBox::StandardButton button);
    // Posts the first step; call it right before the code that opens the first modal widget.
    void start();

    // Every step has run.
    bool done() const { return m_next == m_steps.size() && m_failure.isEmpty(); }
    // Why the steps stopped early, or empty.
    QString failure() const;

    // Real input on real widgets, for the acts.
    static void click(QWidget *widget);
    static void click(QWidget *root, const QString &componentName);
    // Replaces what the line edit (or editable combo box) of that component name holds by text,
    // typing it key by key.
    static void type(QWidget *root, const QString &componentName, const QString &text);
    // The widget of the component of that name on form.
    static QWidget *widget(QWidget *root, const QString &componentName);

private:
    struct Step
    {
        Match match;
        Act act;
    };

    void post();
    void run(int rounds);
    void fail(const QString &why);
    void closeModalWidgets(int rounds);
    // Fails on any modal widget other than last that comes after the last step, for as long
    // as the steps live, and on last still open after a bounded number of rounds: a flow
    // that shows more than the test expects, or does not end, ends at once.
    void watchAfterLastStep(QWidget *last, int rounds);

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QString m_failure;
};
