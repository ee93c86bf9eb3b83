// What unit gkSecEdit registers with a design host.
#include <Wardwright/gkSecEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void gkSecEdit::Register()
{
    RegisterPropertyEditor<TgkSecurityTemplateProperty>(QMetaType::fromType<TgkSecurityTemplate *>(),
                                                        &TgkSecurity::staticMetaObject, QStringLiteral("SecurityTemplate"));
    RegisterComponentEditor<TgkSecurityTemplateEdit>(&TgkSecurity::staticMetaObject);
}

} // namespace Wardwright
