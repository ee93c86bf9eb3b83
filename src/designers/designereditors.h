#pragma once

#include <Wardwright/componenteditor.h>
#include <Wardwright/designer.h>
#include <Wardwright/exception.h>
#include <Wardwright/propertyeditor.h>

#include <QMetaObject>
#include <QString>

#include <utility>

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

// A component editor whose verb at verbIndex, with that text, opens the designer Open on
// the component; the verbs before it are the base's (no text, no effect), and Edit() (a
// double-click) runs verb 0. OK in the designer marks the form modified.
template<typename T, bool (*Open)(T &)>
class DesignerComponentEditor : public ComponentEditor
{
public:
    DesignerComponentEditor(Designer &designer, Component &component, int verbIndex, QString verb)
        : ComponentEditor(designer, component)
        , m_verbIndex(verbIndex)
        , m_verb(std::move(verb))
    {
    }

    void Edit() override { ExecuteVerb(0); }
    void ExecuteVerb(int Index) override
    {
        if (Index != m_verbIndex)
            return ComponentEditor::ExecuteVerb(Index);
        if (Open(designedComponent<T>(component())))
            designer().Modified();
    }
    QString GetVerb(int Index) const override { return Index == m_verbIndex ? m_verb : ComponentEditor::GetVerb(Index); }
    int GetVerbCount() const override { return m_verbIndex + 1; }

private:
    int m_verbIndex;
    QString m_verb;
};

} // namespace Wardwright
