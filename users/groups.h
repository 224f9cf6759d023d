#pragma once
// Services of the user and group pages that other pages call.

namespace tb {
class FlexGrid;
}

// Empties the group manager's grid lvwExistingGroups (header row only);
// nothing while that page has not been made.
void CreateFlexGridGroups();
// The same on the given grid (not owned): three columns "N°" (hidden),
// "Group Name" and "Group Info", one fixed row and column, the header bold.
// For the group manager page to set up its own grid.
void CreateFlexGridGroups(tb::FlexGrid* grid);
