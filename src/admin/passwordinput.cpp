/*
 * Reads a new password for the admin tool. On a terminal it prompts twice on standard error, with
 * echo off for both reads and the entries compared. Otherwise it takes the first line once.
 * Failing to read and differing entries are thrown as Refusal.
 */
#include "passwordinput.h"

#include "storemode.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace Wardwright {
namespace Admin {

namespace {

// One line of standard input without its line end; false at the end of input.
bool readLine(std::string &line)
{
    line.clear();
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n') {
            // Strips a carriage return too, so "abc\r\n" gives "abc".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.push_back(char(c));
    }
    // At end of input an unterminated partial line still counts; an empty line ended by '\n'
    // answers true, while bare end of input answers false.
    return !line.empty();
}

// Switches the terminal's echo off for its lifetime.
class NoEcho
{
public:
    NoEcho()
    {
        // When the terminal's attributes cannot be read, echo is left alone and the destructor
        // restores nothing.
        m_saved = ::tcgetattr(STDIN_FILENO, &m_before) == 0;
        if (!m_saved)
            return;
        termios quiet = m_before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Restoring here means a Refusal thrown between the prompts still gets the echo back.
    ~NoEcho()
    {
        if (m_saved)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_before);
    }
    NoEcho(const NoEcho &) = delete;
    NoEcho &operator=(const NoEcho &) = delete;

private:
    termios m_before{};
    bool m_saved = false;
};

std::string prompted(const QString &prompt)
{
    std::fprintf(stderr, "%s", qPrintable(prompt));
    std::fflush(stderr);
    std::string line;
    const bool read = readLine(line);
    // Ends the prompt line, since the Enter the user typed was not echoed.
    std::fprintf(stderr, "\n");
    if (!read)
        throw Refusal{u"no password was entered"_qs};
    return line;
}

} // namespace

QString readNewPassword(const QString &userName)
{
    std::string password;
    if (::isatty(STDIN_FILENO) == 1) {
        NoEcho noEcho;
        password = prompted(QStringLiteral("New password for %1: ").arg(userName));
        if (prompted(u"Repeat the new password: "_qs) != password)
            throw Refusal{u"the two passwords differ"_qs};
    } else if (!readLine(password)) {
        throw Refusal{u"no password on standard input"_qs};
    }
    return QString::fromStdString(password);
}

} // namespace Admin
} // namespace Wardwright
