#include <Wardwright/memo.h>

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
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void Memo::setLines(const QStringList &lines)
{
    setPlainText(lines.join(u'\n'));
}

} // namespace Wardwright
