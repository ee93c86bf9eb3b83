#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QLineEdit>

namespace Wardwright {

// A one-line text box. A non-empty passwordChar hides what is typed: the box shows its
// first character in place of each character typed. Defaults: empty text, no password
// char.
class WARDWRIGHT_PLATFORM_EXPORT Edit : public QLineEdit, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString passwordChar READ passwordChar WRITE setPasswordChar)

public:
    explicit Edit(Component *owner = nullptr);
    ~Edit() override;

    const QString &passwordChar() const { return m_passwordChar; }
    void setPasswordChar(const QString &passwordChar);

private:
    QString m_passwordChar;
};

} // namespace Wardwright
