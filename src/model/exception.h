#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <stdexcept>
#include <string>

// Marks a fixed message for Qt's translation tools without making the model depend on Qt;
// the same definition as Qt's. Such texts are translated where they are shown, in the
// context "Wardwright::Exception" (Application::messageOf).
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace Wardwright {

// The plain exception of the system: a fixed English message (UTF-8) and nothing else.
// Every failure that stops an operation is raised as this class or one derived from it.
class WARDWRIGHT_MODEL_EXPORT Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

} // namespace Wardwright
