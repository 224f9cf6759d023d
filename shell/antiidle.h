#pragma once
// The anti-idle keep-alive.

// The anti-idle option.
extern bool gAntiIdle;

namespace tb {
// Starts or stops the anti-idle timer of the main window.
void CheckTimerAntiIdle(bool on);
} // namespace tb
