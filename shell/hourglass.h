#pragma once
// The busy pointer of the whole console, and the plain send of an action
// under it.

class QString;

namespace tb {
// The hourglass on or off (not nested: off restores the normal pointer).
// Turn it off on every way out with a scope guard:
//   SetHourglass(true);
//   const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
void SetHourglass(bool on);

// Sends command publicly with the pointer busy meanwhile. Its reply reaches
// the operator through the log pane only; a command that got no answer is
// told (TellNotAnswered).
void SendShowingHourglass(const QString& command);
} // namespace tb
