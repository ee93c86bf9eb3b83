#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/modalresult.h>

#include <QFlags>
#include <QString>

namespace Wardwright {

class Form;
class OpenDialog;

// The one place where the system shows something modally: plain messages, questions
// with a set of buttons, modal forms and the file-open dialog. The default service shows
// real message boxes and windows and runs a local event loop until they close; tests
// install a scripted service that records every prompt and form and answers them.
class WARDWRIGHT_PLATFORM_EXPORT DialogService
{
public:
    // The look of a prompt; Plain is a message box titled with the application's name
    // and without icon.
    enum class Kind { Plain, Information, Warning, Error, Confirmation };

    enum class Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, Abort = 0x10, Retry = 0x20, Ignore = 0x40 };
    Q_DECLARE_FLAGS(Buttons, Button)

    virtual ~DialogService();

    // Shows text (plain text, shown as given) with the buttons and answers the result of
    // the button chosen; closing the box without a button answers Cancel.
    virtual ModalResult prompt(const QString &text, Kind kind, Buttons buttons) = 0;
    // Shows form modally until its modal result is not None and answers that result
    // (Form describes the rules). The form is not owned and stays alive.
    virtual ModalResult showModal(Form &form) = 0;
    // Lets the user choose a file as dialog's filter and file name say; true when he
    // confirmed, and dialog's fileName then holds the file chosen.
    virtual bool chooseOpenFile(OpenDialog &dialog) = 0;

    // The service in use: the one installed last, else the default.
    static DialogService &current();
    // Makes service (not owned; it must stay alive while installed) the current one and
    // answers the one it replaces (null for the default). install(nullptr) brings the
    // default back.
    static DialogService *install(DialogService *service);

    // A plain message with an OK button.
    static void showMessage(const QString &text);
    // A question or notice of that kind with those buttons, through the current service.
    static ModalResult ask(const QString &text, Kind kind, Buttons buttons);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DialogService::Buttons)

} // namespace Wardwright
