#pragma once

namespace Wardwright {

// Result of a modal form or message box. None keeps a modal form open.
enum class ModalResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

} // namespace Wardwright
