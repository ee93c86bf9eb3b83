#include <Wardwright/componenticon.h>

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace Wardwright {

namespace {

// A short name that fits a tile: the first three letters of a one-word class name (Memo ->
// Mem), else the first two letters of each of its first two words (ToolBar -> ToBa,
// ToolButton -> ToBu), so that neighbours on the palette differ.
QString shortName(const QString &className)
{
    QStringList words;
    for (QChar c : className) {
        if (c.isUpper() || words.isEmpty())
            words.append(QString());
        words.last() += c;
    }
    if (words.size() < 2)
        return className.left(3);
    return words[0].left(2) + words[1].left(2);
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
    font.setPixelSize(shortName(className).size() > 3 ? 9 : 11);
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
