#include <Wardwright/dialogservice.h>

#include <Wardwright/form.h>
#include <Wardwright/opendialog.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace Wardwright {

namespace {

struct ButtonMatch
{
    DialogService::Button button;
    QMessageBox::StandardButton standard;
    ModalResult result;
};

constexpr ButtonMatch buttonMatches[] = {
    {DialogService::Button::Ok, QMessageBox::Ok, ModalResult::Ok},
    {DialogService::Button::Cancel, QMessageBox::Cancel, ModalResult::Cancel},
    {DialogService::Button::Yes, QMessageBox::Yes, ModalResult::Yes},
    {DialogService::Button::No, QMessageBox::No, ModalResult::No},
    {DialogService::Button::Abort, QMessageBox::Abort, ModalResult::Abort},
    {DialogService::Button::Retry, QMessageBox::Retry, ModalResult::Retry},
    {DialogService::Button::Ignore, QMessageBox::Ignore, ModalResult::Ignore},
};

struct KindLook
{
    const char *title; // null: the application's name
    QMessageBox::Icon icon;
};

// In the order of DialogService::Kind.
constexpr KindLook kindLooks[] = {
    {nullptr, QMessageBox::NoIcon},
    {QT_TRANSLATE_NOOP("DialogService", "Information"), QMessageBox::Information},
    {QT_TRANSLATE_NOOP("DialogService", "Warning"), QMessageBox::Warning},
    {QT_TRANSLATE_NOOP("DialogService", "Error"), QMessageBox::Critical},
    {QT_TRANSLATE_NOOP("DialogService", "Confirm"), QMessageBox::Question},
};

// Shows real message boxes and windows, each in a local event loop.
class WindowDialogService final : public DialogService
{
public:
    ModalResult prompt(const QString &text, Kind kind, Buttons buttons) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        const KindLook &look = kindLooks[static_cast<int>(kind)];
        box.setWindowTitle(look.title ? QCoreApplication::translate("DialogService", look.title)
                                      : QGuiApplication::applicationDisplayName());
        box.setIcon(look.icon);
        QMessageBox::StandardButtons standard;
        for (const ButtonMatch &m : buttonMatches) {
            if (buttons & m.button)
                standard |= m.standard;
        }
        box.setStandardButtons(standard ? standard : QMessageBox::Ok);
        box.exec();
        const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
        for (const ButtonMatch &m : buttonMatches) {
            if (m.standard == chosen)
                return m.result;
        }
        return ModalResult::Cancel;
    }

    ModalResult showModal(Form &form) override
    {
        QPointer<Form> guard(&form);
        // A result set by a posted event must not leave the loop below waiting for the
        // next window event.
        const QMetaObject::Connection wake = QObject::connect(&form, &Form::modalResultChanged, [] {
            if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->wakeUp();
        });
        form.beginModal();
        // The form's result is looked at only here, between two rounds of events handled in
        // full. A click handler that shows a message box runs the box's loop inside its own
        // event, so a result the button set and the handler resets to None after the box
        // never closes the form, however the nested loops run.
        while (guard && guard->modalResult() == ModalResult::None)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::DialogExec);
        if (!guard)
            return ModalResult::Cancel;
        QObject::disconnect(wake);
        form.endModal();
        return form.modalResult();
    }

    bool chooseOpenFile(OpenDialog &dialog) override
    {
        QFileDialog box(QApplication::activeWindow());
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFile);
        box.setOption(QFileDialog::HideNameFilterDetails);
        box.setNameFilters(dialog.nameFilters());
        if (!dialog.fileName().isEmpty())
            box.selectFile(dialog.fileName());
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
            return false;
        dialog.setFileName(box.selectedFiles().constFirst());
        return true;
    }
};

DialogService *installed = nullptr;

} // namespace

DialogService::~DialogService() = default;

DialogService &DialogService::current()
{
    static WindowDialogService windows;
    return installed ? *installed : windows;
}

DialogService *DialogService::install(DialogService *service)
{
    DialogService *previous = installed;
    installed = service;
    return previous;
}

void DialogService::showMessage(const QString &text)
{
    current().prompt(text, Kind::Plain, Button::Ok);
}

ModalResult DialogService::ask(const QString &text, Kind kind, Buttons buttons)
{
    return current().prompt(text, kind, buttons);
}

} // namespace Wardwright
