// What unit gkSecurity registers with a design host.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/registration.h>

namespace Wardwright::gkSecurity {

void Register()
{
    RegisterComponents<TgkSecurity>(QStringLiteral("Security"));
}

} // namespace Wardwright::gkSecurity
