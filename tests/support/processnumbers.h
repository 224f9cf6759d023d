#pragma once
// Hands a chosen process number to a new child, as the system does when it
// uses a number again after its process ended: the number before it goes to
// /proc/sys/kernel/ns_last_pid, then the child is forked. That file can be
// written by root only; other processes that fork in between may take the
// number first, so it is tried again a number of times.

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tbtest {

inline const char kLastPidFile[] = "/proc/sys/kernel/ns_last_pid";

inline bool writeLastPid(pid_t pid) {
    const int fd = ::open(kLastPidFile, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray text = QByteArray::number(pid);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Process numbers can be chosen here (root, and the file writable).
inline bool CanChooseProcessNumbers() {
    if (::geteuid() != 0)
        return false;
    QFile f(QString::fromLatin1(kLastPidFile));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const pid_t last = pid_t(f.readAll().trimmed().toLong());
    return last > 0 && writeLastPid(last); // writing the value it holds changes nothing
}

// What the child with the chosen number does until it is ended.
enum class NumberTaker {
    Sleep,      // runs /bin/sleep: another program of the same user
    ThisProgram // stays a copy of this test program: same program, same user
};

// Ends a child of ours by its number and reaps it.
inline void EndChild(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A new child of ours with that number (which must be free), or 0 when
// other processes kept taking it first.
inline pid_t ForkWithNumber(pid_t number, NumberTaker taker) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (!writeLastPid(number - 1))
            return 0;
        const pid_t child = ::fork();
        if (child == 0) {
            if (taker == NumberTaker::Sleep)
                ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            for (;;)
                ::pause();
        }
        if (child == number)
            return child;
        EndChild(child);
    }
    return 0;
}

// Waits for the child's end and reaps it; the signal that ended it (0 when
// it exited). The number is set to 0: from now on it may be anyone's.
inline int ReapChild(pid_t& pid) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, 0);
    pid = 0;
    return reaped > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Ends the child and gives its number to a new child (ForkWithNumber); the
// new child, or 0 when other processes kept taking the number first.
inline pid_t ReplaceChild(pid_t& child, NumberTaker taker) {
    const pid_t number = child;
    ::kill(child, SIGKILL);
    ReapChild(child);
    return ForkWithNumber(number, taker);
}

// The child is there and has not ended (a zombie has; it is reaped).
inline bool ChildRunning(pid_t pid) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0)
        return false; // ended (and now reaped), or not ours
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z';
}

} // namespace tbtest
