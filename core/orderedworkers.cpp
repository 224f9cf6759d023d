#include "core/orderedworkers.h"

#include <algorithm>

#include <pthread.h>

namespace tb {

OrderedWorkers::OrderedWorkers(int threads, std::function<void()> done, int helpers) : m_done(std::move(done)) {
    const int count = std::max(1, threads);
    helpers = std::max(0, helpers);
    m_threads.reserve(size_t(count + helpers));
    for (int i = 0; i < count + helpers; ++i)
        m_threads.emplace_back([this, helper = i >= count] { work(helper); });
}

OrderedWorkers::~OrderedWorkers() {
    discard();
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wantWork.notify_all();
    m_wantHelp.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void OrderedWorkers::submit(std::unique_ptr<Job> job) {
    {
        const std::lock_guard lock(m_mutex);
        m_slots.push_back(Slot{std::move(job)});
    }
    m_wantWork.notify_one();
}

std::unique_ptr<OrderedWorkers::Job> OrderedWorkers::takeDone() {
    const std::lock_guard lock(m_mutex);
    if (m_slots.empty() || !m_slots.front().done)
        return nullptr;
    std::unique_ptr<Job> job = std::move(m_slots.front().job);
    m_slots.pop_front();
    --m_next;
    return job;
}

std::unique_ptr<OrderedWorkers::Job> OrderedWorkers::waitNext() {
    std::unique_lock lock(m_mutex);
    if (m_slots.empty())
        return nullptr;
    if (!m_slots.front().done && m_next < m_slots.size()) {
        m_ownerWaits = true;
        m_wantHelp.notify_all();
    }
    m_finished.wait(lock, [this] { return m_slots.front().done; });
    m_ownerWaits = false;
    std::unique_ptr<Job> job = std::move(m_slots.front().job);
    m_slots.pop_front();
    --m_next;
    return job;
}

size_t OrderedWorkers::outstanding() const {
    const std::lock_guard lock(m_mutex);
    return m_slots.size();
}

void OrderedWorkers::discard() {
    std::deque<Slot> dropped;
    {
        std::unique_lock lock(m_mutex);
        // Jobs not begun go at once; a running one is still needed by its thread.
        while (m_slots.size() > m_next) {
            dropped.push_back(std::move(m_slots.back()));
            m_slots.pop_back();
        }
        m_finished.wait(
            lock, [this] { return std::all_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.done; }); });
        dropped.insert(dropped.end(), std::make_move_iterator(m_slots.begin()), std::make_move_iterator(m_slots.end()));
        m_slots.clear();
        m_next = 0;
    }
    // The jobs go here, on the owner's thread, outside the lock.
}

void OrderedWorkers::work(bool helper) {
    pthread_setname_np(pthread_self(), "tb-listing");
    // A helper runs at the same priority as the threads: at a lower one, it
    // gave way to the owner on a quiet machine, but on a busy one it was
    // left holding the very job the owner waited for (listings twice as
    // long, some four times), and a thread cannot raise its priority again
    // without a right.
    std::condition_variable& wanted = helper ? m_wantHelp : m_wantWork;
    std::unique_lock lock(m_mutex);
    for (;;) {
        wanted.wait(lock, [&] { return m_stop || ((!helper || m_ownerWaits) && m_next < m_slots.size()); });
        if (m_stop)
            return;
        // The slot stays where it is until it is done: slots come and go
        // only at the ends of the deque, which moves no other.
        Slot& slot = m_slots[m_next++];
        lock.unlock();
        slot.job->run();
        lock.lock();
        slot.done = true;
        m_finished.notify_all();
        if (m_done) {
            lock.unlock();
            m_done();
            lock.lock();
        }
    }
}

} // namespace tb
