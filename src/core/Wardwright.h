#pragma once

// The whole public API of the run-time library: the security component with its users
// and rights, secured actions and action lists, the logon dialog, the templates, and
// the platform's form files, forms, actions and per-user store they stand on.
#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securityclasses.h>
#include <Wardwright/userstore.h>
