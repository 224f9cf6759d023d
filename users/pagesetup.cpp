/*
 * Defines the step the shell runs for each user-administration page when that page is switched to,
 * and registers each step under its page id. Each step clears the page's inputs or fills its
 * combos and lists. It asks the site only while connected. It then enables or shows the controls
 * that depend on which generation the current site is.
 */
#include "users/pagesetup.h"

#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "core/logpanes.h"
#include "core/siterecords.h"
#include "shell/pagecontrols.h"
#include "shell/pages.h"
#include "users/groups.h"
#include "users/userlists.h"
#include "users/userpages.h"

#include <QScopeGuard>

namespace tb {
namespace {

// Reads gCurrentSiteName on every call, so a page set up after the site changes follows the new
// site.
bool generation2() {
    return IsSiteQorvexVersion2(gCurrentSiteName);
}

void setUpAddUser(Page& t) {
    ClearAllEditUSerInputFields();
    if (SiteConnected())
        FillGroupsCombo(NamedCombo(t, "cboGroup"), NamedCombo(t, "cboPrivateGroup"));
}

void setUpEditUser(Page& t) {
    if (SiteConnected()) {
        FillUsers(NamedCombo(t, "cboEditUsername"));
        FillPublicGroupsList();
    }
    ClearAllEditUSerInputFields();
    const bool gen2 = generation2();
    // On the second generation, the group-admin box is disabled, the slot fields are hidden and
    // the expiry field is shown. On the first generation it is the other way round.
    SetControlsEnabled(t, {"chkGroupAdmin"}, !gen2);
    SetControlsShown(
        t,
        {"lblEditUserGroupSlots", "txtEditUserGroupSlots", "lblEditUserLeechSlots", "txtEditUserLeechSlots"},
        !gen2);
    SetControlsShown(t, {"lblExpiresAt", "txtExpiresAt"}, gen2);
    if (QWidget* strip = NamedControl<QWidget>(t, "TabStrip1"))
        PlaceSecondInTabOrder(t, strip);
    EditUserTabStrip1_Click();
}

void setUpMiscUserCommands(Page& t) {
    ClearAllEditUSerInputFields();
    // The fields are cleared even when offline. Only the site queries and the MB/GB boxes are
    // skipped, and those boxes keep their previous enabled state.
    if (!SiteConnected())
        return;
    SetControlsEnabled(t, {"chkMegaBytes", "chkGigaBytes"}, generation2());
    FillUsers(NamedCombo(t, "cboMiscUserCmdUsername"));
    FillUsers(NamedCombo(t, "cboOldUserName"));
    FillGroupsCombo(NamedCombo(t, "cboListPublicUserGroups"), nullptr);
    FillFlagsCombo(NamedCombo(t, "cboListPrivateUserGroups"), NamedCombo(t, "cboInvisibleListPrivateUserGroups"));
}

void setUpGroupManagement(Page& t) {
    if (SiteConnected()) {
        gLogEnabled = false;
        // The scope guard turns logging back on when this block ends, even if one of the fills
        // throws.
        const auto logBack = qScopeGuard([] { gLogEnabled = true; });
        FillExistingGroupsListbox();
        for (const char* name : {"cboGroupInfo", "cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3"})
            FillGroupsCombo(NamedCombo(t, name), nullptr);
        FillGroupFieldCombo(NamedCombo(t, "cboGrpChangeFields"));
        FillGroupsCombo(NamedCombo(t, "cboOldGroupName"), nullptr);
        FillUsers(NamedCombo(t, "cboUserName"));
    } else {
        // When offline, only the existing-groups grid is reset to its header row.
        CreateFlexGridGroups();
    }
    // These controls follow the site generation whether or not the site is connected.
    SetControlsEnabled(t,
                       {"cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3", "cboGrpChangeFields", "cboUserName",
                        "cmdGROUP", "cmdGroupChange", "cmdChangeGadmin"},
                       generation2());
}

void setUpTrialManagement(Page& t) {
    // The trial grid is emptied every time the page is shown, connected or not.
    CreateFlexGridTrialUsers();
    if (!SiteConnected())
        return;
    QComboBox* groups = NamedCombo(t, "cboListPublicUserGroups");
    // The combo first gets the groups plus the all-users entry, and then FilterTrialGroups is
    // applied to it.
    FillGroupsComboAllUsers(groups, nullptr);
    FilterTrialGroups(groups);
    FillPublicGroupsListTrial();
}

} // namespace

// Binds each page id to its step above, for the shell to call with the page on a page switch.
void RegisterUserPageSetUps() {
    SetPageSetUp(PageId::AddUser, &setUpAddUser);
    SetPageSetUp(PageId::EditUser, &setUpEditUser);
    SetPageSetUp(PageId::MiscUserFunctions, &setUpMiscUserCommands);
    SetPageSetUp(PageId::GroupManagement, &setUpGroupManagement);
    SetPageSetUp(PageId::TrialManagement, &setUpTrialManagement);
}

} // namespace tb
