#include "users/userpages.h"

#include "core/trace.h"
#include "shell/pages.h"
#include "users/frmgroupmanagement.h"
#include "users/frmtrialmanagement.h"

// The edit-user page comes with the user administration; until then there is
// nothing on it to clear or fill.

void ClearAllEditUSerInputFields() {
    TraceHook("ClearAllEditUSerInputFields");
}

void EditUserTabStrip1_Click() {
    TraceHook("TabStrip1_Click");
}

void FillExistingGroupsListbox() {
    if (auto* page = qobject_cast<tb::frmGroupManagement*>(&tb::GetPage(tb::PageId::GroupManagement)))
        page->FillExistingGroupsListbox();
}

void CreateFlexGridTrialUsers() {
    if (tb::frmTrialManagement* page = tb::TrialManagementPage())
        page->CreateFlexGridUsers();
}
