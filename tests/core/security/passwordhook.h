#pragma once

#include <Wardwright/methodref.h>

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace Fixtures {

using Wardwright::MethodRef;

// An OnPassword handler that records each call and answers as told.
class PasswordHook : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void check(QObject *sender, bool *accept, bool *setPasswordInUserTemplate, const QString &userName,
                           const QString &password, QStringList *parameters)
    {
        ++calls;
        caller = sender;
        verdict = *accept;
        this->userName = userName;
        this->password = password;
        this->parameters = *parameters;
        if (enrol)
            enrol(userName);
        if (overrule)
            *accept = *overrule;
        *setPasswordInUserTemplate = adopt;
    }

    MethodRef handler() { return MethodRef(this, "check"); }

    // What to answer: the verdict unchanged unless overrule holds one; adopt the password?
    std::optional<bool> overrule;
    bool adopt = false;
    // Run with the user name before answering, as a handler that enrols new users would.
    std::function<void(const QString &)> enrol;
    // What the last call received.
    int calls = 0;
    QObject *caller = nullptr;
    bool verdict = false;
    QString userName;
    QString password;
    QStringList parameters;
};

} // namespace Fixtures
