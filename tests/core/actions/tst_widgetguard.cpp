// A text widget's own Cut and Paste (its keys and its context menu) guarded by the secured
// Cut and Paste commands: refused while the user logged on lacks the right, back once he
// holds it, by real key events and the widget's real menu.

#include "rightsfixture.h"

#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace Wardwright;
using namespace Fixtures;

namespace {

// Cut and Paste carry the IDs of buildSecurityTemplate's Copy and Exit leaves.
constexpr std::int32_t CutId = Copy;
constexpr std::int32_t PasteId = Exit;

QString textOf(QWidget *widget)
{
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return edit->toPlainText();
    return static_cast<QLineEdit *>(widget)->text();
}

void selectAll(QWidget *widget)
{
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        edit->selectAll();
    else
        static_cast<QLineEdit *>(widget)->selectAll();
}

} // namespace

class TestWidgetGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ann holds Cut and Paste, Bob neither. Both widgets hold "text" and the clipboard
    // "pasted"; the secured commands guard the widgets' own Cut and Paste.
    void init()
    {
        m_store.emplace();
        m_form = std::make_unique<Form>();
        m_security = new TgkSecurity(m_form.get());
        m_security->SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
        buildSecurityTemplate(m_security->SecurityTemplate());
        m_security->Start();
        addUserHolding(*m_security, "Ann", {CutId, PasteId});
        addUserHolding(*m_security, "Bob", {});
        auto *list = new TgkActionList(m_form.get());
        list->SeTqnSecurityObject(m_security);
        auto *layout = new QVBoxLayout(m_form.get());
        m_widgets = {new QPlainTextEdit(u"text"_qs), new QLineEdit(u"text"_qs)};
        for (QWidget *widget : m_widgets)
            layout->addWidget(widget);
        const std::pair<std::int32_t, QKeySequence::StandardKey> commands[] = {{CutId, QKeySequence::Cut},
                                                                               {PasteId, QKeySequence::Paste}};
        for (const auto &[id, key] : commands) {
            auto *action = new TgkAction(m_form.get());
            action->setActionList(list);
            action->SetSecurityId(id);
            for (QWidget *widget : m_widgets)
                action->guardWidget(widget, key);
        }
        m_form->show();
    }

    void cleanup()
    {
        m_form.reset();
        m_store.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<int>("widget");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("afterCut");
        QTest::addColumn<QString>("afterPaste");
        for (int widget : {0, 1}) {
            const char *name = widget == 0 ? "plain text edit" : "line edit";
            QTest::addRow("%s, refused", name) << widget << u"Bob"_qs << u"text"_qs << u"text"_qs;
            QTest::addRow("%s, nobody logged on", name) << widget << QString() << u"text"_qs << u"text"_qs;
            QTest::addRow("%s, held", name) << widget << u"Ann"_qs << QString() << u"pasted"_qs;
        }
    }

    void keys()
    {
        QFETCH(int, widget);
        QFETCH(QString, user);
        QFETCH(QString, afterCut);
        QFETCH(QString, afterPaste);
        if (!user.isEmpty())
            QVERIFY(m_security->Logon(user, QString(), true));
        QWidget *edit = m_widgets.at(widget);
        edit->setFocus();
        selectAll(edit);
        QTest::keySequence(edit, QKeySequence::Cut);
        QCOMPARE(textOf(edit), afterCut);
        QApplication::clipboard()->setText(u"pasted"_qs);
        selectAll(edit);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(textOf(edit), afterPaste);
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("widget");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("enabled");
        for (int widget : {0, 1}) {
            const char *name = widget == 0 ? "plain text edit" : "line edit";
            QTest::addRow("%s, refused", name) << widget << u"Bob"_qs << false;
            QTest::addRow("%s, held", name) << widget << u"Ann"_qs << true;
        }
    }

    // The menu the widget shows on a right click, with Cut and Paste enabled as the
    // widget makes them only while the right is held; Copy stays as the widget makes it.
    void contextMenu()
    {
        QFETCH(int, widget);
        QFETCH(QString, user);
        QFETCH(bool, enabled);
        QVERIFY(m_security->Logon(user, QString(), true));
        QApplication::clipboard()->setText(u"pasted"_qs);
        QWidget *edit = m_widgets.at(widget);
        edit->setFocus();
        selectAll(edit);
        QWidget *target = edit;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(edit))
            target = area->viewport();
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);

        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QMap<QString, bool> entries;
        for (QAction *entry : menu->actions())
            entries.insert(entry->text().section(u'\t', 0, 0), entry->isEnabled());
        menu->close();
        QCOMPARE(entries.value(u"Cu&t"_qs), enabled);
        QCOMPARE(entries.value(u"&Paste"_qs), enabled);
        QCOMPARE(entries.value(u"&Copy"_qs), true);
    }

private:
    std::optional<StoreEnvironment> m_store;
    std::unique_ptr<Form> m_form;
    TgkSecurity *m_security = nullptr;
    QList<QWidget *> m_widgets;
};

QTEST_MAIN(TestWidgetGuard)
#include "tst_widgetguard.moc"
