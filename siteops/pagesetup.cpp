/*
 * Holds the steps the shell runs when it switches to a site-operation page. The list pages reload
 * from the site when connected and otherwise show only their header row. The message page fills
 * its group and user combos only when connected. The statistics page enables its two group buttons
 * only for a generation 2 site.
 */
#include "siteops/pagesetup.h"

#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "shell/pagecontrols.h"
#include "shell/pages.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "siteops/sitepages.h"
#include "users/userlists.h"

namespace tb {
namespace {

bool generation2() {
    return IsSiteQorvexVersion2(gCurrentSiteName);
}

// With no connection, the grid is emptied instead of keeping an earlier site's list.
void setUpOnlineSiteFunctions(Page&) {
    if (SiteConnected())
        GetListOnlineUsersPID();
    else
        CreateFlexGridOnlineUsers();
}

// The message page offers the site's groups and users, as the user pages fill them.
void setUpMiscSiteFunctions(Page& t) {
    // Without a connection the combos are not touched and keep whatever they held.
    if (!SiteConnected())
        return;
    FillGroupsCombo(NamedCombo(t, "cboMsgCommandsGroup"), nullptr);
    FillUsers(NamedCombo(t, "cboMsgCommandsUsername"));
}

void setUpSiteRequests(Page&) {
    if (SiteConnected())
        GetSiteRequests();
    else
        CreateFlexGridRequests();
}

void setUpSiteStatistics(Page& t) {
    // This runs on every switch to the page, so the buttons follow the current site.
    SetControlsEnabled(t, {"cmdGroupMonthUp", "cmdGroupMonthDown"}, generation2());
}

} // namespace

void RegisterSiteOpsPageSetUps() {
    SetPageSetUp(PageId::OnlineSiteFunctions, &setUpOnlineSiteFunctions);
    SetPageSetUp(PageId::MiscSiteFunctions, &setUpMiscSiteFunctions);
    SetPageSetUp(PageId::SiteRequests, &setUpSiteRequests);
    SetPageSetUp(PageId::SiteStatistics, &setUpSiteStatistics);
}

} // namespace tb
