/*
 * Checks at construction that the receiver has a non-signal method of the name, then at invocation
 * picks the one taking exactly the given parameter types.
 */
#include <Wardwright/methodref.h>

#include <Wardwright/exception.h>

#include <QMetaMethod>

namespace Wardwright {

MethodRef::MethodRef(QObject *receiver, const QByteArray &method)
    : m_receiver(receiver)
    , m_method(method)
{
    // A null receiver skips the check and leaves the reference unassigned.
    if (!receiver)
        return;
    const QMetaObject *meta = receiver->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Only the name is checked here; parameter types are matched later, in resolve().
        if (m.name() == method && m.methodType() != QMetaMethod::Signal)
            return;
    }
    throw Exception("Method " + method.toStdString() + " not found in " + meta->className());
}

// Sets the members directly, so a missing method throws nothing here.
MethodRef MethodRef::named(QObject *receiver, const QByteArray &method)
{
    MethodRef ref;
    ref.m_receiver = receiver;
    ref.m_method = method;
    return ref;
}

int MethodRef::resolve(const QMetaType *types, int count) const
{
    const QMetaObject *meta = m_receiver->metaObject();
    auto takes = [&](const QMetaMethod &m) {
        if (m.parameterCount() != count)
            return false;
        for (int i = 0; i < count; ++i) {
            if (m.parameterMetaType(i) != types[i])
                return false;
        }
        return true;
    };
    // The cached index serves only calls with the same types; other types start a new search that
    // overwrites it.
    if (m_index >= 0 && takes(meta->method(m_index)))
        return m_index;
    // From the most derived class up, as a lookup by name finds overrides first.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != QMetaMethod::Signal && m.name() == m_method && takes(m))
            return m_index = i;
    }
    return -1;
}

} // namespace Wardwright
