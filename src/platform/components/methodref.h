#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Wardwright {

// An event handler: a receiver plus the name of one of its invokable methods
// (Q_INVOKABLE or a slot), so that form files store handlers by name and designers can
// copy one component's handler into another; or, in code, any callable (a lambda, a
// function, a member function) with a context object that it lives as long as. A
// default-constructed reference is unassigned; so is one whose receiver or context has
// been destroyed. A callable has no name: form files do not store it.
class WARDWRIGHT_PLATFORM_EXPORT MethodRef
{
public:
    MethodRef() = default;
    // Throws Exception when receiver has no invokable method of that name.
    MethodRef(QObject *receiver, const QByteArray &method);
    // A callable returning void; it is called when invoked with exactly its parameter types.
    template<typename Callable>
        requires(!std::is_convertible_v<Callable, QByteArray>)
    MethodRef(QObject *context, Callable callable)
        : MethodRef(context, std::function(std::move(callable)))
    {
    }
    template<typename... Args>
    MethodRef(QObject *context, std::function<void(Args...)> callable)
        : m_receiver(context)
        , m_callable(std::make_shared<Call<Args...>>(std::move(callable)))
    {
    }
    // A member function of receiver, called on receiver.
    template<typename Receiver, typename... Args>
        requires std::is_base_of_v<QObject, Receiver>
    MethodRef(Receiver *receiver, void (Receiver::*method)(Args...))
        : MethodRef(receiver, std::function<void(Args...)>([receiver, method](Args... args) {
                        (receiver->*method)(std::forward<Args>(args)...);
                    }))
    {
    }

    // A handler named for receiver without looking for the method: a design host keeps the
    // handler names of a form whose code it does not have. Invoking it calls the method if
    // the receiver turns out to have one.
    static MethodRef named(QObject *receiver, const QByteArray &method);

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
        void *argv[] = {nullptr, static_cast<void *>(&args)...};
        if (m_callable)
            return m_callable->call(types + 1, int(sizeof...(Args)), argv + 1);
        const int index = resolve(types + 1, int(sizeof...(Args)));
        if (index < 0)
            return false;
        QMetaObject::metacall(m_receiver.data(), QMetaObject::InvokeMetaMethod, index, argv);
        return true;
    }

    // Equal when both name the same method of the same receiver, or are the same callable.
    friend bool operator==(const MethodRef &a, const MethodRef &b)
    {
        return a.m_receiver == b.m_receiver && a.m_method == b.m_method && a.m_callable == b.m_callable;
    }

private:
    // A callable behind the reference, type-erased; call() answers false when the
    // arguments are not exactly its parameter types.
    struct Callable {
        virtual ~Callable() = default;
        virtual bool call(const QMetaType *types, int count, void **argv) const = 0;
    };
    template<typename... Params>
    struct Call final : Callable {
        explicit Call(std::function<void(Params...)> f)
            : function(std::move(f))
        {
        }
        bool call(const QMetaType *types, int count, void **argv) const override
        {
            if (count != int(sizeof...(Params)))
                return false;
            int i = 0;
            if (!((types[i++] == QMetaType::fromType<std::remove_cvref_t<Params>>()) && ...))
                return false;
            invokeWith(argv, std::index_sequence_for<Params...>());
            return true;
        }
        template<std::size_t... I>
        void invokeWith(void **argv, std::index_sequence<I...>) const
        {
            function(*static_cast<std::remove_cvref_t<Params> *>(argv[I])...);
        }
        std::function<void(Params...)> function;
    };

    // The absolute index of the receiver's method (no signal) of this name that takes
    // exactly these parameter types, -1 when there is none. The answer is remembered, so
    // that a handler called again and again (idle-time updates) is not looked up by name
    // each time.
    int resolve(const QMetaType *types, int count) const;

    QPointer<QObject> m_receiver;
    QByteArray m_method;
    std::shared_ptr<const Callable> m_callable;
    mutable int m_index = -1;
};

} // namespace Wardwright

Q_DECLARE_METATYPE(Wardwright::MethodRef)
