#include "users/userpages.h"

#include "core/trace.h"
#include "users/frmedituser.h"

// Without the user pages registered (tests of the shell alone) the edit-user
// page is a bare frame with nothing to clear; the trace step still runs.

void ClearAllEditUSerInputFields() {
    if (tb::frmEditUser* page = tb::EditUserPage())
        page->ClearAllEditUSerInputFields();
    else
        TraceHook("ClearAllEditUSerInputFields");
}

void EditUserTabStrip1_Click() {
    if (tb::frmEditUser* page = tb::EditUserPage())
        page->TabStrip1_Click();
    else
        TraceHook("TabStrip1_Click");
}

// The group manager and trial pages come with their own folders' work;
// until then there is nothing on them to fill.
void FillExistingGroupsListbox() {
    TraceHook("FillExistingGroupsListbox");
}

void CreateFlexGridTrialUsers() {
    TraceHook("CreateFlexGridUsers");
}
