#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/form.h>

namespace Wardwright {

// The form a design host shows for a form file whose form class it does not have (the
// application's own TMainForm, say): a plain form that carries the class name of its file,
// so that the file is written back under the same class. Its handlers are kept by name
// only (MethodRef::named), since the methods live in the application's code.
class WARDWRIGHT_PLATFORM_EXPORT DesignedForm : public Form
{
    Q_OBJECT

public:
    explicit DesignedForm(const QString &formClassName, Component *owner = nullptr);

    const QString &formClassName() const { return m_formClassName; }

private:
    QString m_formClassName;
};

} // namespace Wardwright
