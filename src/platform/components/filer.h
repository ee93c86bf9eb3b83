#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace Wardwright {

// Collects the binary properties a component declares in Component::defineProperties:
// data that no published property carries (a template stream, an image list). Form files
// store each one under its name, byte for byte, and hand the reader exactly the bytes
// that were written.
class WARDWRIGHT_PLATFORM_EXPORT Filer
{
public:
    // Receives the stored bytes when a form file is read. Throws Exception on bad data.
    using Reader = std::function<void(const QByteArray &data)>;
    // Produces the bytes to store when a form file is written.
    using Writer = std::function<QByteArray()>;

    struct BinaryProperty
    {
        QString name;
        Reader read;
        Writer write;
    };

    // Declares a binary property; it is always stored. Throws Exception when name is not
    // an identifier or is declared twice.
    void defineBinaryProperty(const QString &name, Reader read, Writer write);

    // In the order declared.
    const std::vector<BinaryProperty> &binaryProperties() const { return m_properties; }
    // The property of that name (exact), or null.
    const BinaryProperty *find(const QString &name) const;

private:
    std::vector<BinaryProperty> m_properties;
};

} // namespace Wardwright
