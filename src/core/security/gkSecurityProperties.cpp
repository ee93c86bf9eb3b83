// The two binary form properties of the security component: qnTree carries the security
// template as a template stream, qnImage the component's image list as a count followed
// by one complete BMP file per image.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/filer.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>

namespace Wardwright {

void TgkSecurity::defineProperties(Filer &filer)
{
    Component::defineProperties(filer);
    filer.defineBinaryProperty(
        QStringLiteral("qnTree"), [this](const QByteArray &data) { LoadTreeProperty(data); },
        [this] { return StoreTreeProperty(); });
    filer.defineBinaryProperty(
        QStringLiteral("qnImage"), [this](const QByteArray &data) { LoadImageProperty(data); },
        [this] { return StoreImageProperty(); });
}

void TgkSecurity::LoadTreeProperty(const QByteArray &Stream)
{
    FSecurityTemplate->LoadFromStreamSecurity(std::string_view(Stream.constData(), size_t(Stream.size())));
}

QByteArray TgkSecurity::StoreTreeProperty() const
{
    return QByteArray::fromStdString(FSecurityTemplate->SaveToStreamSecurity());
}

void TgkSecurity::LoadImageProperty(const QByteArray &Stream)
{
    FImages->appendFromStream(Stream);
}

QByteArray TgkSecurity::StoreImageProperty() const
{
    return FImages->saveToStream();
}

} // namespace Wardwright
