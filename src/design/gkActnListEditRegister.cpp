// The editors of unit gkActnListEdit and what it registers with a design host.
#include <Wardwright/gkActnListEdit.h>

#include <Wardwright/registration.h>

namespace Wardwright {

void TgkActionListEdit::Edit()
{
    // Double-clicking runs verb 0, which is the base editor's verb, not the designer.
    ExecuteVerb(0);
}

void TgkActionListEdit::ExecuteVerb(int Index)
{
    // Verb 1 opens the designer; any other index, including 0, goes to the base editor.
    if (Index == 1)
        openDesigner();
    else
        ComponentEditor::ExecuteVerb(Index);
}

QString TgkActionListEdit::GetVerb(int Index) const
{
    return Index == 1 ? QStringLiteral("Edit gkActionList Template") : ComponentEditor::GetVerb(Index);
}

int TgkActionListEdit::GetVerbCount() const
{
    return 2;
}

void gkActnListEdit::Register()
{
    // Registers the editor for properties of type TgkActionListDesigner* named ActionListDesigner
    // on TgkActionList.
    RegisterPropertyEditor<TgkActionListProperty>(QMetaType::fromType<TgkActionListDesigner *>(),
                                                  &TgkActionList::staticMetaObject, QStringLiteral("ActionListDesigner"));
}

} // namespace Wardwright
