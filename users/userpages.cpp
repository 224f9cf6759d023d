#include "users/userpages.h"

#include "core/trace.h"

// The pages come with the user administration; until then there is nothing
// on them to clear or fill.

void ClearAllEditUSerInputFields() {
    TraceHook("ClearAllEditUSerInputFields");
}

void EditUserTabStrip1_Click() {
    TraceHook("TabStrip1_Click");
}

void FillExistingGroupsListbox() {
    TraceHook("FillExistingGroupsListbox");
}

void CreateFlexGridTrialUsers() {
    TraceHook("CreateFlexGridUsers");
}
