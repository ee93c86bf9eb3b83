#include <Wardwright/componenticon.h>

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace Wardwright {

namespace {

// A short name that fits a tile: the capitals of the class name (CheckListBox -> CLB),
// or its first three letters when it has a single capital.
QString shortName(const QString &className)
{
    QString capitals;
    for (QChar c : className) {
        if (c.isUpper())
            capitals += c;
    }
    return capitals.size() > 1 ? capitals.left(3) : className.left(3);
}

QPixmap drawnTile(const QString &className)
{
    QPixmap tile(32, 32);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hue of its own for each class, so that neighbours on the palette differ.
    const QColor hue = QColor::fromHsv(static_cast<int>(qHash(className) % 360), 90, 225);
    painter.setPen(QPen(hue.darker(170), 1));
    painter.setBrush(hue);
    painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, shortName(className));
    return tile;
}

} // namespace

QIcon componentIcon(const QString &className)
{
    const QString bitmap = u":/wardwright/"_qs + className.toUpper();
    if (QFile::exists(bitmap))
        return QIcon(QPixmap(bitmap));
    return QIcon(drawnTile(className));
}

} // namespace Wardwright
