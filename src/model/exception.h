#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Marks a fixed message for Qt's translation tools without making the model depend on Qt;
// the same definition as Qt's. Messages are translated where they are shown, in the
// context "Wardwright::Exception" (Application::messageOf).
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace Wardwright {

// The one exception of the system: every failure that stops an operation is raised as this
// class or one derived from it. Its message is English (UTF-8); what() answers it whole.
// A message with parts filled in keeps its pattern and its arguments apart, so that where
// it is shown the pattern is translated first and the arguments filled in after.
class WARDWRIGHT_MODEL_EXPORT Exception : public std::runtime_error
{
public:
    // One part of a message: a text (a name, a path, a number), or an inner failure whose
    // own message is translated with the outer one (an exception of another kind gives its
    // what() as a text).
    class WARDWRIGHT_MODEL_EXPORT Argument
    {
    public:
        Argument(std::string text);
        Argument(const char *text);
        Argument(const std::exception &failure);
        // The inner failure, or null for a text.
        const Exception *failure() const { return m_failure.get(); }
        const std::string &text() const { return m_text; }

    private:
        std::string m_text; // the text, or the inner failure's what()
        std::shared_ptr<const Exception> m_failure;
    };

    // A fixed message, or one made of parts that no translation knows.
    explicit Exception(const std::string &message);
    // pattern holds %1 to %9, each replaced by the argument of that number; a pattern
    // meant for translation is marked with QT_TRANSLATE_NOOP("Wardwright::Exception", …).
    Exception(const char *pattern, std::vector<Argument> arguments);

    // The message before its arguments are filled in (the whole message for the first form).
    const std::string &pattern() const { return m_pattern; }
    const std::vector<Argument> &arguments() const { return m_arguments; }

    // Replaces %1 to %9 in pattern by the argument of that number, in one pass; a number
    // without an argument, and every other %, stays as it is.
    static std::string fill(const std::string &pattern, const std::vector<std::string> &arguments);

private:
    std::string m_pattern;
    std::vector<Argument> m_arguments;
};

} // namespace Wardwright
