/*
 * Stands in for the dialog service while it lives: construction installs it and keeps the previous
 * service, and destruction puts that one back. Tests queue entries with answer, drive and
 * chooseFile. Each prompt, showModal and chooseOpenFile call records what was shown and then takes
 * the front entry, which must be of a kind that call accepts. A missing or wrong entry fails the
 * test, and the call behaves as cancelled. Entries left over at destruction fail the test unless
 * it had already failed.
 */
#include "scriptedresponder.h"

#include <Wardwright/form.h>
#include <Wardwright/opendialog.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace Wardwright {

namespace {

void failTest(const QString &message)
{
    QTest::qFail(qPrintable(u"ScriptedResponder: "_qs + message), __FILE__, __LINE__);
}

QObject *componentOf(Form &form, const QString &name)
{
    Component *c = form.findComponent(name);
    if (!c)
        failTest(u"form "_qs + form.name() + u" has no component "_qs + name);
    return c ? c->object() : nullptr;
}

} // namespace

ScriptedResponder::ScriptedResponder()
    : m_previous(DialogService::install(this))
{
}

ScriptedResponder::~ScriptedResponder()
{
    DialogService::install(m_previous);
    // Skipped after an earlier failure, where unused entries are to be expected.
    if (!m_script.empty() && !QTest::currentTestFailed())
        failTest(QString::number(m_script.size()) + u" scripted answer(s) left unused"_qs);
}

void ScriptedResponder::answer(ModalResult result)
{
    m_script.push_back({Entry::What::Answer, result, {}, {}});
}

void ScriptedResponder::drive(Step step)
{
    m_script.push_back({Entry::What::Drive, ModalResult::None, std::move(step), {}});
}

void ScriptedResponder::chooseFile(const QString &fileName)
{
    m_script.push_back({Entry::What::File, ModalResult::Ok, {}, fileName});
}

QStringList ScriptedResponder::promptTexts() const
{
    QStringList texts;
    for (const Shown &s : m_shown) {
        if (s.what == Shown::What::Prompt)
            texts.append(s.text);
    }
    return texts;
}

bool ScriptedResponder::next(const QString &arrived, std::initializer_list<Entry::What> wanted, Entry &entry)
{
    // Entries are used strictly in order; if the front one is not of a wanted kind, nothing is
    // consumed.
    if (m_script.empty() || std::find(wanted.begin(), wanted.end(), m_script.front().what) == wanted.end()) {
        failTest(arrived + (m_script.empty() ? u" arrived with no scripted answer left"_qs
                                             : u" arrived where the script expects something else"_qs));
        return false;
    }
    entry = std::move(m_script.front());
    m_script.pop_front();
    return true;
}

ModalResult ScriptedResponder::prompt(const QString &text, Kind kind, Buttons buttons)
{
    m_shown.append({Shown::What::Prompt, text, {}, kind, buttons});
    Entry entry;
    if (!next(u"prompt \""_qs + text + u'"', {Entry::What::Answer}, entry))
        return ModalResult::Cancel;
    return entry.result;
}

ModalResult ScriptedResponder::showModal(Form &form)
{
    m_shown.append({Shown::What::Form, form.caption(), form.name(), Kind::Plain, {}});
    Entry entry;
    if (!next(u"form "_qs + form.name(), {Entry::What::Answer, Entry::What::Drive}, entry))
        return ModalResult::Cancel;

    // The guard lets EndModal skip a form that the step destroyed; EndModal pairs beginModal with
    // endModal on every return path.
    QPointer<Form> guard(&form);
    form.beginModal();
    struct EndModal
    {
        QPointer<Form> &form;
        ~EndModal()
        {
            if (form)
                form->endModal();
        }
    } end{guard};

    if (entry.what == Entry::What::Answer) {
        // An Answer entry closes the form with its result, without any input.
        form.setModalResult(entry.result);
        return entry.result;
    }
    entry.step(form);
    if (!guard) {
        failTest(u"a scripted step destroyed the form it drove"_qs);
        return ModalResult::Cancel;
    }
    // A drive step must end the form by setting a modal result.
    if (form.modalResult() == ModalResult::None) {
        failTest(u"form "_qs + form.name() + u" is still open after its scripted step"_qs);
        return ModalResult::Cancel;
    }
    return form.modalResult();
}

bool ScriptedResponder::chooseOpenFile(OpenDialog &dialog)
{
    m_shown.append({Shown::What::OpenFile, dialog.filter(), dialog.name(), Kind::Plain, {}});
    Entry entry;
    if (!next(u"open dialog "_qs + dialog.name(), {Entry::What::File, Entry::What::Answer}, entry))
        return false;
    // An Answer entry here stands for cancelling the open dialog.
    if (entry.what == Entry::What::Answer)
        return false;
    dialog.setFileName(entry.fileName);
    return true;
}

void ScriptedResponder::type(Form &form, const QString &component, const QString &text)
{
    QObject *object = componentOf(form, component);
    // setProperty returns false for a property the object does not declare, so such components
    // fail the test.
    if (object && !object->setProperty("text", text))
        failTest(component + u" takes no text"_qs);
}

void ScriptedResponder::click(Form &form, const QString &component)
{
    QObject *object = componentOf(form, component);
    if (!object)
        return;
    // Buttons are clicked directly; any other component must offer an invokable click method.
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->click();
    else if (!QMetaObject::invokeMethod(object, "click", Qt::DirectConnection))
        failTest(component + u" cannot be clicked"_qs);
}

} // namespace Wardwright
