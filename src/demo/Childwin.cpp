/*
 * Builds a demo child window: it registers the security classes, makes an empty form, then reads
 * its form file. Memo1 looks up the memo by name, and closing sets the action that frees the
 * window.
 */
#include <Wardwright/Childwin.h>

#include <Wardwright/formfile.h>
#include <Wardwright/formpart.h>
#include <Wardwright/memo.h>
#include <Wardwright/securityclasses.h>

#include <memory>

using namespace Wardwright;

TMDIChild::TMDIChild(Component *owner)
    : Form(owner)
{
}

TMDIChild *TMDIChild::create(Component *owner)
{
    registerSecurityClasses();
    auto child = std::make_unique<TMDIChild>(owner);
    FormFile::readFileInto(*child, u":/demo/Childwin.json"_qs);
    return child.release();
}

Memo *TMDIChild::Memo1() const
{
    // Throws Exception when the form file gave no component named Memo1.
    return formPart<Memo>(*this, u"Memo1");
}

void TMDIChild::FormClose(QObject *, Form::CloseAction *Action)
{
    *Action = Form::CloseAction::Free;
}

void TMDIChild::actChildCloseExecute(QObject *)
{
    close();
}

void TMDIChild::ActionList1Change(QObject *)
{
    // The form binds the list's change event; the demo gives it nothing to do.
}
