#include "siteops/registration.h"

#include "shell/pages.h"

namespace tb {

void RegisterSiteOpsPages() {
}

} // namespace tb
