#pragma once
// The process operations of identd's start-up and stop: start a detached
// copy of ourselves, our own id and file name, whether a process lives, and
// ending one. Processes are read from /proc and signalled with kill(2).
// The class is virtual so tests can stand in for the system.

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
    // True when the process exists and is not a zombie.
    // Throws ProcessError 999 when the process table can't be read.
    virtual bool IsPIDActive(qint64 ProcessID) const;
    // Asks the process to end (SIGTERM), or ends it outright when force is
    // set (SIGKILL). True when the signal was delivered. ExitCode is what the
    // process is asked to end with; ours always ends with 0.
    virtual bool KillProcess(qint64 hProcessID, int ExitCode, bool force = false);

    // Another live process of our user runs the same executable file as we do.
    virtual bool AnotherInstanceRunning() const;
    // The process is alive, runs as our user and runs our executable file:
    // the only kind of process a stop may signal.
    virtual bool IsOwnInstance(qint64 pid) const;

private:
    QString m_procRoot;
};

} // namespace tb::identd
