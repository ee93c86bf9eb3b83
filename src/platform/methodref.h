#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>

namespace Wardwright {

// An event handler: a receiver plus the name of one of its invokable methods
// (Q_INVOKABLE or a slot), so that form files store handlers by name and designers can
// copy one component's handler into another. A default-constructed reference is
// unassigned; so is one whose receiver has been destroyed.
class MethodRef
{
public:
    MethodRef() = default;
    // Throws Exception when receiver has no invokable method of that name.
    MethodRef(QObject *receiver, const QByteArray &method);

    bool isAssigned() const { return !m_receiver.isNull(); }
    QObject *receiver() const { return m_receiver.data(); }
    const QByteArray &method() const { return m_method; }

    // Calls the method directly with the given arguments; false when unassigned or when
    // the arguments do not fit the method. Pointer arguments serve as out-parameters.
    template<typename... Args>
    bool invoke(Args... args) const
    {
        if (!isAssigned())
            return false;
        return QMetaObject::invokeMethod(m_receiver.data(), m_method.constData(), Qt::DirectConnection,
                                         QArgument<Args>(QMetaType::fromType<Args>().name(), args)...);
    }

    friend bool operator==(const MethodRef &a, const MethodRef &b)
    {
        return a.m_receiver == b.m_receiver && a.m_method == b.m_method;
    }

private:
    QPointer<QObject> m_receiver;
    QByteArray m_method;
};

} // namespace Wardwright

Q_DECLARE_METATYPE(Wardwright::MethodRef)
