#include "core/heldprocess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace tb {

namespace {

bool gUsePidfds = true;

// <procRoot>/<pid>/<entry>, read whole; empty when it can't be read.
QByteArray readProcessEntry(qint64 pid, const char* entry, const QString& procRoot) {
    QFile f(ProcessPath(pid, entry, procRoot));
    return pid > 0 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pidfd for the process, or -1: none can be had here (*gone is false) or
// there is no such process (*gone is true).
int openPidfd(qint64 pid, bool* gone) {
    *gone = false;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    if (!gUsePidfds)
        return -1;
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0u);
    if (fd < 0 && errno == ESRCH)
        *gone = true;
    return fd < 0 ? -1 : int(fd);
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// A pidfd reads as ready once its process has ended.
bool pidfdEnded(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace

char ProcessState(qint64 pid, const QString& procRoot) {
    if (pid <= 0)
        return 0;
    QFile f(ProcessPath(pid, "stat", procRoot));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

bool ProcessAlive(qint64 pid, const QString& procRoot) {
    const char state = ProcessState(pid, procRoot);
    return state != 0 && state != 'Z' && state != 'X';
}

bool ProcessOwnedByUs(qint64 pid, const QString& procRoot) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(pid));
    return pid > 0 && ::stat(path.constData(), &st) == 0 && st.st_uid == ::geteuid();
}

QString ProcessPath(qint64 pid, const char* entry, const QString& procRoot) {
    return procRoot + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + QLatin1String(entry);
}

QList<qint64> ProcessIds(const QString& procRoot) {
    QList<qint64> ids;
    for (const QString& entry : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            ids.append(pid);
    }
    return ids;
}

bool ProcessEnvironmentHas(qint64 pid, const QByteArray& nameValue, const QString& procRoot) {
    return readProcessEntry(pid, "environ", procRoot).split('\0').contains(nameValue);
}

QByteArray LinkText(const QString& link) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text.data(), size_t(text.size()));
    return n > 0 && n < text.size() ? text.left(n) : QByteArray();
}

FileId FileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

HeldProcess::~HeldProcess() {
    release();
}

HeldProcess::HeldProcess(HeldProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_fd(std::exchange(other.m_fd, -1)),
      m_identity(std::move(other.m_identity)) {}

HeldProcess& HeldProcess::operator=(HeldProcess&& other) noexcept {
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_identity = std::move(other.m_identity);
    }
    return *this;
}

bool HeldProcess::hold(qint64 pid, Identity identity) {
    release();
    // 0 and negative ids would name whole process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || !identity)
        return false;
    bool gone = false;
    const int fd = openPidfd(pid, &gone);
    if (gone)
        return false;
    // The check comes after the pidfd is taken, and the pidfd must still name
    // a live process after it: then the process checked is the one held, not
    // another that took the number in between.
    if (!identity(pid) || (fd >= 0 && pidfdEnded(fd))) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_pid = pid;
    m_fd = fd;
    m_identity = std::move(identity);
    return true;
}

bool HeldProcess::signal(int sig) {
    if (!isHeld())
        return false;

#if defined(SYS_pidfd_send_signal)
    if (m_fd >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_fd, sig, nullptr, 0u) == 0;
#endif
    // No handle: the number is checked once more right before it is used.
    return m_identity(m_pid) && ::kill(pid_t(m_pid), sig) == 0;
}

bool HeldProcess::ended() const {
    if (!isHeld())
        return true;

    if (m_fd >= 0)
        return pidfdEnded(m_fd);
    return !m_identity(m_pid);
}

void HeldProcess::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
    m_identity = nullptr;
}

void UsePidfds(bool use) {
    gUsePidfds = use;
}

} // namespace tb
