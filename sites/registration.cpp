/*
 * Registers the site manager page with the shell, both how it is built and its set-up, which
 * refills the site manager lists. It also fills the shell hooks so that connecting, disconnecting,
 * starting the session and the certificate question run this program's site session functions.
 */
#include "sites/registration.h"

#include "core/siterecords.h"
#include "shell/hooks.h"
#include "shell/pages.h"
#include "sites/frmcertificate.h"
#include "sites/frmsitemanagement.h"
#include "sites/session.h"

#include <QApplication>

namespace tb {
namespace {

void setUpSiteManager(Page&) {
    SiteManagementPage().RefillLists();
}

int askCertificate(const CertificateQuestion& question) {
    frmCertificate dialog(question, QApplication::activeWindow());
    dialog.exec();
    return dialog.CertificateChoice;
}

} // namespace

void RegisterSitePages() {
    SetPageMaker(PageId::SiteManagement, []() -> Page* { return new frmSiteManagement; });
    SetPageSetUp(PageId::SiteManagement, &setUpSiteManager);
    ShellHooks& hooks = Hooks();
    hooks.connectToSite = [] { SiteManagementPage().ConnectEditorSite(); };
    hooks.disconnectFromSite = [] { DisconnectFromSite(); };
    hooks.startSession = [] { ConnectSessionEvents(); };
    hooks.askCertificate = &askCertificate;
}

} // namespace tb
