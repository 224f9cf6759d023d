#include "users/groups.h"

// The group manager page comes with the user administration; until then its
// grid has nothing to reset.
void CreateFlexGridGroups() {}
