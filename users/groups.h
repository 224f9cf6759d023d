#pragma once
// Services of the user and group pages that other pages call.

// Empties the group manager's grid (header row only).
void CreateFlexGridGroups();
