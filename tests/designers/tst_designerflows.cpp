// The three designers through the real modal loops, with no scripted responder: a question
// answered Cancel keeps the designer open, OK changes the designed form and Cancel nothing.
#include "controllistentries.h"
#include "designform.h"
#include "modalsteps.h"
#include "securityfixtures.h"

#include <Wardwright/button.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnEdit.h>
#include <Wardwright/gkActnListEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecEdit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/platformclasses_p.h>
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QStyle>
#include <QTest>

#include <optional>

using namespace Wardwright;

namespace {

// Builds a ModalSteps match that accepts a widget only when qobject_cast finds it is a T, so each
// step waits for the right modal form.
template<typename T>
ModalSteps::Match formOf()
{
    return [](QWidget *widget) { return qobject_cast<T *>(widget) != nullptr; };
}

// Ticks the check box of the control's entry with the mouse.
void tick(QWidget *widget, const QString &control)
{
    // The static cast assumes the widget is a ControlListEditor; the action list designer and the
    // action designer are both passed here.
    auto &editor = static_cast<ControlListEditor &>(*widget);
    QListWidget *list = editor.clbActions;
    // entryOf gives the control's row; the click lands half an indicator width plus 3 pixels in
    // from the row's left edge, e.g. a left of 0 with a 13-pixel indicator gives x = 6 + 3 = 9, at
    // the row's vertical centre.
    const QRect entry = list->visualItemRect(list->item(entryOf(editor, control)));
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(entry.left() + indicator / 2 + 3, entry.center().y()));
}

} // namespace

class TestDesignerFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerPlatformClasses();
        registerSecurityClasses();
        // TDesignForm joins the class registry next to the platform and security classes before
        // any form file is read.
        ClassRegistry::registerClass<TDesignForm>();
    }

    void init()
    {
        m_store.emplace();
        m_form = std::make_unique<TDesignForm>();
        // Each test starts from the same form file, read in designing mode into a new TDesignForm.
        FormFile::readFileInto(*m_form, QStringLiteral(DESIGN_FORM_FILE), FormFile::Mode::Designing);
    }

    void cleanup()
    {
        // The form goes before the store, and the last check fails if any designer window is still
        // open.
        m_form.reset();
        m_store.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Shared by all three _data slots, so each designer runs once closed with btnOK and once with
    // btnCancel.
    void designers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << u"btnOK"_qs;
        QTest::newRow("Cancel") << u"btnCancel"_qs;
    }

    void securityTemplateDesigner_data() { designers_data(); }
    void securityTemplateDesigner()
    {
        QFETCH(QString, button);
        auto *security = m_form->findComponent<TgkSecurity>(u"gkSecurity1");
        QVERIFY(security);
        Fixtures::buildSecurityTemplate(security->SecurityTemplate());
        // Tag and node count are taken before the designer opens, so the checks after it can
        // compare against them.
        const int tag = security->tag();
        const int nodes = security->SecurityTemplate().Count();
        const QString question = u"Do you really want to clear the Security Template?"_qs;
        const auto clear = [](QWidget *form) { ModalSteps::click(form, u"SpeedButton2"_qs); };

        // The first Clear is answered Cancel and the designer must still be up for the second
        // Clear, which is answered OK; the last step sees an empty working copy and closes the
        // designer with the row's button.
        ModalSteps steps;
        steps.then(formOf<TgkSecurityTemplateEditor>(), clear)
            .answer(question, QMessageBox::Cancel)
            .then(formOf<TgkSecurityTemplateEditor>(), clear)
            .answer(question, QMessageBox::Ok)
            .then(formOf<TgkSecurityTemplateEditor>(), [&](QWidget *form) {
                QCOMPARE(static_cast<TgkSecurityTemplateEditor *>(form)->WorkingCopy().Count(), 0);
                ModalSteps::click(form, button);
            });
        // The steps are started before the blocking call, because EditSecurityTemplate runs the
        // modal loop that the steps drive.
        steps.start();
        const bool ok = button == u"btnOK"_qs;
        QCOMPARE(EditSecurityTemplate(*security), ok);
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // OK leaves the component with no nodes and its tag one higher; Cancel leaves both as they
        // were.
        QCOMPARE(security->SecurityTemplate().Count(), ok ? 0 : nodes);
        QCOMPARE(security->tag(), ok ? tag + 1 : tag);
    }

    void actionListDesigner_data() { designers_data(); }
    void actionListDesigner()
    {
        QFETCH(QString, button);
        ModalSteps steps;
        // Ticks B1 in the list designer, then closes it with the row's button.
        steps.then(formOf<TgkActionListEditor>(), [&](QWidget *form) {
            tick(form, u"B1"_qs);
            ModalSteps::click(form, button);
        });
        steps.start();
        const bool ok = button == u"btnOK"_qs;
        QCOMPARE(EditActionList(*m_form->findComponent<TgkActionList>(u"gkActionList1")), ok);
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // B1's action turns into a TgkAction only when the designer was closed with OK.
        QCOMPARE(qobject_cast<TgkAction *>(m_form->findComponent<Button>(u"B1")->action()) != nullptr, ok);
    }

    void actionDesigner_data() { designers_data(); }
    void actionDesigner()
    {
        QFETCH(QString, button);
        auto *action = m_form->findComponent<TgkAction>(u"A2");
        ModalSteps steps;
        steps.then(formOf<TgkActionEditor>(), [&](QWidget *form) {
            tick(form, u"B1"_qs);
            ModalSteps::click(form, button);
        });
        steps.start();
        const bool ok = button == u"btnOK"_qs;
        QCOMPARE(EditLinkedControls(*action), ok);
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        // Only after OK is B1 linked to exactly A2.
        QCOMPARE(m_form->findComponent<Button>(u"B1")->action() == action, ok);
    }

private:
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::unique_ptr<Form> m_form;
};

QTEST_MAIN(TestDesignerFlows)
#include "tst_designerflows.moc"
