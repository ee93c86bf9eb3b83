#include <Wardwright/edit.h>

namespace Wardwright {

Edit::Edit(Component *owner)
    : QLineEdit(nullptr)
    , Control(this, owner)
{
}

Edit::~Edit() = default;

void Edit::setPasswordChar(const QString &passwordChar)
{
    m_passwordChar = passwordChar;
    setEchoMode(passwordChar.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
    // The style decides the character a password box shows; a style sheet names it. A
    // changed style sheet reaches a box not yet shown only when it is shown, one set on a
    // box without style sheet at once: the old one goes first.
    setStyleSheet(QString());
    if (!passwordChar.isEmpty())
        setStyleSheet(u"QLineEdit { lineedit-password-character: %1 }"_qs.arg(passwordChar.front().unicode()));
}

} // namespace Wardwright
