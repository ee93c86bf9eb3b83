// The start-up sequence: run once the owner form has been read, it brings the component
// from its constructed state into use.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/application.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>

namespace Wardwright {

void TgkSecurity::loaded()
{
    Component::loaded();
    // In the designer the component stays as constructed: nothing read, built or logged on.
    if (isDesigning())
        return;

    // What the read finds (or misses) shows in the user template; the remembered credential
    // stays empty unless soStorePassword stored one. Only a store holding nothing is a
    // first start: a store that cannot be read (damaged, locked, not writable) keeps its
    // reason in FStoreUnreadable, and nobody is made, logged on or written; the user
    // learns why below.
    std::string credential;
    try {
        ReadUserTemplateFromRegistry(credential);
    } catch (const Exception &) {
    }
    SetOptions(FOptions); // applies soShowIcons to the security template
    if (FOptions.testFlag(gkSecurity::soForceBuildSecurityFromClients)
        && !DoBuildSecurityTemplateFromClients(*FSecurityTemplate, *FImages))
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Cannot build Security template from clients"));
    Start();

    if (FStoreUnreadable) {
        DialogService::showMessage(Application::messageOf(*FStoreUnreadable));
        ReleaseOwnerOnLogonFail();
        return;
    }
    if (!FOptions.testFlag(gkSecurity::soAutoLogon))
        return;
    const QString userName = FLastUsers.isEmpty() ? QString() : FLastUsers.last();
    // A logon that storage refuses (a store locked or not writable) logs nobody on; the
    // user learns why, as for a store that cannot be read.
    bool loggedOn = false;
    try {
        loggedOn = LogonWithCredential(userName, credential, FOptions.testFlag(gkSecurity::soSilentLogonTry));
    } catch (const Exception &e) {
        DialogService::showMessage(Application::messageOf(e));
    }
    if (!loggedOn)
        ReleaseOwnerOnLogonFail();
}

void TgkSecurity::ReleaseOwnerOnLogonFail()
{
    if (!FOptions.testFlag(gkSecurity::soReleaseOwnerOnLogonFail))
        return;
    // Only a form owner ends the application; before its event loop runs, terminate()
    // keeps the loop from starting at all.
    Application *application = Application::instance();
    if (application && owner() && qobject_cast<Form *>(owner()->object()))
        application->terminate();
}

} // namespace Wardwright
