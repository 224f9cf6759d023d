#pragma once
// Whether a blocking network operation is running on the main thread. Such
// an operation spins nested event loops until its replies are in, so that
// the pages stay alive; the painting policy of the pages reads this to tell
// a busy spell from idle time.

#include <functional>

namespace tb {

// Marks a blocking operation for as long as it lives; scopes may nest. A
// scope made on any thread but the application's main thread counts for
// nothing: it does not hold up the pages.
class BlockingWork {
public:
    BlockingWork();
    ~BlockingWork();
    BlockingWork(const BlockingWork&) = delete;
    BlockingWork& operator=(const BlockingWork&) = delete;

    // True while any scope lives.
    static bool running();
    // Called each time the last living scope ends; an empty function clears
    // it. The hook must not throw.
    static void setEndedHook(std::function<void()> hook);

private:
    bool m_counted;
};

} // namespace tb
