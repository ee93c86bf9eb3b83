#include <Wardwright/Main.h>

#include <Wardwright/About.h>
#include <Wardwright/Childwin.h>
#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/formfile.h>
#include <Wardwright/formpart.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/mdiclient.h>
#include <Wardwright/memo.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/securityclasses.h>

#include <QFileInfo>
#include <QMdiSubWindow>

using namespace Wardwright;

TMainForm::TMainForm(Component *owner)
    : Form(owner)
{
}

TMainForm *TMainForm::create(Component *owner)
{
    registerSecurityClasses();
    auto form = std::make_unique<TMainForm>(owner);
    FormFile::readFileInto(*form, u":/demo/Main.json"_qs);
    return form.release();
}

TgkSecurity *TMainForm::gkSecurity1() const
{
    return formPart<TgkSecurity>(*this, u"gkSecurity1");
}

void TMainForm::CreateMDIChild(const QString &Name)
{
    TMDIChild *Child = TMDIChild::create(Application::instance());
    Child->setCaption(Name);
    if (QFileInfo::exists(Name))
        Child->Memo1()->loadFromFile(Name);
}

void TMainForm::FileNew1Execute(QObject *)
{
    CreateMDIChild(u"NONAME"_qs + QString::number(mdiClient()->subWindowList().size() + 1));
}

void TMainForm::FileOpen1Execute(QObject *)
{
    auto *OpenDialog = formPart<Wardwright::OpenDialog>(*this, u"OpenDialog");
    if (OpenDialog->execute())
        CreateMDIChild(OpenDialog->fileName());
}

void TMainForm::FileClose1Execute(QObject *)
{
    // The current child even while the main window is not active.
    if (QMdiSubWindow *active = mdiClient()->currentSubWindow())
        active->widget()->close();
}

void TMainForm::FileExit1Execute(QObject *)
{
    close();
}

void TMainForm::HelpAbout1Execute(QObject *)
{
    formPart<TAboutBox>(*Application::instance(), u"AboutBox")->showModal();
}

void TMainForm::gkactCheckRightsExecute(QObject *)
{
    gkSecurity1()->ShowPrivileges();
}

void TMainForm::gkactChangeLogonExecute(QObject *)
{
    gkSecurity1()->Logon(QString(), QString(), false);
}

void TMainForm::Button1Click(QObject *)
{
    DialogService::showMessage(gkSecurity1()->CheckId(30) ? u"ID 30 Enabled"_qs : u"ID 30 Disabled"_qs);
}

// The user template written as the tree view writes its text (one line a node, a TAB a
// level, CR LF line ends) into a memory stream, whose size is then reported.
void TMainForm::btnSaveToStreamDemoClick(QObject *)
{
    const std::string Stream = gkSecurity1()->UserTemplate().SaveToStream();
    DialogService::showMessage(u"User Template serialized into a memory Stream. Stream Size is: "_qs
                               + QString::number(Stream.size()) + u" bytes."_qs);
}

void TMainForm::Label3Click(QObject *)
{
    // The form binds the label's click; the demo gives it nothing to do.
}
