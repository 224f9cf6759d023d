#include "shell/pageswitch.h"

#include "core/ui/frmsitemanagement.h"
#include "shell/page.h"
#include "shell/pages.h"

namespace tb {
namespace {
void switchTo(Page& target, Page& from) {
    if (&target == &from)
        return;
    if (from.isVisible()) {
        target.setGeometry(from.geometry());
        target.setWindowState(from.windowState());
    }
    target.show();
    from.hide();
}
} // namespace

void ShowFileSystemBrowser(Page& from) {
    switchTo(GetPage(PageId::FileSystemBrowser), from);
}

void ShowSiteManager(Page& from) {
    frmSiteManagement& page = SiteManagementPage();
    page.GetSites();
    FillAuthTypes(page.cboAuth);
    FillSiteTypes(page.cboSiteType);
    switchTo(page, from);
}

} // namespace tb
