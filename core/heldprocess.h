#pragma once
// A process named by its id and held so that a signal meant for it can never
// reach another process that gets the same id later, and the /proc readings
// that tell who a process is. Used by the console's stop of its identd copy
// and by identd's own stop of a daemon. No Qt beyond strings.
//
// On Linux the hold is a pidfd, taken before the process is checked: once the
// check has passed and the process is still there, the pidfd names that very
// process until it is closed, whatever runs under the number afterwards.
// Where no pidfd can be had (an old kernel), every signal is preceded by the
// same check again, so the number is checked right before it is used.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace tb {

inline const QString kProcRoot = QStringLiteral("/proc");

// The state letter of <procRoot>/<pid>/stat (after the command in
// parentheses); 0 when there is no such process or it can't be read.
char ProcessState(qint64 pid, const QString& procRoot = kProcRoot);
// There, and neither a zombie nor dead.
bool ProcessAlive(qint64 pid, const QString& procRoot = kProcRoot);
// The process's /proc entry belongs to our effective user.
bool ProcessOwnedByUs(qint64 pid, const QString& procRoot = kProcRoot);
// <procRoot>/<pid>/<entry>: the path of one of the process's entries.
QString ProcessPath(qint64 pid, const char* entry, const QString& procRoot = kProcRoot);
// The ids of every process procRoot lists (its numeric entries), in the
// order it lists them; empty when it can't be read.
QList<qint64> ProcessIds(const QString& procRoot = kProcRoot);
// The variable "NAME=value" stands in the process's environment.
bool ProcessEnvironmentHas(qint64 pid, const QByteArray& nameValue, const QString& procRoot = kProcRoot);
// What a symbolic link reads, as the system gives it; empty when it can't be read.
QByteArray LinkText(const QString& link);

// The file a path names, links followed: device and inode. For
// /proc/<pid>/exe that is the file the process runs, even one that has been
// renamed, replaced or deleted since it started.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& o) const { return valid && o.valid && dev == o.dev && ino == o.ino; }
};
FileId FileIdOf(const QString& path);

class HeldProcess {
public:
    // Tells whether the process with this id is the one meant (its user, its
    // program, its mark...); false also when it is gone.
    using Identity = std::function<bool(qint64 pid)>;

    HeldProcess() = default;
    ~HeldProcess();
    HeldProcess(HeldProcess&& other) noexcept;
    HeldProcess& operator=(HeldProcess&& other) noexcept;
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    // Takes hold of the process when identity(pid) holds; a hold kept before
    // is let go first. False when the id names no process or another one than
    // meant.
    bool hold(qint64 pid, Identity identity);
    bool isHeld() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }
    // Sends sig to the held process: through its pidfd, or without one only
    // while the identity still holds. True when the signal was delivered.
    bool signal(int sig);
    // The held process has ended (or, without a pidfd, its id no longer
    // names the process meant). True when nothing is held.
    bool ended() const;
    void release();

private:
    qint64 m_pid = 0;
    int m_fd = -1;
    Identity m_identity;
};

// Whether holds may use pidfds (the default). Tests turn them off to drive
// the path of a system without them.
void UsePidfds(bool use);

} // namespace tb
