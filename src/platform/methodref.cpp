/*
 * Checks at construction that the receiver has a method of that name which is not a signal, and
 * throws Exception when none matches.
 */
#include "methodref.h"

#include "exception.h"

#include <QMetaMethod>

namespace Wardwright {

MethodRef::MethodRef(QObject *receiver, const QByteArray &method)
    : m_receiver(receiver)
    , m_method(method)
{
    // A null receiver is kept without any check.
    if (!receiver)
        return;
    const QMetaObject *meta = receiver->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() == method && m.methodType() != QMetaMethod::Signal)
            return;
    }
    throw Exception("Method " + method.toStdString() + " not found in " + meta->className());
}

} // namespace Wardwright
