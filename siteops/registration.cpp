/*
 * Gives the shell the makers for three of this folder's pages, registers the page set-up steps,
 * and sets the hook that clears the browser grid.
 */
#include "siteops/registration.h"

#include "shell/hooks.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "siteops/pagesetup.h"

namespace tb {

void RegisterSiteOpsPages() {
    SetPageMaker(PageId::FileSystemBrowser, []() -> Page* { return new frmFileSystemBrowser; });
    SetPageMaker(PageId::OnlineSiteFunctions, []() -> Page* { return new frmOnlineSiteFunctions; });
    SetPageMaker(PageId::SiteRequests, []() -> Page* { return new frmSiteRequests; });
    RegisterSiteOpsPageSetUps();
    // The hook runs the browser's own grid reset when the shell asks for it.
    Hooks().clearBrowserGrid = [] { CreateFlexGridBrowser(); };
}

} // namespace tb
