// The two binary form properties of the security component: qnTree carries the security
// template as a template stream, qnImage the component's image list as a count followed
// by one complete BMP file per image.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/bitmapstream.h>
#include <Wardwright/filer.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>

#include <QtEndian>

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
    const std::string damaged = tr("Damaged image stream").toStdString();
    if (Stream.size() < 4)
        throw Exception(damaged);
    const qint32 count = qFromLittleEndian<qint32>(Stream.constData());
    // Every bitmap takes more than 4 bytes, which bounds a sound count before any work.
    if (count < 0 || count > (Stream.size() - 4) / 4)
        throw Exception(damaged);
    // Read every bitmap first, so a damaged stream adds nothing to the list.
    QList<QImage> images;
    qsizetype position = 4;
    for (qint32 i = 0; i < count; ++i)
        images.append(readBitmap(Stream, position));
    for (const QImage &image : std::as_const(images))
        FImages->add(image, image);
}

QByteArray TgkSecurity::StoreImageProperty() const
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(FImages->count(), out.data());
    for (int i = 0; i < FImages->count(); ++i)
        appendBitmap(out, FImages->bitmap(i));
    return out;
}

} // namespace Wardwright
