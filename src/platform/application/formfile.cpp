/*
 * Reads and writes forms as JSON: a root object with class, name, properties, events, binary and a
 * nested components array. Reading parses the document, creates the form (or a DesignedForm under
 * the file's class name when designing a class the registry lacks), and a Reader walks the tree.
 * The Reader sets plain values at once, binds event handlers to methods of the root form, and
 * defers component references until every component exists; it then calls loaded() on each created
 * component and last on the root. On a failure it deletes what it created and rethrows. Writing
 * groups the form's components by parent, and stores a property only when it differs from a
 * freshly created instance of the class or is declared always stored.
 */
#include <Wardwright/formfile.h>

#include <Wardwright/classregistry.h>
#include <Wardwright/component.h>
#include <Wardwright/designedform.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>
#include <Wardwright/form.h>
#include <Wardwright/methodref.h>
#include <Wardwright/publishedproperties.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace Wardwright {

namespace {

using PublishedProperties::isEvent;
using PublishedProperties::isReference;

// The only entries a component's object may hold; readObject rejects any other key, so a misspelt
// section fails instead of being ignored.
const QSet<QString> documentKeys = {u"class"_qs, u"name"_qs, u"properties"_qs, u"events"_qs, u"binary"_qs,
                                    u"components"_qs};

std::string str(const QString &s)
{
    return s.toStdString();
}

// "Label1" for messages; an unnamed component by its class.
QString label(const QObject *object)
{
    const Component *c = Component::of(const_cast<QObject *>(object));
    return c && !c->name().isEmpty() ? c->name() : u'<' + ClassRegistry::className(object->metaObject()) + u'>';
}

[[noreturn]] void fail(const QObject *object, const QString &property, const QString &problem)
{
    // Every reading or writing failure has this shape, e.g. Label1.width: expects an integer.
    throw Exception(str(label(object) + u'.' + property + QStringLiteral(": ") + problem));
}

// Several alwaysStored entries add up; blanks around names are trimmed and empty items skipped, so
// "a, b,," gives a and b.
QSet<QString> alwaysStored(const QMetaObject *meta)
{
    QSet<QString> names;
    for (int i = 0; i < meta->classInfoCount(); ++i) {
        const QMetaClassInfo info = meta->classInfo(i);
        if (qstrcmp(info.name(), "alwaysStored") == 0) {
            for (const QString &name : QString::fromLatin1(info.value()).split(u',', Qt::SkipEmptyParts))
                names.insert(name.trimmed());
        }
    }
    return names;
}

QVariant enumValue(const QObject *object, const QMetaProperty &p, const QJsonValue &value)
{
    const QMetaEnum e = p.enumerator();
    QByteArray keys;
    // A flag value is an array of key names, joined with | for keysToValue; an empty array gives
    // the property type's default value without looking up any key.
    if (e.isFlag()) {
        if (!value.isArray())
            fail(object, p.name(), u"expects an array of names of "_qs + e.name());
        QStringList list;
        for (const QJsonValue &key : value.toArray())
            list.append(key.toString());
        keys = list.join(u'|').toLatin1();
        if (keys.isEmpty())
            return QVariant(p.metaType(), nullptr);
    } else {
        if (!value.isString())
            fail(object, p.name(), u"expects a name of "_qs + e.name());
        keys = value.toString().toLatin1();
    }
    bool ok = false;
    const int number = e.isFlag() ? e.keysToValue(keys.constData(), &ok) : e.keyToValue(keys.constData(), &ok);
    if (!ok)
        fail(object, p.name(), QString::fromLatin1(keys) + u" is no value of "_qs + e.name());
    // The number is converted to the property's own enum or flags type so that the property
    // accepts it on write.
    QVariant v(number);
    v.convert(p.metaType());
    return v;
}

// The value of a JSON property for a property of a type that form files hold.
QVariant propertyValue(const QObject *object, const QMetaProperty &p, const QJsonValue &value)
{
    if (p.isEnumType())
        return enumValue(object, p, value);
    const auto expect = [&](bool fits, const char *what) {
        if (!fits)
            fail(object, p.name(), u"expects "_qs + QLatin1String(what));
    };
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        expect(value.isBool(), "true or false");
        return value.toBool();
    case QMetaType::Int: {
        // JSON numbers are doubles: 3 passes, while 3.5 is not whole and 3e10 lies above the int
        // range, so both fail.
        const double d = value.toDouble();
        expect(value.isDouble() && d == std::floor(d) && d >= std::numeric_limits<int>::min()
                   && d <= std::numeric_limits<int>::max(),
               "an integer");
        return int(d);
    }
    case QMetaType::QString:
        expect(value.isString(), "a string");
        return value.toString();
    case QMetaType::QStringList: {
        expect(value.isArray(), "an array of strings");
        QStringList list;
        for (const QJsonValue &item : value.toArray()) {
            expect(item.isString(), "an array of strings");
            list.append(item.toString());
        }
        return list;
    }
    default:
        break;
    }
    if (p.metaType() == QMetaType::fromType<QKeySequence>()) {
        expect(value.isString(), "a key sequence such as \"Ctrl+N\"");
        const QKeySequence keys = QKeySequence::fromString(value.toString(), QKeySequence::PortableText);
        // fromString reports no error, so text is judged unreadable when non-empty text gives an
        // empty sequence or any key comes out as Qt::Key_unknown; an empty string reads as the
        // empty sequence and passes.
        bool known = keys.isEmpty() == value.toString().isEmpty();
        for (int i = 0; i < keys.count(); ++i)
            known = known && keys[i].key() != Qt::Key_unknown;
        expect(known, "a key sequence such as \"Ctrl+N\"");
        return QVariant::fromValue(keys);
    }
    // fail never returns, so no return value is needed here.
    fail(object, p.name(), u"a property of type "_qs + QLatin1String(p.typeName()) + u" cannot be read"_qs);
}

QJsonValue jsonValue(const QObject *object, const QMetaProperty &p, const QVariant &value)
{
    // Produces the same shapes propertyValue reads, so a written document reads back: a flag value
    // of 0 becomes an empty array, and a key sequence its portable text.
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const int number = value.toInt();
        if (!e.isFlag())
            return QString::fromLatin1(e.valueToKey(number));
        QJsonArray keys;
        if (number != 0) {
            for (const QByteArray &key : e.valueToKeys(number).split('|'))
                keys.append(QString::fromLatin1(key));
        }
        return keys;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    default:
        break;
    }
    if (p.metaType() == QMetaType::fromType<QKeySequence>())
        return value.value<QKeySequence>().toString(QKeySequence::PortableText);
    fail(object, p.name(), u"a property of type "_qs + QLatin1String(p.typeName()) + u" cannot be written"_qs);
}

// A missing section gives an empty object, so every section is optional; a section present with
// any other kind of value fails.
QJsonObject objectAt(const QJsonObject &json, const QString &key, const QString &where)
{
    const QJsonValue value = json.value(key);
    if (!value.isUndefined() && !value.isObject())
        throw Exception(str(where + QStringLiteral(": \"") + key + QStringLiteral("\" must be an object")));
    return value.toObject();
}

// Fills one root form from one document in two phases: readObject creates components and sets
// their values depth first, collecting references; resolveReferences sets those afterwards,
// because a reference may name a component that appears later in the document.
class Reader
{
public:
    Reader(Form &root, FormFile::Mode mode)
        : m_root(root)
        , m_mode(mode)
    {
    }

    void read(const QJsonObject &document)
    {
        try {
            m_root.setLoading(true);
            if (m_mode == FormFile::Mode::Designing)
                m_root.setDesigning(true);
            readObject(m_root, document);
            resolveReferences();
            // Entries are QPointers, so a created object already destroyed is skipped here and
            // deletes as null in the cleanup.
            for (const QPointer<QObject> &object : m_created) {
                if (object)
                    Component::of(object)->loaded();
            }
            m_root.loaded();
        } catch (...) {
            // Newest first, so later components go before the earlier ones; the root itself is not
            // deleted, only taken out of loading, as the caller owns it.
            for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
                delete it->data();
            m_root.setLoading(false);
            throw;
        }
    }

private:
    // One reference property waiting for resolveReferences: the object, the property and the name
    // it must point to.
    struct Reference
    {
        QPointer<QObject> object;
        QMetaProperty property;
        QString target;
    };

    void readObject(Component &component, const QJsonObject &json)
    {
        QObject *object = component.object();
        const QString where = label(object);
        // Unknown keys are checked before any value is set, so such a document changes nothing in
        // this object.
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!documentKeys.contains(it.key()))
                throw Exception(str(where + QStringLiteral(": unknown entry \"") + it.key() + u'"'));
        }
        // Order: own properties, events and binary data, then the children, each read completely
        // before the next sibling.
        readProperties(object, objectAt(json, u"properties"_qs, where));
        readEvents(object, objectAt(json, u"events"_qs, where));
        readBinary(component, objectAt(json, u"binary"_qs, where));

        const QJsonValue children = json.value(u"components");
        if (children.isUndefined())
            return;
        if (!children.isArray())
            throw Exception(str(where + QStringLiteral(": \"components\" must be an array")));
        for (const QJsonValue &child : children.toArray()) {
            if (!child.isObject())
                throw Exception(str(where + QStringLiteral(": every entry of \"components\" must be an object")));
            readComponent(child.toObject(), object);
        }
    }

    void readComponent(const QJsonObject &json, QObject *parent)
    {
        const QString className = json.value(u"class").toString();
        const QString name = json.value(u"name").toString();
        // An unnamed component is reported through its parent, e.g. Form1's component.
        const QString where = name.isEmpty() ? label(parent) + u"'s component"_qs : name;
        if (className.isEmpty())
            throw Exception(str(where + QStringLiteral(": no class given")));
        if (!ClassRegistry::find(className))
            throw Exception(str(where + QStringLiteral(": class ") + className + QStringLiteral(" not found")));
        // Each component is owned by the root form whatever its depth; the nesting in the document
        // only sets the parent component.
        Component *component = ClassRegistry::create(className, &m_root);
        // Recorded as soon as it exists, so a failure in its own entries still gets it deleted.
        m_created.emplace_back(component->object());
        component->setLoading(true);
        component->setName(name);
        component->setParentComponent(parent);
        readObject(*component, json);
    }

    void readProperties(QObject *object, const QJsonObject &json)
    {
        QSet<QString> known;
        // Only stored, non-event published properties are read here; any key left over, an event
        // name among them, fails in the second loop.
        for (const QMetaProperty &p : PublishedProperties::stored(object->metaObject())) {
            const QString name = QString::fromLatin1(p.name());
            if (isEvent(p) || !json.contains(name))
                continue;
            known.insert(name);
            const QJsonValue value = json.value(name);
            // A reference given as null is left untouched; a name is kept for resolveReferences.
            if (isReference(p)) {
                if (!value.isNull() && !value.isString())
                    fail(object, name, u"expects the name of a component or null"_qs);
                if (value.isString())
                    m_references.push_back({object, p, value.toString()});
            } else if (!p.write(object, propertyValue(object, p, value))) {
                fail(object, name, u"cannot be set"_qs);
            }
        }
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!known.contains(it.key()))
                fail(object, it.key(), u"unknown property of "_qs + ClassRegistry::className(object->metaObject()));
        }
    }

    void readEvents(QObject *object, const QJsonObject &json)
    {
        const QMetaObject *meta = object->metaObject();
        for (auto it = json.begin(); it != json.end(); ++it) {
            // An unknown name gives an invalid property, which fails like a property that is no
            // event.
            const QMetaProperty p = meta->property(meta->indexOfProperty(it.key().toLatin1().constData()));
            if (!p.isValid() || !isEvent(p))
                fail(object, it.key(), u"unknown event of "_qs + ClassRegistry::className(meta));
            if (!it.value().isString() || it.value().toString().isEmpty())
                fail(object, it.key(), u"expects the name of a method of the form"_qs);
            const QByteArray handler = it.value().toString().toLatin1();
            // When designing, handler names must also be valid component names, since they are
            // kept by name and not bound to code.
            if (m_mode == FormFile::Mode::Designing && !Component::isValidName(it.value().toString()))
                fail(object, it.key(), u"expects the name of a method of the form"_qs);
            // An Exception raised while binding the handler is rethrown with the object and event
            // prefixed to its message.
            try {
                // The design host has no code of the form: it keeps handlers by name.
                p.write(object, QVariant::fromValue(m_mode == FormFile::Mode::Designing
                                                        ? MethodRef::named(&m_root, handler)
                                                        : MethodRef(&m_root, handler)));
            } catch (const Exception &e) {
                fail(object, it.key(), QString::fromStdString(e.what()));
            }
        }
    }

    void readBinary(Component &component, const QJsonObject &json)
    {
        Filer filer;
        // The component declares its binary properties on a fresh Filer; any key it did not
        // declare fails before a single one is read.
        component.defineProperties(filer);
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!filer.find(it.key()))
                fail(component.object(), it.key(), u"unknown binary property"_qs);
        }
        for (const Filer::BinaryProperty &p : filer.binaryProperties()) {
            const QJsonValue value = json.value(p.name);
            if (value.isUndefined())
                continue;
            // Decoded before the type test: a non-string value decodes from an empty string and
            // then fails on isString, as does malformed base64.
            auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
            if (!value.isString() || !bytes)
                fail(component.object(), p.name, u"expects base64 data"_qs);
            p.read(*bytes);
        }
    }

    void resolveReferences()
    {
        for (const Reference &r : m_references) {
            if (!r.object)
                continue;
            // The root's own name, compared without case, means the form itself; any other name is
            // looked up among the root's components.
            QObject *target = r.target.compare(m_root.name(), Qt::CaseInsensitive) == 0
                ? static_cast<QObject *>(&m_root)
                : nullptr;
            if (!target) {
                if (Component *c = m_root.findComponent(r.target))
                    target = c->object();
            }
            if (!target)
                fail(r.object, r.property.name(), u"component "_qs + r.target + u" not found"_qs);
            // For a pointer-to-QObject property this is the class pointed to; a target not
            // inheriting it fails with both names, and a property type without a meta-object skips
            // the test.
            const QMetaObject *wanted = r.property.metaType().metaObject();
            if (wanted && !target->metaObject()->inherits(wanted))
                fail(r.object, r.property.name(),
                     r.target + u" is no "_qs + ClassRegistry::className(wanted));
            // The property holds a pointer to a class derived from QObject, whose QObject
            // part comes first: the same address.
            if (!r.property.write(r.object, QVariant(r.property.metaType(), &target)))
                fail(r.object, r.property.name(), u"cannot be set"_qs);
        }
    }

    Form &m_root;
    FormFile::Mode m_mode;
    std::vector<QPointer<QObject>> m_created;
    std::vector<Reference> m_references;
};

// Turns a form and the components it owns into the JSON shape Reader accepts.
class Writer
{
public:
    explicit Writer(const Form &root)
        : m_root(root)
    {
    }

    QJsonObject write()
    {
        // Each owned component is filed under its parent component, the root under the key
        // nullptr; a parent outside the form fails because the document could not nest the child
        // there.
        for (int i = 0; i < m_root.componentCount(); ++i) {
            Component *c = m_root.component(i);
            QObject *parent = c->parentComponent();
            if (parent == &m_root)
                parent = nullptr;
            if (parent) {
                const Component *holder = Component::of(parent);
                if (!holder || holder->owner() != &m_root)
                    fail(c->object(), u"parent"_qs,
                         u"sits in "_qs + label(parent) + u", which is no component of the form"_qs);
            }
            m_children[parent].push_back(c);
        }
        return writeObject(const_cast<Form &>(m_root), nullptr);
    }

private:
    // key selects this component's children in m_children: nullptr for the root, the component's
    // object otherwise.
    QJsonObject writeObject(Component &component, QObject *key)
    {
        QObject *object = component.object();
        // A DesignedForm is written under its own form class name and compared with a fresh Form,
        // since that class has no registry entry.
        const auto *designed = qobject_cast<const DesignedForm *>(object);
        const QString className = designed ? designed->formClassName() : ClassRegistry::className(object->metaObject());
        // The registry must give back this exact meta-object, so a subclass that is not registered
        // itself fails rather than being written under another class.
        if (!designed && ClassRegistry::find(className) != object->metaObject())
            fail(object, u"class"_qs, u"class "_qs + className + u" is not registered"_qs);

        QJsonObject json;
        json.insert(u"class", className);
        if (!component.name().isEmpty())
            json.insert(u"name", component.name());

        const QObject *fresh = freshInstance(designed ? ClassRegistry::className(&Form::staticMetaObject) : className);
        const QSet<QString> always = alwaysStored(object->metaObject());
        QJsonObject properties;
        QJsonObject events;
        for (const QMetaProperty &p : PublishedProperties::stored(object->metaObject())) {
            const QString name = QString::fromLatin1(p.name());
            const QVariant value = p.read(object);
            if (isEvent(p)) {
                const MethodRef handler = value.value<MethodRef>();
                // A handler bound in code as a callable has no name to store.
                if (!handler.isAssigned() || handler.method().isEmpty())
                    continue;
                // readEvents binds every handler name to the root form, so a handler of any other
                // receiver could not be read back.
                if (handler.receiver() != &m_root)
                    fail(object, name, u"its handler belongs to "_qs + label(handler.receiver()));
                events.insert(name, QString::fromLatin1(handler.method()));
            } else if (always.contains(name) || value != p.read(fresh)) {
                properties.insert(name, isReference(p) ? referenceName(object, p, value) : jsonValue(object, p, value));
            }
        }
        if (!properties.isEmpty())
            json.insert(u"properties", properties);
        if (!events.isEmpty())
            json.insert(u"events", events);

        Filer filer;
        component.defineProperties(filer);
        QJsonObject binary;
        // Binary properties are written whenever declared, with no comparison to defaults.
        for (const Filer::BinaryProperty &p : filer.binaryProperties())
            binary.insert(p.name, QString::fromLatin1(p.write().toBase64()));
        if (!binary.isEmpty())
            json.insert(u"binary", binary);

        QJsonArray children;
        // Children appear in the order the form holds them, so reading creates them in that same
        // order.
        for (Component *child : m_children[key])
            children.append(writeObject(*child, child->object()));
        if (!children.isEmpty())
            json.insert(u"components", children);
        return json;
    }

    QJsonValue referenceName(const QObject *object, const QMetaProperty &p, const QVariant &value)
    {
        // A null pointer is written as JSON null, which readProperties accepts and leaves unset.
        const QObject *target = value.value<QObject *>();
        if (!target)
            return QJsonValue::Null;
        const Component *c = Component::of(const_cast<QObject *>(target));
        // The target must be named and be the root or owned by it, the same two places
        // resolveReferences searches.
        if (!c || c->name().isEmpty() || (target != &m_root && c->owner() != &m_root))
            fail(object, p.name(), u"refers to "_qs + label(target) + u", which is no named component of the form"_qs);
        return c->name();
    }

    const QObject *freshInstance(const QString &className)
    {
        // One default instance per class, created without owner and kept until the Writer goes, so
        // each class is built at most once per write.
        auto &slot = m_fresh[className];
        if (!slot)
            slot.reset(ClassRegistry::create(className, nullptr));
        return slot->object();
    }

    const Form &m_root;
    std::map<QObject *, std::vector<Component *>> m_children;
    std::map<QString, std::unique_ptr<Component>> m_fresh;
};

// The document's name for form, or when its owner already holds another component of that
// name the first free one of name_1, name_2 ..., as a second instance of a form is named.
QString formName(const Form &form, const QString &name)
{
    const Component *owner = form.owner();
    const auto taken = [&](const QString &candidate) {
        const Component *other = owner ? owner->findComponent(candidate) : nullptr;
        return other && other != &form;
    };
    // An empty name is returned as it is; a name held only by form itself is kept. For example,
    // with Form1 held by another component of the owner and Form1_1 free, the result is Form1_1.
    if (name.isEmpty() || !taken(name))
        return name;
    for (int i = 1;; ++i) {
        const QString candidate = name + u'_' + QString::number(i);
        if (!taken(candidate))
            return candidate;
    }
}

QJsonObject parse(const QByteArray &document)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    // The offset is the byte position in the document where the parser stopped.
    if (error.error != QJsonParseError::NoError)
        throw Exception(str(u"Form file is not valid JSON: "_qs + error.errorString() + u" at offset "_qs
                            + QString::number(error.offset)));
    if (!json.isObject())
        throw Exception("Form file does not hold a form");
    return json.object();
}

} // namespace

std::unique_ptr<Form> FormFile::read(const QByteArray &document, Mode mode)
{
    const QJsonObject json = parse(document);
    const QString className = json.value(u"class").toString();
    const QMetaObject *meta = ClassRegistry::find(className);
    // When designing, a class name the registry lacks is still accepted if it is a valid name, and
    // a DesignedForm of that name is read.
    if (!meta && mode == Mode::Designing && Component::isValidName(className)) {
        // The design host lacks the application's form classes: it designs a stand-in.
        auto form = std::make_unique<DesignedForm>(className);
        form->setName(json.value(u"name").toString());
        Reader(*form, mode).read(json);
        return form;
    }
    if (!meta)
        throw Exception(str(u"Form class "_qs + className + u" not found"_qs));
    if (!meta->inherits(&Form::staticMetaObject))
        throw Exception(str(u"Class "_qs + className + u" is no form"_qs));
    // The inherits check above makes this cast succeed; the caller owns the returned form.
    std::unique_ptr<Form> form(dynamic_cast<Form *>(ClassRegistry::create(className, nullptr)));
    // Named before reading, so failure messages and references to the root use the document's
    // name.
    form->setName(json.value(u"name").toString());
    Reader(*form, mode).read(json);
    return form;
}

void FormFile::readInto(Form &form, const QByteArray &document, Mode mode)
{
    const QJsonObject json = parse(document);
    const QString className = json.value(u"class").toString();
    // The class must match exactly; a form of a derived or base class is refused.
    if (className != ClassRegistry::className(form.metaObject()))
        throw Exception(str(u"Form file holds a "_qs + className + u", not a "_qs
                            + ClassRegistry::className(form.metaObject())));
    // Another component of the owner may already hold the document's name, so a free variant is
    // chosen.
    form.setName(formName(form, json.value(u"name").toString()));
    Reader(form, mode).read(json);
}

void FormFile::readFileInto(Form &form, const QString &fileName, Mode mode)
{
    QFile file(fileName);
    // An unreadable file fails with the system's reason before any parsing.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(str(u"Cannot open form file "_qs + fileName + u": "_qs + file.errorString()));
    readInto(form, file.readAll(), mode);
}

QByteArray FormFile::write(const Form &form)
{
    // Indented JSON, so the file stays readable and differences show line by line.
    return QJsonDocument(Writer(form).write()).toJson(QJsonDocument::Indented);
}

} // namespace Wardwright
