/*
 * Holds a property editor's selection and passes Modified() on to its designer; the defaults offer
 * no attributes and an empty Edit().
 */
#include <Wardwright/propertyeditor.h>

#include <Wardwright/designer.h>
#include <Wardwright/exception.h>

namespace Wardwright {

PropertyEditor::PropertyEditor(Designer &designer, const QList<Component *> &components, const QString &propertyName)
    : m_designer(designer)
    , m_components(components)
    , m_propertyName(propertyName)
{
    // Refusing null entries here means GetComponent() never hands out a null component.
    if (m_components.isEmpty() || m_components.contains(nullptr))
        throw Exception("A property editor needs the components it edits");
}

PropertyEditor::~PropertyEditor() = default;

PropertyEditor::Attributes PropertyEditor::GetAttributes() const
{
    return {};
}

void PropertyEditor::Edit()
{
}

Component *PropertyEditor::GetComponent(int index) const
{
    // A bad index throws Exception instead of reaching QList::at.
    if (index < 0 || index >= m_components.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return m_components.at(index);
}

void PropertyEditor::Modified()
{
    m_designer.Modified();
}

} // namespace Wardwright
