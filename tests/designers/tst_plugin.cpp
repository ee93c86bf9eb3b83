// The design-time plug-in loaded from its built path as a design host loads it: its package
// description, its unit table, Initialize and Finalize, and what its units register.
#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/componenteditor.h>
#include <Wardwright/designer.h>
#include <Wardwright/form.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkWardwright70D.h>
#include <Wardwright/propertyeditor.h>
#include <Wardwright/registration.h>

#include <QLibrary>
#include <QStandardPaths>
#include <QTest>

using namespace Wardwright;

namespace {

// Editors need a host to report to; this one ignores every Modified call.
struct NullDesigner : Designer
{
    void Modified() override {}
};

// Turns count Latin-1 C strings into a list; a count of zero gives an empty list.
QStringList names(const char *const *items, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QString::fromLatin1(items[i]));
    return out;
}

} // namespace

class TestPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void describesThePackage();
    void unitTableInInitialisationOrder();
    void initializeAndFinalizeNest();
    void unitsRegisterTheComponentsAndEditors();

private:
    // Casts the resolved symbol to F; a missing export stops the whole run through qFatal instead
    // of failing one test.
    template<typename F>
    F *resolve(const char *symbol)
    {
        auto *f = reinterpret_cast<F *>(m_library.resolve(symbol));
        if (!f)
            qFatal("%s is not exported", symbol);
        return f;
    }
    // Calls Initialize, then the Register procedure of every contained unit that has one,
    // in the description's order; answers the units registered.
    QStringList registerAll();
    // The exported package description (data, resolved like a routine).
    const WardwrightPackageDescription *description()
    {
        return reinterpret_cast<const WardwrightPackageDescription *>(m_library.resolve("PackageDescription"));
    }

    // Loaded once in initTestCase and left loaded across all the tests; cleanup only empties the
    // registry.
    QLibrary m_library;
};

void TestPlugin::initTestCase()
{
    // Test mode points the standard locations at test folders before the plug-in is loaded.
    QStandardPaths::setTestModeEnabled(true);
    m_library.setFileName(QStringLiteral(PLUGIN_PATH));
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
}

void TestPlugin::cleanup()
{
    DesignRegistry::clear();
}

void TestPlugin::describesThePackage()
{
    const WardwrightPackageDescription *d = description();
    QVERIFY(d);
    // Exactly these three flags, with no other bit set.
    QCOMPARE(d->flags, unsigned(WardwrightPackageNeverBuild | WardwrightPackageLibrary | WardwrightPackageCompiled));
    QCOMPARE(names(d->required, d->requiredCount),
             (QStringList{"vclx70", "vclactnband70", "rtl70", "vcl70", "designide70"}));
    QStringList contained;
    for (int i = 0; i < d->containedCount; ++i)
        contained.append(QString::fromLatin1(d->contained[i].name));
    // Listed in description order, starting with the package's own unit, which alone carries the
    // main and package flags checked next.
    QCOMPARE(contained, (QStringList{"gkWardwright70D", "gkMisc", "gkActnLst", "gkSecurity", "gkDlgSecurity", "gkCript",
                                     "SysInit", "gkUserPasswordDlg", "gkNewUserDlg", "gkEntryPasswordDlg",
                                     "gkActnEdit", "gkActnListEdit", "gkSecEdit"}));
    QCOMPARE(d->contained[0].flags, unsigned(WardwrightUnitMain | WardwrightUnitPackage));
    // The four-part file version, copied element by element into a list.
    QCOMPARE((QList<unsigned short>(std::begin(d->fileVersion), std::end(d->fileVersion))),
             (QList<unsigned short>{3, 0, 0, 0}));
}

void TestPlugin::unitTableInInitialisationOrder()
{
    // decltype gives the routine's function type; its table lists the units in initialisation
    // order, which differs from the description's order.
    const WardwrightPackageInfoTable *table = resolve<decltype(GetPackageInfoTable)>("GetPackageInfoTable")();
    QStringList units;
    for (int i = 0; i < table->unitCount; ++i)
        units.append(QString::fromLatin1(table->units[i].name));
    QCOMPARE(units, (QStringList{"gkActnLst", "gkNewUserDlg", "gkCript", "gkUserPasswordDlg", "gkDlgSecurity",
                                 "gkEntryPasswordDlg", "gkSecurity", "gkSecEdit", "gkActnListEdit", "gkActnEdit",
                                 "gkMisc", "gkWardwright70D"}));
}

// The first Initialize makes the system's classes known; only the last Finalize withdraws
// the package's registrations, and those of others stay.
void TestPlugin::initializeAndFinalizeNest()
{
    // Resolved once and called three times, matching the two Initialize calls plus one extra.
    auto *finalize = resolve<decltype(Finalize)>("Finalize");
    // A registration from outside the package, made before the plug-in registers anything.
    RegisterComponents<Action>(u"Standard"_qs);
    registerAll();
    // A second Initialize on top of the one inside registerAll, so two Finalize calls are needed
    // to balance them.
    resolve<decltype(Initialize)>("Initialize")();
    QCOMPARE(ClassRegistry::find(u"TgkSecurity"_qs), &TgkSecurity::staticMetaObject);
    // After one Finalize one Initialize is still open, so both pages stay.
    finalize();
    QCOMPARE(DesignRegistry::palettePages(), (QStringList{u"Standard"_qs, u"Security"_qs}));
    finalize();
    // The second Finalize removes the Security page and leaves the Standard page registered from
    // outside.
    QCOMPARE(DesignRegistry::palettePages(), QStringList{u"Standard"_qs});
    finalize(); // unbalanced: nothing to do
}

// Symbols are built as the unit name plus "_Register", e.g. "gkSecEdit_Register"; units without
// such an export are skipped, so the answer keeps description order but lists only units that have
// one.
QStringList TestPlugin::registerAll()
{
    resolve<decltype(Initialize)>("Initialize")();
    const WardwrightPackageDescription *d = description();
    QStringList registered;
    for (int i = 0; i < d->containedCount; ++i) {
        const QByteArray symbol = QByteArray(d->contained[i].name) + "_Register";
        if (auto *reg = reinterpret_cast<void (*)()>(m_library.resolve(symbol.constData()))) {
            reg();
            registered.append(QString::fromLatin1(d->contained[i].name));
        }
    }
    return registered;
}

void TestPlugin::unitsRegisterTheComponentsAndEditors()
{
    // Five of the thirteen contained units export a Register procedure, in the order they hold in
    // the description.
    QCOMPARE(registerAll(), (QStringList{"gkActnLst", "gkSecurity", "gkActnEdit", "gkActnListEdit", "gkSecEdit"}));
    QCOMPARE(DesignRegistry::palettePages(), QStringList{u"Security"_qs});
    QCOMPARE(DesignRegistry::paletteClasses(u"Security"_qs),
             (QList<const QMetaObject *>{&TgkActionList::staticMetaObject, &TgkSecurity::staticMetaObject}));

    // A local form in design state; the components are parented to it and go with it at the end of
    // the test.
    Form form;
    form.setDesigning(true);
    auto *security = new TgkSecurity(&form);
    auto *list = new TgkActionList(&form);
    auto *secured = new TgkAction(&form);
    secured->setActionList(list);
    auto *plain = new Action(&form);
    NullDesigner designer;
    QVERIFY(DesignRegistry::createPropertyEditor(designer, {secured}, u"ActionDesigner"_qs));
    // Another string property of a secured action, and the same property on a plain action, get no
    // editor.
    QVERIFY(!DesignRegistry::createPropertyEditor(designer, {secured}, u"caption"_qs));
    QVERIFY(!DesignRegistry::createPropertyEditor(designer, {plain}, u"caption"_qs));
    QVERIFY(DesignRegistry::createPropertyEditor(designer, {security}, u"SecurityTemplate"_qs));
    QVERIFY(DesignRegistry::createPropertyEditor(designer, {list}, u"ActionListDesigner"_qs));

    auto editor = DesignRegistry::createComponentEditor(designer, *security);
    QVERIFY(editor);
    QCOMPARE(editor->GetVerbCount(), 1);
    QCOMPARE(editor->GetVerb(0), u"Security Template Editor"_qs);
    // Balances the Initialize that registerAll made.
    resolve<decltype(Finalize)>("Finalize")();
}

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
