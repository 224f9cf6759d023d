// identd under load, over TCP on 127.0.0.1, against the built daemon:
//   1. `burst` connections opened at once, each with a valid query;
//   2. the same burst spread over `clients` client processes, each opening
//      its share of the connections at once, all processes together;
//   3. `idle` connections held open without a byte (each one the daemon
//      closes is opened again at once) while `queries` valid queries arrive,
//      eight at a time.
// Prints answered and failed counts, the 50th and 99th percentile and the
// longest latency (connect to the reply's end), and the daemon's resident
// memory at its start, after the burst (part 1) and at the end.
//
//   bench_identd [burst] [idle] [queries] [clients]
//
// Build it as a release build without sanitizers.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 8;        // valid queries at a time beside the idle ones
constexpr int kGiveUpSeconds = 120; // a part that runs longer counts the rest as failed

const QByteArray kName = "bench";

// A port nobody listens on now, from below the range the system hands out
// to outgoing connections, which this program uses by the thousand.
quint16 freePort() {
    for (quint16 port = 20113; port < 30000; port += 7) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

// A non-blocking connection to 127.0.0.1:port under way; -1 when none could be made.
int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// One connection of the benchmark.
struct Conn {
    int fd = -1;
    bool idle = false;  // held open without a query
    bool up = false;    // connected (or failed to)
    bool sent = false;  // the query went out
    QByteArray query;   // without CR LF
    QByteArray reply;
    Clock::time_point start;
};

struct Tally {
    int answered = 0;
    int failed = 0;
    int idleClosed = 0; // idle connections the daemon closed
    std::vector<double> latencyMs;

    void print(const char* title) {
        std::sort(latencyMs.begin(), latencyMs.end());
        auto at = [this](double q) {
            return latencyMs.empty() ? 0.0 : latencyMs[std::min(latencyMs.size() - 1, size_t(q * latencyMs.size()))];
        };
        std::printf("%-34s answered %5d  failed %4d  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms", title, answered,
                    failed, at(0.50), at(0.99), latencyMs.empty() ? 0.0 : latencyMs.back());
        if (idleClosed)
            std::printf("  idle closed by identd %d", idleClosed);
        std::printf("\n");
    }
};

// Sends the query once the connection is up; false when it failed.
bool sendQuery(const Conn& c) {
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &len);
    const QByteArray line = c.query + "\r\n";
    return error == 0 && ::send(c.fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
}

// Runs the connections until `queriesLeft` more valid queries, `inFlight` at
// a time, are settled; idle connections are opened again when the daemon
// closes them and are left open at the end. Together: the queries go out
// only once every connection is up, as a client that connects all its
// queries first and then sends them does.
void run(quint16 port, std::vector<Conn>& conns, Tally& tally, int queriesLeft, int inFlight, int& next,
         bool together = false) {
    const auto giveUp = Clock::now() + std::chrono::seconds(kGiveUpSeconds);
    auto startQuery = [&] {
        Conn c;
        c.query = QByteArray::number(next++) + ", 113";
        c.start = Clock::now();
        c.fd = connectTo(port);
        if (c.fd < 0) {
            ++tally.failed;
            return;
        }
        // As a client does, the query goes out as soon as the connection is
        // up, not when this loop comes round to it.
        pollfd up{c.fd, POLLOUT, 0};
        c.up = ::poll(&up, 1, 0) == 1;
        c.sent = c.up && !together && sendQuery(c);
        conns.push_back(c);
    };
    auto busy = [&] {
        int n = 0;
        for (const Conn& c : conns)
            n += !c.idle;
        return n;
    };
    while (queriesLeft > 0 && busy() < inFlight) {
        startQuery();
        --queriesLeft;
    }
    std::vector<pollfd> fds;
    while (busy() > 0 && Clock::now() < giveUp) {
        if (together && std::all_of(conns.begin(), conns.end(), [](const Conn& c) { return c.idle || c.up; })) {
            for (Conn& c : conns)
                if (!c.idle && !c.sent) {
                    // one that could not send reads an end without a reply: failed
                    if (!sendQuery(c))
                        ::shutdown(c.fd, SHUT_RDWR);
                    c.sent = true;
                }
        }
        fds.clear();
        for (const Conn& c : conns)
            fds.push_back({c.fd, short(c.idle || c.sent ? POLLIN : c.up ? 0 : POLLOUT), 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 200) <= 0)
            continue;
        std::vector<Conn> kept;
        kept.reserve(conns.size());
        int started = 0;
        for (size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            const short ev = fds[i].revents;
            bool done = false;
            bool ok = false;
            if (ev == 0) {
                kept.push_back(c);
                continue;
            }
            if (c.idle) {
                // Writable: the connection is up; readable or hung up: closed by identd.
                if (ev & (POLLIN | POLLHUP | POLLERR)) {
                    char buf[256];
                    while (::recv(c.fd, buf, sizeof buf, 0) > 0) {
                    }
                    ::close(c.fd);
                    ++tally.idleClosed;
                    c.fd = connectTo(port);
                }
                if (c.fd >= 0)
                    kept.push_back(c);
                continue;
            }
            if (!c.sent && together) {
                done = c.up; // up already: hung up or failed before its query went out
                c.up = true;
            } else if (!c.sent) {
                c.sent = sendQuery(c);
                done = !c.sent;
            } else {
                char buf[256];
                for (;;) {
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        c.reply.append(buf, n);
                        continue;
                    }
                    if (n == 0) {
                        done = true;
                        ok = c.reply == c.query + " : USERID : UNIX : " + kName + "\r\n";
                    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                        done = true;
                    }
                    break;
                }
            }
            if (!done) {
                kept.push_back(c);
                continue;
            }
            ::close(c.fd);
            if (ok) {
                ++tally.answered;
                tally.latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.start).count());
            } else {
                ++tally.failed;
            }
            ++started;
        }
        conns.swap(kept);
        for (; started > 0 && queriesLeft > 0; --started, --queriesLeft)
            startQuery();
    }
    // Whatever is still under way has failed.
    std::vector<Conn> kept;
    for (Conn& c : conns) {
        if (c.idle) {
            kept.push_back(c);
            continue;
        }
        ::close(c.fd);
        ++tally.failed;
    }
    tally.failed += queriesLeft;
    conns.swap(kept);
}

// Writes all of it, or reads exactly that much; false when the pipe broke
// or ended early.
bool transfer(int fd, void* data, size_t size, bool writing) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = writing ? ::write(fd, p, size) : ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The burst shared out over `clients` processes that start together: each
// one opens its share at once when the starting pipe closes, and sends its
// tally back through its own pipe. A process that reports nothing counts
// its whole share as failed.
void runSpread(quint16 port, Tally& tally, int burst, int clients, int& next) {
    int start[2];
    if (clients <= 0 || ::pipe(start) != 0) {
        tally.failed += burst;
        return;
    }
    struct Client {
        pid_t pid = -1;
        int from = -1; // its tally
        int share = 0;
    };
    std::vector<Client> children;
    for (int i = 0; i < clients; ++i) {
        Client child;
        child.share = burst / clients + (i < burst % clients ? 1 : 0);
        int back[2];
        if (::pipe(back) != 0) {
            tally.failed += child.share;
            continue;
        }
        int first = next;
        next += child.share;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::close(start[1]);
            ::close(back[0]);
            char go = 0;
            while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
            }
            std::vector<Conn> conns;
            Tally own;
            run(port, conns, own, child.share, child.share, first, true);
            int counts[3] = {own.answered, own.failed, int(own.latencyMs.size())};
            const bool sent = transfer(back[1], counts, sizeof counts, true) &&
                              transfer(back[1], own.latencyMs.data(), own.latencyMs.size() * sizeof(double), true);
            ::_exit(sent ? 0 : 1);
        }
        ::close(back[1]);
        child.from = back[0];
        if (child.pid < 0) {
            ::close(child.from);
            tally.failed += child.share;
            continue;
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]); // every process starts now
    for (const Client& child : children) {
        int counts[3] = {0, 0, 0};
        std::vector<double> latency;
        bool read = transfer(child.from, counts, sizeof counts, false) && counts[2] >= 0;
        if (read) {
            latency.resize(size_t(counts[2]));
            read = transfer(child.from, latency.data(), latency.size() * sizeof(double), false);
        }
        ::close(child.from);
        ::waitpid(child.pid, nullptr, 0);
        if (!read) {
            tally.failed += child.share;
            continue;
        }
        tally.answered += counts[0];
        tally.failed += counts[1];
        tally.latencyMs.insert(tally.latencyMs.end(), latency.begin(), latency.end());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int burst = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int idle = argc > 2 ? std::atoi(argv[2]) : 200;
    const int queries = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int clients = argc > 4 ? std::atoi(argv[4]) : 10;

    // A descriptor per connection, and more than the usual 1024 of them.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    QString exe = qEnvironmentVariable("TB_IDENTD_EXE");
    if (exe.isEmpty())
        exe = QStringLiteral(TB_IDENTD_EXE_DEFAULT);
    QTemporaryDir home; // the daemon's process-id record goes here
    const quint16 port = freePort();
    if (!home.isValid() || port == 0) {
        std::fprintf(stderr, "bench_identd: no temporary folder or no free port\n");
        return 1;
    }
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IDENTD_PORT"), QString::number(port));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    daemon.setProcessEnvironment(env);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.start(exe, {QStringLiteral("-k"), QString::fromLatin1(kName), QStringLiteral("--daemon")});
    if (!daemon.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_identd: cannot start %s\n", qPrintable(exe));
        return 1;
    }
    const qint64 pid = daemon.processId();
    bool listening = false;
    for (int i = 0; i < 300 && !listening; ++i) {
        const int fd = connectTo(port);
        pollfd p{fd, POLLOUT, 0};
        int error = 1;
        socklen_t len = sizeof error;
        if (fd >= 0 && ::poll(&p, 1, 100) == 1)
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (fd >= 0)
            ::close(fd);
        listening = error == 0;
        if (!listening)
            QThread::msleep(50);
    }
    if (!listening) {
        std::fprintf(stderr, "bench_identd: the daemon does not listen on port %u\n", unsigned(port));
        return 1;
    }
    QThread::msleep(200);
    const qint64 memStart = residentKiB(pid);
    std::printf("identd %s on 127.0.0.1:%u, pid %lld\n", qPrintable(exe), unsigned(port), static_cast<long long>(pid));

    int next = 1;
    std::vector<Conn> conns;
    Tally burstTally;
    run(port, conns, burstTally, burst, burst, next);
    burstTally.print(qPrintable(QStringLiteral("%1 queries at once:").arg(burst)));
    QThread::msleep(200);
    const qint64 memBurst = residentKiB(pid);

    Tally spreadTally;
    runSpread(port, spreadTally, burst, clients, next);
    spreadTally.print(qPrintable(QStringLiteral("%1 at once from %2 processes:").arg(burst).arg(clients)));
    QThread::msleep(200);

    for (int i = 0; i < idle; ++i) {
        Conn c;
        c.idle = true;
        c.fd = connectTo(port);
        if (c.fd >= 0)
            conns.push_back(c);
    }
    QThread::msleep(200); // the idle ones are up and hold their places
    Tally idleTally;
    run(port, conns, idleTally, queries, kInFlight, next);
    const int idleOpen = int(conns.size());
    for (Conn& c : conns)
        ::close(c.fd);
    conns.clear();
    idleTally.print(
        qPrintable(QStringLiteral("%1 queries beside %2 idle:").arg(queries).arg(idle)));
    std::printf("idle connections still open at the end: %d of %d\n", idleOpen, idle);
    QThread::msleep(500); // the daemon sees the idle ones go
    const qint64 memEnd = residentKiB(pid);
    std::printf("daemon resident memory: start %lld KiB, after the burst %lld KiB, at the end %lld KiB\n",
                static_cast<long long>(memStart), static_cast<long long>(memBurst), static_cast<long long>(memEnd));

    const bool alive = daemon.state() == QProcess::Running;
    daemon.kill();
    daemon.waitForFinished(5000);
    if (!alive) {
        std::fprintf(stderr, "bench_identd: the daemon ended during the run\n");
        return 1;
    }
    return burstTally.failed == 0 && spreadTally.failed == 0 && idleTally.failed == 0 ? 0 : 1;
}
