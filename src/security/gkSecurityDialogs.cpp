/*
 * Binding the logon object stores pointers to the component and its two templates, and seeds the
 * built-in supervisor when the option asks for it.
 */
#include "gkSecurityDialogs.h"

#include "gkSecurity.h"
#include "gkSecurityTemplate.h"

namespace Wardwright {

void TgkSecurityDialogs::SetSecurityObject(TgkSecurity *Security)
{
    FSecurity = Security;
    FUserTemplate = &Security->UserTemplate();
    FSecurityTemplate = &Security->SecurityTemplate();
    // Only an empty user template is seeded; existing users are never touched.
    if (FUserTemplate->Count() == 0 && Security->Options().testFlag(gkSecurity::soCreateSupervisorIfMissing))
        FUserTemplate->AddUserToUserTemplate(*FSecurityTemplate, "Supervisor", "", true, pgSupervisor);
}

} // namespace Wardwright
