// wardwright-admin: lists, checks, repairs, exports, imports and moves the users that
// applications built with Wardwright store. It needs no display: Qt Core only.
#include "commands.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wardwright-admin"));
    return Wardwright::Admin::runCommandLine(QCoreApplication::arguments());
}
