#include "users/userpages.h"

#include "core/trace.h"
#include "shell/pages.h"
#include "users/frmedituser.h"
#include "users/frmgroupmanagement.h"
#include "users/frmtrialmanagement.h"

// Without the user pages registered (tests of the shell alone) a page is a
// bare frame with nothing to clear or fill; the trace step still runs.

void ClearAllEditUSerInputFields() {
    if (tb::frmEditUser* page = tb::EditUserPage())
        page->clearForPageSwitch();
    else
        TraceHook("ClearAllEditUSerInputFields");
}

void EditUserTabStrip1_Click() {
    if (tb::frmEditUser* page = tb::EditUserPage())
        page->TabStrip1_Click();
    else
        TraceHook("TabStrip1_Click");
}

void EditUserSessionOpened() {
    if (auto* page = qobject_cast<tb::frmEditUser*>(tb::ExistingPage(tb::PageId::EditUser)))
        page->sessionOpened();
}

// The group manager and trial pages come with their own folders' work;
// until then there is nothing on them to fill.
void FillExistingGroupsListbox() {
    if (auto* page = qobject_cast<tb::frmGroupManagement*>(&tb::GetPage(tb::PageId::GroupManagement)))
        page->FillExistingGroupsListbox();
}

void CreateFlexGridTrialUsers() {
    if (tb::frmTrialManagement* page = tb::TrialManagementPage())
        page->CreateFlexGridUsers();
}
