#pragma once

// The exports of the design-time plug-in gkWardwright70D, as a design host sees them after
// loading the library. Every name below is exported with C linkage.
//
// A host resolves PackageDescription and reads it, calls Initialize, then for each contained
// unit in the description's order resolves "<unit>_Register" and calls it when the unit has
// one. Before unloading it calls Finalize. Initialize and Finalize nest: the units are
// initialised by the first Initialize and finalised by the matching last Finalize.

#include <Wardwright/gkwardwright70d_export.h>

extern "C" {

// One unit of the package's unit table; a routine is null when the unit needs none.
struct WardwrightPackageUnit
{
    const char *name;
    void (*initialize)();
    void (*finalize)();
};

// The unit table in initialisation order: each unit after the units it uses.
struct WardwrightPackageInfoTable
{
    int unitCount;
    const WardwrightPackageUnit *units;
};

enum WardwrightPackageFlags : unsigned {
    WardwrightPackageNeverBuild = 0x1,  // the host never rebuilds it
    WardwrightPackageDesignOnly = 0x2,  // usable at design time only
    WardwrightPackageRunOnly = 0x4,     // usable as a run-time package only
    WardwrightPackageLibrary = 0x8,     // a package library, not a program
    WardwrightPackageCompiled = 0x10,   // produced by the compiler, not by a host
};

enum WardwrightUnitFlags : unsigned {
    WardwrightUnitMain = 0x1,   // the unit the package is named after
    WardwrightUnitPackage = 0x2, // the package's own unit
};

struct WardwrightContainedUnit
{
    const char *name;
    unsigned flags; // WardwrightUnitFlags
};

// What a host reads before it initialises the package.
struct WardwrightPackageDescription
{
    unsigned flags; // WardwrightPackageFlags
    int requiredCount;
    const char *const *required; // the packages it needs, in loading order
    int containedCount;
    const WardwrightContainedUnit *contained;
    unsigned short fileVersion[4];
};

GKWARDWRIGHT70D_EXPORT extern const WardwrightPackageDescription PackageDescription;

GKWARDWRIGHT70D_EXPORT const WardwrightPackageInfoTable *GetPackageInfoTable();
GKWARDWRIGHT70D_EXPORT void Initialize();
GKWARDWRIGHT70D_EXPORT void Finalize();

GKWARDWRIGHT70D_EXPORT void gkActnLst_Register();
GKWARDWRIGHT70D_EXPORT void gkSecurity_Register();
GKWARDWRIGHT70D_EXPORT void gkSecEdit_Register();
GKWARDWRIGHT70D_EXPORT void gkActnListEdit_Register();
GKWARDWRIGHT70D_EXPORT void gkActnEdit_Register();

} // extern "C"
