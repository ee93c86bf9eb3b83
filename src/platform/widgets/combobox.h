#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QComboBox>
#include <QStringList>

namespace Wardwright {

// A text box with a drop-down list of items. Editable (the default), the text is free and
// choosing an item copies it into the text; typing never adds items. Not editable, the
// text is one of the items. Defaults: editable, no items, empty text.
class WARDWRIGHT_PLATFORM_EXPORT ComboBox : public QComboBox, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit ComboBox(Component *owner = nullptr);
    ~ComboBox() override;

    QStringList items() const;
    // Replaces the items; the text stays as it was.
    void setItems(const QStringList &items);

    QString text() const { return currentText(); }
    void setText(const QString &text);
};

} // namespace Wardwright
