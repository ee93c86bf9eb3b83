// The design-time plug-in: the package tables and the registration procedures of its units.
#include <Wardwright/gkWardwright70D.h>

#include <Wardwright/gkActnEdit.h>
#include <Wardwright/gkActnListEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecEdit.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/registration.h>
#include <Wardwright/securityclasses.h>

#include <iterator>

namespace {

const char *const Requires[] = {"vclx70", "vclactnband70", "rtl70", "vcl70", "designide70"};

const WardwrightContainedUnit Contains[] = {
    {"gkWardwright70D", WardwrightUnitMain | WardwrightUnitPackage},
    {"gkMisc", 0},
    {"gkActnLst", 0},
    {"gkSecurity", 0},
    {"gkDlgSecurity", 0},
    {"gkCript", 0},
    {"SysInit", 0},
    {"gkUserPasswordDlg", 0},
    {"gkNewUserDlg", 0},
    {"gkEntryPasswordDlg", 0},
    {"gkActnEdit", 0},
    {"gkActnListEdit", 0},
    {"gkSecEdit", 0},
};

// The package unit makes the system's classes known to the class registry, so that the
// host can read and create them; finalising withdraws what the units registered with the
// host, whose editors live in the libraries that leave with the plug-in, and leaves the
// registrations of other plug-ins alone.
void initializePackageUnit()
{
    Wardwright::registerSecurityClasses();
}

void finalizePackageUnit()
{
    for (const QMetaObject *meta : {&Wardwright::TgkSecurity::staticMetaObject, &Wardwright::TgkActionList::staticMetaObject,
                                    &Wardwright::TgkAction::staticMetaObject})
        Wardwright::DesignRegistry::unregisterClass(meta);
}

const WardwrightPackageUnit Units[] = {
    {"gkActnLst", nullptr, nullptr},
    {"gkNewUserDlg", nullptr, nullptr},
    {"gkCript", nullptr, nullptr},
    {"gkUserPasswordDlg", nullptr, nullptr},
    {"gkDlgSecurity", nullptr, nullptr},
    {"gkEntryPasswordDlg", nullptr, nullptr},
    {"gkSecurity", nullptr, nullptr},
    {"gkSecEdit", nullptr, nullptr},
    {"gkActnListEdit", nullptr, nullptr},
    {"gkActnEdit", nullptr, nullptr},
    {"gkMisc", nullptr, nullptr},
    {"gkWardwright70D", &initializePackageUnit, &finalizePackageUnit},
};

const WardwrightPackageInfoTable InfoTable = {int(std::size(Units)), Units};

int initCount = 0;

} // namespace

extern "C" {

const WardwrightPackageDescription PackageDescription = {
    WardwrightPackageNeverBuild | WardwrightPackageLibrary | WardwrightPackageCompiled,
    int(std::size(Requires)),
    Requires,
    int(std::size(Contains)),
    Contains,
    {3, 0, 0, 0},
};

const WardwrightPackageInfoTable *GetPackageInfoTable()
{
    return &InfoTable;
}

void Initialize()
{
    if (initCount++ > 0)
        return;
    for (const WardwrightPackageUnit &unit : Units) {
        if (unit.initialize)
            unit.initialize();
    }
}

void Finalize()
{
    if (initCount == 0 || --initCount > 0)
        return;
    for (auto unit = std::rbegin(Units); unit != std::rend(Units); ++unit) {
        if (unit->finalize)
            unit->finalize();
    }
}

void gkActnLst_Register()
{
    Wardwright::gkActnLst::Register();
}

void gkSecurity_Register()
{
    Wardwright::gkSecurity::Register();
}

void gkSecEdit_Register()
{
    Wardwright::gkSecEdit::Register();
}

void gkActnListEdit_Register()
{
    Wardwright::gkActnListEdit::Register();
}

void gkActnEdit_Register()
{
    Wardwright::gkActnEdit::Register();
}

} // extern "C"
