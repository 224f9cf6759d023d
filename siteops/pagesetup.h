#pragma once
// The page switch's set-up steps of the site-operation pages.

namespace tb {
// Registers them with the shell (SetPageSetUp); part of RegisterSiteOpsPages.
void RegisterSiteOpsPageSetUps();
} // namespace tb
