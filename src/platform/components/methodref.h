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
    // the receiver has no method of that name whose parameters are exactly those types.
    // Pointer arguments serve as out-parameters.
    template<typename... Args>
    bool invoke(Args... args) const
    {
        if (!isAssigned())
            return false;
        // The leading null type keeps the array from being empty.
        const QMetaType types[] = {QMetaType(), QMetaType::fromType<Args>()...};
        const int index = resolve(types + 1, int(sizeof...(Args)));
        if (index < 0)
            return false;
        void *argv[] = {nullptr, static_cast<void *>(&args)...};
        QMetaObject::metacall(m_receiver.data(), QMetaObject::InvokeMetaMethod, index, argv);
        return true;
    }

    friend bool operator==(const MethodRef &a, const MethodRef &b)
    {
        return a.m_receiver == b.m_receiver && a.m_method == b.m_method;
    }

private:
    // The absolute index of the receiver's method (no signal) of this name that takes
    // exactly these parameter types, -1 when there is none. The answer is remembered, so
    // that a handler called again and again (idle-time updates) is not looked up by name
    // each time.
    int resolve(const QMetaType *types, int count) const;

    QPointer<QObject> m_receiver;
    QByteArray m_method;
    mutable int m_index = -1;
};

} // namespace Wardwright

Q_DECLARE_METATYPE(Wardwright::MethodRef)
