#include "shell/update.h"

#include "core/trace.h"

namespace tb {
// The version check comes with its own work; until then there is nothing to
// fetch and nothing to tell.
void AutoCheckForUpdate() {
    TraceHook("AutoCheckForUpdate");
}
void CheckForUpdate(bool) {
    TraceHook("CheckForUpdate");
}
} // namespace tb
