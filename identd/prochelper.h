#pragma once
// The process operations of identd's start-up and stop: start a detached
// copy of ourselves, our own id and file name, whether a process lives, and
// ending one. Processes are read from /proc. A process is signalled only
// once it is held (core/heldprocess.h) as an instance of ours: through its
// pidfd, or, where none can be had, after the same check right before each
// signal. The class is virtual so tests can stand in for the system.

#include "core/heldprocess.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tb::identd {

// Raised when the process table can't be read at all.
struct ProcessError {
    int number;
    QString description;
};

// The only window handle there is: our own process.
constexpr qintptr kOwnHandle = 0;

// "a" + "/" + "b", with exactly one "/" between them.
QString JoinPath(const QString& folder, const QString& name);

class cProcHelper {
public:
    // procRoot: where the process table is read (tests point it elsewhere).
    explicit cProcHelper(const QString& procRoot = QStringLiteral("/proc"));
    virtual ~cProcHelper() = default;

    // Starts our own executable detached with these arguments (a list, no
    // shell); it inherits our standard streams. False and *why when it could
    // not be started. Any handle but kOwnHandle starts nothing.
    virtual bool Fork(const QStringList& Arguments, qintptr hwnd, QString* why = nullptr);
    // Our own executable's file name for kOwnHandle, otherwise "".
    virtual QString GetExeFromHandle(qintptr hwnd) const;
    // Our own process id for kOwnHandle, otherwise 0.
    virtual qint64 GetPIDfromHandle(qintptr hwnd) const;
    // True when the process exists and is not a zombie; for the held id,
    // when the held process has not ended (whatever runs under its number).
    // Throws ProcessError 999 when the process table can't be read.
    virtual bool IsPIDActive(qint64 ProcessID) const;
    // Asks the process to end (SIGTERM), or ends it outright when force is
    // set (SIGKILL). Only an instance of ours is signalled: an id not held yet
    // is held first (HoldProcess). True when the signal was delivered.
    // ExitCode is what the process is asked to end with; ours always ends with 0.
    virtual bool KillProcess(qint64 hProcessID, int ExitCode, bool force = false);
    // Takes hold of the process when it is an instance of ours
    // (IsOwnInstance), letting go of the one held before. False when it is not.
    virtual bool HoldProcess(qint64 ProcessID);

    // Another live process of our user runs the same executable file as we do.
    virtual bool AnotherInstanceRunning() const;
    // The process is alive, runs as our user and runs our executable file:
    // the only kind of process a stop may signal.
    virtual bool IsOwnInstance(qint64 pid) const;

private:
    QString m_procRoot;
    tb::HeldProcess m_held;
};

} // namespace tb::identd
