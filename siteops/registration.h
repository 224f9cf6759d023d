#pragma once
// Start-up step of the site-operation pages: tells the shell how to make them.

namespace tb {

// Registers the page makers of this folder; called once before the first page is made.
void RegisterSiteOpsPages();

} // namespace tb
