#include "siteops/registration.h"

#include "shell/hooks.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/pagesetup.h"

namespace tb {

void RegisterSiteOpsPages() {
    SetPageMaker(PageId::FileSystemBrowser, []() -> Page* { return new frmFileSystemBrowser; });
    RegisterSiteOpsPageSetUps();
    Hooks().clearBrowserGrid = [] { CreateFlexGridBrowser(); };
}

} // namespace tb
