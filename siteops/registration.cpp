#include "siteops/registration.h"

#include "shell/pages.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"

namespace tb {

void RegisterSiteOpsPages() {
    SetPageMaker(PageId::OnlineSiteFunctions, []() -> Page* { return new frmOnlineSiteFunctions; });
    SetPageMaker(PageId::SiteRequests, []() -> Page* { return new frmSiteRequests; });
}

} // namespace tb
