#pragma once

#include <Wardwright/wardwright_platform_export.h>

namespace Wardwright {

// Registers every platform component class that a form file may hold with the class
// registry. The registry calls it once by itself before its first lookup, so that the
// classes stay linked in from the static library; each platform class that form files
// hold is added here.
WARDWRIGHT_PLATFORM_EXPORT void registerPlatformClasses();

} // namespace Wardwright
