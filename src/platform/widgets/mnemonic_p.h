#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QString>

namespace Wardwright {

// A caption as a menu shows it: an '&' marks the character after it as the key that
// chooses the item and is not shown itself, "&&" shows one '&', and an '&' at the end
// shows nothing. What is stored keeps the marks; only views that show a caption as plain
// text need this.
WARDWRIGHT_PLATFORM_EXPORT QString displayedCaption(const QString &caption);

} // namespace Wardwright
