#pragma once

namespace Wardwright {

// Puts the platform's own component classes on the palette pages "Standard", "Additional",
// "Win32" and "Dialogs", as a design package puts its own. Calling it again changes
// nothing.
void registerPlatformPalette();

} // namespace Wardwright
