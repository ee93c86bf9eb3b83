#pragma once

#include <Wardwright/wardwright_platform_export.h>

namespace Wardwright {

// Registers every platform component class that a form file may hold with the class
// registry. It runs by itself when the platform library is loaded, and again harmlessly
// (a class registered twice stays one entry); each platform class that form files hold is
// added here.
WARDWRIGHT_PLATFORM_EXPORT void registerPlatformClasses();

} // namespace Wardwright
