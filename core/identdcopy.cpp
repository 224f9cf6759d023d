#include "core/identdcopy.h"

#include "core/heldprocess.h"
#include "core/seams.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <csignal>
#include <unistd.h>
#include <vector>

namespace tb {

namespace {

// How long the copies get to end after the request, and after the kill.
constexpr int kEndWaitMs = 3000;
constexpr int kKillWaitMs = 2000;
// A copy caught while it starts its own serving copy leaves that one
// behind; the copies are looked for again, this many times at most.
constexpr int kStopRounds = 3;

// What the last start left to find its copies by.
struct Started {
    QByteArray mark;  // "NAME=value" as it stands in the copies' environment
    FileId program;   // the program file that was started, as it was then
};

// The starts whose copies may still run: the last one, and any whose copy
// outlived a stop.
QList<Started>& startsToStop() {
    static QList<Started> starts;
    return starts;
}

bool isCopy(qint64 pid, const Started& started) {
    if (pid <= 0 || pid == qint64(::getpid()) || !ProcessOwnedByUs(pid))
        return false;
    if (!(FileIdOf(ProcessPath(pid, "exe")) == started.program))
        return false;
    return ProcessEnvironmentHas(pid, started.mark) && ProcessAlive(pid);
}

// Every live copy of those starts, each held.
std::vector<HeldProcess> holdCopies() {
    std::vector<HeldProcess> held;
    const QList<Started> starts = startsToStop();
    if (starts.isEmpty())
        return held;
    const auto identity = [starts](qint64 pid) {
        for (const Started& started : starts)
            if (isCopy(pid, started))
                return true;
        return false;
    };
    for (const qint64 pid : ProcessIds()) {
        HeldProcess copy;
        if (copy.hold(pid, identity))
            held.push_back(std::move(copy));
    }
    return held;
}

// Waits up to ms for every one of them to end.
bool allEnded(const std::vector<HeldProcess>& held, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        bool ended = true;
        for (const HeldProcess& copy : held)
            ended = ended && copy.ended();
        if (ended || deadline.hasExpired())
            return ended;
        PauseMs(20);
    }
}

} // namespace

QList<qint64> EarlierLoginIdentd() {
    QList<qint64> pids;
    for (const HeldProcess& copy : holdCopies())
        pids << copy.pid();
    return pids;
}

bool StopLoginIdentd() {
    if (startsToStop().isEmpty())
        return true;
    for (int round = 0;; ++round) {
        std::vector<HeldProcess> held = holdCopies();
        if (held.empty()) {
            startsToStop().clear();
            return true;
        }
        if (round == kStopRounds)
            return false; // the starts are kept, so the next stop tries again
        for (HeldProcess& copy : held)
            copy.signal(SIGTERM);
        if (allEnded(held, kEndWaitMs))
            continue;
        for (HeldProcess& copy : held)
            if (!copy.ended())
                copy.signal(SIGKILL);
        allEnded(held, kKillWaitMs);
    }
}

bool StartLoginIdentd(const QString& program, const QStringList& arguments, QString* why) {
    StopLoginIdentd();
    static int logins = 0;
    const QByteArray value = QByteArray::number(QCoreApplication::applicationPid()) + '.' +
                             QByteArray::number(++logins) + '.' +
                             QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // The file as it is now: a link pointed elsewhere later still finds this copy.
    const FileId file = FileIdOf(program);
    if (!StartProcess(program, arguments, {{kIdentdLoginMark, QString::fromLatin1(value)}}, why))
        return false;
    startsToStop().append({kIdentdLoginMark.toLatin1() + '=' + value, file});
    return true;
}

} // namespace tb
