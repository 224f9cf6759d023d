#include "shell/antiidle.h"

bool gAntiIdle = false;

namespace tb {
// The keep-alive timer comes with the main window; until then there is
// nothing to start or stop.
void CheckTimerAntiIdle(bool) {}
} // namespace tb
