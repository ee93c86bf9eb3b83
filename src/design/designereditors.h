#pragma once

#include <Wardwright/componenteditor.h>
#include <Wardwright/designer.h>
#include <Wardwright/exception.h>
#include <Wardwright/propertyeditor.h>

#include <QMetaObject>

namespace Wardwright {

// The component an editor works on as the class its designer opens on. Throws Exception
// when it is another class, which only a registration for the wrong class can cause.
template<typename T>
T &designedComponent(Component &component)
{
    auto *designed = dynamic_cast<T *>(&component);
    if (!designed)
        throw Exception(std::string("The designer edits only ") + T::staticMetaObject.className());
    return *designed;
}

// A property editor whose ellipsis opens the designer Open on the first component
// selected; the others are left alone. OK in the designer marks the form modified.
template<typename T, bool (*Open)(T &)>
class DesignerPropertyEditor : public PropertyEditor
{
public:
    using PropertyEditor::PropertyEditor;

    Attributes GetAttributes() const override { return Attribute::Dialog; }
    void Edit() override
    {
        if (Open(designedComponent<T>(*GetComponent(0))))
            Modified();
    }
};

// A component editor with a verb that opens the designer Open on the component; OK in
// the designer marks the form modified.
template<typename T, bool (*Open)(T &)>
class DesignerComponentEditor : public ComponentEditor
{
public:
    using ComponentEditor::ComponentEditor;

protected:
    void openDesigner()
    {
        if (Open(designedComponent<T>(component())))
            designer().Modified();
    }
};

} // namespace Wardwright
