#pragma once

#include <Wardwright/dialogservice.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace Wardwright {

class Form;

// A dialog service for tests. While it lives it is the current service: every prompt,
// modal form and file-open dialog is recorded and answered from a script, in order, on
// the spot; nothing waits on an event loop or timer.
//
// A prompt takes the next answer(). A form takes the next answer() (it closes with that
// result) or drive() step: the form is shown modally while the step runs; the step may
// type into its controls and click its buttons, which runs their handlers; when the step
// returns, the form's modal result ends the showing. A file-open dialog takes the next
// chooseFile() (confirmed) or answer() (cancelled).
//
// Whatever arrives without a fitting script entry fails the running test, as does a form
// still open after its step, and script entries left unused when the responder dies.
class ScriptedResponder : public DialogService
{
public:
    struct Shown
    {
        enum class What { Prompt, Form, OpenFile };
        What what;
        QString text; // prompt: its text; form: its caption; open dialog: its filter
        QString name; // form or open dialog: its component name
        Kind kind = Kind::Plain;
        Buttons buttons;
    };
    using Step = std::function<void(Form &form)>;

    ScriptedResponder();
    ~ScriptedResponder() override;

    ScriptedResponder(const ScriptedResponder &) = delete;
    ScriptedResponder &operator=(const ScriptedResponder &) = delete;

    void answer(ModalResult result);
    void drive(Step step);
    void chooseFile(const QString &fileName);

    // Everything shown so far, in order.
    const QList<Shown> &shown() const { return m_shown; }
    // The texts of the prompts shown so far.
    QStringList promptTexts() const;

    // For steps: sets the text property of the form's component of that name.
    static void type(Form &form, const QString &component, const QString &text);
    // For steps: clicks the form's component of that name (a button, or any component
    // with an invokable click()). A disabled button ignores the click, as on screen.
    static void click(Form &form, const QString &component);

    ModalResult prompt(const QString &text, Kind kind, Buttons buttons) override;
    ModalResult showModal(Form &form) override;
    bool chooseOpenFile(OpenDialog &dialog) override;

private:
    struct Entry
    {
        enum class What { Answer, Drive, File } what;
        ModalResult result = ModalResult::None;
        Step step;
        QString fileName;
    };

    // The next entry if it is of one of the kinds wanted; otherwise fails the test.
    bool next(const QString &arrived, std::initializer_list<Entry::What> wanted, Entry &entry);

    DialogService *m_previous;
    std::deque<Entry> m_script;
    QList<Shown> m_shown;
};

} // namespace Wardwright
