// The design host: loads the design-time package, opens a form file (or a new form) in
// the designing state and lets the developer place, move and size components, set their
// properties, open their designers and save the form.
//
//   wardwright-designer [--package FILE] [FORM.json]
#include <Wardwright/application.h>
#include <Wardwright/designhost.h>
#include <Wardwright/designpackage.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/platformpalette.h>

#include <QApplication>
#include <QCommandLineParser>

#include <memory>

using namespace Wardwright;

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(u"Wardwright"_qs);
    QApplication::setApplicationName(u"wardwright-designer"_qs);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Designs forms that use the Wardwright security components."_qs);
    parser.addHelpOption();
    const QCommandLineOption package(u"package"_qs, u"The design-time package to load."_qs, u"file"_qs,
                                     QStringLiteral(WARDWRIGHT_DESIGN_PACKAGE));
    parser.addOption(package);
    parser.addPositionalArgument(u"form"_qs, u"The form file to open; without one, a new form."_qs,
                                 u"[FORM.json]"_qs);
    parser.process(qapp);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(1);

    // The platform's pages first, the package's after them.
    registerPlatformPalette();
    std::unique_ptr<DesignPackage> loaded;
    try {
        loaded = std::make_unique<DesignPackage>(parser.value(package));
    } catch (const std::exception &failure) {
        DialogService::ask(Application::messageOf(failure), DialogService::Kind::Error, DialogService::Button::Ok);
        return 1;
    }
    auto host = std::make_unique<DesignHost>();
    host->show();
    if (!parser.positionalArguments().isEmpty())
        host->openFile(parser.positionalArguments().first());
    else
        host->newForm(u"TForm1"_qs);
    const int result = QApplication::exec();
    host.reset(); // the form goes before the package is finalised
    return result;
}
