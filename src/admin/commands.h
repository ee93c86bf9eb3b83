#pragma once

#include <QStringList>

namespace Wardwright {
namespace Admin {

// Exit codes of every command.
enum ExitCode { ExitOk = 0, ExitRefused = 1, ExitUsage = 2 };

// Runs the command line of wardwright-admin (arguments as the program received them,
// the program's name first) and answers its exit code. Output goes to standard output,
// errors and progress to standard error.
int runCommandLine(const QStringList &arguments);

} // namespace Admin
} // namespace Wardwright
