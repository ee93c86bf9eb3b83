// What unit gkActnLst registers with a design host.
#include <Wardwright/gkActnLst.h>

#include <Wardwright/registration.h>

namespace Wardwright::gkActnLst {

void Register()
{
    RegisterComponents<TgkActionList>(QStringLiteral("Security"));
    RegisterActions<TgkAction>(QString(), &TgkActionList::staticMetaObject);
}

} // namespace Wardwright::gkActnLst
