/*
 * Makes a plain-text edit into a control, converts between its text and a list of lines, and loads
 * its text from a UTF-8 file.
 */
#include <Wardwright/memo.h>

#include <Wardwright/exception.h>

#include <QFile>

namespace Wardwright {

Memo::Memo(Component *owner)
    : QPlainTextEdit(nullptr)
    , Control(this, owner)
{
}

Memo::~Memo() = default;

QStringList Memo::lines() const
{
    const QString text = toPlainText();
    // Splitting "" would give one empty line, hence the check; "a\n" still gives "a" and "".
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void Memo::setLines(const QStringList &lines)
{
    setPlainText(lines.join(u'\n'));
}

void Memo::loadFromFile(const QString &fileName)
{
    QFile file(fileName);
    // Both failures throw before setPlainText, so the old text stays.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot open file \"" + fileName.toStdString() + "\". " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll reports a failure only through error().
    if (file.error() != QFileDevice::NoError)
        throw Exception("Cannot read file \"" + fileName.toStdString() + "\". " + file.errorString().toStdString());
    setPlainText(QString::fromUtf8(bytes));
}

} // namespace Wardwright
