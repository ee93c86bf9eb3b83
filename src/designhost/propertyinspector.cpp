/*
 * Builds and runs the object inspector tree. setSelection throws away all rows and builds them
 * again from the first selected object's declared properties: a Name row, then one row per
 * property, sorted by name, under a Properties or an Events group. Each Row keeps a load closure
 * that reads the value from the first object at call time. An edit goes through store, which
 * writes to every selected object, tells the designer and then calls every load again. The
 * selection is held as QPointers, so a destroyed component reads as null; refresh uses this to
 * choose between rebuilding the rows and only reloading them.
 */
#include <Wardwright/propertyinspector.h>

#include <Wardwright/application.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/component.h>
#include <Wardwright/designer.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/methodref.h>
#include <Wardwright/propertyeditor.h>
#include <Wardwright/publishedproperties.h>
#include <Wardwright/registration.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace Wardwright {

namespace {

// "[soA,soB]" for a set of flags.
QString flagsText(const QMetaEnum &e, int value)
{
    // A zero value skips valueToKeys and gives "[]". Otherwise the keys joined by '|' have their
    // bars turned into commas: with A=1 and B=2, the value 3 gives "A|B", which shows as "[A,B]".
    return u'[' + QString::fromLatin1(value ? e.valueToKeys(value) : QByteArray()).replace(u'|', u',') + u']';
}

bool lessByName(const QMetaProperty &a, const QMetaProperty &b)
{
    // The sort at setSelection uses this comparison, so names differing only in case sort next to
    // each other.
    return QString::fromLatin1(a.name()).compare(QString::fromLatin1(b.name()), Qt::CaseInsensitive) < 0;
}

} // namespace

PropertyInspector::PropertyInspector(Designer &designer, QWidget *parent)
    : QTreeWidget(parent)
    , m_designer(designer)
{
    setColumnCount(2);
    setHeaderLabels({tr("Property"), tr("Value")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    // Rows are edited through item widgets, not through tree selection, so selecting items is
    // turned off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setRootIsDecorated(false);
    setAlternatingRowColors(true);
}

void PropertyInspector::setForm(Form *form)
{
    m_form = form;
    // Clearing the selection also drops every row built for the previous form.
    setSelection({});
}

QList<Component *> PropertyInspector::selection() const
{
    QList<Component *> list;
    for (const QPointer<QObject> &object : m_selection) {
        // Components whose object was destroyed are left out, so the list can be shorter than the
        // one last passed to setSelection.
        if (object)
            list.append(Component::of(object));
    }
    return list;
}

QObject *PropertyInspector::first() const
{
    // Null both for an empty selection and when the first selected object has been destroyed.
    return m_selection.isEmpty() ? nullptr : m_selection.first().data();
}

void PropertyInspector::setSelection(const QList<Component *> &components)
{
    // clear() deletes the items and their widgets. m_rows must be emptied with them, or a later
    // refreshValues would call load closures that point at deleted widgets.
    clear();
    m_rows.clear();
    m_selection.clear();
    for (Component *c : components)
        m_selection.append(c->object());
    QObject *object = first();
    if (!object)
        return;

    auto *properties = new QTreeWidgetItem(this, {tr("Properties")});
    auto *events = new QTreeWidgetItem(this, {tr("Events")});
    for (QTreeWidgetItem *group : {properties, events}) {
        group->setFirstColumnSpanned(true);
        QFont font = group->font(0);
        font.setBold(true);
        group->setFont(0, font);
    }
    // With several components selected there is no Name row, so a name is never written to more
    // than one component.
    if (m_selection.size() == 1)
        addNameRow(properties);

    // Writable properties, and the read-only ones that a registered editor opens.
    std::vector<QMetaProperty> list = PublishedProperties::declared(object->metaObject());
    std::sort(list.begin(), list.end(), lessByName);
    for (const QMetaProperty &p : list) {
        // An editor is created here only to read its Dialog attribute. openPropertyEditor asks the
        // registry for a new one when the button is clicked.
        const auto editor = DesignRegistry::createPropertyEditor(m_designer, selection(), QString::fromLatin1(p.name()));
        const bool dialog = editor && editor->GetAttributes().testFlag(PropertyEditor::Attribute::Dialog);
        // A read-only property without a dialog editor gets no row.
        if (p.isWritable() || dialog)
            addPropertyRow(PublishedProperties::isEvent(p) ? events : properties, p, dialog);
    }
    // An empty Events group is removed; the Properties group stays even when it has no rows.
    if (!events->childCount())
        delete events;
    expandAll();
}

void PropertyInspector::refresh()
{
    // When any selected object has gone, the rows are rebuilt from the ones left. With two
    // selected and one deleted, the rebuild gains the Name row.
    if (std::any_of(m_selection.begin(), m_selection.end(), [](const QPointer<QObject> &o) { return o.isNull(); }))
        setSelection(selection());
    else
        refreshValues();
}

void PropertyInspector::refreshValues()
{
    for (const Row &r : m_rows)
        r.load();
}

QWidget *PropertyInspector::valueEditor(const QString &property) const
{
    const Row *r = row(property);
    return r ? r->editor : nullptr;
}

QToolButton *PropertyInspector::ellipsisButton(const QString &property) const
{
    const Row *r = row(property);
    return r ? r->ellipsis : nullptr;
}

const PropertyInspector::Row *PropertyInspector::row(const QString &property) const
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.name == property; });
    return it == m_rows.end() ? nullptr : &*it;
}

void PropertyInspector::addNameRow(QTreeWidgetItem *group)
{
    // m_rows is a vector, so r stays valid only until the next row is added. The closures capture
    // widgets, never the Row.
    Row &r = m_rows.emplace_back();
    r.name = u"Name"_qs;
    r.item = new QTreeWidgetItem(group, {r.name});
    auto *edit = new QLineEdit;
    r.editor = edit;
    r.load = [this, edit] {
        if (QObject *object = first())
            edit->setText(Component::of(object)->name());
    };
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        QObject *object = first();
        // An unchanged name neither calls setName nor marks the form modified.
        if (!object || edit->text() == Component::of(object)->name())
            return;
        try {
            Component::of(object)->setName(edit->text());
            m_designer.Modified();
        } catch (const std::exception &failure) {
            // When setName throws, the error is shown and refreshValues puts the current name back
            // into the edit.
            Application::handleException(failure);
            refreshValues();
        }
    });
    // The value is loaded before the widget is placed in the cell.
    r.load();
    setItemWidget(r.item, 1, edit);
}

void PropertyInspector::addPropertyRow(QTreeWidgetItem *group, const QMetaProperty &property, bool ellipsis)
{
    Row &r = m_rows.emplace_back();
    r.name = QString::fromLatin1(property.name());
    r.item = new QTreeWidgetItem(group, {r.name});
    r.editor = makeEditor(property, r);
    r.load();

    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the editor all spare width, so the ellipsis button keeps its own size.
    layout->addWidget(r.editor, 1);
    if (ellipsis) {
        r.ellipsis = new QToolButton;
        r.ellipsis->setText(u"..."_qs);
        r.ellipsis->setToolTip(tr("Opens the editor of %1").arg(r.name));
        layout->addWidget(r.ellipsis);
        // The name is copied because the Row can move when m_rows grows, while the lambda outlives
        // this call.
        const QString name = r.name;
        connect(r.ellipsis, &QToolButton::clicked, this, [this, name] { openPropertyEditor(name); });
    }
    setItemWidget(r.item, 1, cell);
}

QWidget *PropertyInspector::makeEditor(const QMetaProperty &p, Row &row)
{
    // The closure reads the property at each call, not when the editor is built. It yields an
    // invalid QVariant when nothing is selected.
    const auto value = [this, p] { return first() ? p.read(first()) : QVariant(); };

    // A row only gets this far with a non-writable property when a dialog editor is registered for
    // it. It shows the type name in parentheses: "a::b::C*" loses the '*' and keeps the last
    // section, "C".
    if (!p.isWritable()) {
        auto *label = new QLabel;
        label->setIndent(4);
        // "(TgkSecurityTemplate)": the class the editor opens, without namespace.
        const QString type = QString::fromLatin1(p.typeName()).remove(u'*').section(u"::"_qs, -1);
        row.load = [label, type] { label->setText(u'(' + type + u')'); };
        return label;
    }
    if (p.isEnumType() && p.enumerator().isFlag()) {
        const QMetaEnum e = p.enumerator();
        auto *button = new QToolButton;
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *menu = new QMenu(button);
        for (int i = 0; i < e.keyCount(); ++i) {
            QAction *flag = menu->addAction(QString::fromLatin1(e.key(i)));
            flag->setCheckable(true);
            flag->setData(e.value(i));
            // The current value is read when the action fires and only this flag's bits change.
            // With old value 5, setting flag 2 gives 7, and clearing flag 4 gives 1. The int is
            // converted to the property's own type before it is stored.
            connect(flag, &QAction::triggered, this, [this, p, value, flag](bool on) {
                const int old = value().toInt();
                QVariant v(on ? old | flag->data().toInt() : old & ~flag->data().toInt());
                v.convert(p.metaType());
                store(p, v);
            });
        }
        button->setMenu(menu);
        row.load = [button, menu, e, value] {
            const int v = value().toInt();
            button->setText(flagsText(e, v));
            button->setToolTip(button->text());
            for (QAction *flag : menu->actions())
                flag->setChecked((v & flag->data().toInt()) == flag->data().toInt() && flag->data().toInt());
        };
        return button;
    }
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        auto *combo = new QComboBox;
        for (int i = 0; i < e.keyCount(); ++i)
            combo->addItem(QString::fromLatin1(e.key(i)), e.value(i));
        row.load = [combo, value] {
            const QSignalBlocker block(combo);
            // A value that matches no key gives index -1 and the combo shows nothing.
            combo->setCurrentIndex(combo->findData(value().toInt()));
        };
        // activated fires only on a choice made by the user, so loading a value never stores it.
        connect(combo, &QComboBox::activated, this, [this, p, combo] {
            QVariant v(combo->currentData().toInt());
            v.convert(p.metaType());
            store(p, v);
        });
        return combo;
    }
    if (PublishedProperties::isReference(p)) {
        auto *combo = new QComboBox;
        // When the property type has no meta-object, wanted is null and candidates accepts every
        // object.
        const QMetaObject *wanted = p.metaType().metaObject();
        row.load = [this, combo, value, wanted] {
            const QSignalBlocker block(combo);
            // The list is rebuilt on every load, so components added or renamed since then show
            // up. The leading empty entry holds null, which clears the reference.
            combo->clear();
            combo->addItem(QString(), QVariant::fromValue<QObject *>(nullptr));
            for (QObject *candidate : candidates(wanted))
                combo->addItem(Component::of(candidate)->name(), QVariant::fromValue(candidate));
            combo->setCurrentIndex(combo->findData(QVariant::fromValue(value().value<QObject *>())));
        };
        connect(combo, &QComboBox::activated, this, [this, p, combo] {
            QObject *target = combo->currentData().value<QObject *>();
            // The variant is built with the property's own pointer type rather than QObject*, so
            // the write receives the exact type it expects.
            store(p, QVariant(p.metaType(), &target));
        });
        return combo;
    }
    if (PublishedProperties::isEvent(p)) {
        auto *edit = new QLineEdit;
        row.load = [edit, value] { edit->setText(QString::fromLatin1(value().value<MethodRef>().method())); };
        connect(edit, &QLineEdit::editingFinished, this, [this, p, edit, value] {
            const QString name = edit->text().trimmed();
            if (name == QString::fromLatin1(value().value<MethodRef>().method()))
                return;
            // Empty text clears the handler. Any other text must be a valid name; a bad one shows
            // a message and the old value is put back.
            if (!name.isEmpty() && !Component::isValidName(name)) {
                DialogService::showMessage(tr("%1 is not a valid method name").arg(name));
                refreshValues();
                return;
            }
            store(p, QVariant::fromValue(name.isEmpty() ? MethodRef() : MethodRef::named(m_form, name.toLatin1())));
        });
        return edit;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool: {
        auto *box = new QCheckBox;
        row.load = [box, value] {
            const QSignalBlocker block(box);
            box->setChecked(value().toBool());
            box->setText(box->isChecked() ? u"True"_qs : u"False"_qs);
        };
        connect(box, &QCheckBox::toggled, this, [this, p](bool on) { store(p, on); });
        return box;
    }
    case QMetaType::Int: {
        auto *spin = new QSpinBox;
        // The full int range means no value is clamped. Without keyboard tracking, valueChanged
        // fires once when the number is committed, not on every digit typed.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setKeyboardTracking(false);
        row.load = [spin, value] {
            const QSignalBlocker block(spin);
            spin->setValue(value().toInt());
        };
        connect(spin, &QSpinBox::valueChanged, this, [this, p](int v) { store(p, v); });
        return spin;
    }
    case QMetaType::QStringList: {
        // One line per entry, separated by a bar in the row; a bar in an entry cannot be typed.
        auto *edit = new QLineEdit;
        edit->setToolTip(tr("Lines, separated by |"));
        row.load = [edit, value] { edit->setText(value().toStringList().join(u'|')); };
        connect(edit, &QLineEdit::editingFinished, this, [this, p, edit, value] {
            // Empty text must give an empty list, because splitting it would give one empty entry.
            // "a|b" gives ["a","b"].
            const QStringList lines = edit->text().isEmpty() ? QStringList() : edit->text().split(u'|');
            if (lines != value().toStringList())
                store(p, lines);
        });
        return edit;
    }
    default:
        break;
    }
    auto *edit = new QLineEdit;
    if (p.metaType() == QMetaType::fromType<QKeySequence>()) {
        row.load = [edit, value] { edit->setText(value().value<QKeySequence>().toString(QKeySequence::PortableText)); };
        connect(edit, &QLineEdit::editingFinished, this, [this, p, edit, value] {
            const QKeySequence keys = QKeySequence::fromString(edit->text(), QKeySequence::PortableText);
            if (keys == value().value<QKeySequence>())
                return;
            // Rejected are non-blank text that parses to no keys and a sequence whose first key is
            // unknown. "Ctrl+N" passes; blank text gives an empty sequence, which clears the
            // shortcut.
            if (keys.isEmpty() != edit->text().trimmed().isEmpty() || (!keys.isEmpty() && keys[0].key() == Qt::Key_unknown)) {
                DialogService::showMessage(tr("%1 is not a key combination such as Ctrl+N").arg(edit->text()));
                refreshValues();
                return;
            }
            store(p, QVariant::fromValue(keys));
        });
        return edit;
    }
    // Any other type is shown through toString and stored as text, so it depends on the property's
    // write converting a QString.
    row.load = [edit, value] { edit->setText(value().toString()); };
    connect(edit, &QLineEdit::editingFinished, this, [this, p, edit, value] {
        if (edit->text() != value().toString())
            store(p, edit->text());
    });
    return edit;
}

void PropertyInspector::store(const QMetaProperty &property, const QVariant &value)
{
    try {
        for (const QPointer<QObject> &object : m_selection) {
            if (!object)
                continue;
            const QMetaObject *meta = object->metaObject();
            // The property is looked up by name in each object's own class, so it matches even at
            // a different index. An object whose property has another type is skipped without a
            // message.
            const QMetaProperty own = meta->property(meta->indexOfProperty(property.name()));
            if (own.isValid() && own.metaType() == property.metaType())
                own.write(object, value);
        }
        // When a write throws, Modified is not called. In either case the values are read again,
        // so the editors show what the objects now hold.
        m_designer.Modified();
    } catch (const std::exception &failure) {
        Application::handleException(failure);
    }
    refreshValues();
}

void PropertyInspector::openPropertyEditor(const QString &property)
{
    // The editor is built for the current selection; with none registered, nothing happens.
    auto editor = DesignRegistry::createPropertyEditor(m_designer, selection(), property);
    if (!editor)
        return;
    try {
        editor->Edit();
    } catch (const std::exception &failure) {
        Application::handleException(failure);
    }
    // Values are reloaded after the dialog whether it changed anything or not.
    refreshValues();
}

QList<QObject *> PropertyInspector::candidates(const QMetaObject *wanted) const
{
    QList<QObject *> list;
    // Without a form the list is empty, and a reference combo then offers only the empty entry.
    if (!m_form)
        return list;
    const auto fits = [wanted](QObject *object) { return !wanted || object->metaObject()->inherits(wanted); };
    // The form comes first, then its components in its own order. Components with no name are left
    // out, as a reference is shown and chosen by name.
    if (fits(m_form))
        list.append(m_form);
    for (int i = 0; i < m_form->componentCount(); ++i) {
        Component *c = m_form->component(i);
        if (!c->name().isEmpty() && fits(c->object()))
            list.append(c->object());
    }
    return list;
}

} // namespace Wardwright
