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
}

} // namespace Wardwright
