#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>
#include <Wardwright/methodref.h>

#include <QListWidget>

namespace Wardwright {

// A list of entries, each a text with a check box and an object reference of the
// caller's (not owned). A click on an entry, its check box included, selects it and, once
// the check box it hit has toggled, runs onClick: void handler(QObject *sender); so does
// the space bar toggling the selected entry's box. Defaults: no entries, none selected.
class WARDWRIGHT_PLATFORM_EXPORT CheckListBox : public QListWidget, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(Wardwright::MethodRef onClick READ onClick WRITE setOnClick)

public:
    explicit CheckListBox(Component *owner = nullptr);
    ~CheckListBox() override;

    // Appends an entry; answers its index.
    int addEntry(const QString &text, QObject *object, bool checked);
    QString entryText(int index) const;
    void setEntryText(int index, const QString &text);
    QObject *entryObject(int index) const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);

    // The selected entry, -1 when none.
    int itemIndex() const { return currentRow(); }
    void setItemIndex(int index) { setCurrentRow(index); }

    const MethodRef &onClick() const { return m_onClick; }
    void setOnClick(const MethodRef &handler) { m_onClick = handler; }

    // Toggles the check box of entry index and selects it, as a click on the box does,
    // then runs onClick.
    Q_INVOKABLE void clickCheckBox(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    MethodRef m_onClick;
};

} // namespace Wardwright
