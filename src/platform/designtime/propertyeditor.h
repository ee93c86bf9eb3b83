#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QFlags>
#include <QList>
#include <QString>

namespace Wardwright {

class Component;
class Designer;

// Edits one property of the components selected in a design host. The host creates an
// editor for each use from the registered class (RegisterPropertyEditor), asks it for its
// attributes to decide how the property's row looks, and calls Edit() when the row's
// ellipsis button is pressed. The editor keeps references to the designer and the
// components; it owns neither.
class WARDWRIGHT_PLATFORM_EXPORT PropertyEditor
{
public:
    enum class Attribute {
        Dialog = 0x1, // the row shows an ellipsis button that runs Edit()
    };
    Q_DECLARE_FLAGS(Attributes, Attribute)

    // components is the selection, in the order selected; it must not be empty.
    PropertyEditor(Designer &designer, const QList<Component *> &components, const QString &propertyName);
    virtual ~PropertyEditor();

    PropertyEditor(const PropertyEditor &) = delete;
    PropertyEditor &operator=(const PropertyEditor &) = delete;

    // None by default: the host edits the value in place.
    virtual Attributes GetAttributes() const;
    // Opens the property's dialog. The base does nothing.
    virtual void Edit();

    // The index-th component selected. Throws Exception when there is none at that index.
    Component *GetComponent(int index) const;
    int componentCount() const { return static_cast<int>(m_components.size()); }
    const QString &propertyName() const { return m_propertyName; }
    Designer &designer() const { return m_designer; }

    // Tells the designer that the form changed.
    void Modified();

private:
    Designer &m_designer;
    QList<Component *> m_components;
    QString m_propertyName;
};

} // namespace Wardwright

Q_DECLARE_OPERATORS_FOR_FLAGS(Wardwright::PropertyEditor::Attributes)
