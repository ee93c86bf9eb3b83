#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <stdexcept>
#include <string>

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
