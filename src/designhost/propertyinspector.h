#pragma once

#include <QList>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace Wardwright {

class Component;
class Designer;
class Form;

// The design host's object inspector: the name, published properties and events of the
// components selected, each row with an editor fitting its type (text, number, yes/no,
// enumeration, flag set, component reference, handler name). A property for which a
// property editor is registered shows an ellipsis button that opens it. Values shown are
// the first component's; an edit goes to every selected component that has the property,
// and tells the designer that the form changed.
class PropertyInspector : public QTreeWidget
{
    Q_OBJECT

public:
    PropertyInspector(Designer &designer, QWidget *parent = nullptr);

    // The form the selection belongs to: references offer its components and handlers
    // are named for it.
    void setForm(Form *form);
    // Shows the components' rows; an empty list shows nothing.
    void setSelection(const QList<Component *> &components);
    QList<Component *> selection() const;
    // After a change made elsewhere: reads every shown value again, and builds the rows
    // anew only when a selected component went (the change may come from a row itself).
    void refresh();

    // The editor in a row (null when there is no such row), and the row's ellipsis button
    // (null when none is registered).
    QWidget *valueEditor(const QString &property) const;
    QToolButton *ellipsisButton(const QString &property) const;

private:
    struct Row
    {
        QString name;
        QTreeWidgetItem *item = nullptr;
        QWidget *editor = nullptr;
        QToolButton *ellipsis = nullptr;
        std::function<void()> load; // shows the first component's value
    };

    // Reads every shown value again.
    void refreshValues();
    void addNameRow(QTreeWidgetItem *group);
    // ellipsis: a registered property editor opens as a dialog from the row.
    void addPropertyRow(QTreeWidgetItem *group, const QMetaProperty &property, bool ellipsis);
    // The editor for a property of that kind; load and store are set up for it.
    QWidget *makeEditor(const QMetaProperty &property, Row &row);
    // Writes value to the property of every selected component declaring it, and tells
    // the designer. An error of a setter is shown and the values are read again.
    void store(const QMetaProperty &property, const QVariant &value);
    void openPropertyEditor(const QString &property);
    // The components of the form (and the form) that a reference of that class may name.
    QList<QObject *> candidates(const QMetaObject *wanted) const;
    const Row *row(const QString &property) const;
    QObject *first() const;

    Designer &m_designer;
    QPointer<Form> m_form;
    QList<QPointer<QObject>> m_selection;
    std::vector<Row> m_rows;
};

} // namespace Wardwright
