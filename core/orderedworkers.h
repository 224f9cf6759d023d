#pragma once
// A few long-lived threads that do jobs handed to them, several at a time,
// and give them back done in the order they were handed in. The owner's
// thread hands jobs in and takes them back; the threads only run them.
// Helpers are threads that run jobs only while the owner waits for one
// (waitNext) with others not begun: the processor the owner leaves idle
// then does a job too, and no more threads run than with the owner busy.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tb {

class OrderedWorkers {
public:
    // One piece of work: run() is called once, on one of the threads.
    class Job {
    public:
        virtual ~Job() = default;
        virtual void run() = 0;
    };

    // threads: how many run jobs at the same time (at least one). done, when
    // set, is called on a worker's thread after each job it finished (to wake
    // the owner); it must be safe to call from any thread. helpers: how
    // many helpers (none when 0 or less).
    explicit OrderedWorkers(int threads, std::function<void()> done = {}, int helpers = 0);
    // Drops the jobs not begun, waits for those running, ends the threads.
    ~OrderedWorkers();
    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    void submit(std::unique_ptr<Job> job);
    // The oldest job handed in, once it is done; null when it is not done
    // yet or no job is out.
    std::unique_ptr<Job> takeDone();
    // The oldest job handed in, waiting until it is done; null when no job is out.
    std::unique_ptr<Job> waitNext();
    // How many jobs handed in have not been taken back.
    size_t outstanding() const;
    // Drops every job not taken back; those running are waited for first.
    void discard();

private:
    struct Slot {
        std::unique_ptr<Job> job;
        bool done = false;
    };
    // A thread's loop; a helper's runs jobs only while the owner waits.
    void work(bool helper);

    std::function<void()> m_done;
    mutable std::mutex m_mutex;
    std::condition_variable m_wantWork; // a job came, or the end
    std::condition_variable m_finished; // a job was done
    std::condition_variable m_wantHelp; // the owner waits with jobs not begun, or the end
    bool m_ownerWaits = false;          // in waitNext
    std::deque<Slot> m_slots;           // in the order handed in
    size_t m_next = 0;                  // the first slot not started
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace tb
