// The listing threads: jobs of any length come back in the order they were
// handed in, a job not yet done holds back those after it, and jobs dropped
// (by discard or by the end of the workers) are never run and never leak.

#include "core/orderedworkers.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using tb::OrderedWorkers;

namespace {

// A door that jobs wait at until the test opens it; no time-outs involved.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// What the jobs of one case tell the test, shared by all of them.
struct Board {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> destroyed{0};
    std::vector<std::atomic<int>> runs; // per job: how often run() was called

    explicit Board(int jobs) : runs(size_t(jobs)) {}
};

class TestJob : public OrderedWorkers::Job {
public:
    TestJob(Board& board, int index, int spins, Gate* gate = nullptr)
        : m_board(board), m_index(index), m_spins(spins), m_gate(gate) {}
    ~TestJob() override { ++m_board.destroyed; }

    void run() override {
        ++m_board.started;
        ++m_board.runs[size_t(m_index)];
        runner = std::this_thread::get_id();
        if (m_gate)
            m_gate->pass();
        // Work of a seeded length, without any clock: a job's length is
        // counted in steps, some of them letting other threads go first.
        volatile quint64 sink = 0;
        for (int i = 0; i < m_spins; ++i) {
            sink = sink * 6364136223846793005ULL + quint64(i);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        result = m_index;
        ++m_board.finished;
    }

    int index() const { return m_index; }
    int result = -1;
    std::thread::id runner;

private:
    Board& m_board;
    int m_index;
    int m_spins;
    Gate* m_gate;
};

TestJob& asTest(const std::unique_ptr<OrderedWorkers::Job>& job) {
    return static_cast<TestJob&>(*job);
}

// Spins (yielding) until the condition holds; the condition is bound to
// come true because the threads are running jobs that end.
template <typename Cond> void spinUntil(Cond&& cond) {
    while (!cond())
        std::this_thread::yield();
}

} // namespace

class TestOrderedWorkers : public QObject {
    Q_OBJECT
private slots:
    void jobsComeBackInOrder_data();
    void jobsComeBackInOrder();
    void oldestNotDoneHoldsBackTheRest();
    void discardDropsQueuedAndWaitsForRunning_data();
    void discardDropsQueuedAndWaitsForRunning();
    void destroyedWithJobsOut_data();
    void destroyedWithJobsOut();
    void doneCalledOncePerJob_data();
    void doneCalledOncePerJob();
    void helpersRunOnlyWhileTheOwnerWaits();
};

// Jobs of random (seeded) lengths finish out of order on several threads
// but are taken back in the order they were handed in, each run once, on a
// worker thread, whether the owner waits or polls, with helpers or without.
void TestOrderedWorkers::jobsComeBackInOrder_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("poll");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("helpers");
    QTest::newRow("one thread, waitNext") << 1 << 200 << false << 1u << 0;
    QTest::newRow("three threads, waitNext") << 3 << 500 << false << 2u << 0;
    QTest::newRow("eight threads, waitNext") << 8 << 500 << false << 3u << 0;
    QTest::newRow("zero threads means one, takeDone") << 0 << 100 << true << 4u << 0;
    QTest::newRow("three threads, takeDone") << 3 << 500 << true << 5u << 0;
    QTest::newRow("eight threads, takeDone") << 8 << 500 << true << 6u << 0;
    QTest::newRow("three threads and a helper, waitNext") << 3 << 500 << false << 7u << 1;
    QTest::newRow("one thread and two helpers, waitNext") << 1 << 300 << false << 8u << 2;
    QTest::newRow("three threads and a helper, takeDone") << 3 << 300 << true << 9u << 1;
}

void TestOrderedWorkers::jobsComeBackInOrder() {
    QFETCH(int, threads);
    QFETCH(int, jobs);
    QFETCH(bool, poll);
    QFETCH(uint, seed);
    QFETCH(int, helpers);
    std::mt19937 random(seed);
    // Mostly short jobs with some long ones, so later jobs often finish first.
    std::uniform_int_distribution<int> shortJob(0, 2000), longJob(20000, 200000);
    std::bernoulli_distribution isLong(0.1);
    Board board(jobs);
    OrderedWorkers workers(threads, {}, helpers);
    QVERIFY(!workers.takeDone());
    QVERIFY(!workers.waitNext());
    QCOMPARE(workers.outstanding(), size_t(0));

    std::vector<int> taken;
    auto takeBack = [&](std::unique_ptr<OrderedWorkers::Job> job) {
        TestJob& t = asTest(job);
        QCOMPARE(t.result, t.index()); // it ran to its end before it came back
        QVERIFY(t.runner != std::this_thread::get_id());
        taken.push_back(t.index());
    };
    // Jobs are handed in while earlier ones are taken back, as a listing does.
    for (int i = 0; i < jobs; ++i) {
        workers.submit(std::make_unique<TestJob>(board, i, isLong(random) ? longJob(random) : shortJob(random)));
        if (i % 7 == 6) {
            if (poll) {
                if (auto job = workers.takeDone())
                    takeBack(std::move(job));
            } else {
                takeBack(workers.waitNext());
            }
            if (QTest::currentTestFailed())
                return;
        }
    }
    QCOMPARE(workers.outstanding(), size_t(jobs) - taken.size());
    if (poll) {
        while (workers.outstanding()) {
            if (auto job = workers.takeDone())
                takeBack(std::move(job));
            else
                std::this_thread::yield();
            if (QTest::currentTestFailed())
                return;
        }
    } else {
        while (auto job = workers.waitNext()) {
            takeBack(std::move(job));
            if (QTest::currentTestFailed())
                return;
        }
    }
    QCOMPARE(int(taken.size()), jobs);
    for (int i = 0; i < jobs; ++i)
        QCOMPARE(taken[size_t(i)], i);
    for (int i = 0; i < jobs; ++i)
        QCOMPARE(board.runs[size_t(i)].load(), 1);
    QCOMPARE(board.destroyed.load(), jobs);
    QCOMPARE(workers.outstanding(), size_t(0));
    QVERIFY(!workers.takeDone());
    QVERIFY(!workers.waitNext());
}

// A first job held running keeps takeDone from giving any of the later
// ones, though they are done; once it ends, all come back in order.
void TestOrderedWorkers::oldestNotDoneHoldsBackTheRest() {
    constexpr int kLater = 6;
    Board board(kLater + 1);
    Gate gate;
    // Jobs the workers have recorded as done. A job's own count comes at the
    // end of its run(), before its thread records it: takeDone could still
    // find such a job not done.
    std::atomic<int> recorded{0};
    OrderedWorkers workers(3, [&recorded] { ++recorded; });
    workers.submit(std::make_unique<TestJob>(board, 0, 0, &gate));
    for (int i = 1; i <= kLater; ++i)
        workers.submit(std::make_unique<TestJob>(board, i, 100));
    // The first job is held at the gate, so the ones recorded are the later ones.
    spinUntil([&] { return recorded.load() == kLater && board.runs[0].load() == 1; });
    for (int attempt = 0; attempt < 3; ++attempt)
        QVERIFY(!workers.takeDone());
    QCOMPARE(workers.outstanding(), size_t(kLater + 1));

    gate.open();
    std::unique_ptr<OrderedWorkers::Job> first = workers.waitNext();
    QVERIFY(first);
    QCOMPARE(asTest(first).index(), 0);
    for (int i = 1; i <= kLater; ++i) {
        std::unique_ptr<OrderedWorkers::Job> job = workers.takeDone(); // done already
        QVERIFY(job);
        QCOMPARE(asTest(job).index(), i);
    }
    QVERIFY(!workers.takeDone());
    QCOMPARE(workers.outstanding(), size_t(0));
}

// Jobs running when discard is called are waited for (it returns only after
// they ended); jobs not begun are dropped without running; jobs done but not
// taken are dropped too. The workers then take new jobs as before.
void TestOrderedWorkers::discardDropsQueuedAndWaitsForRunning_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("doneFirst"); // jobs done (not taken) before the held ones
    QTest::addColumn<int>("queued");
    QTest::newRow("one running, none queued") << 1 << 0 << 0;
    QTest::newRow("one running, queued") << 1 << 0 << 5;
    QTest::newRow("two running, queued") << 2 << 0 << 5;
    QTest::newRow("done, two running, queued") << 2 << 3 << 8;
    QTest::newRow("four running, many queued") << 4 << 0 << 40;
}

void TestOrderedWorkers::discardDropsQueuedAndWaitsForRunning() {
    QFETCH(int, threads);
    QFETCH(int, doneFirst);
    QFETCH(int, queued);
    const int held = threads;
    const int total = doneFirst + held + queued;
    Board board(total + 50);
    Gate gate;
    OrderedWorkers workers(threads);
    int index = 0;
    for (; index < doneFirst; ++index)
        workers.submit(std::make_unique<TestJob>(board, index, 10));
    spinUntil([&] { return board.finished.load() == doneFirst; });
    for (; index < doneFirst + held; ++index)
        workers.submit(std::make_unique<TestJob>(board, index, 1000, &gate));
    // Every thread is held at the gate before more jobs are handed in, so
    // those cannot begin.
    spinUntil([&] { return board.started.load() == doneFirst + held; });
    for (; index < total; ++index)
        workers.submit(std::make_unique<TestJob>(board, index, 10));
    QCOMPARE(workers.outstanding(), size_t(total));

    // The gate opens only once discard has dropped the jobs not begun, so
    // discard is seen waiting for the running ones.
    std::thread opener([&] {
        spinUntil([&] { return workers.outstanding() <= size_t(doneFirst + held); });
        gate.open();
    });
    workers.discard();
    opener.join();
    QCOMPARE(board.finished.load(), doneFirst + held); // the running ones ended first
    for (int i = 0; i < total; ++i)
        QCOMPARE(board.runs[size_t(i)].load(), i < doneFirst + held ? 1 : 0);
    QCOMPARE(board.destroyed.load(), total);
    QCOMPARE(workers.outstanding(), size_t(0));
    QVERIFY(!workers.takeDone());
    QVERIFY(!workers.waitNext());

    // Used again: new jobs are run and come back in order.
    for (int i = 0; i < 50; ++i)
        workers.submit(std::make_unique<TestJob>(board, total + i, (i * 7919) % 3000));
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<OrderedWorkers::Job> job = workers.waitNext();
        QVERIFY(job);
        QCOMPARE(asTest(job).index(), total + i);
        QCOMPARE(asTest(job).result, total + i);
    }
    QVERIFY(!workers.waitNext());
    for (int i = doneFirst + held; i < total; ++i)
        QCOMPARE(board.runs[size_t(i)].load(), 0); // the dropped ones stay dropped
}

// Destroyed while jobs are queued, running and done but not taken: the
// queued ones never run, the running ones end first, all are freed (ASan
// and LSan watch the rest).
void TestOrderedWorkers::destroyedWithJobsOut_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("doneFirst");
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("withDone");
    QTest::newRow("idle threads") << 3 << 0 << 0 << false;
    QTest::newRow("running only") << 2 << 0 << 0 << false;
    QTest::newRow("running and queued") << 2 << 0 << 10 << false;
    QTest::newRow("done, running and queued, with callback") << 3 << 4 << 10 << true;
}

void TestOrderedWorkers::destroyedWithJobsOut() {
    QFETCH(int, threads);
    QFETCH(int, doneFirst);
    QFETCH(int, queued);
    QFETCH(bool, withDone);
    const bool idle = doneFirst == 0 && queued == 0 && threads == 3;
    const int held = idle ? 0 : threads;
    const int total = doneFirst + held + queued;
    Board board(total);
    Gate gate;
    std::atomic<int> doneCalls{0};
    auto workers = std::make_unique<OrderedWorkers>(threads, withDone ? std::function<void()>([&] { ++doneCalls; })
                                                                      : std::function<void()>());
    int index = 0;
    for (; index < doneFirst; ++index)
        workers->submit(std::make_unique<TestJob>(board, index, 10));
    spinUntil([&] { return board.finished.load() == doneFirst; });
    for (; index < doneFirst + held; ++index)
        workers->submit(std::make_unique<TestJob>(board, index, 1000, &gate));
    spinUntil([&] { return board.started.load() == doneFirst + held; });
    for (; index < total; ++index)
        workers->submit(std::make_unique<TestJob>(board, index, 10));

    OrderedWorkers* const raw = workers.get();
    std::thread opener;
    if (held) {
        // outstanding() is read by the opener only until the gate opens, and
        // the destructor cannot end before that: the held jobs must end first.
        opener = std::thread([&] {
            spinUntil([&] { return raw->outstanding() <= size_t(doneFirst + held); });
            gate.open();
        });
    }
    workers.reset();
    if (opener.joinable())
        opener.join();
    QCOMPARE(board.finished.load(), doneFirst + held);
    for (int i = 0; i < total; ++i)
        QCOMPARE(board.runs[size_t(i)].load(), i < doneFirst + held ? 1 : 0);
    QCOMPARE(board.destroyed.load(), total);
    if (withDone)
        QCOMPARE(doneCalls.load(), doneFirst + held);
}

// The callback follows each job that ran, once, on the job's own thread
// (never the owner's), and never for a dropped job.
void TestOrderedWorkers::doneCalledOncePerJob_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("jobs");
    QTest::newRow("one thread") << 1 << 100;
    QTest::newRow("three threads") << 3 << 300;
    QTest::newRow("eight threads") << 8 << 300;
}

void TestOrderedWorkers::doneCalledOncePerJob() {
    QFETCH(int, threads);
    QFETCH(int, jobs);
    Board board(jobs);
    std::atomic<int> calls{0};
    std::atomic<int> onOwner{0};
    std::atomic<int> beforeDone{0}; // calls made while no job had finished
    const std::thread::id owner = std::this_thread::get_id();
    {
        OrderedWorkers workers(threads, [&] {
            if (std::this_thread::get_id() == owner)
                ++onOwner;
            // The calls numbered up to this one each follow a job of their
            // own, all finished by now. (Reading the count of calls after
            // the finished jobs let another call slip in between.)
            const int number = calls.fetch_add(1);
            if (board.finished.load() <= number)
                ++beforeDone;
        });
        std::mt19937 random(uint(threads * 31 + jobs));
        std::uniform_int_distribution<int> spins(0, 5000);
        for (int i = 0; i < jobs; ++i)
            workers.submit(std::make_unique<TestJob>(board, i, spins(random)));
        for (int i = 0; i < jobs; ++i) {
            std::unique_ptr<OrderedWorkers::Job> job = workers.waitNext();
            QVERIFY(job);
            QCOMPARE(asTest(job).index(), i);
        }
        // The last callbacks may still be on their way.
        spinUntil([&] { return calls.load() >= jobs; });
    } // the threads are joined: no call comes later
    QCOMPARE(calls.load(), jobs);
    QCOMPARE(onOwner.load(), 0);
    QCOMPARE(beforeDone.load(), 0);
}

// A helper leaves the jobs to the threads while the owner does not wait:
// with the only thread held in a job, the next one waits for that thread.
// Once the owner waits for the held job, a helper runs the next one (here
// the one that lets the held job end, so without the helper the owner
// would wait for ever).
void TestOrderedWorkers::helpersRunOnlyWhileTheOwnerWaits() {
    Board board(4);
    Gate firstGate, thirdGate;
    OrderedWorkers workers(1, {}, 1);

    workers.submit(std::make_unique<TestJob>(board, 0, 0, &firstGate));
    spinUntil([&] { return board.started.load() == 1; });
    workers.submit(std::make_unique<TestJob>(board, 1, 10));
    firstGate.open();
    // The second job starts only after the first, on the same thread: the
    // owner has not waited yet.
    spinUntil([&] { return board.started.load() == 2; });
    std::unique_ptr<OrderedWorkers::Job> first = workers.waitNext();
    std::unique_ptr<OrderedWorkers::Job> second = workers.waitNext();
    QCOMPARE(asTest(first).index(), 0);
    QCOMPARE(asTest(second).index(), 1);
    QCOMPARE(asTest(second).runner, asTest(first).runner);

    class OpeningJob : public OrderedWorkers::Job {
    public:
        explicit OpeningJob(Gate& gate) : m_gate(gate) {}
        void run() override {
            runner = std::this_thread::get_id();
            m_gate.open();
        }
        std::thread::id runner;

    private:
        Gate& m_gate;
    };
    workers.submit(std::make_unique<TestJob>(board, 2, 0, &thirdGate));
    spinUntil([&] { return board.started.load() == 3; });
    workers.submit(std::make_unique<OpeningJob>(thirdGate));
    std::unique_ptr<OrderedWorkers::Job> third = workers.waitNext();
    QCOMPARE(asTest(third).index(), 2);
    std::unique_ptr<OrderedWorkers::Job> opening = workers.waitNext();
    QVERIFY(opening);
    const std::thread::id helper = static_cast<OpeningJob&>(*opening).runner;
    QVERIFY(helper != asTest(third).runner);
    QVERIFY(helper != std::this_thread::get_id());
    QVERIFY(!workers.waitNext());
}

QTEST_GUILESS_MAIN(TestOrderedWorkers)
#include "tst_orderedworkers.moc"
