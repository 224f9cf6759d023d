// identd's pieces in-process: the reply names, the ident service on a real
// socket, the command line's run state, the stop and launch steps with a
// stand-in process helper, and the process helper itself.

#include "identd/console.h"
#include "identd/corvane.h"
#include "identd/identservice.h"
#include "identd/prochelper.h"
#include "tests/identd/identdfixture.h"
#include "tests/support/processnumbers.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace tb::identd;
using namespace tbtest;

namespace {

// A process helper whose answers the test sets.
class FakeProcHelper : public cProcHelper {
public:
    bool another = true;
    bool own = true;
    bool killWorks = true;   // the signal is delivered
    int killsToEnd = 1;      // the process is gone after this many signals (0: never)
    bool forkWorks = true;
    QList<bool> kills;       // force flag of each KillProcess
    QList<QStringList> forks;

    bool Fork(const QStringList& Arguments, qintptr, QString* why) override {
        forks << Arguments;
        if (!forkWorks && why)
            *why = u"No such file or directory"_s;
        return forkWorks;
    }
    bool IsPIDActive(qint64) const override { return killsToEnd == 0 || kills.size() < killsToEnd; }
    bool KillProcess(qint64, int, bool force) override {
        kills << force;
        return killWorks;
    }
    bool AnotherInstanceRunning() const override { return another; }
    bool IsOwnInstance(qint64 pid) const override { return own && pid > 0; }
    bool HoldProcess(qint64 pid) override { return IsOwnInstance(pid); }
};

// Asks the service that runs in this process: the event loop runs while the
// reply comes, up to the service's close (or 30 s).
QByteArray askHere(quint16 port, const QByteArray& query) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write(query); // goes out once connected
    QByteArray reply;
    (void)QTest::qWaitFor(
        [&] {
            reply += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        30000);
    return reply + s.readAll();
}

} // namespace

class TstIdentdCore : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    QByteArray m_console;
    QList<int> m_endings;

    void writeIdents(const QByteArray* content) {
        QFile::remove(m_folder.path() + u"/idents.txt"_s);
        if (!content)
            return;
        QFile f(m_folder.path() + u"/idents.txt"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(*content);
    }

    // A service answering "alice" on a free port of this process, in either
    // mode; the test sets its limits, then starts it.
    void prepare(frmMain& service, bool daemon) {
        DaemonMode = daemon;
        FixedUserName = u"alice"_s;
        service.setProgramFolder(m_folder.path());
        service.setPort(freePort());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        usePrivateConfig(m_config);
    }

    void init() {
        ResetRunState();
        m_console.clear();
        m_endings.clear();
        SetConsoleSink([this](const QByteArray& bytes) { m_console += bytes; });
        SetEndProcess([this](int code) { m_endings << code; });
        setStoredPid(QString());
    }

    void cleanup() {
        SetConsoleSink({});
        SetEndProcess({});
    }

    // 84 built-in words in three stored groups, each one word of 3 to 10 characters.
    void builtInNames() {
        const QStringList words = frmMain::BuiltInIdents();
        QCOMPARE(words.size(), 84);
        for (const QString& w : words) {
            QVERIFY2(w.size() >= 3 && w.size() <= 10, qPrintable(w));
            QVERIFY2(!w.contains(u' ') && !w.isEmpty(), qPrintable(w));
        }
        QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), 84);
    }

    // idents.txt: comma-delimited fields, any line end; a missing file means
    // the built-in list.
    void loadIdents_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("idents");
        QTest::newRow("as the console writes it") << "alice\r\n"_ba << true << QStringList{u"alice"_s};
        QTest::newRow("LF ends") << "a\nb\n"_ba << true << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("CR ends") << "a\rb\r"_ba << true << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("no end on the last line") << "a\r\nb"_ba << true << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("commas and leading blanks") << "a,  b\r\n"_ba << true << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("quotes removed, comma inside kept")
            << "\"x, y\",z\r\n"_ba << true << QStringList{u"x, y"_s, u"z"_s};
        QTest::newRow("empty file") << ""_ba << true << QStringList{};
        QTest::newRow("no file") << QByteArray() << false << QStringList{};
    }
    void loadIdents() {
        QFETCH(QByteArray, content);
        QFETCH(bool, read);
        QFETCH(QStringList, idents);
        writeIdents(content.isNull() ? nullptr : &content);
        frmMain service;
        service.setProgramFolder(m_folder.path());
        QCOMPARE(service.LoadIdentsFile(), read);
        QCOMPARE(service.idents(), idents);
        service.setPort(freePort());
        QVERIFY(service.StartIdentD());
        QCOMPARE(service.idents(), read ? idents : frmMain::BuiltInIdents());
    }

    void pickRandomIdent() {
        frmMain service;
        QCOMPARE(service.PickRandomIdent(), QString());
        service.LoadBuiltInIdents();
        QSet<QString> seen;
        for (int i = 0; i < 400; ++i) {
            const QString name = service.PickRandomIdent();
            QVERIFY(service.idents().contains(name));
            seen.insert(name);
        }
        QVERIFY(seen.size() > 20); // spread over the list, not one name
    }

    // Clients are served side by side: a query is answered while another
    // client sits idle and a third trickles its text a byte at a time; a
    // single-request copy ends after that answer, a daemon keeps the others.
    void sideBySide_data() {
        QTest::addColumn<bool>("daemon");
        QTest::newRow("daemon") << true;
        QTest::newRow("single request") << false;
    }
    void sideBySide() {
        QFETCH(bool, daemon);
        frmMain service;
        prepare(service, daemon);
        QVERIFY(service.StartIdentD());

        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(idle.waitForConnected(10000));
        QTcpSocket trickle;
        trickle.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(trickle.waitForConnected(10000));
        QTRY_COMPARE_WITH_TIMEOUT(service.servedCount(), 2, 10000);
        trickle.write("6");
        QVERIFY(trickle.waitForBytesWritten(5000));

        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(next.waitForConnected(10000));
        next.write("5, 6\r\n");
        trickle.write("1");
        QByteArray reply;
        QTRY_COMPARE_WITH_TIMEOUT((reply += next.readAll()), "5, 6 : USERID : UNIX : alice\r\n"_ba, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(next.state(), QAbstractSocket::UnconnectedState, 10000);
        if (daemon) {
            QVERIFY(service.isListening());
            QVERIFY(m_endings.isEmpty());
            QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);
            // The trickled query is answered with what came, untouched by the other.
            trickle.write("93, 23\r\n");
            QByteArray trickled;
            QTRY_COMPARE_WITH_TIMEOUT((trickled += trickle.readAll()), "6193, 23 : USERID : UNIX : alice\r\n"_ba,
                                      10000);
            QCOMPARE(service.servedCount(), 1);
        } else {
            QVERIFY(!service.isListening());
            QCOMPARE(m_endings, QList<int>{0});
            QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 10000);
            QCOMPARE(idle.readAll(), QByteArray());
        }
    }

    // Connects count clients that send nothing, each accepted before the
    // next one connects.
    static void holdPlaces(frmMain& service, int count, std::vector<std::unique_ptr<QTcpSocket>>& held) {
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, service.port());
            QVERIFY(held.back()->waitForConnected(10000));
            QTRY_COMPARE_WITH_TIMEOUT(service.servedCount(), i + 1, 10000);
        }
    }

    // A connection's time is counted from its accept: a client that keeps
    // sending a byte now and then is closed as surely as one that sends
    // nothing, and the service goes on.
    void deadlineFromAccept() {
        frmMain service;
        prepare(service, true);
        service.setConnectionDeadlineMs(500);
        QVERIFY(service.StartIdentD());
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, service.port());
        QTcpSocket trickle;
        trickle.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(idle.waitForConnected(10000) && trickle.waitForConnected(10000));
        // One digit at least 50 ms after the other: 30 of them take 1.5 s
        // at the least, three times the deadline, and stay a request that
        // could still become a query.
        int sent = 0;
        while (trickle.state() == QAbstractSocket::ConnectedState && sent < kMaxRequestLength) {
            trickle.write("1");
            trickle.flush();
            ++sent;
            QTest::qWait(50);
        }
        QTRY_COMPARE_WITH_TIMEOUT(trickle.state(), QAbstractSocket::UnconnectedState, 10000);
        QVERIFY2(sent < kMaxRequestLength, "the trickling client was never closed");
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(trickle.readAll() + idle.readAll(), QByteArray());
        QCOMPARE(service.servedCount(), 0);
        QVERIFY(service.isListening());
        QCOMPARE(askHere(service.port(), "1, 2\r\n"_ba), "1, 2 : USERID : UNIX : alice\r\n"_ba);
    }

    // Every place taken by idle clients: a new client's query is still
    // answered, and the place is made by closing the oldest idle client,
    // never a client whose query came.
    void roomForNewClients() {
        frmMain service;
        prepare(service, true);
        service.setMaxConnections(3);
        QVERIFY(service.StartIdentD());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        holdPlaces(service, 3, idle);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(askHere(service.port(), "1, 2\r\n"_ba), "1, 2 : USERID : UNIX : alice\r\n"_ba);
        QTRY_COMPARE_WITH_TIMEOUT(idle[0]->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(idle[1]->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(idle[2]->state(), QAbstractSocket::ConnectedState);

        // Twenty queries at once, with two places held by idle clients.
        std::vector<std::unique_ptr<QTcpSocket>> asking;
        for (int i = 0; i < 20; ++i) {
            asking.push_back(std::make_unique<QTcpSocket>());
            asking.back()->connectToHost(QHostAddress::LocalHost, service.port());
        }
        for (int i = 0; i < 20; ++i) {
            QVERIFY(asking[i]->waitForConnected(10000));
            asking[i]->write(QByteArray::number(i) + ", 113\r\n");
        }
        for (int i = 0; i < 20; ++i) {
            QByteArray reply;
            QTRY_COMPARE_WITH_TIMEOUT((reply += asking[i]->readAll()),
                                      QByteArray::number(i) + ", 113 : USERID : UNIX : alice\r\n", 30000);
        }
        QVERIFY(service.servedCount() <= 3);
        QVERIFY(service.isListening());
    }

    // A client that sent part of its query after the accept is still
    // sending: the place goes to the client quiet the longest, whenever the
    // daemon gets to it.
    void roomNotTakenFromASender() {
        frmMain service;
        prepare(service, true);
        service.setMaxConnections(3);
        QVERIFY(service.StartIdentD());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        holdPlaces(service, 3, held);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(100); // the part comes well after the others connected
        held[0]->write("7,");
        held[0]->flush();
        QCOMPARE(askHere(service.port(), "1, 2\r\n"_ba), "1, 2 : USERID : UNIX : alice\r\n"_ba);
        QTRY_COMPARE_WITH_TIMEOUT(held[1]->state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(held[0]->state(), QAbstractSocket::ConnectedState);
        held[0]->write(" 113\r\n");
        QByteArray reply;
        QTRY_COMPARE_WITH_TIMEOUT((reply += held[0]->readAll()), "7, 113 : USERID : UNIX : alice\r\n"_ba, 10000);
    }

    // An over-long request, with or without its CR: the daemon drops that
    // client only and echoes nothing, a single-request copy ends.
    void overlongRequest_data() {
        QTest::addColumn<bool>("daemon");
        QTest::addColumn<QByteArray>("request");
        const QByteArray digits = "1234567890123456789012345678901"_ba;
        for (bool daemon : {true, false}) {
            const char* mode = daemon ? "daemon" : "single request";
            QTest::addRow("%s, 31 characters", mode) << daemon << digits;
            QTest::addRow("%s, 31 characters and CR LF", mode) << daemon << digits + "\r\n";
            QTest::addRow("%s, 100,000 characters and CR LF", mode) << daemon << QByteArray(100000, '7') + "\r\n";
        }
    }
    void overlongRequest() {
        QFETCH(bool, daemon);
        QFETCH(QByteArray, request);
        DaemonMode = daemon;
        frmMain service;
        service.setProgramFolder(m_folder.path());
        service.setPort(freePort());
        QVERIFY(service.StartIdentD());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(client.waitForConnected(10000));
        client.write(request);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(client.readAll(), QByteArray());
        QCOMPARE(service.isListening(), daemon);
        QCOMPARE(m_endings, daemon ? QList<int>{} : QList<int>{0});
    }

    // A single-request copy that nobody asks ends by itself and lets the
    // port go.
    void singleRequestLifetime() {
        frmMain service;
        service.setProgramFolder(m_folder.path());
        service.setPort(freePort());
        service.setLifetimeMs(200);
        FakeProcHelper helper;
        QCOMPARE(Main({u"alice"_s, u"--singlerequest"_s}, service, helper), MainResult::RunEventLoop);
        QVERIFY(service.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(m_endings, QList<int>{0}, 30000);
        QVERIFY(!service.isListening());
    }

    // How long a single-request copy waits, from IDENTD_SINGLE_REQUEST_MS.
    void lifetimeFromEnvironment_data() {
        QTest::addColumn<QByteArray>("value"); // null: not set
        QTest::addColumn<int>("ms");
        QTest::newRow("not set") << QByteArray() << kSingleRequestLifetimeMs;
        QTest::newRow("a number") << "1500"_ba << 1500;
        QTest::newRow("zero") << "0"_ba << kSingleRequestLifetimeMs;
        QTest::newRow("word") << "soon"_ba << kSingleRequestLifetimeMs;
        QTest::newRow("negative") << "-5"_ba << kSingleRequestLifetimeMs;
        QTest::newRow("huge") << "99999999999999999999"_ba << kSingleRequestLifetimeMs;
    }
    void lifetimeFromEnvironment() {
        QFETCH(QByteArray, value);
        QFETCH(int, ms);
        if (value.isNull())
            qunsetenv("IDENTD_SINGLE_REQUEST_MS");
        else
            qputenv("IDENTD_SINGLE_REQUEST_MS", value);
        QCOMPARE(SingleRequestLifetimeFromEnvironment(), ms);
        qunsetenv("IDENTD_SINGLE_REQUEST_MS");
    }

    // The command line's run state, and which lines end the program at once.
    void parseCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flags"); // K keepalive, S stop, D daemon, R single request
        QTest::addColumn<bool>("ended");
        QTest::newRow("nothing") << QStringList{} << QString() << QString() << false;
        QTest::newRow("last word wins") << QStringList{u"a"_s, u"b"_s} << u"b"_s << QString() << false;
        QTest::newRow("long switches") << QStringList{u"/keepalive"_s, u"-stop"_s} << QString() << u"KS"_s << false;
        QTest::newRow("switches are case-sensitive") << QStringList{u"-K"_s} << QString() << QString() << true;
        QTest::newRow("role switches") << QStringList{u"--daemon"_s, u"--singlerequest"_s} << QString() << u"DR"_s
                                       << false;
        QTest::newRow("xxxx twice") << QStringList{u"xxxx"_s, u"xxxx"_s, u"bob"_s} << u"xxxx"_s << QString() << false;
        QTest::newRow("xxxx skips a switch") << QStringList{u"xxxx"_s, u"-x"_s} << u"xxxx"_s << QString() << false;
        QTest::newRow("blanks collapse") << QStringList{u" a  "_s, u"  b"_s} << u"b"_s << QString() << false;
        QTest::newRow("version ends") << QStringList{u"-k"_s, u"-Version"_s, u"z"_s} << QString() << u"K"_s << true;
    }
    void parseCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(QString, flags);
        QFETCH(bool, ended);
        QCOMPARE(ParseCommandLine(args), !ended);
        QCOMPARE(FixedUserName, name);
        QCOMPARE(KeepAlive, flags.contains(u'K'));
        QCOMPARE(StopRequested, flags.contains(u'S'));
        QCOMPARE(DaemonMode, flags.contains(u'D'));
        QCOMPARE(SingleRequestMode, flags.contains(u'R'));
        QCOMPARE(m_endings, ended ? QList<int>{0} : QList<int>{});
    }

    // Stopping through the record, with a stand-in for the processes.
    void stopDaemon_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("killsToEnd");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<bool>>("kills");
        QTest::addColumn<QString>("recordAfter");
        const QByteArray getpid = "ERROR: Unable to teminate daemon (GETPID_FAILED). Aborting...\r\n"_ba;
        QTest::newRow("ends at the first signal") << u"4242"_s << true << 1 << "Corvane daemon terminated\r\n"_ba
                                                  << QList<bool>{false} << QString();
        QTest::newRow("ends at the forced signal") << u"4242"_s << true << 2 << "Corvane daemon terminated\r\n"_ba
                                                   << QList<bool>{false, true} << QString();
        QTest::newRow("never ends") << u"4242"_s << true << 0
                                    << "ERROR: Unable to terminate daemon (KILL_FAILED). Aborting...\r\n"_ba
                                    << QList<bool>{false, true} << u"4242"_s;
        QTest::newRow("not our daemon") << u"4242"_s << false << 1 << getpid << QList<bool>{} << u"4242"_s;
        QTest::newRow("empty record") << QString() << true << 1 << getpid << QList<bool>{} << QString();
        QTest::newRow("not a number") << u"12ab"_s << true << 1 << getpid << QList<bool>{} << u"12ab"_s;
        QTest::newRow("negative") << u"-1"_s << true << 1 << getpid << QList<bool>{} << u"-1"_s;
    }
    void stopDaemon() {
        QFETCH(QString, record);
        QFETCH(bool, own);
        QFETCH(int, killsToEnd);
        QFETCH(QByteArray, output);
        QFETCH(QList<bool>, kills);
        QFETCH(QString, recordAfter);
        setStoredPid(record);
        FakeProcHelper helper;
        helper.own = own;
        helper.killsToEnd = killsToEnd;
        StopDaemon(helper);
        QCOMPARE(m_console, output);
        QCOMPARE(helper.kills, kills);
        QCOMPARE(storedPid(), recordAfter);
    }

    // The stop on this system signals only the daemon it identified. The
    // daemon here is a copy of this test program that ignores the request to
    // end. Without more, the forced signal ends it. In the other rows it is
    // ended while the stop waits, and its number goes to another process of
    // the same user before the forced signal: that process is not touched,
    // also when it runs this very program (only the pidfd can tell it apart).
    void stopReachesOnlyTheDaemon_data() {
        QTest::addColumn<bool>("pidfd");
        QTest::addColumn<int>("taker"); // a NumberTaker; -1: the number is not taken
        QTest::newRow("pidfd, daemon ignores the request to end") << true << -1;
        QTest::newRow("no pidfd, daemon ignores the request to end") << false << -1;
        QTest::newRow("pidfd, number taken by a sleep") << true << int(NumberTaker::Sleep);
        QTest::newRow("pidfd, number taken by this program") << true << int(NumberTaker::ThisProgram);
        QTest::newRow("no pidfd, number taken by a sleep") << false << int(NumberTaker::Sleep);
    }
    void stopReachesOnlyTheDaemon() {
        QFETCH(bool, pidfd);
        QFETCH(int, taker);
        if (taker >= 0 && !CanChooseProcessNumbers())
            QSKIP("Process numbers can be chosen only by root (/proc/sys/kernel/ns_last_pid).");
        tb::UsePidfds(pidfd);
        pid_t daemon = ::fork();
        if (daemon == 0) {
            ::signal(SIGTERM, SIG_IGN);
            for (;;)
                ::pause();
        }
        QVERIFY(daemon > 0);
        pid_t other = 0;
        const auto back = qScopeGuard([&] {
            tb::UsePidfds(true);
            EndChild(daemon); // each is 0 once reaped: its number may be anyone's by then
            EndChild(other);
        });
        const auto ignoresTerm = [daemon] {
            QFile status(u"/proc/%1/status"_s.arg(daemon));
            if (!status.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("SigIgn:"))
                    return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ignoresTerm(), 10000);
        setStoredPid(QString::number(daemon));

        // Runs inside the stop's wait, after its first signal.
        bool swapped = false;
        QObject scope;
        if (taker >= 0)
            QTimer::singleShot(0, &scope, [&] {
                other = ReplaceChild(daemon, NumberTaker(taker));
                swapped = true;
            });
        cProcHelper helper;
        StopDaemon(helper);
        QCOMPARE(m_console, "Corvane daemon terminated\r\n"_ba);
        QCOMPARE(storedPid(), QString());
        if (taker < 0) {
            QCOMPARE(ReapChild(daemon), SIGKILL);
            return;
        }
        QVERIFY(swapped);
        if (other == 0)
            QSKIP("Other processes kept taking the number.");
        QVERIFY(ChildRunning(other));
    }

    void stopWithoutInstance() {
        setStoredPid(u"4242"_s);
        FakeProcHelper helper;
        helper.another = false;
        StopDaemon(helper);
        QCOMPARE(m_console, "Daemon currently not running"_ba);
        QVERIFY(helper.kills.isEmpty());
        QCOMPARE(storedPid(), u"4242"_s);
    }

    // The record is a plain INI file in the user's configuration folder, so
    // an operator can read or clear it by hand.
    void pidRecordFile() {
        StorePid(u"31337"_s);
        QFile f(m_config.path() + u"/.config/Corvane/Corvane.ini"_s);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("[VAR_RUN]") && text.contains("PID=31337"), text.constData());
        QCOMPARE(StoredPid(), u"31337"_s);
    }

    // Launching: the copy gets the arguments as received plus the role
    // switch; a copy that can't be started ends the line and the launcher
    // with status 1.
    void launch_data() {
        QTest::addColumn<bool>("forkWorks");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<int>>("endings");
        QTest::newRow("started") << true << "OK: Starting Corvane in daemon mode..."_ba << QList<int>{};
        QTest::newRow("not started")
            << false
            << "OK: Starting Corvane in daemon mode...\r\n"
               "ERROR: Could not start the daemon process (No such file or directory). Aborting...\r\n"_ba
            << QList<int>{1};
    }
    void launch() {
        QFETCH(bool, forkWorks);
        QFETCH(QByteArray, output);
        QFETCH(QList<int>, endings);
        frmMain service;
        service.setProgramFolder(m_folder.path());
        service.setPort(freePort());
        FakeProcHelper helper;
        helper.forkWorks = forkWorks;
        // Main records the arguments as received; an unknown switch stops it
        // right after, so nothing else runs.
        Main({u"-k"_s, u"al ice"_s, u"-q"_s}, service, helper);
        SetConsoleSink([this](const QByteArray& bytes) { m_console += bytes; }); // ShutDown released it
        m_console.clear();
        m_endings.clear();
        Launch(service, helper, u"--daemon"_s, u"OK: Starting Corvane in daemon mode..."_s);
        QCOMPARE(m_console, output);
        QCOMPARE(helper.forks, (QList<QStringList>{{u"-k"_s, u"al ice"_s, u"-q"_s, u"--daemon"_s}}));
        QCOMPARE(m_endings, endings);
        QVERIFY(!service.isListening()); // the probe let the port go
    }

    // The process helper on this system.
    void procHelper() {
        cProcHelper helper;
        QCOMPARE(helper.GetPIDfromHandle(kOwnHandle), qint64(::getpid()));
        QCOMPARE(helper.GetPIDfromHandle(12345), 0);
        QCOMPARE(helper.GetExeFromHandle(kOwnHandle), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(helper.GetExeFromHandle(12345), QString());
        QVERIFY(helper.IsPIDActive(::getpid()));
        QVERIFY(!helper.IsOwnInstance(::getpid())); // we are not another instance
        QVERIFY(!helper.KillProcess(0, 0));          // never a whole process group
        QVERIFY(!helper.KillProcess(-1, 0));

        // A zombie does not count; a reaped process is gone.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        QTRY_COMPARE_WITH_TIMEOUT(procState(child), 'Z', 10000);
        QVERIFY(!helper.IsPIDActive(child));
        QVERIFY(!helper.IsOwnInstance(child));
        ::waitpid(child, nullptr, 0);
        QVERIFY(!helper.IsPIDActive(child));
        QVERIFY(!helper.KillProcess(child, 0));

        // A live process of another program is not ours to stop: it is
        // neither held nor signalled.
        QProcess sleep;
        sleep.start(u"/bin/sleep"_s, {u"300"_s});
        QVERIFY(sleep.waitForStarted(10000));
        QVERIFY(helper.IsPIDActive(sleep.processId()));
        QVERIFY(!helper.IsOwnInstance(sleep.processId()));
        QVERIFY(!helper.HoldProcess(sleep.processId()));
        QVERIFY(!helper.KillProcess(sleep.processId(), 0));
        QVERIFY(!helper.KillProcess(sleep.processId(), 0, true));
        QCOMPARE(sleep.state(), QProcess::Running);
        sleep.kill();
        QVERIFY(sleep.waitForFinished(10000));

        // No process table: error 999.
        cProcHelper blind(m_folder.path() + u"/no-proc"_s);
        try {
            blind.IsPIDActive(::getpid());
            QFAIL("no error");
        } catch (const ProcessError& e) {
            QCOMPARE(e.number, 999);
            QCOMPARE(e.description, u"Unable to get process snapshot"_s);
        }
    }

    void joinPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << u"/opt/tb/ident"_s << u"/opt/tb/ident/identd"_s;
        QTest::newRow("trailing slash") << u"/opt/tb/ident/"_s << u"/opt/tb/ident/identd"_s;
        QTest::newRow("root") << u"/"_s << u"/identd"_s;
    }
    void joinPath() {
        QFETCH(QString, folder);
        QFETCH(QString, joined);
        QCOMPARE(JoinPath(folder, u"identd"_s), joined);
    }

    void identPort_data() {
        QTest::addColumn<QByteArray>("value"); // null: not set
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("port");
        QTest::newRow("not set") << QByteArray() << true << 113;
        QTest::newRow("empty") << ""_ba << true << 113;
        QTest::newRow("lowest") << "1"_ba << true << 1;
        QTest::newRow("highest") << "65535"_ba << true << 65535;
        QTest::newRow("zero") << "0"_ba << false << 113;
        QTest::newRow("too big") << "65536"_ba << false << 113;
        QTest::newRow("plus sign") << "+80"_ba << false << 113;
        QTest::newRow("huge") << "99999999999999999999"_ba << false << 113;
    }
    void identPort() {
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(int, port);
        if (value.isNull())
            qunsetenv("IDENTD_PORT");
        else
            qputenv("IDENTD_PORT", value);
        quint16 got = 0;
        QCOMPARE(IdentPortFromEnvironment(&got), ok);
        if (ok)
            QCOMPARE(int(got), port);
        qunsetenv("IDENTD_PORT");
    }
};

QTEST_GUILESS_MAIN(TstIdentdCore)
#include "tst_identdcore.moc"
