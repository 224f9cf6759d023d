#include "siteops/registration.h"

#include "shell/pages.h"
#include "siteops/frmmiscsitefunctions.h"
#include "siteops/frmsitestatistics.h"

namespace tb {

void RegisterSiteOpsPages() {
    SetPageMaker(PageId::MiscSiteFunctions, []() -> Page* { return new frmMiscSiteFunctions; });
    SetPageMaker(PageId::SiteStatistics, []() -> Page* { return new frmSiteStatistics; });
}

} // namespace tb
