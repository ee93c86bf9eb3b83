/*
 * Loads a design package library, resolves its three required exports, runs Initialize, then calls
 * each listed unit's optional Register procedure in the description's order. Finalize runs both in
 * the destructor and when a Register call throws.
 */
#include <Wardwright/designpackage.h>

#include <Wardwright/exception.h>
#include <Wardwright/gkWardwright70D.h>

namespace Wardwright {

namespace {

template<typename T>
T *resolve(QLibrary &library, const char *symbol)
{
    // A missing symbol throws Exception naming the library and the symbol. All three are resolved
    // before Initialize, so such a failure runs nothing in the package.
    auto *found = reinterpret_cast<T *>(library.resolve(symbol));
    if (!found)
        throw Exception("The design package " + library.fileName().toStdString() + " does not export " + symbol);
    return found;
}

} // namespace

DesignPackage::DesignPackage(const QString &fileName)
    : m_library(fileName)
{
    if (!m_library.load())
        throw Exception("Cannot load the design package " + fileName.toStdString() + ": "
                        + m_library.errorString().toStdString());
    const auto *description = resolve<const WardwrightPackageDescription>(m_library, "PackageDescription");
    auto *initialize = resolve<void()>(m_library, "Initialize");
    m_finalize = resolve<void()>(m_library, "Finalize");
    initialize();
    try {
        for (int i = 0; i < description->containedCount; ++i) {
            const QByteArray unit(description->contained[i].name);
            // The procedure is looked up as the unit name with _Register appended. A unit without
            // one is skipped and left out of m_registered.
            if (auto *reg = reinterpret_cast<void (*)()>(m_library.resolve((unit + "_Register").constData()))) {
                reg();
                m_registered.append(QString::fromLatin1(unit));
            }
        }
    } catch (...) {
        // A throwing constructor never reaches the destructor, so the Initialize already made is
        // balanced here before the exception goes on.
        m_finalize();
        throw;
    }
}

DesignPackage::~DesignPackage()
{
    m_finalize();
}

} // namespace Wardwright
