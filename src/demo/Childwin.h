#pragma once

#include <Wardwright/form.h>

namespace Wardwright {
class Memo;
}

// A child window of the demo's main form showing the text of one file. Its close button
// is a secured action of a list without security component, so every user may use it.
class TMDIChild : public Wardwright::Form
{
    Q_OBJECT

public:
    // An empty form, as the class registry makes one; create() reads the form file.
    explicit TMDIChild(Wardwright::Component *owner = nullptr);

    // Makes a child window owned by owner and reads its form file; it shows at once in
    // the client area of the application's main form.
    static TMDIChild *create(Wardwright::Component *owner);

    Wardwright::Memo *Memo1() const;

    // A closed child window is destroyed.
    Q_INVOKABLE void FormClose(QObject *Sender, Wardwright::Form::CloseAction *Action);
    Q_INVOKABLE void actChildCloseExecute(QObject *Sender);
    Q_INVOKABLE void ActionList1Change(QObject *Sender);
};
