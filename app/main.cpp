/*
 * Sets up the Qt application, installs widget interaction and registers the site, user and
 * site-ops pages before startup, then runs the event loop until the program ends itself.
 */
#include "shell/startup.h"
#include "shell/widgetinteraction.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollbrook"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false); // closing a page ends the program itself
    tb::InstallWidgetInteraction();
    tb::RegisterSitePages();
    tb::RegisterUserPages();
    tb::RegisterSiteOpsPages();
    // A failed startup exits with status 1 before the event loop ever runs.
    if (!tb::StartUp())
        return 1;
    return app.exec();
}
