#pragma once
// The plain send of a page action: a command whose reply the page does not
// read, sent publicly under the busy pointer (shell/hourglass.h). Pages
// that read a reply use the round trip's calls (core/roundtrip.h) instead.

class QString;

namespace tb {
// Sends command publicly with the pointer busy meanwhile. Its reply reaches
// the operator through the log pane only; a command that got no answer is
// told (TellNotAnswered). The caller checks the session first
// (CheckSiteConnected).
void SendShowingHourglass(const QString& command);
} // namespace tb
