// identd: answers ident queries for the Tollbrook console, as a single-request
// copy started at each login or as a resident daemon.

#include "identd/console.h"
#include "identd/corvane.h"
#include "identd/identservice.h"
#include "identd/prochelper.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace tb::identd;
    quint16 port = kIdentPort;
    if (!IdentPortFromEnvironment(&port)) {
        ConsoleWriteLine(kBadPortMessage);
        return 2;
    }
    frmMain service;
    service.setPort(port);
    service.setLifetimeMs(SingleRequestLifetimeFromEnvironment());
    cProcHelper helper;
    // A SIGTERM that comes before the serving copy reaches its loop ends it
    // too; the handler is in place before the port is taken.
    InstallTerminationHandler();
    if (Main(app.arguments().mid(1), service, helper) == MainResult::Ended)
        return 0;
    return app.exec();
}
