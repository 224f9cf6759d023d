#include "users/groups.h"

#include "core/trace.h"

// The group manager page comes with the user administration; until then its
// grid has nothing to reset.
void CreateFlexGridGroups() {
    TraceHook("CreateFlexGridGroups");
}
