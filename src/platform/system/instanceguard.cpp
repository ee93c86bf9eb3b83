/*
 * Implements InstanceGuard on Linux by binding a Unix stream socket to an abstract name built from
 * a fixed prefix and the caller's name. tryAcquire either wraps the bound descriptor in a new
 * guard or returns null when bind reports the name taken. The destructor closes the descriptor,
 * which frees the name. windowName builds such names from a window.
 */
#include <Wardwright/instanceguard_p.h>

#include <Wardwright/exception.h>

#include <QCoreApplication>
#include <QWidget>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Wardwright {

namespace {

constexpr char Prefix[] = "wardwright.instance-guard.";

} // namespace

InstanceGuard::InstanceGuard(int socket, const QString &name)
    : m_socket(socket), m_name(name)
{
}

InstanceGuard::~InstanceGuard()
{
    ::close(m_socket);
}

std::unique_ptr<InstanceGuard> InstanceGuard::tryAcquire(const QString &name)
{
    // The address starts with a NUL byte: an abstract name, held by the socket alone,
    // with no file left behind when the process dies.
    const std::string abstractName = std::string(1, '\0') + Prefix + name.toStdString();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (abstractName.size() > sizeof address.sun_path)
        throw Exception("Instance name too long: " + name.toStdString());
    std::memcpy(address.sun_path, abstractName.data(), abstractName.size());
    // The length covers only the bytes used: an abstract name is not NUL-terminated, so any
    // further bytes of sun_path would become part of it.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + abstractName.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Exception(std::string("Cannot create the instance guard: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        // Only EADDRINUSE means another holder; every other bind failure throws.
        if (error == EADDRINUSE)
            return nullptr;
        throw Exception("Cannot take the instance guard " + name.toStdString() + ": " + std::strerror(error));
    }
    return std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, name));
}

QString InstanceGuard::windowName(QWidget *window)
{
    return QString::number(QCoreApplication::applicationPid()) + u'.' + QString::number(quintptr(window->winId()));
}

} // namespace Wardwright
