#include "core/ini.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "core/ui/frmsitemanagement.h"
#include "core/ui/session.h"
#include "shell/pages.h"
#include "shell/widgetinteraction.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollbrook"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    tb::InstallWidgetInteraction();

    if (!CheckIfIniFilesExists())
        return 1;
    GetUserNameAndPCName();
    tb::ConnectSessionEvents();
    tb::AllPages(); // every page exists, hidden, before the banner is written
    ClearLog();

    tb::frmSiteManagement& sites = tb::SiteManagementPage();
    sites.GetSites();
    sites.show();
    return app.exec();
}
