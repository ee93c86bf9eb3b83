/*
 * Builds an Exception's message. The pattern form fills its %n placeholders from the arguments'
 * texts to make what(), and keeps the pattern and the arguments apart so that they can be
 * translated and filled in later. An argument made from another Exception keeps a copy of it, so a
 * nested message can be translated too.
 */
#include <Wardwright/exception.h>

namespace Wardwright {

namespace {

std::vector<std::string> textsOf(const std::vector<Exception::Argument> &arguments)
{
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (const Exception::Argument &argument : arguments)
        texts.push_back(argument.text());
    return texts;
}

} // namespace

Exception::Argument::Argument(std::string text)
    : m_text(std::move(text))
{
}

Exception::Argument::Argument(const char *text)
    : m_text(text)
{
}

Exception::Argument::Argument(const std::exception &failure)
    : m_text(failure.what())
{
    // Only an Exception is kept whole, as a shared immutable copy; any other std::exception gives
    // just its what() text.
    if (const auto *own = dynamic_cast<const Exception *>(&failure))
        m_failure = std::make_shared<const Exception>(*own);
}

Exception::Exception(const std::string &message)
    : std::runtime_error(message)
    , m_pattern(message)
{
}

Exception::Exception(const char *pattern, std::vector<Argument> arguments)
    : std::runtime_error(fill(pattern, textsOf(arguments)))
    , m_pattern(pattern)
    , m_arguments(std::move(arguments))
{
}

std::string Exception::fill(const std::string &pattern, const std::vector<std::string> &arguments)
{
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only one digit is read. With two arguments, "%1-%2" gives both texts, "%12" gives the
        // first text followed by "2", and "%3" and "%0" stay as written.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t number = std::size_t(pattern[i + 1] - '1');
            if (number < arguments.size()) {
                filled += arguments[number];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

} // namespace Wardwright
