#pragma once

#include <QString>

namespace Wardwright {
namespace Admin {

// Reads a new password from standard input: from a terminal twice, without echo, the
// prompts on standard error; from a pipe or file once, the first line without its line
// end. Throws Refusal when the two entries differ or nothing could be read. The password
// is never echoed or printed.
QString readNewPassword(const QString &userName);

} // namespace Admin
} // namespace Wardwright
