// The demo program: an MDI text viewer whose commands are protected per user.
//
// The first start creates the built-in user "Supervisor" with an empty password. The user
// template is kept in the file "UserTemplate" in the program's data folder.
#include <Wardwright/About.h>
#include <Wardwright/Main.h>
#include <Wardwright/application.h>
#include <Wardwright/userstore.h>

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

using namespace Wardwright;

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(u"Wardwright"_qs);
    QApplication::setApplicationName(u"WardwrightDemo"_qs);
    QApplication::setApplicationDisplayName(u"Wardwright Demo"_qs);
    QApplication::setWindowIcon(QIcon(u":/demo/WardwrightDemo.png"_qs));
    // The user template is one of the program's own files, apart from other applications'.
    UserStore::setFileFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    Application application;
    try {
        TMainForm::create(&application)->show();
        TAboutBox::create(&application);
    } catch (const std::exception &failure) {
        application.handleException(failure);
        return 1;
    }
    return application.run();
}
