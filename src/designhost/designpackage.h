#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

namespace Wardwright {

// A design-time package loaded by the host: the plug-in library is loaded, initialised and
// its units' Register procedures called in the package's order; Finalize runs when the
// package goes. The library stays loaded for the rest of the process, since components
// made with its classes may outlive this object by a moment during shutdown.
class DesignPackage
{
public:
    // Throws Exception when the library cannot be loaded or is no design package.
    explicit DesignPackage(const QString &fileName);
    ~DesignPackage();

    DesignPackage(const DesignPackage &) = delete;
    DesignPackage &operator=(const DesignPackage &) = delete;

    QString fileName() const { return m_library.fileName(); }
    // The units whose Register procedure ran, in the order called.
    const QStringList &registeredUnits() const { return m_registered; }

private:
    QLibrary m_library;
    void (*m_finalize)() = nullptr;
    QStringList m_registered;
};

} // namespace Wardwright
