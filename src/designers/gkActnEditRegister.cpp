// What unit gkActnEdit registers with a design host.
#include <Wardwright/gkActnEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void gkActnEdit::Register()
{
    RegisterPropertyEditor<TgkActionProperty>(QMetaType::fromType<QString>(), &TgkAction::staticMetaObject,
                                              QStringLiteral("ActionDesigner"));
}

} // namespace Wardwright
