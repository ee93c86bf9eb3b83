/*
 * Builds a plain form that remembers the class name of its form file.
 */
#include <Wardwright/designedform.h>

namespace Wardwright {

DesignedForm::DesignedForm(const QString &formClassName, Component *owner)
    : Form(owner)
    , m_formClassName(formClassName)
{
}

} // namespace Wardwright
