// The editors of unit gkActnEdit and what it registers with a design host.
#include <Wardwright/gkActnEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void TgkActionEdit::Edit()
{
    ExecuteVerb(0);
}

void TgkActionEdit::ExecuteVerb(int Index)
{
    if (Index == 1)
        openDesigner();
    else
        ComponentEditor::ExecuteVerb(Index);
}

QString TgkActionEdit::GetVerb(int Index) const
{
    return Index == 1 ? QStringLiteral("Edit gkAction Linked Controls") : ComponentEditor::GetVerb(Index);
}

int TgkActionEdit::GetVerbCount() const
{
    return 2;
}

void gkActnEdit::Register()
{
    RegisterPropertyEditor<TgkActionProperty>(QMetaType::fromType<QString>(), &TgkAction::staticMetaObject,
                                              QStringLiteral("ActionDesigner"));
}

} // namespace Wardwright
