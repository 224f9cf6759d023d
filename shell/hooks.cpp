/*
 * Holds the one hook set, made on first use, and empties it along with every page's maker and
 * set-up step.
 */
#include "shell/hooks.h"

#include "shell/pages.h"

namespace tb {

ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}

void ClearHooks() {
    Hooks() = ShellHooks();
    for (int i = 0; i < kPageCount; ++i) {
        SetPageMaker(PageId(i), nullptr);
        SetPageSetUp(PageId(i), {});
    }
}

} // namespace tb
