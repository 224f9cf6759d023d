#pragma once
// Moving from one page to another.

namespace tb {
class Page;

// Shows the browser page in place of the page being left.
void ShowFileSystemBrowser(Page& from);
// Shows the site manager in place of the page being left.
void ShowSiteManager(Page& from);
} // namespace tb
