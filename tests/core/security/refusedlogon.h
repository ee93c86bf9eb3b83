#pragma once

// A silent logon that fails: the logon dialog then opens, and is cancelled through the
// real nested event loop.

#include "modalsteps.h"

#include <Wardwright/gkSecurity.h>

namespace Fixtures {

inline bool refusedLogon(Wardwright::TgkSecurity &security, const QString &name, const QString &password)
{
    ModalSteps steps;
    steps.then(ModalSteps::form(u"dlgPassword"_qs), [](QWidget *form) { ModalSteps::click(form, u"btnCancel"_qs); });
    steps.start();
    const bool loggedOn = security.Logon(name, password, true);
    return !loggedOn && steps.done();
}

} // namespace Fixtures
