#pragma once
// A private copy of the built identd in a temporary folder, so that each
// test has its own idents.txt and its own instance identity, with a free
// port for IDENTD_PORT. Every process that runs the copy is ended by its id
// when the fixture goes.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <csignal>
#include <unistd.h>

namespace tbtest {

// The banner every launcher prints first.
inline const QByteArray kBanner = "Corvane ident daemon for the Tollbrook console (Corvane.exe)  v1.2.4  "
                                  "06-15-2002 03:15 PM  \"Who goes there? Tell the site.\"\r\n";

// A port nobody listens on right now. The program under test binds it a
// moment later, so it is taken from below the range the system hands out
// for outgoing connections and for listening on port 0: a port from that
// range could go to another process (another test, running at the same
// time) in between.
inline quint16 freePort() {
    quint32 first = 32768; // where the system's range begins
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        first = range.readAll().simplified().split(' ').value(0).toUInt();
    constexpr quint32 kLowest = 10000;
    if (first > kLowest + 1000) {
        static QRandomGenerator random{quint32(QCoreApplication::applicationPid())};
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = quint16(kLowest + random.bounded(first - kLowest));
            QTcpServer probe;
            if (probe.listen(QHostAddress::Any, port))
                return port;
        }
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

// The state letter of /proc/<pid>/stat; 0 when there is no such process.
inline char procState(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat.at(close + 2);
}

inline bool alive(qint64 pid) {
    const char s = procState(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// The arguments of a process (without its program), from /proc/<pid>/cmdline.
inline QStringList procArguments(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray raw = f.readAll();
    if (raw.endsWith('\0'))
        raw.chop(1);
    QStringList args;
    for (const QByteArray& a : raw.split('\0'))
        args << QString::fromLocal8Bit(a);
    return args.mid(1);
}

// The process-id record, read afresh from the per-user store.
inline QString storedPid() {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane"));
    s.sync();
    return s.value(QStringLiteral("VAR_RUN/PID")).toString();
}

inline void setStoredPid(const QString& pid) {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane"));
    s.setValue(QStringLiteral("VAR_RUN/PID"), pid);
    s.sync();
}

// Points the per-user store and HOME at a private folder for the whole test
// program; call from initTestCase before anything touches QSettings.
inline void usePrivateConfig(const QTemporaryDir& dir) {
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/.config")));
}

// The RFC 1413 client: sends the pieces, then reads until identd closes.
// Returns what came back; *closed tells whether identd closed the connection.
inline QByteArray ask(quint16 port, const QList<QByteArray>& pieces, bool* closed = nullptr) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return {};
    for (const QByteArray& piece : pieces) {
        s.write(piece);
        s.waitForBytesWritten(5000);
        s.flush();
    }
    QByteArray reply;
    for (int i = 0; i < 600 && s.state() == QAbstractSocket::ConnectedState; ++i) {
        s.waitForReadyRead(100);
        reply += s.readAll();
    }
    reply += s.readAll();
    if (closed)
        *closed = s.state() != QAbstractSocket::ConnectedState;
    return reply;
}

// Asks until identd serves us: a connection that is closed without a byte
// (identd still busy with an earlier client, or not listening yet) is tried
// again, for up to 30 s.
inline QByteArray askUntilServed(quint16 port, const QList<QByteArray>& pieces) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        const QByteArray reply = ask(port, pieces);
        if (!reply.isEmpty())
            return reply;
        QTest::qWait(100);
    }
    return {};
}

// What /proc/<pid>/exe reads, as the system gives it.
inline QByteArray exeLink(qint64 pid) {
    char text[4096];
    const ssize_t n = ::readlink(QByteArray("/proc/" + QByteArray::number(pid) + "/exe").constData(), text,
                                 sizeof text);
    return n > 0 && n < ssize_t(sizeof text) ? QByteArray(text, n) : QByteArray();
}

// Live processes that run this executable file, or ran it before it was
// replaced.
inline QList<qint64> instancesOf(const QString& exe) {
    QList<qint64> pids;
    const QFileInfo file(exe);
    const QByteArray target = QFile::encodeName(file.exists() ? file.canonicalFilePath() : file.absoluteFilePath());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || !alive(pid))
            continue;
        const QByteArray link = exeLink(pid);
        if (link == target || link == target + " (deleted)")
            pids << pid;
    }
    return pids;
}

// Ends every process that runs this executable file, each by its id.
inline void endInstancesOf(const QString& exe) {
    for (qint64 pid : instancesOf(exe))
        ::kill(pid_t(pid), SIGKILL);
    for (int i = 0; i < 200 && !instancesOf(exe).isEmpty(); ++i)
        QTest::qWait(50);
}

class IdentdCopy {
public:
    IdentdCopy() {
        exe = dir.path() + QStringLiteral("/identd");
        const QString built = qEnvironmentVariable("TB_IDENTD_EXE");
        if (!QFile::copy(built, exe))
            qWarning("IdentdCopy: cannot copy %s", qPrintable(built));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        port = freePort();
    }
    ~IdentdCopy() { endAll(); }

    void writeIdents(const QByteArray& content) const {
        QFile f(dir.path() + QStringLiteral("/idents.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Starts the copy with these arguments; its standard output goes to a file.
    // inChild runs in the new process before the program (limits, ...).
    QProcess* start(const QStringList& args, const QByteArray& portValue = QByteArray(),
                    const std::function<void()>& inChild = {}) {
        auto* p = new QProcess;
        processes.emplace_back(p);
        const QString out = dir.path() + QStringLiteral("/out%1.txt").arg(processes.size());
        outputs << out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IDENTD_PORT"),
                   portValue.isNull() ? QString::number(port) : QString::fromLatin1(portValue));
        p->setProcessEnvironment(env);
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(out);
        p->setProgram(exe);
        p->setArguments(args);
        if (inChild)
            p->setChildProcessModifier(inChild);
        p->start();
        p->waitForStarted(10000);
        return p;
    }

    // Runs a launcher to its end; its exit status, or -1.
    int run(const QStringList& args, const QByteArray& portValue = QByteArray()) {
        QProcess* p = start(args, portValue);
        if (!p->waitForFinished(60000) || p->exitStatus() != QProcess::NormalExit)
            return -1;
        return p->exitCode();
    }

    // Everything the latest process (and the copy it started) wrote so far.
    QByteArray output() const {
        QFile f(outputs.isEmpty() ? QString() : outputs.last());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Live processes that run this copy.
    QList<qint64> instances() const { return instancesOf(exe); }

    // Can the port be taken (nobody listens on it)?
    bool portFree() const {
        QTcpServer s;
        return s.listen(QHostAddress::Any, port);
    }

    void endAll() {
        for (const auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        endInstancesOf(exe);
        processes.clear();
    }

    QTemporaryDir dir;
    QString exe;
    quint16 port = 0;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList outputs;
};

} // namespace tbtest
