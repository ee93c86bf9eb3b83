/*
 * Builds one radio button per item in a grid. A QButtonGroup numbers the buttons by item index,
 * and every change of items or columns rebuilds them while keeping the choice.
 */
#include <Wardwright/radiogroup.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace Wardwright {

RadioGroup::RadioGroup(Component *owner)
    : QGroupBox(nullptr)
    , Control(this, owner)
    , m_buttons(new QButtonGroup(this))
{
    setLayout(new QGridLayout);
}

RadioGroup::~RadioGroup() = default;

void RadioGroup::setItems(const QStringList &items)
{
    if (items == m_items)
        return;
    m_items = items;
    rebuild();
}

int RadioGroup::itemIndex() const
{
    // Ids are item indices; -1 when none is checked.
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // button() gives null for -1 or any index past the items, which leads to clearing the choice.
    if (QAbstractButton *button = m_buttons->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_buttons->checkedButton()) {
        // An exclusive group keeps one button checked; leave it to clear the choice.
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
}

void RadioGroup::setColumns(int columns)
{
    // Example: 0 or less becomes 1, so rebuild never divides by zero.
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
}

void RadioGroup::rebuild()
{
    // Read before the buttons are deleted.
    const int chosen = itemIndex();
    for (QAbstractButton *button : m_buttons->buttons())
        delete button;
    auto *grid = static_cast<QGridLayout *>(layout());
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new QRadioButton(m_items.at(i), this);
        m_buttons->addButton(button, i);
        // Fills rows left to right: with 2 columns, item 3 lands at row 1, column 1.
        grid->addWidget(button, i / m_columns, i % m_columns);
    }
    // A choice past the new items ends as none chosen.
    setItemIndex(chosen);
}

} // namespace Wardwright
