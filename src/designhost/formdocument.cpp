/*
 * Works on form-file text as JSON objects whose nested "components" arrays mirror the component
 * tree. copy collects the named subtrees into a clipboard document of the form's class. paste
 * renames clashing components, relinks their reference properties and inserts them into a
 * container. Name comparisons against the form are case-insensitive through lower-cased sets.
 */
#include <Wardwright/formdocument.h>

#include <Wardwright/classregistry.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSet>

namespace Wardwright::FormDocument {

namespace {

const QString Components = QStringLiteral("components");
const QString Name = QStringLiteral("name");
const QString Properties = QStringLiteral("properties");

// Text that is not a JSON object yields an empty object, so callers see no components rather than
// an error.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QByteArray text(const QJsonObject &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// The named components below node, each taken whole; the names found are not looked for
// inside them again.
void collect(const QJsonObject &node, const QSet<QString> &names, QJsonArray &found)
{
    // Name matching here is case-sensitive. A matched component is taken whole, so selecting a
    // panel and its child copies the child once, inside the panel.
    for (const QJsonValue &child : node.value(Components).toArray()) {
        const QJsonObject component = child.toObject();
        if (names.contains(component.value(Name).toString()))
            found.append(component);
        else
            collect(component, names, found);
    }
}

void namesIn(const QJsonObject &node, QSet<QString> &names)
{
    // Lower-cased, so a later check for "button1" also finds "Button1".
    names.insert(node.value(Name).toString().toLower());
    for (const QJsonValue &child : node.value(Components).toArray())
        namesIn(child.toObject(), names);
}

// True only for a registered class whose property's type is a pointer to a QObject. An unknown
// class or property counts as no reference.
bool isReference(const QString &className, const QString &property)
{
    const QMetaObject *meta = ClassRegistry::find(className);
    const int index = meta ? meta->indexOfProperty(property.toLatin1().constData()) : -1;
    return index >= 0 && (meta->property(index).metaType().flags() & QMetaType::PointerToQObject);
}

// Strips trailing digits: "Button12" gives "Button". A name of digits only, such as "123", is kept
// whole so the stem is never empty.
QString stemOf(const QString &name)
{
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isDigit())
        --end;
    return end > 0 ? name.left(end) : name;
}

// Gives each pasted component a name free on the form, recording the renamings.
QJsonObject rename(QJsonObject component, QSet<QString> &taken, QHash<QString, QString> &renamed)
{
    // Components without a name are kept as they are, though their children are still renamed.
    // Each new name joins taken, so two pasted Button1 components become Button2 and Button3 on a
    // form holding Button1.
    const QString name = component.value(Name).toString();
    if (!name.isEmpty()) {
        QString free = name;
        if (taken.contains(name.toLower()))
            free = freeName(stemOf(name), [&](const QString &n) { return taken.contains(n.toLower()); });
        taken.insert(free.toLower());
        renamed.insert(name, free);
        component.insert(Name, free);
    }
    QJsonArray children;
    for (const QJsonValue &child : component.value(Components).toArray())
        children.append(rename(child.toObject(), taken, renamed));
    if (!children.isEmpty())
        component.insert(Components, children);
    return component;
}

// Points the references at the renamed components, and drops those to components the
// form lacks.
QJsonObject relink(QJsonObject component, const QHash<QString, QString> &renamed, const QSet<QString> &onForm)
{
    // Only string values of pointer-typed properties are touched. A pasted target wins over one of
    // the same name on the form, and the form check uses onForm, the names from before the paste.
    const QString className = component.value(u"class").toString();
    QJsonObject properties = component.value(Properties).toObject();
    for (const QString &property : properties.keys()) {
        const QJsonValue value = properties.value(property);
        if (!value.isString() || !isReference(className, property))
            continue;
        if (renamed.contains(value.toString()))
            properties.insert(property, renamed.value(value.toString()));
        else if (!onForm.contains(value.toString().toLower()))
            properties.remove(property);
    }
    // An emptied properties object is removed rather than written as {}.
    if (!properties.isEmpty())
        component.insert(Properties, properties);
    else
        component.remove(Properties);
    QJsonArray children;
    for (const QJsonValue &child : component.value(Components).toArray())
        children.append(relink(child.toObject(), renamed, onForm));
    if (!children.isEmpty())
        component.insert(Components, children);
    return component;
}

// Depth-first search for the first component named container, case-insensitively. QJsonObject and
// QJsonArray are values, so each modified child is written back into its parent's array on the way
// up.
bool insertInto(QJsonObject &node, const QString &container, const QJsonArray &items)
{
    if (node.value(Name).toString().compare(container, Qt::CaseInsensitive) == 0) {
        QJsonArray children = node.value(Components).toArray();
        for (const QJsonValue &item : items)
            children.append(item);
        node.insert(Components, children);
        return true;
    }
    QJsonArray children = node.value(Components).toArray();
    for (qsizetype i = 0; i < children.size(); ++i) {
        QJsonObject child = children.at(i).toObject();
        if (insertInto(child, container, items)) {
            children.replace(i, child);
            node.insert(Components, children);
            return true;
        }
    }
    return false;
}

} // namespace

// "TButton" gives "Button". The second letter must be upper case or begin "gk", so "Tree" stays
// "Tree".
QString nameStem(const QString &className)
{
    const bool classic = className.size() > 1 && className.startsWith(u'T')
        && (className.at(1).isUpper() || className.mid(1).startsWith(u"gk"));
    return classic ? className.mid(1) : className;
}

// The loop has no upper bound and returns the first number that taken rejects.
QString freeName(const QString &stem, const std::function<bool(const QString &)> &taken)
{
    for (int number = 1;; ++number) {
        const QString name = stem + QString::number(number);
        if (!taken(name))
            return name;
    }
}

// The clip keeps the form's class and name so it parses as a form document itself, which is what
// holdsComponents and paste expect.
QByteArray copy(const QByteArray &formDocument, const QStringList &names)
{
    QJsonObject form = parse(formDocument);
    QJsonArray found;
    collect(form, QSet<QString>(names.begin(), names.end()), found);
    QJsonObject clip;
    clip.insert(u"class", form.value(u"class"));
    clip.insert(Name, form.value(Name));
    clip.insert(Components, found);
    return text(clip);
}

// Unparsable text parses as an empty object and so gives false.
bool holdsComponents(const QByteArray &text)
{
    return !parse(text).value(Components).toArray().isEmpty();
}

// onForm is fixed before any renaming, so relink checks references only against components that
// existed before the paste.
QByteArray paste(const QByteArray &formDocument, const QByteArray &clipboard, const QString &container,
                 QStringList *pasted)
{
    QJsonObject form = parse(formDocument);
    QSet<QString> onForm;
    namesIn(form, onForm);
    QSet<QString> taken = onForm;
    QHash<QString, QString> renamed;
    QJsonArray items;
    for (const QJsonValue &item : parse(clipboard).value(Components).toArray())
        items.append(rename(item.toObject(), taken, renamed));
    // Relinking waits until every item is renamed, so references between pasted components resolve
    // whatever their order.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = relink(items.at(i).toObject(), renamed, onForm);
        items.replace(i, item);
        if (pasted)
            pasted->append(item.value(Name).toString());
    }
    // With no container, or none of that name, the items are appended at the form's top level.
    if (container.isEmpty() || !insertInto(form, container, items)) {
        QJsonArray children = form.value(Components).toArray();
        for (const QJsonValue &item : items)
            children.append(item);
        form.insert(Components, children);
    }
    return text(form);
}

} // namespace Wardwright::FormDocument
