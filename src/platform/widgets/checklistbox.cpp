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
    // The view toggles a check box before it reports the click.
    connect(this, &QListWidget::itemClicked, this, [this] { m_onClick.invoke(static_cast<QObject *>(this)); });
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

void CheckListBox::clickCheckBox(int index)
{
    setChecked(index, !isChecked(index));
    setCurrentRow(index);
    m_onClick.invoke(static_cast<QObject *>(this));
}

} // namespace Wardwright
