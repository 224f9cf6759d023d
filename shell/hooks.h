#pragma once
// What the shell asks of the page libraries. The shell declares each hook here
// and calls it; a page library fills its hooks in its registration function
// (tb::RegisterSitePages in sites/, tb::RegisterUserPages in users/,
// tb::RegisterSiteOpsPages in siteops/), which app/main.cpp and each test's
// fixture call before the first page is made. An empty hook does nothing, or
// answers as stated, so the shell runs (and is tested) without any page library.
// The page makers and the page switch's set-up steps are keyed by page: see
// SetPageMaker and SetPageSetUp in shell/pages.h.

#include <QString>

#include <functional>

namespace tb {
struct CertificateQuestion;

struct ShellHooks {
    // F5 on any page: logs on to the current site (sites/).
    std::function<void()> connectToSite;
    // F12 on any page: logs off (sites/).
    std::function<void()> disconnectFromSite;
    // Once at start-up: connects the session's handlers to the FTPS control (sites/).
    std::function<void()> startSession;
    // Settings load: empties the file-system browser's grid (siteops/).
    std::function<void()> clearBrowserGrid;
    // The question about a server certificate shown as a window; 0 (decline) when empty (sites/).
    std::function<int(const CertificateQuestion&)> askCertificate;
};

// The hooks, as the registration functions filled them.
ShellHooks& Hooks();
// Every hook empty again, page makers and set-up steps included (tests).
void ClearHooks();

} // namespace tb
