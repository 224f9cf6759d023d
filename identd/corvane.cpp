/*
 * Runs the ident daemon's command-line front end. Main parses the switches into the file-wide
 * flags. A --daemon or --singlerequest copy then starts serving; otherwise the run stops a running
 * copy, or launches such a copy and ends. The serving copy's process number is kept in per-user
 * settings so a later stop can find and signal it. ShutDown closes the service's sockets and the
 * console before ending the process. SIGTERM reaches ShutDown through a socket pair watched by the
 * event loop.
 */
#include "identd/corvane.h"

#include "identd/console.h"
#include "identd/identservice.h"
#include "identd/prochelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tb::identd {

// ParseCommandLine sets these and Main reads them; ResetRunState returns them all to empty or
// false.
QString FixedUserName;
bool StopRequested = false;
bool KeepAlive = false;
bool DaemonMode = false;
bool SingleRequestMode = false;

namespace {

const QString kDescription = QStringLiteral("Corvane ident daemon for the Tollbrook console");
const QString kGreeting = QStringLiteral("\"Who goes there? Tell the site.\"");
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 2;
constexpr int kVersionRevision = 4;

// When set, ShutDown calls this instead of _exit, so ending the process can be replaced.
std::function<void(int)>& endFn() {
    static std::function<void(int)> f;
    return f;
}

// The arguments Main got, passed again when a copy is forked with its role switch added.
QStringList& received() {
    static QStringList r;
    return r;
}

const QString kPidKey = QStringLiteral("VAR_RUN/PID");

// Waits up to ms milliseconds for the process to be gone; an unreadable
// process table counts as "still there".
bool stillActive(const cProcHelper& helper, qint64 pid, int ms) {
    // With 500 ms this polls about every 20 ms, roughly 25 times, and keeps processing events
    // meanwhile.
    QDeadlineTimer deadline(ms);
    for (;;) {
        bool active = true;
        try {
            // If the check throws, active stays true, so the caller treats the process as not yet
            // gone.
            active = helper.IsPIDActive(pid);
        } catch (const ProcessError&) {
            // the stop carries on as if the process were still there
        }
        if (!active || deadline.hasExpired())
            return active;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

int gTermPipe[2] = {-1, -1};

// The handler does nothing but write one byte; the notifier then runs ShutDown later from the
// event loop, outside signal context.
void onTerm(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(gTermPipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

void ResetRunState() {
    FixedUserName.clear();
    StopRequested = KeepAlive = DaemonMode = SingleRequestMode = false;
}

const QStringList& ReceivedArguments() {
    return received();
}

void SetEndProcess(std::function<void(int)> end) {
    endFn() = std::move(end);
}

// _exit skips destructors, so the sockets and console are closed here first.
void ShutDown(int exitCode) {
    if (frmMain* service = frmMain::instance())
        service->CloseSockets();
    CloseConsole();
    if (endFn()) {
        endFn()(exitCode);
        return;
    }
    ::_exit(exitCode);
}

QString GetWindowsUserName() {
    // A fixed buffer for getpwuid_r; an error, no entry or no name gives an empty string, which
    // ParseCommandLine ignores.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

QString StoredPid() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    return settings.value(kPidKey).toString();
}

void StorePid(const QString& pid) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    settings.setValue(kPidKey, pid);
    settings.sync(); // the process may end at once, without destructors
}

bool IdentPortFromEnvironment(quint16* port) {
    *port = kIdentPort;
    const QByteArray value = qgetenv("IDENTD_PORT");
    if (value.isEmpty())
        return true;
    // Only digits pass, so "+113" or " 113" are refused; "0" and "70000" pass here but fail the
    // range check.
    for (char c : value)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    const uint n = value.toUInt(&ok);
    if (!ok || n < 1 || n > 65535)
        return false;
    *port = quint16(n);
    return true;
}

int SingleRequestLifetimeFromEnvironment() {
    const QByteArray value = qgetenv("IDENTD_SINGLE_REQUEST_MS");
    // "2500" gives 2500 ms; an empty value, "0", "abc" or a value over a day fall back to
    // kSingleRequestLifetimeMs.
    bool ok = !value.isEmpty();
    for (char c : value)
        ok = ok && c >= '0' && c <= '9';
    const qint64 ms = ok ? value.toLongLong(&ok) : 0;
    return ok && ms >= 1 && ms <= 86400000 ? int(ms) : kSingleRequestLifetimeMs;
}

bool ParseCommandLine(const QStringList& arguments) {
    // The arguments are joined and split again on single spaces, so one argument holding spaces
    // becomes several words.
    QString line = arguments.join(QLatin1Char(' '));
    if (line.isEmpty())
        return true;
    line = line.trimmed();
    while (line.contains(QStringLiteral("  ")))
        line.replace(QStringLiteral("  "), QStringLiteral(" "));
    const QStringList words = line.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // A word that follows "xxxx" is skipped.
        if (i > 0 && words.at(i - 1) == QLatin1String("xxxx"))
            continue;
        auto is = [&word](std::initializer_list<const char*> names) {
            for (const char* name : names)
                if (word == QLatin1String(name))
                    return true;
            return false;
        };
        // Comparisons are case-sensitive, so "-S" (status) and "-s" (stop) are different switches.
        if (is({"-winuser", "/winuser", "-w"})) {
            const QString user = GetWindowsUserName();
            if (!user.isEmpty())
                FixedUserName = user;
        } else if (is({"-keepalive", "/keepalive", "-k"})) {
            KeepAlive = true;
        } else if (is({"-stop", "/stop", "-s"})) {
            StopRequested = true;
        } else if (is({"-Status", "/Status", "-S"})) {
            // Each ending switch calls ShutDown and also returns false, so Main stops even when an
            // end hook lets ShutDown return.
            PrintBanner();
            cProcHelper helper;
            PrintStatus(helper);
            ShutDown();
            return false;
        } else if (is({"-help", "/help", "-h", "/?", "/h", "-?"})) {
            PrintBanner();
            PrintUsage();
            ShutDown();
            return false;
        } else if (is({"-Version", "/Version", "-V"})) {
            PrintBanner();
            ShutDown();
            return false;
        } else if (is({"--daemon"})) {
            DaemonMode = true;
        } else if (is({"--singlerequest"})) {
            SingleRequestMode = true;
        } else if (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('/'))) {
            ConsoleWriteLine(QStringLiteral("ERROR: Unrecognized command line switch (") + word +
                             QStringLiteral("). Aborting..."));
            ShutDown();
            return false;
        } else {
            // Any word that is not a switch becomes the fixed user name; a later one replaces an
            // earlier one.
            FixedUserName = word;
        }
    }
    return true;
}

void PrintBanner() {
    ConsoleWriteLine(kDescription + QStringLiteral(" (") + kProgramTitle + QStringLiteral(".exe)  v") +
                     QString::number(kVersionMajor) + QLatin1Char('.') + QString::number(kVersionMinor) +
                     QLatin1Char('.') + QString::number(kVersionRevision) +
                     QStringLiteral("  06-15-2002 03:15 PM  ") + kGreeting);
}

void PrintUsage() {
    static const char* const lines[] = {
        " Usage help:",
        "",
        "   corvane [switch, ...] [switch <parameter>, ...] [user name]",
        "",
        " Arguments:",
        "",
        "    [user name] : Set fixed identd reply user name (optional)",
        "",
        " Switches:",
        "",
        "             -h : Print usage help and exit",
        "             -w : Windows username ident",
        "             -V : Print version number and exit",
        "             -S : Print status information",
        "             -s : Stop running daemon",
        "             -k : Keepalive (start in daemon mode)",
        "",
        " Without switch -k supplied, the daemon will start in single request mode.",
    };
    for (const char* line : lines)
        ConsoleWriteLine(QString::fromLatin1(line));
}

void PrintStatus(const cProcHelper& helper) {
    if (helper.AnotherInstanceRunning())
        ConsoleWriteLine(QStringLiteral("Daemon running on port 113/TCP"));
    else
        ConsoleWriteLine(QStringLiteral("Daemon currently not running"));
}

void StopDaemon(cProcHelper& helper) {
    if (!helper.AnotherInstanceRunning()) {
        ConsoleWrite(QStringLiteral("Daemon currently not running"));
        return;
    }
    bool numeric = false;
    // A missing, non-numeric or negative stored value becomes 0, which is refused below.
    qint64 pid = StoredPid().trimmed().toLongLong(&numeric);
    if (!numeric || pid < 0)
        pid = 0;
    // Only a process that runs our executable as our user is ever signalled:
    // a stale record may name any process by now. It is held from here on,
    // so neither signal can reach another process that takes its number.
    if (pid == 0 || !helper.HoldProcess(pid)) {
        ConsoleWriteLine(QStringLiteral("ERROR: Unable to teminate daemon (GETPID_FAILED). Aborting..."));
        ShutDown();
        return;
    }
    // The second KillProcess call, with the extra flag, is made only if the process is still there
    // after 500 ms; 750 ms more without it ending counts as failure.
    helper.KillProcess(pid, 0);
    if (stillActive(helper, pid, 500)) {
        helper.KillProcess(pid, 0, true);
        if (stillActive(helper, pid, 750)) {
            ConsoleWriteLine(QStringLiteral("ERROR: Unable to terminate daemon (KILL_FAILED). Aborting..."));
            ShutDown();
            return;
        }
    }
    ConsoleWriteLine(kProgramTitle + QStringLiteral(" daemon terminated"));
    // The stored number is cleared so a later stop does not look for this process again.
    StorePid(QString());
}

void Launch(frmMain& service, cProcHelper& helper, const QString& roleSwitch, const QString& okText) {
    // The port is taken only to prove it can be, then released at once so the forked copy can take
    // it.
    if (service.StartIdentD()) {
        service.EndIdentD();
        ConsoleWrite(okText);
        QString why;
        if (!helper.Fork(ReceivedArguments() + QStringList{roleSwitch}, kOwnHandle, &why)) {
            ConsoleWriteLine(QString());
            ConsoleWriteLine(QStringLiteral("ERROR: Could not start the daemon process (") + why +
                             QStringLiteral("). Aborting..."));
            ShutDown(1);
            return;
        }
        // The pause gives the forked copy time to start before this process shuts down.
        QThread::msleep(500);
    } else if (helper.AnotherInstanceRunning()) {
        ConsoleWriteLine(kProgramTitle + QStringLiteral(" daemon already running."));
    } else {
        ConsoleWriteLine(
            QStringLiteral("ERROR: Could not grab ident port, mabye its already in use. Aborting..."));
    }
}

MainResult Main(const QStringList& arguments, frmMain& service, cProcHelper& helper) {
    received() = arguments;
    InitConsole();
    if (!ParseCommandLine(arguments))
        return MainResult::Ended;
    if (!DaemonMode && !SingleRequestMode)
        PrintBanner();
    if (DaemonMode || SingleRequestMode) {
        // --singlerequest wins when both role switches are given.
        if (SingleRequestMode)
            DaemonMode = false;
        if (service.StartIdentD()) {
            ConsoleWriteLine(QStringLiteral("running."));
            CloseConsole();
            // The number is stored after the console is closed, so a later stop finds this serving
            // copy.
            StorePid(QString::number(helper.GetPIDfromHandle(kOwnHandle)));
            if (!DaemonMode)
                service.StartLifetime(); // nobody may ask; the port is not held for ever
            return MainResult::RunEventLoop;
        }
        ConsoleWriteLine(QStringLiteral("failed!"));
        ConsoleWriteLine(QStringLiteral("ERROR: Could not grab ident port! Aborting..."));
        // On failure, the run falls through to the stop, keepalive and launch checks below.
        CloseConsole();
        StorePid(QString());
    }
    if (StopRequested) {
        StopDaemon(helper);
        ShutDown();
        return MainResult::Ended;
    }
    if (KeepAlive) {
        Launch(service, helper, QStringLiteral("--daemon"),
               QStringLiteral("OK: Starting ") + kProgramTitle + QStringLiteral(" in daemon mode..."));
        ShutDown();
        return MainResult::Ended;
    }
    // Without -s or -k, a plain run launches a single-request copy.
    if (!DaemonMode) {
        Launch(service, helper, QStringLiteral("--singlerequest"),
               QStringLiteral("OK: Starting ") + kProgramTitle + QStringLiteral(" in single request mode..."));
        ShutDown();
        return MainResult::Ended;
    }
    // A daemon copy that could not listen and was not asked to keep alive:
    // it waits until it is ended from outside.
    return MainResult::RunEventLoop;
}

void InstallTerminationHandler() {
    // A second call returns here, so the handler and notifier are installed only once.
    if (gTermPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTermPipe) != 0)
        return;
    // The notifier is parented to the application object, so it lives as long as the application.
    auto* notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { ShutDown(); });
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by SIGTERM resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace tb::identd
