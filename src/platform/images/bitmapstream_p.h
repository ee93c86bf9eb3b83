#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QImage>

namespace Wardwright {

// BMP files inside byte streams: the image stream of an image list is a count followed by
// complete BMP files, one after another, so each must be read without knowing its length
// beforehand and must leave the position exactly behind itself.

// Appends image to out as one complete BMP file: file header, 40-byte information header
// and 24-bit bottom-up pixel rows (BI_RGB, no colour table). 24 bits because the images
// of an image list are opaque colour bitmaps (transparency comes from their masks) and a
// 24-bit file is what every BMP reader accepts. Alpha is dropped. Throws Exception for a
// null image.
WARDWRIGHT_PLATFORM_EXPORT void appendBitmap(QByteArray &out, const QImage &image);

// Reads the one BMP file that starts at position in data and advances position to the
// byte behind it, as given by the file header's size field. Reads uncompressed files of
// 1, 4, 8, 24 and 32 bits per pixel (32 bits also with BI_BITFIELDS) with 40-, 108- or
// 124-byte information headers, top-down or bottom-up. Answers an RGB32 image, or ARGB32
// when the file names an alpha mask. Every size and count is checked against the bytes
// left before anything is allocated; images above 64 Mi pixels are refused. On damage
// throws Exception and leaves position unchanged.
WARDWRIGHT_PLATFORM_EXPORT QImage readBitmap(const QByteArray &data, qsizetype &position);

} // namespace Wardwright
