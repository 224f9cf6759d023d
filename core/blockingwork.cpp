/*
 * Counts living BlockingWork scopes made on the main thread in one global counter; the destructor
 * runs the stored hook when that count drops back to zero.
 */
#include "core/blockingwork.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace tb {

namespace {

int gScopes = 0;

std::function<void()>& endedHook() {
    static std::function<void()> hook;
    return hook;
}

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// m_counted keeps the constructor's thread check, so the destructor decrements only scopes that
// incremented.
BlockingWork::BlockingWork() : m_counted(onMainThread()) {
    if (m_counted)
        ++gScopes;
}

BlockingWork::~BlockingWork() {
    if (m_counted && --gScopes == 0 && endedHook())
        endedHook()();
}

bool BlockingWork::running() {
    return gScopes > 0;
}

void BlockingWork::setEndedHook(std::function<void()> hook) {
    endedHook() = std::move(hook);
}

} // namespace tb
