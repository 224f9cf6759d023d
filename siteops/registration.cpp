#include "siteops/registration.h"

#include "shell/hooks.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmmiscsitefunctions.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "siteops/frmsitestatistics.h"
#include "siteops/pagesetup.h"

namespace tb {

void RegisterSiteOpsPages() {
    SetPageMaker(PageId::FileSystemBrowser, []() -> Page* { return new frmFileSystemBrowser; });
    SetPageMaker(PageId::OnlineSiteFunctions, []() -> Page* { return new frmOnlineSiteFunctions; });
    SetPageMaker(PageId::SiteRequests, []() -> Page* { return new frmSiteRequests; });
    SetPageMaker(PageId::MiscSiteFunctions, []() -> Page* { return new frmMiscSiteFunctions; });
    SetPageMaker(PageId::SiteStatistics, []() -> Page* { return new frmSiteStatistics; });
    RegisterSiteOpsPageSetUps();
    Hooks().clearBrowserGrid = [] { CreateFlexGridBrowser(); };
}

} // namespace tb
