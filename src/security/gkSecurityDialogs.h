#pragma once

#include <QString>

namespace Wardwright {

class TgkSecurity;
class TgkSecurityTemplate;

// The logon object of a security component: it checks a proposed user silently or runs
// the logon dialog, and it creates the built-in "Supervisor" in an empty user template.
// Created unbound with its component and bound once by the component's start-up; it holds
// references to the component and its templates and owns nothing.
class TgkSecurityDialogs
{
public:
    TgkSecurityDialogs() = default;
    TgkSecurityDialogs(const TgkSecurityDialogs &) = delete;
    TgkSecurityDialogs &operator=(const TgkSecurityDialogs &) = delete;

    // Binds to Security and its templates; with soCreateSupervisorIfMissing an empty user
    // template receives "Supervisor" (empty password, every item granted, pgSupervisor).
    void SetSecurityObject(TgkSecurity *Security);
    bool IsBound() const { return FSecurity != nullptr; }

private:
    TgkSecurity *FSecurity = nullptr;
    TgkSecurityTemplate *FUserTemplate = nullptr;
    TgkSecurityTemplate *FSecurityTemplate = nullptr;
};

} // namespace Wardwright
