// The registration interface of design-time plug-ins: the palette, the action classes,
// which property and component editors a host finds for a component and its descendants,
// the editors' base behaviour and the modified notification.
#include <Wardwright/action.h>
#include <Wardwright/componenteditor.h>
#include <Wardwright/designer.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/label.h>
#include <Wardwright/propertyeditor.h>
#include <Wardwright/registration.h>

#include <QTest>

using namespace Wardwright;

// An action with a string property of its own, and a descendant of it.
class NotedAction : public Action
{
    Q_OBJECT
    Q_PROPERTY(QString note READ note WRITE setNote)

public:
    // The owner goes to Action unchanged; the note property lets registrations name a string
    // property this class adds.
    explicit NotedAction(Component *owner = nullptr) : Action(owner) {}
    QString note() const { return m_note; }
    void setNote(const QString &note) { m_note = note; }

private:
    QString m_note;
};

// Declares nothing of its own, so it inherits the note property, and a registration for
// NotedAction can reach it as a descendant.
class SpecialAction : public NotedAction
{
    Q_OBJECT

public:
    using NotedAction::NotedAction;
};

namespace {

// Counts Modified calls, so a test can tell whether an editor reported a change through its
// designer.
struct CountingDesigner : Designer
{
    int modified = 0;
    void Modified() override { ++modified; }
};

// Remembers which registration made it and what it was given.
class TaggedPropertyEditor : public PropertyEditor
{
public:
    TaggedPropertyEditor(Designer &d, const QList<Component *> &c, const QString &n, QString tag)
        : PropertyEditor(d, c, n), tag(std::move(tag)) {}
    // Reports a dialog editor, which the selection test checks survives creation through the
    // registry.
    Attributes GetAttributes() const override { return Attribute::Dialog; }
    // Editing only reports a change, so the designer's count shows that Modified reaches the
    // designer the editor was made with.
    void Edit() override { Modified(); }
    QString tag;
};

// Builds a factory whose editors carry the given tag, so a test can tell which registration served
// a lookup.
DesignRegistry::PropertyEditorFactory tagged(const QString &tag)
{
    return [tag](Designer &d, const QList<Component *> &c, const QString &n) {
        return std::unique_ptr<PropertyEditor>(new TaggedPropertyEditor(d, c, n, tag));
    };
}

// Gives an empty string both when no editor was made and when the editor is not a tagged one, so
// the rows compare with "".
QString tagOf(const std::unique_ptr<PropertyEditor> &editor)
{
    auto *t = dynamic_cast<TaggedPropertyEditor *>(editor.get());
    return t ? t->tag : QString();
}

class VerbEditor : public ComponentEditor
{
public:
    using ComponentEditor::ComponentEditor;
    // One verb, so a created editor can be told apart from the base class, which offers none.
    int GetVerbCount() const override { return 1; }
    QString GetVerb(int) const override { return QStringLiteral("Do it"); }
};

} // namespace

class tst_DesignRegistry : public QObject
{
    Q_OBJECT

private slots:
    // The registry is shared across cases, so it is cleared before and after each one to keep
    // registrations from leaking between them.
    void init() { DesignRegistry::clear(); }
    void cleanup() { DesignRegistry::clear(); }

    void paletteKeepsPagesAndClassesInOrder()
    {
        RegisterComponents<NotedAction>(QStringLiteral("Security"));
        RegisterComponents<Label>(QStringLiteral("Standard"));
        // Registering NotedAction again on its own page neither throws nor lists it twice;
        // SpecialAction is appended after it.
        RegisterComponents<SpecialAction, NotedAction>(QStringLiteral("Security"));

        // Pages come back in the order they were first registered.
        QCOMPARE(DesignRegistry::palettePages(), (QStringList{QStringLiteral("Security"), QStringLiteral("Standard")}));
        QCOMPARE(DesignRegistry::paletteClasses(QStringLiteral("Security")),
                 (QList<const QMetaObject *>{&NotedAction::staticMetaObject, &SpecialAction::staticMetaObject}));
        QVERIFY(DesignRegistry::paletteClasses(QStringLiteral("Missing")).isEmpty());
        // Registering a component also makes its class findable by name.
        QCOMPARE(ClassRegistry::find(QStringLiteral("SpecialAction")), &SpecialAction::staticMetaObject);
    }

    void badRegistrationsThrowAndRegisterNothing()
    {
        RegisterComponents<NotedAction>(QStringLiteral("Security"));
        // A class already on one palette page cannot go on another.
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterComponents<NotedAction>(QStringLiteral("Other")));
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterComponents(QString(), {&Label::staticMetaObject}));
        // QObject is not a component class, so registering it throws.
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterComponents(QStringLiteral("Qt"), {&QObject::staticMetaObject}));
        // An empty category is accepted elsewhere, so this throws because Label is not an action
        // class.
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterActions(QString(), {&Label::staticMetaObject}, nullptr));
        // NotedAction has no property named "nothing".
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterPropertyEditor(QMetaType::fromType<QString>(),
                                                                   &NotedAction::staticMetaObject, QStringLiteral("nothing"), tagged("x")));
        // The note property holds a QString, so an editor registered for int does not match it.
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterPropertyEditor(QMetaType::fromType<int>(),
                                                                   &NotedAction::staticMetaObject, QStringLiteral("note"), tagged("x")));
        QVERIFY_THROWS_EXCEPTION(Exception, RegisterComponentEditor(nullptr, [](Designer &d, Component &c) {
                                     return std::make_unique<ComponentEditor>(d, c);
                                 }));
        // Every failed call left the registry as it was: only the first page exists and no action
        // class was added.
        QCOMPARE(DesignRegistry::palettePages(), QStringList{QStringLiteral("Security")});
        QVERIFY(DesignRegistry::actionClasses().isEmpty());
    }

    void actionClassesKeepCategoryAndResourceClass()
    {
        // The resource class is optional; Label is given here only to check that it is kept.
        RegisterActions<NotedAction>(QString(), &Label::staticMetaObject);
        const auto actions = DesignRegistry::actionClasses();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].category, QString());
        QCOMPARE(actions[0].classes, QList<const QMetaObject *>{&NotedAction::staticMetaObject});
        QCOMPARE(actions[0].resourceClass, &Label::staticMetaObject);
    }

    // The editor registered for a class serves its descendants, only for the property
    // named and only with the type registered; the most derived registration wins.
    void propertyEditorIsFoundForClassAndDescendants_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("editor");
        QTest::newRow("registered class") << "NotedAction" << "note" << "noted";
        QTest::newRow("descendant with own registration") << "SpecialAction" << "note" << "special";
        // NotedAction has a caption string property, but no registration names it.
        QTest::newRow("other string property") << "NotedAction" << "caption" << "";
        QTest::newRow("plain action") << "Action" << "caption" << "";
        // Property names are matched case-sensitively.
        QTest::newRow("property name in another case") << "NotedAction" << "NOTE" << "";
    }
    void propertyEditorIsFoundForClassAndDescendants()
    {
        QFETCH(QString, className);
        QFETCH(QString, property);
        QFETCH(QString, editor);
        RegisterComponents<NotedAction, SpecialAction>(QStringLiteral("Security"));
        // SpecialAction is registered before NotedAction, yet it still wins for SpecialAction, so
        // the more derived class decides, not the order of registration.
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &SpecialAction::staticMetaObject, QStringLiteral("note"), tagged("special"));
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &NotedAction::staticMetaObject, QStringLiteral("note"), tagged("noted"));

        Form form;
        // Creating by class name works only because both classes were registered above.
        Component *c = ClassRegistry::create(className, &form);
        CountingDesigner designer;
        QCOMPARE(tagOf(DesignRegistry::createPropertyEditor(designer, {c}, property)), editor);
    }

    void propertyEditorSeesTheSelectionInOrderAndReportsModified()
    {
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &NotedAction::staticMetaObject, QStringLiteral("note"), tagged("noted"));
        Form form;
        NotedAction first(&form), second(&form);
        SpecialAction special(&form);
        CountingDesigner designer;

        auto editor = DesignRegistry::createPropertyEditor(designer, {&first, &second}, QStringLiteral("note"));
        QVERIFY(editor);
        QCOMPARE(editor->GetAttributes(), PropertyEditor::Attributes(PropertyEditor::Attribute::Dialog));
        QCOMPARE(editor->GetComponent(0), &first);
        QCOMPARE(editor->GetComponent(1), &second);
        // An index past the selection throws rather than returning null.
        QVERIFY_THROWS_EXCEPTION(Exception, editor->GetComponent(2));
        editor->Edit();
        QCOMPARE(designer.modified, 1);

        // A selection that two registrations would serve gets no editor.
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &SpecialAction::staticMetaObject, QStringLiteral("note"), tagged("special"));
        // NotedAction's editor would serve first and SpecialAction's would serve special; two
        // different registrations for one selection give none.
        QVERIFY(!DesignRegistry::createPropertyEditor(designer, {&first, &special}, QStringLiteral("note")));
        // An empty property name registers every property of that type.
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &Action::staticMetaObject, QString(), tagged("any"));
        // The empty-name registration on Action serves a property that no named registration
        // covers.
        QCOMPARE(tagOf(DesignRegistry::createPropertyEditor(designer, {&first}, QStringLiteral("hint"))), QStringLiteral("any"));
    }

    // A plug-in withdraws its own classes; what others registered stays.
    void unregisteringAClassLeavesTheOthers()
    {
        RegisterComponents<NotedAction>(QStringLiteral("Security"));
        RegisterComponents<SpecialAction>(QStringLiteral("Extra"));
        RegisterComponents<Label>(QStringLiteral("Standard"));
        RegisterActions<NotedAction, SpecialAction>(QString(), nullptr);
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &NotedAction::staticMetaObject, QStringLiteral("note"), tagged("noted"));
        RegisterPropertyEditor(QMetaType::fromType<QString>(), &SpecialAction::staticMetaObject, QStringLiteral("note"), tagged("special"));
        RegisterComponentEditor<VerbEditor>(&NotedAction::staticMetaObject);

        DesignRegistry::unregisterClass(&NotedAction::staticMetaObject);
        DesignRegistry::unregisterClass(&SpecialAction::staticMetaObject);
        // Withdrawing both action classes removes the pages only they were on, while Standard
        // stays.
        QCOMPARE(DesignRegistry::palettePages(), QStringList{QStringLiteral("Standard")});
        QVERIFY(DesignRegistry::actionClasses().isEmpty());
        Form form;
        SpecialAction special(&form);
        CountingDesigner designer;
        // The property editors registered for both classes are gone, so no lookup finds one.
        QVERIFY(!DesignRegistry::createPropertyEditor(designer, {&special}, QStringLiteral("note")));
        // Unregistering NotedAction also drops the component editor registered for it, which
        // SpecialAction would otherwise inherit.
        QVERIFY(!DesignRegistry::createComponentEditor(designer, special));
    }

    void componentEditorBaseOffersNoVerbAndDescendantsShareRegistration()
    {
        Form form;
        NotedAction noted(&form);
        SpecialAction special(&form);
        Label label(&form);
        CountingDesigner designer;

        ComponentEditor base(designer, noted);
        QCOMPARE(base.GetVerbCount(), 0);
        QCOMPARE(base.GetVerb(0), QString());
        base.ExecuteVerb(0);
        base.Edit();
        // The base editor's Edit and ExecuteVerb do nothing that reports a change.
        QCOMPARE(designer.modified, 0);
        QCOMPARE(&base.component(), &noted);

        RegisterComponentEditor<VerbEditor>(&NotedAction::staticMetaObject);
        // The editor registered for NotedAction also serves SpecialAction, its descendant, and is
        // bound to the component it was asked for.
        auto editor = DesignRegistry::createComponentEditor(designer, special);
        QVERIFY(editor);
        QCOMPARE(editor->GetVerb(0), QStringLiteral("Do it"));
        QCOMPARE(&editor->component(), &special);
        // Label does not descend from NotedAction, so no editor is found for it.
        QVERIFY(!DesignRegistry::createComponentEditor(designer, label));
    }
};

QTEST_MAIN(tst_DesignRegistry)
#include "tst_designregistry.moc"
