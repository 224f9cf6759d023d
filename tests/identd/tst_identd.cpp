// identd as a program: the built executable is run from a private folder
// and talked to over TCP on 127.0.0.1, as the console and a site do.

#include "tests/identd/identdfixture.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <QElapsedTimer>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace tbtest;

namespace {

const QByteArray kUsage = " Usage help:\r\n"
                          "\r\n"
                          "   corvane [switch, ...] [switch <parameter>, ...] [user name]\r\n"
                          "\r\n"
                          " Arguments:\r\n"
                          "\r\n"
                          "    [user name] : Set fixed identd reply user name (optional)\r\n"
                          "\r\n"
                          " Switches:\r\n"
                          "\r\n"
                          "             -h : Print usage help and exit\r\n"
                          "             -w : Windows username ident\r\n"
                          "             -V : Print version number and exit\r\n"
                          "             -S : Print status information\r\n"
                          "             -s : Stop running daemon\r\n"
                          "             -k : Keepalive (start in daemon mode)\r\n"
                          "\r\n"
                          " Without switch -k supplied, the daemon will start in single request mode.\r\n"_ba;
const QByteArray kSingle = "OK: Starting Corvane in single request mode...running.\r\n"_ba;
const QByteArray kDaemon = "OK: Starting Corvane in daemon mode...running.\r\n"_ba;

// The process's open descriptors, counted in /proc.
int openDescriptors(qint64 pid) {
    DIR* dir = ::opendir(QByteArray("/proc/" + QByteArray::number(pid) + "/fd").constData());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count;
}

// Processor time the process has used so far (user and system), in ms.
qint64 processorMs(qint64 pid) {
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // After the command in parentheses: state, then ... utime (12th), stime (13th).
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Makes socket() and socketpair() of the AF_UNIX family fail with
// EAFNOSUPPORT in this process and in every process it starts, as a service
// manager's address-family restriction does. Runs in a new process before
// its program; where the filter can't be set the process runs without it,
// which seccompFiltered tells.
void refuseUnixSockets() {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    constexpr __u32 kArch = 0; // no filter: the test is skipped
#endif
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socketpair, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])), // the family
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (kArch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// The process runs under a seccomp filter.
bool seccompFiltered(qint64 pid) {
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Seccomp:"))
            return line.mid(8).trimmed() == "2";
    return false;
}

// Sends each query on a connection of its own, all at once.
std::vector<std::unique_ptr<QTcpSocket>> sendQueries(quint16 port, const QList<QByteArray>& queries) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const QByteArray& query : queries) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        clients.back()->write(query + "\r\n"); // goes out once connected
    }
    return clients;
}

// For three seconds the process lives and uses less than a quarter of the
// time on a processor: a loop that kept trying to accept would take a whole
// one, whatever else the machine runs.
void expectAliveAndQuiet(qint64 pid) {
    const qint64 usedBefore = processorMs(pid);
    QElapsedTimer window;
    window.start();
    while (!window.hasExpired(3000)) {
        QVERIFY(alive(pid));
        QTest::qWait(50);
    }
    const qint64 used = processorMs(pid) - usedBefore;
    QVERIFY2(used >= 0 && used * 4 < window.elapsed(),
             qPrintable(u"%1 ms of processor time in %2 ms"_s.arg(used).arg(window.elapsed())));
}

QString ownUserName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Who a query gets in a reply: "6193, 23 : USERID : UNIX : <name>\r\n".
QByteArray replyFor(const QByteArray& request, const QString& name) {
    return request + " : USERID : UNIX : " + name.toLocal8Bit() + "\r\n";
}

} // namespace

class TstIdentd : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    // A daemon (-k alice) of the copy, listening; its id.
    qint64 startDaemon(IdentdCopy& copy, const QStringList& args = {u"-k"_s, u"alice"_s}) {
        [&] {
            QCOMPARE(copy.run(args), 0);
            QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + kDaemon, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty() && alive(storedPid().toLongLong()), 30000);
        }();
        return QTest::currentTestFailed() ? 0 : storedPid().toLongLong();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        usePrivateConfig(m_config);
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("TB_IDENTD_EXE")));
    }

    void init() { setStoredPid(QString()); }

    // What each command line prints, byte for byte; the copy it starts (its
    // arguments as /proc shows them, its stored id) and whom it names.
    void commandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("childArgs"); // empty: no copy is started
        QTest::addColumn<QString>("name");          // "*": a built-in name
        QTest::newRow("no arguments") << QStringList{} << kBanner + kSingle << QStringList{u"--singlerequest"_s}
                                      << u"*"_s;
        QTest::newRow("a name") << QStringList{u"alice"_s} << kBanner + kSingle
                                << QStringList{u"alice"_s, u"--singlerequest"_s} << u"alice"_s;
        QTest::newRow("daemon") << QStringList{u"-k"_s, u"alice"_s} << kBanner + kDaemon
                                << QStringList{u"-k"_s, u"alice"_s, u"--daemon"_s} << u"alice"_s;
        QTest::newRow("help before keepalive") << QStringList{u"-h"_s, u"-k"_s} << kBanner + kUsage << QStringList{}
                                               << QString();
        QTest::newRow("keepalive before help") << QStringList{u"-k"_s, u"-h"_s} << kBanner + kUsage << QStringList{}
                                               << QString();
        QTest::newRow("help as /?") << QStringList{u"/?"_s} << kBanner + kUsage << QStringList{} << QString();
        QTest::newRow("version") << QStringList{u"-V"_s} << kBanner << QStringList{} << QString();
        QTest::newRow("status, none running")
            << QStringList{u"-S"_s} << kBanner + "Daemon currently not running\r\n"_ba << QStringList{} << QString();
        QTest::newRow("stop, none running")
            << QStringList{u"-s"_s} << kBanner + "Daemon currently not running"_ba << QStringList{} << QString();
        QTest::newRow("unknown switch") << QStringList{u"-x"_s}
                                        << "ERROR: Unrecognized command line switch (-x). Aborting...\r\n"_ba
                                        << QStringList{} << QString();
        QTest::newRow("name starting with a dash after a switch")
            << QStringList{u"-k"_s, u"-alice"_s}
            << "ERROR: Unrecognized command line switch (-alice). Aborting...\r\n"_ba << QStringList{} << QString();
        QTest::newRow("user name then a word") << QStringList{u"-w"_s, u"bob"_s} << kBanner + kSingle
                                               << QStringList{u"-w"_s, u"bob"_s, u"--singlerequest"_s} << u"bob"_s;
        QTest::newRow("word then user name") << QStringList{u"bob"_s, u"-w"_s} << kBanner + kSingle
                                             << QStringList{u"bob"_s, u"-w"_s, u"--singlerequest"_s} << ownUserName();
        QTest::newRow("xxxx skips the next word")
            << QStringList{u"xxxx"_s, u"bob"_s} << kBanner + kSingle
            << QStringList{u"xxxx"_s, u"bob"_s, u"--singlerequest"_s} << u"xxxx"_s;
        QTest::newRow("blanks inside an argument") << QStringList{u"  carol  "_s} << kBanner + kSingle
                                                   << QStringList{u"  carol  "_s, u"--singlerequest"_s} << u"carol"_s;
    }
    void commandLines() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, childArgs);
        QFETCH(QString, name);
        IdentdCopy copy;
        copy.writeIdents(name == u"*"_s ? QByteArray() : "zed\r\n"_ba);
        if (name == u"*"_s)
            QFile::remove(copy.dir.path() + u"/idents.txt"_s);
        QCOMPARE(copy.run(args), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), expected, 30000);
        if (childArgs.isEmpty()) {
            QVERIFY(copy.instances().isEmpty());
            QCOMPARE(storedPid(), QString());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        const qint64 child = storedPid().toLongLong();
        QVERIFY(alive(child));
        QCOMPARE(copy.instances(), QList<qint64>{child});
        QCOMPARE(procArguments(child), childArgs);

        const QByteArray reply = askUntilServed(copy.port, {"6193, 23\r\n"_ba});
        if (name == u"*"_s) {
            QRegularExpression shape(u"^6193, 23 : USERID : UNIX : (\\S+)\\r\\n$"_s);
            const auto m = shape.match(QString::fromLatin1(reply));
            QVERIFY2(m.hasMatch(), reply.constData());
            QVERIFY(m.captured(1) != u"zed"_s);
        } else {
            QCOMPARE(reply, replyFor("6193, 23"_ba, name));
        }
        if (childArgs.contains(u"--daemon"_s)) {
            // A daemon answers the next query too.
            QCOMPARE(askUntilServed(copy.port, {"1, 2\r\n"_ba}), replyFor("1, 2"_ba, name));
            QVERIFY(alive(child));
        } else {
            // A single-request copy ends after its answer, frees the port and
            // leaves its id in the record.
            QTRY_VERIFY_WITH_TIMEOUT(!alive(child), 30000);
            QVERIFY(copy.portFree());
            QCOMPARE(storedPid(), QString::number(child));
        }
    }

    // Both role switches: single-request mode. The process itself serves.
    void bothRoleSwitches() {
        IdentdCopy copy;
        copy.writeIdents("zed\r\n");
        QProcess* p = copy.start({u"--daemon"_s, u"--singlerequest"_s, u"dora"_s});
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), "running.\r\n"_ba, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(storedPid(), QString::number(p->processId()), 30000);
        QCOMPARE(askUntilServed(copy.port, {"7, 8\r\n"_ba}), replyFor("7, 8"_ba, u"dora"_s));
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    // The queries of RFC 1413 clients against a daemon: what comes back.
    void queries_data() {
        QTest::addColumn<QByteArray>("idents"); // null: no idents.txt
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("expected"); // empty: a built-in name
        const QStringList alice{u"-k"_s, u"alice"_s};
        QTest::newRow("port pair") << "x\r\n"_ba << alice << QList<QByteArray>{"6193, 23\r\n"_ba}
                                   << "6193, 23 : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("in pieces") << "x\r\n"_ba << alice << QList<QByteArray>{"61"_ba, "93, 2"_ba, "3\r"_ba, "\n"_ba}
                                   << "6193, 23 : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("LF alone waits for a CR")
            << "x\r\n"_ba << alice << QList<QByteArray>{"1, 2\n"_ba, "3\r\n"_ba} << "1, 23 : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("30 characters wait")
            << "x\r\n"_ba << alice << QList<QByteArray>{"123456789012345678901234567890"_ba, "\r"_ba}
            << "123456789012345678901234567890 : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("two queries in one write") << "x\r\n"_ba << alice << QList<QByteArray>{"1, 2\r\n3, 4\r\n"_ba}
                                                  << "1, 23, 4 : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("text after the CR") << "x\r\n"_ba << alice << QList<QByteArray>{"6193, 23\r\nxyz"_ba}
                                           << "6193, 23xyz : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("spacing echoed") << "x\r\n"_ba << alice << QList<QByteArray>{"  6193 ,23  \r\n"_ba}
                                        << "  6193 ,23   : USERID : UNIX : alice\r\n"_ba;
        QTest::newRow("name from idents.txt") << "carol\r\n"_ba << QStringList{u"-k"_s}
                                              << QList<QByteArray>{"6193, 23\r\n"_ba}
                                              << "6193, 23 : USERID : UNIX : carol\r\n"_ba;
        QTest::newRow("idents.txt with CR ends and quotes")
            << "  \"dave\"\r"_ba << QStringList{u"-k"_s} << QList<QByteArray>{"6193, 23\r\n"_ba}
            << "6193, 23 : USERID : UNIX : dave\r\n"_ba;
        QTest::newRow("empty idents.txt") << ""_ba << QStringList{u"-k"_s} << QList<QByteArray>{"6193, 23\r\n"_ba}
                                          << "6193, 23 : USERID : UNIX : \r\n"_ba;
        QTest::newRow("no idents.txt") << QByteArray() << QStringList{u"-k"_s}
                                       << QList<QByteArray>{"6193, 23\r\n"_ba} << QByteArray();
    }
    void queries() {
        QFETCH(QByteArray, idents);
        QFETCH(QStringList, args);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, expected);
        IdentdCopy copy;
        if (!idents.isNull())
            copy.writeIdents(idents);
        startDaemon(copy, args);
        bool closed = false;
        const QByteArray reply = ask(copy.port, pieces, &closed);
        QVERIFY(closed);
        if (expected.isEmpty()) {
            QVERIFY2(QRegularExpression(u"^6193, 23 : USERID : UNIX : [\\w-]{3,10}\\r\\n$"_s)
                         .match(QString::fromLatin1(reply))
                         .hasMatch(),
                     reply.constData());
        } else {
            QCOMPARE(reply, expected);
        }
    }

    // A daemon drops a client whose request is longer than a query, with or
    // without its CR, and a client that left mid-query, and goes on serving;
    // nothing of theirs is echoed or reaches the next reply.
    void daemonDropsAndGoesOn_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("31 characters") << "1234567890123456789012345678901"_ba;
        QTest::newRow("31 characters and CR LF") << "1234567890123456789012345678901\r\n"_ba;
        QTest::newRow("100,000 characters and CR LF") << QByteArray(100000, '7') + "\r\n"_ba;
    }
    void daemonDropsAndGoesOn() {
        QFETCH(QByteArray, request);
        IdentdCopy copy;
        const qint64 daemon = startDaemon(copy);
        QVERIFY(daemon > 0);
        bool closed = false;
        QCOMPARE(ask(copy.port, {request}, &closed), QByteArray());
        QVERIFY(closed);
        {
            QTcpSocket leaving;
            leaving.connectToHost(QHostAddress::LocalHost, copy.port);
            QVERIFY(leaving.waitForConnected(10000));
            leaving.write("99, ");
            QVERIFY(leaving.waitForBytesWritten(5000));
        }
        QCOMPARE(askUntilServed(copy.port, {"6193, 23\r\n"_ba}), "6193, 23 : USERID : UNIX : alice\r\n"_ba);
        QVERIFY(alive(daemon));
    }

    // Queries are answered while one client sits idle and another sends its
    // query a byte at a time; that one is answered too when its CR comes.
    void queriesBesideIdleAndTrickling() {
        IdentdCopy copy;
        startDaemon(copy);
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, copy.port);
        QVERIFY(idle.waitForConnected(10000));
        QTcpSocket trickle;
        trickle.connectToHost(QHostAddress::LocalHost, copy.port);
        QVERIFY(trickle.waitForConnected(10000));
        const QByteArray trickled = "6193, 23\r\n"_ba;
        for (qsizetype i = 0; i + 1 < trickled.size(); ++i) {
            trickle.write(trickled.mid(i, 1));
            QVERIFY(trickle.waitForBytesWritten(5000));
            const QByteArray request = QByteArray::number(i) + ", 113"_ba;
            bool closed = false;
            QCOMPARE(ask(copy.port, {request + "\r\n"_ba}, &closed), replyFor(request, u"alice"_s));
            QVERIFY(closed);
        }
        QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(trickle.state(), QAbstractSocket::ConnectedState);
        trickle.write(trickled.right(1));
        QByteArray reply;
        QTRY_COMPARE_WITH_TIMEOUT((reply += trickle.readAll()), replyFor("6193, 23"_ba, u"alice"_s), 30000);
        QCOMPARE(idle.readAll(), QByteArray());
    }

    // All 64 places taken by idle clients: a query is still answered, and
    // its place is made by closing the oldest idle client alone. A hundred
    // queries more, beside the idle clients that are left, are all answered
    // too.
    void everyPlaceTakenByIdleClients() {
        constexpr int kPlaces = 64;
        IdentdCopy copy;
        QVERIFY(startDaemon(copy) > 0);
        QCOMPARE(askUntilServed(copy.port, {"1, 2\r\n"_ba}), replyFor("1, 2"_ba, u"alice"_s));
        // Connected one after another, so identd takes them in this order.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < kPlaces; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, copy.port);
            QVERIFY(idle.back()->waitForConnected(10000));
        }
        bool closed = false;
        QCOMPARE(ask(copy.port, {"3, 4\r\n"_ba}, &closed), replyFor("3, 4"_ba, u"alice"_s));
        QVERIFY(closed);
        QTRY_COMPARE_WITH_TIMEOUT(idle[0]->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(idle[0]->readAll(), QByteArray());
        for (int i = 1; i < kPlaces; ++i)
            QVERIFY2(idle[size_t(i)]->state() == QAbstractSocket::ConnectedState, qPrintable(QString::number(i)));

        // Each query is sent as soon as its client is connected: one that
        // waited would be an idle client itself, and might be closed.
        std::vector<std::unique_ptr<QTcpSocket>> asking;
        for (int i = 0; i < 100; ++i) {
            asking.push_back(std::make_unique<QTcpSocket>());
            asking.back()->connectToHost(QHostAddress::LocalHost, copy.port);
            QVERIFY(asking.back()->waitForConnected(10000));
            asking.back()->write(QByteArray::number(i) + ", 113\r\n");
            QVERIFY(asking.back()->waitForBytesWritten(5000));
        }
        for (int i = 0; i < 100; ++i) {
            QByteArray reply;
            QTRY_COMPARE_WITH_TIMEOUT((reply += asking[size_t(i)]->readAll()),
                                      replyFor(QByteArray::number(i) + ", 113", u"alice"_s), 30000);
        }
        for (const auto& client : idle)
            QCOMPARE(client->readAll(), QByteArray()); // nothing was answered to them
    }

    // 31 characters without a CR end a single-request copy; the port is free.
    void singleRequestEndsOnOverlongRequest() {
        IdentdCopy copy;
        QCOMPARE(copy.run({u"alice"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + kSingle, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        const qint64 child = storedPid().toLongLong();
        bool closed = false;
        QCOMPARE(ask(copy.port, {"1234567890123456789012345678901"_ba}, &closed), QByteArray());
        QVERIFY(closed);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(child), 30000);
        QVERIFY(copy.portFree());
    }

    // Status and stop with a daemon running; also when its program file was
    // replaced since it started (a copy renamed over it, as an upgrade
    // does): the new file still sees the daemon and stops it.
    void statusAndStop_data() {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("same file") << false;
        QTest::newRow("file replaced") << true;
    }
    void statusAndStop() {
        QFETCH(bool, upgraded);
        IdentdCopy copy;
        const qint64 daemon = startDaemon(copy);
        QVERIFY(daemon > 0);
        if (upgraded) {
            const QString fresh = copy.exe + u".new"_s;
            QVERIFY(QFile::copy(copy.exe, fresh));
            QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(copy.exe).constData()) == 0);
            QVERIFY2(exeLink(daemon).endsWith(" (deleted)"), exeLink(daemon).constData());
        }
        QCOMPARE(copy.run({u"-S"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + "Daemon running on port 113/TCP\r\n"_ba, 30000);
        QCOMPARE(copy.run({u"-s"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + "Corvane daemon terminated\r\n"_ba, 30000);
        QVERIFY(!alive(daemon));
        QCOMPARE(storedPid(), QString());
        QVERIFY(copy.portFree());
        QCOMPARE(copy.run({u"-s"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + "Daemon currently not running"_ba, 30000);
    }

    // A single-request copy that nobody asks ends by itself (here after
    // 300 ms), lets the port go and leaves its id in the record.
    void singleRequestEndsUnasked() {
        qputenv("IDENTD_SINGLE_REQUEST_MS", "300");
        const auto unset = qScopeGuard([] { qunsetenv("IDENTD_SINGLE_REQUEST_MS"); });
        IdentdCopy copy;
        QCOMPARE(copy.run({u"alice"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + kSingle, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        const qint64 child = storedPid().toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(child), 60000);
        QVERIFY(copy.portFree());
        QCOMPARE(storedPid(), QString::number(child));
    }

    // A record that names a process other than our daemon (here a sleep, or
    // nothing at all) signals nothing and stays as it is.
    void stopSignalsOnlyOurDaemon_data() {
        QTest::addColumn<bool>("sleeper");
        QTest::addColumn<QString>("record");
        QTest::newRow("a sleep's id") << true << QString();
        QTest::newRow("empty") << false << QString();
        QTest::newRow("not a number") << false << u"abc"_s;
    }
    void stopSignalsOnlyOurDaemon() {
        QFETCH(bool, sleeper);
        QFETCH(QString, record);
        IdentdCopy copy;
        const qint64 daemon = startDaemon(copy);
        QProcess sleep;
        if (sleeper) {
            sleep.start(u"/bin/sleep"_s, {u"300"_s});
            QVERIFY(sleep.waitForStarted(10000));
            record = QString::number(sleep.processId());
        }
        setStoredPid(record);
        QCOMPARE(copy.run({u"-s"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            copy.output(), kBanner + "ERROR: Unable to teminate daemon (GETPID_FAILED). Aborting...\r\n"_ba, 30000);
        QCOMPARE(storedPid(), record);
        QVERIFY(alive(daemon));
        if (sleeper) {
            QCOMPARE(sleep.state(), QProcess::Running);
            sleep.kill();
            sleep.waitForFinished(5000);
        }
    }

    // The port is taken: by another program ("mabye"), or by an earlier
    // single-request copy that was never asked and keeps its own name.
    void portTaken() {
        IdentdCopy copy;
        {
            QTcpServer holder;
            QVERIFY(holder.listen(QHostAddress::Any, copy.port));
            QCOMPARE(copy.run({u"alice"_s}), 0);
            QCOMPARE(copy.output(),
                     kBanner + "ERROR: Could not grab ident port, mabye its already in use. Aborting...\r\n"_ba);
            QVERIFY(copy.instances().isEmpty());
        }
        QCOMPARE(copy.run({u"alice"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + kSingle, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        QCOMPARE(copy.run({u"bob"_s}), 0);
        QCOMPARE(copy.output(), kBanner + "Corvane daemon already running.\r\n"_ba);
        QCOMPARE(askUntilServed(copy.port, {"6193, 23\r\n"_ba}), "6193, 23 : USERID : UNIX : alice\r\n"_ba);
    }

    // At its descriptor limit (here 40) a daemon neither ends nor spins on
    // the clients it has no descriptor for: it answers the connections it
    // holds, and accepts and answers the others as descriptors free again.
    void outOfDescriptors() {
        constexpr rlim_t kLimit = 40;
        IdentdCopy copy;
        QProcess* p = copy.start({u"-k"_s, u"alice"_s, u"--daemon"_s}, QByteArray(), [] {
            const rlimit limit{kLimit, kLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), "running.\r\n"_ba, 30000);
        const qint64 daemon = p->processId();
        QCOMPARE(askUntilServed(copy.port, {"1, 2\r\n"_ba}), replyFor("1, 2"_ba, u"alice"_s));

        // More clients than it has descriptors for; the rest wait in the
        // system's queue.
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 60; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, copy.port);
            QVERIFY(clients.back()->waitForConnected(10000));
        }
        // It keeps a few in reserve.
        QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(daemon) >= int(kLimit) - 8, 30000);

        // A few seconds at the limit with clients waiting cost it next to no
        // processor time.
        expectAliveAndQuiet(daemon);
        if (QTest::currentTestFailed())
            return;

        QList<QByteArray> replies(clients.size());
        for (size_t i = 0; i < clients.size(); ++i)
            clients[i]->write(QByteArray::number(qulonglong(i)) + ", 113\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                bool all = true;
                for (size_t i = 0; i < clients.size(); ++i) {
                    replies[qsizetype(i)] += clients[i]->readAll();
                    all = all && replies.at(qsizetype(i)) ==
                                     replyFor(QByteArray::number(qulonglong(i)) + ", 113", u"alice"_s);
                }
                return all;
            }(),
            60000);
        QVERIFY(alive(daemon));
        QCOMPARE(askUntilServed(copy.port, {"3, 4\r\n"_ba}), replyFor("3, 4"_ba, u"alice"_s));
    }

    // A daemon whose descriptor limit is lowered below what it holds while
    // it runs (so nothing can be accepted) neither ends nor spins, and
    // answers the clients that waited once the limit is raised again.
    void limitLoweredWhileRunning() {
        IdentdCopy copy;
        const qint64 daemon = startDaemon(copy);
        QVERIFY(daemon > 0);
        QCOMPARE(askUntilServed(copy.port, {"1, 2\r\n"_ba}), replyFor("1, 2"_ba, u"alice"_s));
        rlimit before{};
        QCOMPARE(::prlimit(pid_t(daemon), RLIMIT_NOFILE, nullptr, &before), 0);
        const rlimit low{3, before.rlim_max}; // its standard streams alone
        QVERIFY(openDescriptors(daemon) > 3);
        QCOMPARE(::prlimit(pid_t(daemon), RLIMIT_NOFILE, &low, nullptr), 0);
        const auto raise = qScopeGuard([&] { ::prlimit(pid_t(daemon), RLIMIT_NOFILE, &before, nullptr); });

        const QList<QByteArray> queries = {"10, 113"_ba, "11, 113"_ba, "12, 113"_ba, "13, 113"_ba};
        auto clients = sendQueries(copy.port, queries);
        for (const auto& client : clients)
            QVERIFY(client->waitForConnected(10000)); // in the system's queue
        // Seconds with clients waiting cost it next to no processor time,
        // and nobody is answered meanwhile.
        expectAliveAndQuiet(daemon);
        if (QTest::currentTestFailed())
            return;
        for (const auto& client : clients)
            QCOMPARE(client->readAll(), QByteArray());

        QCOMPARE(::prlimit(pid_t(daemon), RLIMIT_NOFILE, &before, nullptr), 0);
        for (size_t i = 0; i < clients.size(); ++i) {
            QByteArray reply;
            QTRY_COMPARE_WITH_TIMEOUT((reply += clients[i]->readAll()), replyFor(queries.at(qsizetype(i)), u"alice"_s),
                                      60000);
        }
        QCOMPARE(askUntilServed(copy.port, {"3, 4\r\n"_ba}), replyFor("3, 4"_ba, u"alice"_s));
        QVERIFY(alive(daemon));
    }

    // Where AF_UNIX sockets are refused (a sandbox's address-family
    // restriction), a daemon still accepts and answers.
    void unixSocketsRefused() {
        IdentdCopy copy;
        QProcess* launcher = copy.start({u"-k"_s, u"alice"_s}, QByteArray(), refuseUnixSockets);
        QVERIFY(launcher->waitForFinished(60000));
        QCOMPARE(launcher->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(copy.output(), kBanner + kDaemon, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty() && alive(storedPid().toLongLong()), 30000);
        const qint64 daemon = storedPid().toLongLong();
        if (!seccompFiltered(daemon))
            QSKIP("this system does not let a test set a seccomp filter");
        QTRY_VERIFY_WITH_TIMEOUT(!copy.portFree(), 30000);
        QCOMPARE(ask(copy.port, {"6193, 23\r\n"_ba}), replyFor("6193, 23"_ba, u"alice"_s));
        const QList<QByteArray> queries = {"1, 113"_ba, "2, 113"_ba, "3, 113"_ba};
        auto clients = sendQueries(copy.port, queries);
        for (size_t i = 0; i < clients.size(); ++i) {
            QByteArray reply;
            QTRY_COMPARE_WITH_TIMEOUT((reply += clients[i]->readAll()), replyFor(queries.at(qsizetype(i)), u"alice"_s),
                                      30000);
        }
        QVERIFY(alive(daemon));
    }

    // IDENTD_PORT names a port from 1 to 65535 or nothing else.
    void badPort_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("zero") << "0"_ba;
        QTest::newRow("too big") << "65536"_ba;
        QTest::newRow("word") << "ident"_ba;
        QTest::newRow("negative") << "-1"_ba;
        QTest::newRow("trailing text") << "80x"_ba;
        QTest::newRow("blank before") << " 80"_ba;
    }
    void badPort() {
        QFETCH(QByteArray, value);
        IdentdCopy copy;
        QCOMPARE(copy.run({u"alice"_s}, value), 2);
        QCOMPARE(copy.output(), "ERROR: IDENTD_PORT must be a port number from 1 to 65535. Aborting...\r\n"_ba);
        QVERIFY(copy.instances().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstIdentd)
#include "tst_identd.moc"
