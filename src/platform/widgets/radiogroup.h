#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace Wardwright {

// A framed group of radio buttons, one per item, of which at most one is chosen. The
// caption titles the frame; columns sets how many buttons stand side by side. Defaults:
// no caption, no items, one column, nothing chosen (itemIndex -1).
class WARDWRIGHT_PLATFORM_EXPORT RadioGroup : public QGroupBox, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ title WRITE setTitle)
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int columns READ columns WRITE setColumns)

public:
    explicit RadioGroup(Component *owner = nullptr);
    ~RadioGroup() override;

    const QStringList &items() const { return m_items; }
    // Replaces the buttons; the chosen item stays chosen while its index exists.
    void setItems(const QStringList &items);

    // The chosen item, -1 for none; an index out of range chooses none.
    int itemIndex() const;
    void setItemIndex(int index);

    int columns() const { return m_columns; }
    void setColumns(int columns);

private:
    void rebuild();

    QStringList m_items;
    QButtonGroup *m_buttons;
    int m_columns = 1;
};

} // namespace Wardwright
