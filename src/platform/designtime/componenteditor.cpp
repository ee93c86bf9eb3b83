/*
 * Default component editor: Edit() does nothing, there are no verbs, and any verb index gives an
 * empty text and no effect.
 */
#include <Wardwright/componenteditor.h>

namespace Wardwright {

ComponentEditor::ComponentEditor(Designer &designer, Component &component)
    : m_designer(designer)
    , m_component(component)
{
}

ComponentEditor::~ComponentEditor() = default;

void ComponentEditor::Edit()
{
}

int ComponentEditor::GetVerbCount() const
{
    return 0;
}

QString ComponentEditor::GetVerb(int) const
{
    return {};
}

void ComponentEditor::ExecuteVerb(int)
{
}

} // namespace Wardwright
