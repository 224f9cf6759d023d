#include "identd/prochelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::identd {

namespace {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& o) const { return valid && o.valid && dev == o.dev && ino == o.ino; }
};

FileId fileId(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

// The state letter of /proc/<pid>/stat (after the command in parentheses),
// or 0 when the process is not there.
char processState(const QString& procRoot, qint64 pid) {
    QFile f(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

// What a link reads, as the system gives it; empty when it can't be read.
QByteArray linkText(const QString& link) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text.data(), size_t(text.size()));
    return n > 0 && n < text.size() ? text.left(n) : QByteArray();
}

// The process runs the program file we run, or ran it before the file was
// replaced (as an upgrade does): its executable then reads as our path
// marked " (deleted)", and the file it runs has no name left.
bool runsOurProgram(const QString& procRoot, qint64 pid) {
    const QString exe = procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe");
    const QString self = procRoot + QStringLiteral("/self/exe");
    if (fileId(exe) == fileId(self))
        return true;
    const QByteArray ownPath = linkText(self);
    struct stat st {};
    return !ownPath.isEmpty() && linkText(exe) == ownPath + " (deleted)" &&
           ::stat(QFile::encodeName(exe).constData(), &st) == 0 && st.st_nlink == 0;
}

bool ownedByUs(const QString& procRoot, qint64 pid) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(pid));
    return ::stat(path.constData(), &st) == 0 && st.st_uid == ::geteuid();
}

} // namespace

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

cProcHelper::cProcHelper(const QString& procRoot) : m_procRoot(procRoot) {}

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

QString cProcHelper::GetExeFromHandle(qintptr hwnd) const {
    if (hwnd != kOwnHandle)
        return QString();
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

qint64 cProcHelper::GetPIDfromHandle(qintptr hwnd) const {
    return hwnd == kOwnHandle ? qint64(::getpid()) : 0;
}

bool cProcHelper::IsPIDActive(qint64 ProcessID) const {
    if (!QFileInfo(m_procRoot).isDir() || !QDir(m_procRoot).isReadable())
        throw ProcessError{999, QStringLiteral("Unable to get process snapshot")};
    if (ProcessID <= 0)
        return false;
    const char state = processState(m_procRoot, ProcessID);
    return state != 0 && state != 'Z' && state != 'X';
}

bool cProcHelper::KillProcess(qint64 hProcessID, int ExitCode, bool force) {
    Q_UNUSED(ExitCode);
    // 0 and negative ids would signal whole process groups.
    if (hProcessID <= 0 || hProcessID > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(hProcessID), force ? SIGKILL : SIGTERM) == 0;
}

bool cProcHelper::AnotherInstanceRunning() const {
    const FileId self = fileId(m_procRoot + QStringLiteral("/self/exe"));
    if (!self.valid)
        return false;
    const qint64 own = ::getpid();
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == own)
            continue;
        if (IsOwnInstance(pid))
            return true;
    }
    return false;
}

bool cProcHelper::IsOwnInstance(qint64 pid) const {
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    const char state = processState(m_procRoot, pid);
    if (state == 0 || state == 'Z' || state == 'X')
        return false;
    return ownedByUs(m_procRoot, pid) && runsOurProgram(m_procRoot, pid);
}

} // namespace tb::identd
