// The editors of unit gkSecEdit and what it registers with a design host.
#include <Wardwright/gkSecEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void TgkSecurityTemplateEdit::Edit()
{
    ExecuteVerb(0);
}

void TgkSecurityTemplateEdit::ExecuteVerb(int Index)
{
    // Verb 0, the only verb, opens the designer; any other index does nothing.
    if (Index == 0)
        openDesigner();
}

QString TgkSecurityTemplateEdit::GetVerb(int) const
{
    // Every index gets the same caption, since there is only one verb.
    return QStringLiteral("Security Template Editor");
}

int TgkSecurityTemplateEdit::GetVerbCount() const
{
    return 1;
}

void gkSecEdit::Register()
{
    RegisterPropertyEditor<TgkSecurityTemplateProperty>(QMetaType::fromType<TgkSecurityTemplate *>(),
                                                        &TgkSecurity::staticMetaObject, QStringLiteral("SecurityTemplate"));
    // Also registers the component editor, so double-clicking a TgkSecurity opens the template
    // designer through Edit.
    RegisterComponentEditor<TgkSecurityTemplateEdit>(&TgkSecurity::staticMetaObject);
}

} // namespace Wardwright
