#pragma once
// The check for a newer version of the console.

namespace tb {
// At start: asks once whether to check at every start, or checks silently
// when the setting says so.
void AutoCheckForUpdate();
// Checks now; silent: say nothing when no newer version exists.
void CheckForUpdate(bool silent);
} // namespace tb
