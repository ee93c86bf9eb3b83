#pragma once

// The form class of the designer tests' form files: the handlers that they name.

#include <Wardwright/form.h>

class TDesignForm : public Wardwright::Form
{
    Q_OBJECT

public:
    explicit TDesignForm(Wardwright::Component *owner = nullptr)
        : Form(owner)
    {
    }

    Q_INVOKABLE void B1Click(QObject *) {}
    Q_INVOKABLE void S1Execute(QObject *) {}
};
