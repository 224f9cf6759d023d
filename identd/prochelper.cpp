/*
 * Answers process questions for identd's start-up and stop by reading the process table under a
 * root folder, and starts a detached copy of its own program. A process counts as one of ours only
 * when it is alive, runs as our user and runs our program file, also after that file was replaced
 * on disk. Every signal goes through the held-process object, and KillProcess holds an id before
 * it signals it. The only handle accepted is kOwnHandle.
 */
#include "identd/prochelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::identd {

namespace {

// The process runs the program file we run, or ran it before the file was
// replaced (as an upgrade does): its executable then reads as our path
// marked " (deleted)", and the file it runs has no name left.
bool runsOurProgram(const QString& procRoot, qint64 pid) {
    // The process's executable link and our own, both read under the same process root.
    const QString exe = tb::ProcessPath(pid, "exe", procRoot);
    const QString self = procRoot + QStringLiteral("/self/exe");
    // Same file identity means the same program file, wherever it was reached from.
    if (tb::FileIdOf(exe) == tb::FileIdOf(self))
        return true;
    // An empty link text means our own path can't be read, so no process can match by name.
    const QByteArray ownPath = tb::LinkText(self);
    struct stat st {};
    // stat follows the process's link to the file it still runs; a link count of 0 means no name
    // points to that file any more.
    return !ownPath.isEmpty() && tb::LinkText(exe) == ownPath + " (deleted)" &&
           ::stat(QFile::encodeName(exe).constData(), &st) == 0 && st.st_nlink == 0;
}

} // namespace

// Adds a "/" only when the folder lacks one: "/usr/bin" and "identd" give "/usr/bin/identd", and
// "/" and "x" give "/x".
QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

cProcHelper::cProcHelper(const QString& procRoot) : m_procRoot(procRoot) {}

// The program is our own file name, found through the handle and joined to the folder we were
// started from. An unknown handle fails with "no such program" before anything is started.
bool cProcHelper::Fork(const QStringList& Arguments, qintptr hwnd, QString* why) {
    const QString exe = GetExeFromHandle(hwnd);
    if (exe.isEmpty()) {
        if (why)
            *why = QStringLiteral("no such program");
        return false;
    }
    QProcess process;
    process.setProgram(JoinPath(QCoreApplication::applicationDirPath(), exe));
    process.setArguments(Arguments);
    if (process.startDetached())
        return true;
    if (why)
        *why = process.errorString();
    return false;
}

// Returns only the file name, without its folder; Fork joins it to the application folder.
QString cProcHelper::GetExeFromHandle(qintptr hwnd) const {
    if (hwnd != kOwnHandle)
        return QString();
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

qint64 cProcHelper::GetPIDfromHandle(qintptr hwnd) const {
    return hwnd == kOwnHandle ? qint64(::getpid()) : 0;
}

// The table check comes first, so an unreadable table throws even for an id of 0 or below.
bool cProcHelper::IsPIDActive(qint64 ProcessID) const {
    if (!QFileInfo(m_procRoot).isDir() || !QDir(m_procRoot).isReadable())
        throw ProcessError{999, QStringLiteral("Unable to get process snapshot")};
    if (ProcessID <= 0)
        return false;
    // For the held id the answer comes from the held process itself, so a new process that reuses
    // the number does not count.
    if (m_held.isHeld() && m_held.pid() == ProcessID)
        return !m_held.ended();
    return tb::ProcessAlive(ProcessID, m_procRoot);
}

bool cProcHelper::KillProcess(qint64 hProcessID, int ExitCode, bool force) {
    Q_UNUSED(ExitCode);
    // An id that is not held yet must pass HoldProcess first; an id that fails that check is never
    // signalled.
    if (!(m_held.isHeld() && m_held.pid() == hProcessID) && !HoldProcess(hProcessID))
        return false;
    return m_held.signal(force ? SIGKILL : SIGTERM);
}

bool cProcHelper::HoldProcess(qint64 ProcessID) {
    // IsOwnInstance is handed to the held-process object as its test for this id.
    return m_held.hold(ProcessID, [this](qint64 pid) { return IsOwnInstance(pid); });
}

bool cProcHelper::AnotherInstanceRunning() const {
    const tb::FileId self = tb::FileIdOf(m_procRoot + QStringLiteral("/self/exe"));
    // If our own executable can't be identified, no other instance is reported.
    if (!self.valid)
        return false;
    // IsOwnInstance passes over this process itself.
    for (const qint64 pid : tb::ProcessIds(m_procRoot))
        if (IsOwnInstance(pid))
            return true;
    return false;
}

// The cheap checks come first: ids of 0 or below, our own id and dead processes are turned away
// before the owner and program file are looked at.
bool cProcHelper::IsOwnInstance(qint64 pid) const {
    if (pid <= 0 || pid == qint64(::getpid()) || !tb::ProcessAlive(pid, m_procRoot))
        return false;
    return tb::ProcessOwnedByUs(pid, m_procRoot) && runsOurProgram(m_procRoot, pid);
}

} // namespace tb::identd
