#pragma once
// The busy pointer of the whole console. The plain send of a page action
// under it, SendShowingHourglass, is in shell/pagesend.h.

namespace tb {
// The hourglass on or off (not nested: off restores the normal pointer).
// Turn it off on every way out with a scope guard:
//   SetHourglass(true);
//   const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
void SetHourglass(bool on);
} // namespace tb
