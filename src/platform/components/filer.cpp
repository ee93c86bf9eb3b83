/*
 * Validates each binary property a component declares and records it in declaration order; find()
 * looks a declared property up by exact name.
 */
#include <Wardwright/filer.h>

#include <Wardwright/component.h>
#include <Wardwright/exception.h>

#include <algorithm>

namespace Wardwright {

void Filer::defineBinaryProperty(const QString &name, Reader read, Writer write)
{
    if (!Component::isValidName(name))
        throw Exception("Binary property name \"" + name.toStdString() + "\" is not a valid identifier");
    // The duplicate check goes through find(), which compares with letter case, so two names
    // differing only in case are both accepted.
    if (find(name))
        throw Exception("Binary property " + name.toStdString() + " is defined twice");
    m_properties.push_back({name, std::move(read), std::move(write)});
}

const Filer::BinaryProperty *Filer::find(const QString &name) const
{
    auto it = std::find_if(m_properties.begin(), m_properties.end(),
                           [&](const BinaryProperty &p) { return p.name == name; });
    return it == m_properties.end() ? nullptr : &*it;
}

} // namespace Wardwright
