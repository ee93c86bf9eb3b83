#include <Wardwright/checklistbox.h>

#include <QPointer>

namespace Wardwright {

namespace {

constexpr int ObjectRole = Qt::UserRole;

} // namespace

CheckListBox::CheckListBox(Component *owner)
    : QListWidget(nullptr)
    , Control(this, owner)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view toggles a check box before it reports the click, but a click on the box
    // leaves the selection where it was: the entry clicked is selected here, so that
    // onClick reads the entry the click was on.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *entry) {
        setCurrentItem(entry);
        m_onClick.invoke(static_cast<QObject *>(this));
    });
}

CheckListBox::~CheckListBox() = default;

int CheckListBox::addEntry(const QString &text, QObject *object, bool checked)
{
    auto *entry = new QListWidgetItem(text, this);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    entry->setData(ObjectRole, QVariant::fromValue(QPointer<QObject>(object)));
    return count() - 1;
}

QString CheckListBox::entryText(int index) const
{
    return item(index)->text();
}

void CheckListBox::setEntryText(int index, const QString &text)
{
    item(index)->setText(text);
}

QObject *CheckListBox::entryObject(int index) const
{
    return item(index)->data(ObjectRole).value<QPointer<QObject>>();
}

bool CheckListBox::isChecked(int index) const
{
    return item(index)->checkState() == Qt::Checked;
}

void CheckListBox::setChecked(int index, bool checked)
{
    item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckListBox::keyPressEvent(QKeyEvent *event)
{
    // The space bar toggles the selected entry's box, which is a click as well.
    const int index = currentRow();
    const bool wasChecked = index >= 0 && isChecked(index);
    QListWidget::keyPressEvent(event);
    if (index >= 0 && index == currentRow() && isChecked(index) != wasChecked)
        m_onClick.invoke(static_cast<QObject *>(this));
}

void CheckListBox::clickCheckBox(int index)
{
    setChecked(index, !isChecked(index));
    setCurrentRow(index);
    m_onClick.invoke(static_cast<QObject *>(this));
}

} // namespace Wardwright
