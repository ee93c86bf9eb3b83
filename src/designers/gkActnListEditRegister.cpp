// What unit gkActnListEdit registers with a design host.
#include <Wardwright/gkActnListEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void gkActnListEdit::Register()
{
    RegisterPropertyEditor<TgkActionListProperty>(QMetaType::fromType<TgkActionListDesigner *>(),
                                                  &TgkActionList::staticMetaObject, QStringLiteral("ActionListDesigner"));
}

} // namespace Wardwright
