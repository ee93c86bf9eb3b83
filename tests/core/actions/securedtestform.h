#pragma once

// The form class of the secured-action tests: the handlers that their actions name.

#include <Wardwright/action.h>
#include <Wardwright/form.h>

#include <QStringList>

#include <optional>

class TSecuredForm : public Wardwright::Form
{
    Q_OBJECT

public:
    explicit TSecuredForm(Wardwright::Component *owner = nullptr)
        : Form(owner)
    {
    }

    // Records which action ran.
    Q_INVOKABLE void actionExecute(QObject *sender) { executed << sender->objectName(); }
    // Records the state the rights check left, then enables the action again.
    Q_INVOKABLE void actionUpdate(QObject *sender)
    {
        auto *action = static_cast<Wardwright::Action *>(sender);
        enabledInUpdate = action->isEnabled();
        action->setEnabled(true);
    }

    QStringList executed;
    std::optional<bool> enabledInUpdate;
};
