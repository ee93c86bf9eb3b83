#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QString>

#include <memory>

class QWidget;

namespace Wardwright {

// A system-wide named object that exists exactly while its holder keeps it: the name is
// taken by the first holder and free again as soon as that holder is destroyed or its
// process ends in any way, a crash or SIGKILL included.
//
// On Linux it is a Unix domain socket bound to an abstract-namespace address (which the
// kernel drops together with the last descriptor), prefixed so that it cannot meet the
// names of other software. The descriptor is not inherited by child processes. Names
// are system-wide within one network namespace.
class WARDWRIGHT_PLATFORM_EXPORT InstanceGuard
{
public:
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // Takes the name and answers the guard that holds it (the caller owns it; the name
    // is free again when it is destroyed), or null when the name is already held.
    // Throws Exception when the system cannot provide the object or the name is too long.
    static std::unique_ptr<InstanceGuard> tryAcquire(const QString &name);

    // The name of a window: the process id and the native window handle, both as
    // unsigned decimal numbers ("4711.2"). The process id is part of it because Qt's
    // native handles are unique only within one process on some platforms (offscreen,
    // Wayland). Creates the native window when it does not exist yet.
    static QString windowName(QWidget *window);

    const QString &name() const { return m_name; }

private:
    InstanceGuard(int socket, const QString &name);

    int m_socket;
    QString m_name;
};

} // namespace Wardwright
