#include "core/identdcopy.h"

#include "core/seams.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace tb {

namespace {

// The mark of the copy started last; empty before the first start.
QByteArray& lastMark() {
    static QByteArray mark;
    return mark;
}

QString procPath(qint64 pid, const char* entry) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

QByteArray readProc(qint64 pid, const char* entry) {
    QFile f(procPath(pid, entry));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Alive: there, and neither a zombie nor dead.
bool alive(qint64 pid) {
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X';
}

QByteArray linkText(const QString& link) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text.data(), size_t(text.size()));
    return n > 0 && n < text.size() ? text.left(n) : QByteArray();
}

bool isOurCopy(qint64 pid, const QByteArray& program, const QByteArray& mark) {
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(procPath(pid, "")).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    // A program file replaced since the copy started reads as "<path> (deleted)".
    const QByteArray exe = linkText(procPath(pid, "exe"));
    if (exe != program && exe != program + " (deleted)")
        return false;
    return readProc(pid, "environ").split('\0').contains(mark) && alive(pid);
}

// Waits up to ms for every one of them to be gone.
bool allGone(const QList<qint64>& pids, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        bool gone = true;
        for (qint64 pid : pids)
            gone = gone && !alive(pid);
        if (gone || deadline.hasExpired())
            return gone;
        QThread::msleep(10);
    }
}

} // namespace

QList<qint64> EarlierLoginIdentd(const QString& program) {
    QList<qint64> pids;
    if (lastMark().isEmpty())
        return pids;
    const QFileInfo file(program);
    const QByteArray path = QFile::encodeName(file.exists() ? file.canonicalFilePath() : file.absoluteFilePath());
    const QByteArray mark = kIdentdLoginMark.toLatin1() + '=' + lastMark();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && isOurCopy(pid, path, mark))
            pids << pid;
    }
    return pids;
}

bool StartLoginIdentd(const QString& program, const QStringList& arguments, QString* why) {
    const QList<qint64> earlier = EarlierLoginIdentd(program);
    for (qint64 pid : earlier)
        ::kill(pid_t(pid), SIGTERM);
    if (!allGone(earlier, 3000)) {
        for (qint64 pid : earlier)
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        allGone(earlier, 2000);
    }
    static int logins = 0;
    lastMark() = QByteArray::number(QCoreApplication::applicationPid()) + '.' + QByteArray::number(++logins);
    return StartProcess(program, arguments, {{kIdentdLoginMark, QString::fromLatin1(lastMark())}}, why);
}

} // namespace tb
