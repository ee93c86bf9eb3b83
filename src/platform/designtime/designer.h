#pragma once

#include <Wardwright/wardwright_platform_export.h>

namespace Wardwright {

// What a design host offers the editors it opens: the form being designed learns through
// Modified() that an editor changed it, so the host can mark it unsaved and refresh what
// it shows. The host implements it and keeps it alive while its editors run.
class WARDWRIGHT_PLATFORM_EXPORT Designer
{
public:
    virtual ~Designer();

    // Called by an editor after it changed the designed form.
    virtual void Modified() = 0;
};

} // namespace Wardwright
