#pragma once

#include <Wardwright/form.h>

namespace Wardwright {
class TgkSecurity;
}

// The main form of the demo program: an MDI text viewer whose menu, tool bar and memo are
// secured actions of one list, checked against the users of gkSecurity1. Everything it
// shows comes from its form file; the code holds the handlers the file names.
class TMainForm : public Wardwright::Form
{
    Q_OBJECT

public:
    // An empty form, as the class registry makes one; create() reads the form file.
    explicit TMainForm(Wardwright::Component *owner = nullptr);

    // Makes the main form, owned by owner, and reads its form file; the security
    // component then starts and logs a user on. Throws Exception when the start fails.
    static TMainForm *create(Wardwright::Component *owner);

    Wardwright::TgkSecurity *gkSecurity1() const;

    Q_INVOKABLE void FileNew1Execute(QObject *Sender);
    Q_INVOKABLE void FileOpen1Execute(QObject *Sender);
    Q_INVOKABLE void FileClose1Execute(QObject *Sender);
    Q_INVOKABLE void FileExit1Execute(QObject *Sender);
    Q_INVOKABLE void HelpAbout1Execute(QObject *Sender);
    Q_INVOKABLE void gkactCheckRightsExecute(QObject *Sender);
    Q_INVOKABLE void gkactChangeLogonExecute(QObject *Sender);
    Q_INVOKABLE void Button1Click(QObject *Sender);
    Q_INVOKABLE void btnSaveToStreamDemoClick(QObject *Sender);
    Q_INVOKABLE void Label3Click(QObject *Sender);

private:
    // Opens a child window captioned Name, holding the text of the file Name when one exists.
    void CreateMDIChild(const QString &Name);
};
