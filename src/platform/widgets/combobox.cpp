#include <Wardwright/combobox.h>

namespace Wardwright {

ComboBox::ComboBox(Component *owner)
    : QComboBox(nullptr)
    , Control(this, owner)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

ComboBox::~ComboBox() = default;

QStringList ComboBox::items() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list.append(itemText(i));
    return list;
}

void ComboBox::setItems(const QStringList &items)
{
    // Qt empties the text with the items and fills it with the first new one.
    const QString kept = text();
    clear();
    addItems(items);
    setText(kept);
}

void ComboBox::setText(const QString &text)
{
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

} // namespace Wardwright
