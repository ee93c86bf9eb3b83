#pragma once

#include <Wardwright/wardwright_core_export.h>

namespace Wardwright {

// Registers the system's component classes (TgkSecurity, TgkActionList, TgkAction) with
// the class registry, so that form files may hold them. An application calls it once
// before it reads a form file that names them; calling it again does no harm.
WARDWRIGHT_CORE_EXPORT void registerSecurityClasses();

} // namespace Wardwright
