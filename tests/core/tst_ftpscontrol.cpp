// The session's FTP client against the Qorvex site emulator, a scripted
// server for replies that no well-behaved server sends, and vsftpd, which
// insists on TLS session reuse for its data connections.

#include "core/ftpscontrol.h"
#include "core/listparser.h"
#include "tests/support/emulator.h"
#include "tests/support/ftpsrecorder.h"
#include "tests/support/vsftpd.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;
using tb::FtpsControl;
using tbtest::QorvexEmulator;
using tbtest::Vsftpd;

namespace {

const QString kUser = QStringLiteral("siteop");
const QString kPassword = QStringLiteral("s3cret");

int modeFor(const QString& tls) {
    if (tls == QLatin1String("implicit"))
        return FtpsControl::SslImplicit;
    if (tls == QLatin1String("explicit"))
        return FtpsControl::SslExplicit;
    return FtpsControl::SslNone;
}

int thrown(const std::function<void()>& call, QString* description = nullptr) {
    return tbtest::Thrown(call, description);
}

int number(tb::FtpsCode code) {
    return tb::FtpsErrorNumber(code);
}

using Recorder = tbtest::FtpsRecorder;

void setUp(FtpsControl& c, quint16 port, int mode, const QString& host = QStringLiteral("127.0.0.1")) {
    c.setRemoteHost(host);
    c.setRemotePort(port);
    c.setUser(kUser);
    c.setPassword(kPassword);
    c.setSSLStartMode(FtpsControl::SslStartMode(mode));
    c.setTimeout(5);
}

// A listing with a summary line, CR LF line ends and a size beyond 32 bits.
const QByteArray kListing = "total 12\r\n"
                            "drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive\r\n"
                            "-rw-r--r--   1 alpha    beta   5000000000 Jan 15  2004 big release.iso\r\n"
                            "-rw-r--r--   1 alpha    beta           42 Dec 31  2001 readme.nfo\r\n"
                            "lrwxrwxrwx   1 alpha    beta           12 Jun  5 12:34 latest -> archive/2004\r\n";

// A one-client FTP server that answers from a script, for replies the
// emulator does not make. Unknown commands get "200 OK.".
// Counts the queued calls an object is handed (its wakes).
class QueuedCalls : public QObject {
public:
    explicit QueuedCalls(QObject* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::MetaCall;
        return false;
    }
};

class ScriptServer : public QObject {
public:
    ScriptServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            m_client->write("220 Scripted server ready.\r\n");
            QObject::connect(m_client, &QTcpSocket::readyRead, this, [this] { answer(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Sends more of a reply, as a server that was busy does.
    void send(const QByteArray& bytes) { m_client->write(bytes); }

    QHash<QString, QByteArray> replies; // command verb (upper case) -> raw reply
    QStringList received;
    std::function<void(const QString&)> afterReply; // called with each command line once answered

private:
    void answer() {
        while (m_client->canReadLine()) {
            const QString line = QString::fromUtf8(m_client->readLine()).trimmed();
            received << line;
            const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
            QByteArray reply = replies.value(line.toUpper(), replies.value(verb));
            if (reply.isEmpty()) {
                if (verb == QLatin1String("USER"))
                    reply = "331 Password please.\r\n";
                else if (verb == QLatin1String("QUIT"))
                    reply = "221 Bye.\r\n";
                else
                    reply = "200 OK.\r\n";
            }
            m_client->write(reply);
            if (afterReply)
                afterReply(line);
        }
    }

    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
};

// Whether a connection of ours to that local port has had the peer's close
// arrive (TCP state CLOSE_WAIT), read from the kernel's table; it needs no
// event loop.
bool peerClosedConnectionTo(quint16 port) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray remote = fields[2];
            const qsizetype colon = remote.lastIndexOf(':');
            bool ok = false;
            if (colon > 0 && remote.mid(colon + 1).toUInt(&ok, 16) == port && ok && fields[3] == "08")
                return true;
        }
    }
    return false;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A listing of many jobs' worth (megabytes): "total", then entries whose
// names begin with "f<number>-", mostly ASCII, some UTF-8, with CR LF and LF
// line ends. lines gets each entry's line as DirList gives it.
QByteArray manyJobsListing(int entries, QStringList& lines) {
    QByteArray data = "total " + QByteArray::number(entries) + "\r\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray line;
        if (i % 97 == 5)
            line = "-rw-r--r-- 1 \xC3\xBCser group " + n + " Dec 14 05:23 f" + n + "-caf\xC3\xA9 au lait";
        else if (i % 3 == 0)
            line = "drwxr-xr-x 2 user group 4096 Feb 03 2020 f" + n + "-Some.Release.Directory-GRP";
        else
            line = "-rw-r--r-- 1 user group " + n + " Jan  2 10:00 f" + n + "-some.release.file.r" + n;
        data += line + (i % 5 == 0 ? "\n" : "\r\n");
        lines << QString::fromUtf8(line);
    }
    return data;
}

// The number at the front of a name made by manyJobsListing.
int entryNumber(const QString& fileName) {
    return fileName.mid(1).section(QLatin1Char('-'), 0, 0).toInt();
}

// Serves listings for the script server over passive data connections: on
// LIST, the listing goes out at once or in pieces of seeded random sizes
// (the control reads between them), then the data connection closes and the
// final reply follows once it is closed, as servers do (a reset connection:
// at once). The control may still have data of it to read then.
class ListingServer {
public:
    ListingServer() {
        data.listen(QHostAddress::LocalHost, 0);
        const quint16 port = data.serverPort();
        server.replies.insert(QStringLiteral("PASS"), "230 Welcome.\r\n");
        server.replies.insert(QStringLiteral("PASV"), QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n")
                                                          .arg(port >> 8)
                                                          .arg(port & 0xff)
                                                          .toLatin1());
        server.replies.insert(QStringLiteral("LIST"), "150 Here comes the listing.\r\n");
        server.afterReply = [this](const QString& line) {
            if (line.startsWith(QLatin1String("LIST")))
                serve();
        };
    }

    QByteArray listing;
    bool inPieces = false;
    // When set, the first piece is this many bytes, and the rest waits until
    // firstPieceRead() tells that the control has read it.
    qsizetype firstPiece = 0;
    std::function<bool()> firstPieceRead;
    bool reset = false;
    bool replyWithLastData = false; // the final reply goes with the last data, not after the close
    bool replyOnCue = false;        // the final reply waits for cue()
    // Sends the final reply; any thread.
    void cue() {
        QMetaObject::invokeMethod(
            &server, [this] { server.send(finalReply); }, Qt::QueuedConnection);
    }
    QByteArray finalReply = "226 Transfer complete.\r\n";
    ScriptServer server;
    QTcpServer data;

private:
    void serve() {
        if (!data.hasPendingConnections())
            QVERIFY(data.waitForNewConnection(30000));
        QTcpSocket* socket = data.nextPendingConnection();
        QVERIFY(socket);
        m_random.seed(quint32(listing.size()));
        writeFrom(socket, 0);
    }
    void writeFrom(QTcpSocket* socket, qsizetype at) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return; // the control gave up on this listing
        if (at == firstPiece && at > 0 && !firstPieceRead()) {
            QTimer::singleShot(1, socket, [this, socket, at] { writeFrom(socket, at); });
            return;
        }
        const qsizetype piece = at == 0 && firstPiece > 0 ? firstPiece
                                : inPieces               ? qsizetype(m_random.bounded(1, 200000))
                                                         : listing.size();
        socket->write(listing.mid(at, piece));
        at += piece;
        if (at < listing.size()) {
            QTimer::singleShot(0, socket, [this, socket, at] { writeFrom(socket, at); });
            return;
        }
        if (reset) {
            QVERIFY(socket->waitForBytesWritten(30000));
            const linger hard{1, 0}; // a close with RST
            QCOMPARE(setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
            socket->close();
            server.send(finalReply);
        } else if (replyWithLastData) {
            socket->disconnectFromHost();
            server.send(finalReply);
        } else if (replyOnCue) {
            socket->disconnectFromHost();
        } else {
            // As a server does: the reply once the data connection is closed.
            QObject::connect(socket, &QTcpSocket::disconnected, &server, [this] { server.send(finalReply); });
            socket->disconnectFromHost(); // after what is written has gone
        }
    }

    QRandomGenerator m_random;
};

// A stage that records where its work is done and what it is given: every
// prepare's thread, each block's entries as DirList would carry them, and
// the order of takes (into a shared event log). With poison set, the
// prepare that meets the entry of that number throws.
class RecordingStage : public tb::ListedLineStage {
public:
    struct Block : Prepared {
        QList<tbtest::FtpsRecorder::Entry> entries;
        std::vector<std::thread::id> threads;
        int first = -1; // the number of its first entry
    };

    explicit RecordingStage(QStringList& events) : m_events(events) {}

    std::unique_ptr<Prepared> newPrepared() const override { return std::make_unique<Block>(); }
    bool reuse(Prepared& spare) const override {
        auto* block = dynamic_cast<Block*>(&spare);
        if (!block)
            return false;
        block->entries.clear();
        block->threads.clear();
        block->first = -1;
        ++reused;
        return true;
    }
    void prepare(std::span<const tb::ListedLine> lines, Prepared& out) const override {
        auto& block = static_cast<Block&>(out);
        block.threads.push_back(std::this_thread::get_id());
        for (const tb::ListedLine& line : lines) {
            const QString text = line.line.toString();
            const QString name = text.mid(line.fields.fileName.begin, line.fields.fileName.size);
            if (block.first < 0)
                block.first = entryNumber(name);
            // Waits, with a generous limit, for the control to call idle().
            if (holdFirstBlockForIdle && block.first == 0) {
                std::unique_lock lock(m_idleMutex);
                m_idled.wait_for(lock, std::chrono::seconds(60), [this] { return idles > 0; });
            }
            if (onEntry)
                onEntry(entryNumber(name));
            if (poison >= 0 && entryNumber(name) == poison) {
                poisonBlockFirst = block.first;
                throw tb::Error(4242, QStringLiteral("The block of %1 cannot be laid out.").arg(name));
            }
            block.entries.append({text, name, line.fields.isDir, line.fields.fileSize, line.fileTime().toString()});
        }
    }
    void take(Prepared& prepared) override {
        auto& block = static_cast<Block&>(prepared);
        ++takes;
        if (std::this_thread::get_id() != control)
            ++takesOffControl;
        for (const std::thread::id thread : block.threads)
            if (thread == control)
                ++preparesOnControl;
        entries += block.entries;
        m_events << QStringLiteral("take");
    }

    void idle() override {
        {
            const std::lock_guard lock(m_idleMutex);
            ++idles;
        }
        m_idled.notify_all();
        if (std::this_thread::get_id() != control)
            ++idlesOffControl;
        if (idleFails)
            throw tb::Error(4343, QStringLiteral("Nothing to do while waiting."));
    }

    const std::thread::id control = std::this_thread::get_id();
    bool holdFirstBlockForIdle = false; // the first block is prepared once idle() was called
    bool idleFails = false;
    std::atomic<int> idles{0};
    int idlesOffControl = 0;
    int poison = -1;
    // Called in prepare with each entry's number, on the listing threads.
    std::function<void(int)> onEntry;
    mutable std::atomic<int> poisonBlockFirst{-1};
    mutable std::atomic<int> reused{0};
    int takes = 0, takesOffControl = 0, preparesOnControl = 0;
    QList<tbtest::FtpsRecorder::Entry> entries;

private:
    QStringList& m_events;
    mutable std::mutex m_idleMutex;
    mutable std::condition_variable m_idled; // idles went up
};

// The entries DirList gives for these lines, as the listing parser reads them.
QList<tbtest::FtpsRecorder::Entry> parsedEntries(const QStringList& lines) {
    QList<tbtest::FtpsRecorder::Entry> out;
    for (const QString& line : lines) {
        const auto f = tb::ParseListLine(line);
        if (f)
            out.append({line, f->fileName, f->isDir, f->fileSize, f->listedTime});
    }
    return out;
}

// A listing of many jobs' worth served, and a control set up for it with a
// recording stage set; not yet logged on.
struct StageListing {
    explicit StageListing(bool inPieces) {
        served.listing = manyJobsListing(60000, lines);
        served.inPieces = inPieces;
        expected = parsedEntries(lines);
        setUp(c, served.server.port(), FtpsControl::SslNone);
        c.setTimeout(60);
        c.setListedLineStage(stage);
    }
    QStringList lines;
    ListingServer served;
    QList<Recorder::Entry> expected;
    FtpsControl c;
    Recorder r{c};
    std::shared_ptr<RecordingStage> stage = std::make_shared<RecordingStage>(r.events);
};

// The first difference of two entry lists, empty when they are the same.
QString entriesDiffer(const QList<tbtest::FtpsRecorder::Entry>& got, const QList<tbtest::FtpsRecorder::Entry>& want) {
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i) {
        const auto& g = got[i];
        const auto& w = want[i];
        if (g.dirEntry != w.dirEntry || g.fileName != w.fileName || g.isDir != w.isDir || g.size != w.size ||
            g.fileTime != w.fileTime)
            return QStringLiteral("entry %1: got [%2|%3|%4|%5|%6], want [%7|%8|%9|%10|%11]")
                .arg(i)
                .arg(g.dirEntry, g.fileName)
                .arg(g.isDir)
                .arg(g.size)
                .arg(g.fileTime, w.dirEntry, w.fileName)
                .arg(w.isDir)
                .arg(w.size)
                .arg(w.fileTime);
    }
    if (got.size() != want.size())
        return QStringLiteral("%1 entries, want %2").arg(got.size()).arg(want.size());
    return {};
}

// With the emulator's switches set, one protected transfer (the listing, or
// the download of readme.nfo to local) fails with the data-connection error
// and leaves no entry and no file; with the switches off the same transfer
// then goes through on the same control connection. text: the failure's.
void failedProtectedTransfer(FtpsControl& c, Recorder& r, QorvexEmulator& emu, const QJsonObject& switches,
                             bool listing, const QString& local, QString* text = nullptr) {
    emu.setSwitches(switches);
    r.clear();
    c.setLocalFile(local);
    c.setRemoteFile(listing ? QString() : QStringLiteral("readme.nfo"));
    QCOMPARE(thrown([&] { listing ? c.ListDirectoryLong() : c.Download(); }, text), number(tb::FtpsDataConnection));
    QVERIFY(r.entries.isEmpty());
    QVERIFY(!QFile::exists(local));
    QVERIFY2(emu.commandLog().contains(listing ? QStringLiteral("LIST") : QStringLiteral("RETR readme.nfo")),
             qPrintable(emu.commandLog().join(u',')));
    QVERIFY(c.Connected());

    emu.setSwitches({});
    r.clear();
    QCOMPARE(thrown([&] { listing ? c.ListDirectoryLong() : c.Download(); }), 0);
    if (listing)
        QVERIFY(r.fileNames().contains(QStringLiteral("readme.nfo")));
    else
        QVERIFY(QFile::exists(local));
}

} // namespace

class TestFtpsControl : public QObject {
    Q_OBJECT

private slots:
    void logonAndLogoff_data();
    void logonAndLogoff();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void trustedCertificate_data();
    void trustedCertificate();
    void refusedLogon_data();
    void refusedLogon();
    void commandReplyTrail();
    void serverErrorReply();
    void nestedCallIsRefused_data();
    void nestedCallIsRefused();
    void serverDropThenAutoLogon_data();
    void serverDropThenAutoLogon();
    void dropMidReply();
    void reply421Closes_data();
    void reply421Closes();
    void strayLineIsNoReply_data();
    void strayLineIsNoReply();
    void endlessReplyIsCut_data();
    void endlessReplyIsCut();
    void logoffAtOnce_data();
    void logoffAtOnce();
    void noAutoLogon_data();
    void noAutoLogon();
    void plainLinesBehind234();
    void protectedDataCutBeforeTls_data();
    void protectedDataCutBeforeTls();
    void dataCertificateMustBeControls_data();
    void dataCertificateMustBeControls();
    void timeout_data();
    void timeout();
    void abortEndsWhatRuns_data();
    void abortEndsWhatRuns();
    void abortWhileIdle();
    void handlerPausesTimeout_data();
    void handlerPausesTimeout();
    void lineBreaksAreRefused_data();
    void lineBreaksAreRefused();
    void lineBreakAfterTheCheck();
    void listDirectoryLong_data();
    void listDirectoryLong();
    void largeListingAcrossReads_data();
    void largeListingAcrossReads();
    void blockConsumerMatchesDirList_data();
    void blockConsumerMatchesDirList();
    void listingPathsMatchParseListing_data();
    void listingPathsMatchParseListing();
    void pasvNamesForeignAddress_data();
    void pasvNamesForeignAddress();
    void download_data();
    void download();
    void dataConnectionsResumeTlsSession_data();
    void dataConnectionsResumeTlsSession();
    void downloadKeepsExistingFile();
    void remotePath();
    void scriptedReplies_data();
    void scriptedReplies();
    void plainListingCutShort_data();
    void plainListingCutShort();
    void threadedListingConsumers_data();
    void threadedListingConsumers();
    void stageErrorEndsListing_data();
    void stageErrorEndsListing();
    void stageIdlesWhileWaiting_data();
    void stageIdlesWhileWaiting();
    void threadedListingCutShort_data();
    void threadedListingCutShort();
    void vsftpdRequiresSessionReuse();
};

// ---- logon -------------------------------------------------------------------------

void TestFtpsControl::logonAndLogoff_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("plain") << "none" << 3 << QStringList{"USER siteop", "PASS s3cret"};
    QTest::newRow("explicit") << "explicit" << 2
                              << QStringList{"AUTH TLS", "PBSZ 0", "PROT P", "USER siteop", "PASS s3cret"};
    QTest::newRow("automatic is explicit")
        << "explicit" << 0 << QStringList{"AUTH TLS", "PBSZ 0", "PROT P", "USER siteop", "PASS s3cret"};
    QTest::newRow("implicit") << "implicit" << 1 << QStringList{"PBSZ 0", "PROT P", "USER siteop", "PASS s3cret"};
}

void TestFtpsControl::logonAndLogoff() {
    QFETCH(QString, tls);
    QFETCH(int, mode);
    QFETCH(QStringList, commands);
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), mode);
    QVERIFY(!c.Connected());

    c.Logon();
    QVERIFY(c.Connected());
    QCOMPARE(emu.commandLog(), commands);
    // The trail starts with the control's own word and shows the password masked.
    QCOMPARE(r.trail.first().first, int(FtpsControl::PIInfo));
    QVERIFY(r.messages(FtpsControl::PISent).contains(QStringLiteral("PASS ********")));
    for (const QString& m : r.allMessages())
        QVERIFY2(!m.contains(kPassword), qPrintable(m));
    QVERIFY(r.messages(FtpsControl::PIReceived).first().startsWith(QLatin1String("220 ")));
    QCOMPARE(r.messages(FtpsControl::PIReceived).last().left(4), QStringLiteral("230 "));
    QCOMPARE(r.errors.contains(tb::FtpsCertificateUntrusted), tls != QLatin1String("none"));

    c.Command(QStringLiteral("NOOP"));
    r.clear();
    c.Logoff();
    QVERIFY(!c.Connected());
    QCOMPARE(emu.commandLog().last(), QStringLiteral("QUIT"));
    QCOMPARE(r.messages(FtpsControl::PISent), QStringList{QStringLiteral("QUIT")});
    QVERIFY(r.messages(FtpsControl::PIReceived).value(0).startsWith(QLatin1String("221")));
    QVERIFY(r.errors.isEmpty()); // our own close is no lost connection

    // The settings stay: a second logon needs nothing set again.
    c.Logon();
    QVERIFY(c.Connected());
    c.Logoff();
    // Logoff with no connection sends nothing.
    const int sent = emu.commandLog().size();
    c.Logoff();
    QCOMPARE(emu.commandLog().size(), sent);
}

void TestFtpsControl::untrustedCertificate_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("explicit accepted") << "explicit" << true
                                       << QStringList{"AUTH TLS", "PBSZ 0", "PROT P", "USER siteop", "PASS s3cret"};
    QTest::newRow("explicit declined") << "explicit" << false << QStringList{"AUTH TLS"};
    QTest::newRow("implicit accepted") << "implicit" << true
                                       << QStringList{"PBSZ 0", "PROT P", "USER siteop", "PASS s3cret"};
    QTest::newRow("implicit declined") << "implicit" << false << QStringList{};
}

void TestFtpsControl::untrustedCertificate() {
    QFETCH(QString, tls);
    QFETCH(bool, accept);
    QFETCH(QStringList, commands);
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    r.acceptUntrusted = accept;
    setUp(c, emu.port(), modeFor(tls));

    QString text;
    const int error = thrown([&] { c.Logon(); }, &text);
    QCOMPARE(error, accept ? 0 : 20277);
    QCOMPARE(c.Connected(), accept);
    QCOMPARE(emu.commandLog(), commands);

    // Error 280 first, then the question, arriving with accept false.
    const qsizetype err = r.events.indexOf(QStringLiteral("error 280"));
    const qsizetype auth = r.events.indexOf(QStringLiteral("auth 0"));
    QVERIFY(err >= 0);
    QVERIFY(auth > err);
    QCOMPARE(r.arrivedAccepting, QList<bool>{false});
    QVERIFY(!r.certStatus.isEmpty());
    QVERIFY(r.certStatus != QLatin1String("OK"));
    // What the operator is shown: the certificate, its fingerprint and validity.
    QCOMPARE(r.fingerprint, emu.certSha256());
    QVERIFY(r.validFrom < QDateTime::currentDateTimeUtc());
    QVERIFY(r.validTo > QDateTime::currentDateTimeUtc());
    QVERIFY(r.certIssuer.startsWith(QLatin1String("CN=localhost")));
    QVERIFY(r.certSubject.startsWith(QLatin1String("CN=localhost")));
    QCOMPARE(QSslCertificate(r.certEncoded, QSsl::Pem).digest(QCryptographicHash::Sha256), emu.certSha256());
    if (!accept)
        QVERIFY(!text.isEmpty());
}

void TestFtpsControl::trustedCertificate_data() {
    QTest::addColumn<bool>("handlerDeclines");
    QTest::newRow("accepted") << false;
    QTest::newRow("handler declines") << true;
}

void TestFtpsControl::trustedCertificate() {
    QFETCH(bool, handlerDeclines);
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("explicit"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(emu.certFile());
    QSslConfiguration::setDefaultConfiguration(trusting);

    FtpsControl c;
    Recorder r(c);
    r.overrideTrusted = handlerDeclines;
    setUp(c, emu.port(), FtpsControl::SslExplicit, QStringLiteral("localhost"));
    QCOMPARE(thrown([&] { c.Logon(); }), handlerDeclines ? 20277 : 0);
    QCOMPARE(r.arrivedAccepting, QList<bool>{true});
    QCOMPARE(r.certStatus, QStringLiteral("OK"));
    QVERIFY(r.errors.isEmpty());
    QCOMPARE(r.fingerprint, emu.certSha256());
    QCOMPARE(c.Connected(), !handlerDeclines);
    if (handlerDeclines)
        QCOMPARE(emu.commandLog(), QStringList{QStringLiteral("AUTH TLS")});
}

void TestFtpsControl::refusedLogon_data() {
    QTest::addColumn<bool>("viaCommand");
    QTest::newRow("logon") << false;
    QTest::newRow("logon made by a command") << true;
}

void TestFtpsControl::refusedLogon() {
    QFETCH(bool, viaCommand);
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    emu.setSwitches({{QStringLiteral("refuse_login"), true}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    QString text;
    const int error = thrown([&] { viaCommand ? c.Command(QStringLiteral("SITE WHO")) : c.Logon(); }, &text);
    QCOMPARE(error, number(tb::FtpsServerReply));
    QCOMPARE(text, QStringLiteral("530 Login incorrect."));
    QCOMPARE(r.messages(FtpsControl::PIReceived).last(), text); // reported before the throw
    QVERIFY(!c.Connected());
    QCOMPARE(emu.commandLog(), (QStringList{"USER siteop", "PASS s3cret"}));

    // Nothing to connect to: the command fails and sends nothing.
    FtpsControl d;
    setUp(d, freePort(), FtpsControl::SslNone);
    QCOMPARE(thrown([&] { d.Command(QStringLiteral("NOOP")); }), number(tb::FtpsConnectFailed));
    d.setRemoteHost(QString());
    QCOMPARE(thrown([&] { d.Command(QStringLiteral("NOOP")); }), number(tb::FtpsNoHost));
}

// ---- commands ----------------------------------------------------------------------

void TestFtpsControl::commandReplyTrail() {
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("explicit"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslExplicit);
    c.Logon();
    r.clear();

    // A multi-line reply: the command, then every line in order; no
    // information lines between a command and its final reply.
    c.Command(QStringLiteral("SITE VERS"));
    QCOMPARE(r.trail.size(), 3);
    QCOMPARE(r.trail[0], qMakePair(0, QStringLiteral("SITE VERS")));
    QCOMPARE(r.trail[1], qMakePair(1, QStringLiteral("200- Qorvex FTP Server v1.3.7")));
    QCOMPARE(r.trail[2], qMakePair(1, QStringLiteral("200 Command Successful.")));

    r.clear();
    c.Command(QStringLiteral("SITE HELP"));
    QCOMPARE(r.messages(FtpsControl::PIInfo), QStringList());
    const QStringList received = r.messages(FtpsControl::PIReceived);
    QVERIFY(received.size() > 5);
    for (qsizetype i = 0; i + 1 < received.size(); ++i)
        QVERIFY2(received[i].startsWith(QLatin1String("200-")), qPrintable(received[i]));
    QCOMPARE(received.last(), QStringLiteral("200 Command Successful."));
    QVERIFY(received.contains(QStringLiteral("200-   SITE WHO")));
}

void TestFtpsControl::serverErrorReply() {
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    r.clear();
    QString text;
    QCOMPARE(thrown([&] { c.Command(QStringLiteral("SITE NOSUCH")); }, &text), number(tb::FtpsServerReply));
    QCOMPARE(text, QStringLiteral("500 Unknown SITE command."));
    QCOMPARE(r.trail, (QList<QPair<int, QString>>{{0, QStringLiteral("SITE NOSUCH")}, {1, text}}));
    // The connection stays usable.
    QVERIFY(c.Connected());
    c.Command(QStringLiteral("NOOP"));
    QCOMPARE(emu.commandLog().last(), QStringLiteral("NOOP"));
}

enum NestedOp { NestCommand, NestLogon, NestLogoff, NestReadPath, NestWritePath, NestList, NestDownload };

// Runs the logon, the listing, or else the command.
void logonListOrCommand(FtpsControl& c, int op, const QString& command) {
    if (op == NestLogon)
        c.Logon();
    else if (op == NestList)
        c.ListDirectoryLong();
    else
        c.Command(command);
}

void TestFtpsControl::nestedCallIsRefused_data() {
    QTest::addColumn<int>("op");
    QTest::newRow("Command") << int(NestCommand);
    QTest::newRow("Logon") << int(NestLogon);
    QTest::newRow("Logoff") << int(NestLogoff);
    QTest::newRow("RemotePath read") << int(NestReadPath);
    QTest::newRow("RemotePath write") << int(NestWritePath);
    QTest::newRow("ListDirectoryLong") << int(NestList);
    QTest::newRow("Download") << int(NestDownload);
}

void TestFtpsControl::nestedCallIsRefused() {
    QFETCH(int, op);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    emu.setSwitches({{QStringLiteral("delay"), QJsonObject{{QStringLiteral("SITE VERS"), 1.0}}}});
    r.clear();
    const QStringList before = emu.commandLog();

    // A timer that fires while the slow reply is awaited makes a second call.
    int nestedError = -1;
    bool timerRan = false;
    QTimer::singleShot(200, [&] {
        timerRan = true;
        const QString local = root.filePath(QStringLiteral("nested.out"));
        c.setLocalFile(local);
        c.setRemoteFile(QStringLiteral("readme.nfo"));
        nestedError = thrown([&] {
            switch (NestedOp(op)) {
            case NestCommand: c.Command(QStringLiteral("NOOP")); break;
            case NestLogon: c.Logon(); break;
            case NestLogoff: c.Logoff(); break;
            case NestReadPath: c.RemotePath(); break;
            case NestWritePath: c.setRemotePath(QStringLiteral("archive")); break;
            case NestList: c.ListDirectoryLong(); break;
            case NestDownload: c.Download(); break;
            }
        });
    });
    c.Command(QStringLiteral("SITE VERS"));

    QVERIFY(timerRan);
    QCOMPARE(nestedError, number(tb::FtpsBusy));
    // The running command is whole and nothing else was sent.
    QCOMPARE(r.trail, (QList<QPair<int, QString>>{{0, QStringLiteral("SITE VERS")},
                                                  {1, QStringLiteral("200- Qorvex FTP Server v1.3.7")},
                                                  {1, QStringLiteral("200 Command Successful.")}}));
    emu.setSwitches({});
    c.Command(QStringLiteral("NOOP"));
    QCOMPARE(emu.commandLog(), before + QStringList({"SITE VERS", "NOOP"}));
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("nested.out"))));
}

void TestFtpsControl::serverDropThenAutoLogon_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("eventsRun");
    QTest::newRow("plain, events run") << "none" << true;
    QTest::newRow("plain, no events run") << "none" << false;
    QTest::newRow("explicit, events run") << "explicit" << true;
    QTest::newRow("explicit, no events run") << "explicit" << false;
}

void TestFtpsControl::serverDropThenAutoLogon() {
    QFETCH(QString, tls);
    QFETCH(bool, eventsRun);
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.Logon();
    emu.setSwitches({{QStringLiteral("drop_after_reply"), QJsonArray{QStringLiteral("SITE VERS")}}});
    c.Command(QStringLiteral("SITE VERS")); // answered in full, then the server closes
    emu.setSwitches({});
    r.clear();
    if (eventsRun) {
        QTRY_VERIFY(!c.Connected());
        QTRY_COMPARE(r.errors, QList<int>{tb::FtpsConnectionLost});
    } else {
        // The close is there, but nobody looked: wait for the server's FIN on
        // the control connection in the kernel, without running events.
        int fd = -1;
        for (QSslSocket* socket : c.findChildren<QSslSocket*>())
            if (socket->peerPort() == emu.port() && socket->socketDescriptor() >= 0)
                fd = int(socket->socketDescriptor());
        QVERIFY(fd >= 0);
        pollfd hangUp{fd, POLLRDHUP, 0};
        QCOMPARE(::poll(&hangUp, 1, 60000), 1);
        QVERIFY(peerClosedConnectionTo(emu.port()));
    }

    // The next command logs on again by itself, reporting that exchange first.
    c.Command(QStringLiteral("NOOP"));
    QVERIFY(c.Connected());
    const QStringList sent = r.messages(FtpsControl::PISent);
    QCOMPARE(sent.last(), QStringLiteral("NOOP"));
    QVERIFY(sent.contains(QStringLiteral("PASS ********")));
    QVERIFY(sent.indexOf(QStringLiteral("USER siteop")) < sent.indexOf(QStringLiteral("NOOP")));
    QVERIFY(r.messages(FtpsControl::PIInfo).value(0).startsWith(QLatin1String("Connecting")));
    QCOMPARE(emu.commandLog().mid(emu.commandLog().size() - 3), (QStringList{"USER siteop", "PASS s3cret", "NOOP"}));
}

// With AutoLogon off an operation on no connection fails at once: no line
// is reported and nothing reaches the server.
void TestFtpsControl::noAutoLogon_data() {
    QTest::addColumn<int>("op");
    QTest::newRow("command") << int(NestCommand);
    QTest::newRow("change directory") << int(NestWritePath);
    QTest::newRow("listing") << int(NestList);
    QTest::newRow("download") << int(NestDownload);
}

void TestFtpsControl::noAutoLogon() {
    QFETCH(int, op);
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    QTemporaryDir dir;
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    c.Logoff();
    const int sent = emu.commandLog().size();
    c.setAutoLogon(false);
    r.clear();
    c.setLocalFile(dir.filePath(QStringLiteral("f")));
    c.setRemoteFile(QStringLiteral("readme.nfo"));
    const int error = thrown([&] {
        switch (NestedOp(op)) {
        case NestCommand: c.Command(QStringLiteral("SITE WHO")); break;
        case NestWritePath: c.setRemotePath(QStringLiteral("/archive")); break;
        case NestList: c.ListDirectoryLong(); break;
        default: c.Download(); break;
        }
    });
    QCOMPARE(error, number(tb::FtpsNotConnected));
    QVERIFY(r.trail.isEmpty());
    QVERIFY(!c.Connected());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("f"))));
    QCOMPARE(emu.commandLog().size(), sent);

    // Back on, the same operation logs on first.
    c.setAutoLogon(true);
    c.Command(QStringLiteral("NOOP"));
    QVERIFY(c.Connected());
}

// Reply lines that arrive in plain text behind the 234 to AUTH TLS, before
// the handshake, would answer PBSZ and PROT in the server's name once TLS is
// up: the logon fails instead, and nothing more is sent.
void TestFtpsControl::plainLinesBehind234() {
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("explicit"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    emu.setSwitches({{QStringLiteral("plain_after_auth"),
                      QJsonArray{QStringLiteral("200 PBSZ=0 successful."), QStringLiteral("200 Protection set.")}}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslExplicit);
    QString text;
    QCOMPARE(thrown([&] { c.Logon(); }, &text), number(tb::FtpsTlsFailed));
    QVERIFY2(text.contains(QLatin1String("234")), qPrintable(text));
    QVERIFY(!c.Connected());
    QCOMPARE(emu.commandLog(), QStringList{QStringLiteral("AUTH TLS")});
    QVERIFY(!r.messages(FtpsControl::PIReceived).contains(QStringLiteral("200 Protection set.")));

    // The same server without the injection is logged on to as usual.
    emu.setSwitches({});
    c.Logon();
    QVERIFY(c.Connected());
}

// Under PROT P a data connection that closes before its TLS handshake
// completed carried no data: the transfer fails, whatever the server
// answers, and is never an empty listing or file.
void TestFtpsControl::protectedDataCutBeforeTls_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QString>("plainBytes");
    QTest::newRow("listing, closed at once") << true << "";
    QTest::newRow("listing, a few plain bytes") << true << "hello\r\n";
    QTest::newRow("download, closed at once") << false << "";
    QTest::newRow("download, a few plain bytes") << false << "hello\r\n";
}

void TestFtpsControl::protectedDataCutBeforeTls() {
    QFETCH(bool, listing);
    QFETCH(QString, plainBytes);
    QTemporaryDir dir;
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("explicit"), 1, QorvexEmulator::defaultUsers(),
                       QorvexEmulator::makeFixtureTree(dir.filePath(QStringLiteral("tree"))), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslExplicit);
    c.Logon();
    failedProtectedTransfer(c, r, emu, {{QStringLiteral("data_cut_before_tls"), plainBytes}}, listing,
                            dir.filePath(QStringLiteral("got.nfo")));
}

// Under PROT P a data connection must show the control connection's
// certificate: another one fails the transfer with the data-connection
// error, also when an authority that the control trusts signed it.
void TestFtpsControl::dataCertificateMustBeControls_data() {
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("listing");
    QTest::newRow("trusted, passive listing") << true << true << true;
    QTest::newRow("trusted, passive download") << true << true << false;
    QTest::newRow("trusted, active listing") << true << false << true;
    QTest::newRow("trusted, active download") << true << false << false;
    QTest::newRow("untrusted, passive listing") << false << true << true;
    QTest::newRow("untrusted, active download") << false << false << false;
}

void TestFtpsControl::dataCertificateMustBeControls() {
    QFETCH(bool, trusted);
    QFETCH(bool, passive);
    QFETCH(bool, listing);
    QTemporaryDir dir;
    QorvexEmulator::Options options;
    options.tls = QStringLiteral("explicit");
    options.users = QorvexEmulator::defaultUsers();
    options.root = QorvexEmulator::makeFixtureTree(dir.filePath(QStringLiteral("tree")));
    options.testAuthority = true;
    QorvexEmulator emu;
    QVERIFY(emu.start(options));
    // The test's authority is trusted by this test only.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    if (trusted) {
        QSslConfiguration trusting = saved;
        trusting.addCaCertificates(emu.authorityFile());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslExplicit);
    c.setPassive(passive);
    c.Logon();
    QCOMPARE(r.arrivedAccepting, QList<bool>{trusted});
    QCOMPARE(r.errors.contains(tb::FtpsCertificateUntrusted), !trusted);

    QString text;
    failedProtectedTransfer(c, r, emu, {{QStringLiteral("data_certificate"), QStringLiteral("other")}}, listing,
                            dir.filePath(QStringLiteral("got.nfo")), &text);
    QVERIFY2(text.contains(QLatin1String("another certificate than the control connection")), qPrintable(text));
    QVERIFY(r.arrivedAccepting.isEmpty()); // nobody is asked about a data connection
}

void TestFtpsControl::dropMidReply() {
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    emu.setSwitches({{QStringLiteral("drop_mid_reply"), QJsonArray{QStringLiteral("SITE HELP")}}});
    r.clear();
    QString text;
    QCOMPARE(thrown([&] { c.Command(QStringLiteral("SITE HELP")); }, &text), number(tb::FtpsConnectionLost));
    QVERIFY2(text.contains(QLatin1String("middle of a reply")), qPrintable(text));
    QVERIFY(!c.Connected());
    // The lines that came were reported.
    QVERIFY(r.messages(FtpsControl::PIReceived).size() > 3);
    QVERIFY(r.errors.isEmpty()); // the caller hears of it through the throw

    emu.setSwitches({});
    c.Command(QStringLiteral("SITE VERS"));
    QVERIFY(c.Connected());
}

// A 421 says the server closes the connection: the control closes it at
// once, whether or not the server's close has arrived, so the next command
// logs on again instead of going into the closing connection.
// Starts the emulator on the fixture tree, made in root.
static bool startOnTree(QorvexEmulator& emu, const QTemporaryDir& root, const QString& tls) {
    QorvexEmulator::makeFixtureTree(root.path());
    return emu.start({tls, 1, QorvexEmulator::defaultUsers(), root.path(), {}});
}

void TestFtpsControl::reply421Closes_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("command");
    QTest::newRow("command") << int(NestCommand) << u"SITE VERS"_s;
    QTest::newRow("listing") << int(NestList) << u"LIST"_s;
    QTest::newRow("download") << int(NestDownload) << u"RETR"_s;
}

// A 421 ends the session whatever it answers: the connection the server
// closes is not used again, the next operation logs on afresh.
void TestFtpsControl::reply421Closes() {
    QFETCH(int, op);
    QFETCH(QString, command);
    QTemporaryDir root;
    QorvexEmulator emu;
    QVERIFY(startOnTree(emu, root, u"none"_s));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    QTemporaryDir local;
    c.setLocalFile(local.filePath(u"readme.nfo"_s));
    c.setRemoteFile(op == NestDownload ? u"readme.nfo"_s : QString());
    c.Logon();
    emu.setSwitches({{u"close_with_421"_s, QJsonObject{{command, 1}}}});
    QString text;
    QCOMPARE(thrown(
                 [&] {
                     if (op == NestDownload)
                         c.Download();
                     else
                         logonListOrCommand(c, op, command);
                 },
                 &text),
             number(tb::FtpsServerReply));
    QCOMPARE(text, u"421 Service not available, closing control connection."_s);
    QVERIFY(!c.Connected());
    QVERIFY(!QFile::exists(c.LocalFile()));

    // Not cut by the closing connection: logged on again, and answered.
    r.clear();
    QCOMPARE(thrown([&] { c.Command(u"NOOP"_s); }), 0);
    QVERIFY(c.Connected());
    QVERIFY(r.errors.isEmpty());
    QCOMPARE(emu.commandLog().mid(emu.commandLog().size() - 3), (QStringList{"USER siteop", "PASS s3cret", "NOOP"}));
}

void TestFtpsControl::strayLineIsNoReply_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("idle"); // sent while idle, else behind a reply in the same write
    QTest::addColumn<int>("op");    // what the next operation is
    QTest::newRow("behind a reply, then a command") << u"none"_s << false << int(NestCommand);
    QTest::newRow("behind a reply, then a listing") << u"none"_s << false << int(NestList);
    QTest::newRow("behind a reply, protected") << u"explicit"_s << false << int(NestCommand);
    QTest::newRow("while idle, then a command") << u"none"_s << true << int(NestCommand);
    QTest::newRow("while idle, protected") << u"explicit"_s << true << int(NestCommand);
}

// A line that no command asked for is never the reply of the command that
// goes out next: it is told as such before that command and dropped.
void TestFtpsControl::strayLineIsNoReply() {
    QFETCH(QString, tls);
    QFETCH(bool, idle);
    QFETCH(int, op);
    QTemporaryDir root;
    QorvexEmulator emu;
    QVERIFY(startOnTree(emu, root, tls));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.Logon();
    const QString stray = u"550 Nothing asked for this."_s;
    if (idle) {
        emu.setSwitches({{u"idle_line"_s, stray}});
        QTRY_VERIFY_WITH_TIMEOUT(r.messages(FtpsControl::PIReceived).contains(stray), 20000);
    } else {
        emu.setSwitches({{u"stray_after_reply"_s, QJsonObject{{u"SITE VERS"_s, stray}}}});
        c.Command(u"SITE VERS"_s);
    }
    emu.setSwitches({});
    r.clear();
    QCOMPARE(thrown([&] { logonListOrCommand(c, op, u"SITE WHO"_s); }), 0);
    QVERIFY(c.Connected());
    const QStringList received = r.messages(FtpsControl::PIReceived);
    QVERIFY2(!received.contains(stray), qPrintable(received.join(u" | "_s)));
    if (op == NestCommand)
        QVERIFY2(received.value(0).startsWith(u"200"_s), qPrintable(received.join(u" | "_s)));
    else
        QVERIFY(r.fileNames().contains(u"readme.nfo"_s));
    // Told before the command, as information, when it had not been read yet.
    const QStringList sent = r.messages(FtpsControl::PISent);
    const qsizetype firstSent = r.allMessages().indexOf(sent.value(0));
    const QStringList infos = r.messages(FtpsControl::PIInfo);
    if (!idle) {
        const QString told = u"The server sent a line that answers no command; it was dropped: \"%1\""_s.arg(stray);
        QVERIFY2(infos.contains(told), qPrintable(infos.join(u" | "_s)));
        QVERIFY(r.allMessages().indexOf(told) < firstSent);
    }
}

void TestFtpsControl::endlessReplyIsCut_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<double>("pace"); // seconds between the reply's lines
    QTest::addColumn<int>("lines");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("past");
    QTest::newRow("lines") << u"none"_s << 0.0 << 500 << qint64(1) << 0 << u"past 500 lines"_s;
    QTest::newRow("lines, protected") << u"explicit"_s << 0.0 << 500 << qint64(1) << 0 << u"past 500 lines"_s;
    QTest::newRow("bytes") << u"none"_s << 0.0 << 0 << qint64(20000) << 0 << u"past 20000 bytes"_s;
    QTest::newRow("time from the command") << u"none"_s << 0.05 << 0 << qint64(0) << 1 << u"past 1 seconds"_s;
}

// A multi-line reply without an end is cut at the bound that was set, not
// read for ever: what was received stays within the bound.
void TestFtpsControl::endlessReplyIsCut() {
    QFETCH(QString, tls);
    QFETCH(double, pace);
    QFETCH(int, lines);
    QFETCH(qint64, bytes);
    QFETCH(int, seconds);
    QFETCH(QString, past);
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.setTimeout(20);
    const int manyLines = 1000000;
    const qint64 manyBytes = qint64(1) << 40;
    const int longTime = 3600;
    c.setReplyLimits(lines > 0 ? lines : manyLines, bytes > 1 ? bytes : manyBytes, seconds > 0 ? seconds : longTime);
    c.Logon();
    emu.setSwitches({{u"endless_reply"_s, QJsonObject{{u"SITE USERS"_s, pace}}}});
    r.clear();
    QString text;
    QCOMPARE(thrown([&] { c.Command(u"SITE USERS"_s); }, &text), number(tb::FtpsReplyTooLong));
    QVERIFY2(text.contains(past), qPrintable(text));
    QVERIFY2(text.startsWith(u"The server's 200 reply went on past"_s), qPrintable(text));
    QVERIFY(!c.Connected());
    const QStringList received = r.messages(FtpsControl::PIReceived);
    if (lines > 0)
        QCOMPARE(received.size(), lines + 1); // the line past the bound is the last one read
    if (bytes > 1) {
        qint64 got = 0;
        for (const QString& line : received)
            got += line.size() + 2;
        QVERIFY(got > bytes);
        QVERIFY(got - (received.constLast().size() + 2) <= bytes);
    }
    if (seconds > 0)
        QVERIFY(received.size() < manyLines);

    // The next command logs on again and gets its own reply.
    emu.setSwitches({});
    r.clear();
    QCOMPARE(thrown([&] { c.Command(u"NOOP"_s); }), 0);
    QVERIFY(r.messages(FtpsControl::PIReceived).constLast().startsWith(u"200"_s));
}

void TestFtpsControl::logoffAtOnce_data() {
    QTest::addColumn<QString>("tls");
    QTest::newRow("plain") << u"none"_s;
    QTest::newRow("protected") << u"explicit"_s;
}

// QUIT goes out, and the connection is closed without its answer: a server
// that never answers holds nothing up.
void TestFtpsControl::logoffAtOnce() {
    QFETCH(QString, tls);
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.setTimeout(60);
    c.Logon();
    emu.setSwitches({{u"silent"_s, QJsonArray{u"QUIT"_s}}});
    r.clear();
    QCOMPARE(thrown([&] { c.LogoffAtOnce(); }), 0);
    QVERIFY(!c.Connected());
    QVERIFY(!c.Busy());
    QCOMPARE(r.messages(FtpsControl::PISent), QStringList{u"QUIT"_s});
    QVERIFY(r.errors.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(emu.commandLog().contains(u"QUIT"_s), 20000);
    // Nothing open: nothing sent.
    r.clear();
    QCOMPARE(thrown([&] { c.LogoffAtOnce(); }), 0);
    QVERIFY(r.trail.isEmpty());
}

void TestFtpsControl::timeout_data() {
    QTest::addColumn<QString>("silent");
    QTest::addColumn<int>("op");
    QTest::newRow("command") << "NOOP" << int(NestCommand);
    QTest::newRow("logon") << "PASS" << int(NestLogon);
    QTest::newRow("listing") << "LIST" << int(NestList);
}

void TestFtpsControl::timeout() {
    QFETCH(QString, silent);
    QFETCH(int, op);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    emu.setSwitches({{QStringLiteral("silent"), QJsonArray{silent}}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    if (op != NestLogon)
        c.Logon(); // with the usual time-out, so a slow machine does not fail here
    c.setTimeout(1);
    QElapsedTimer clock;
    clock.start();
    const int error = thrown([&] { logonListOrCommand(c, op, QStringLiteral("NOOP")); });
    QCOMPARE(error, number(tb::FtpsTimeout));
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(!c.Connected());
    if (op == NestList) // the transfer that had begun is ended for the listeners
        QCOMPARE(r.events.count(QStringLiteral("start")), r.events.count(QStringLiteral("end")));
}

// Abort from a handler that runs while an operation waits for the server
// (a key the operator presses): the operation throws FtpsAborted at once,
// nothing more is sent or reported, the connection is closed, a transfer
// that had begun is ended for the listeners. With TLS too.
void TestFtpsControl::abortEndsWhatRuns_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QString>("silent");
    QTest::addColumn<int>("op");
    QTest::newRow("command") << "none"
                             << "SITE VERS" << int(NestCommand);
    QTest::newRow("logon") << "none"
                           << "PASS" << int(NestLogon);
    QTest::newRow("listing") << "none"
                             << "LIST" << int(NestList);
    QTest::newRow("command, explicit TLS") << "explicit"
                                           << "SITE VERS" << int(NestCommand);
    QTest::newRow("listing, explicit TLS") << "explicit"
                                           << "LIST" << int(NestList);
}

void TestFtpsControl::abortEndsWhatRuns() {
    QFETCH(QString, tls);
    QFETCH(QString, silent);
    QFETCH(int, op);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    emu.setSwitches({{QStringLiteral("delay"), QJsonObject{{silent, 600}}}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    if (op != NestLogon) {
        emu.setSwitches({});
        c.Logon();
        emu.setSwitches({{QStringLiteral("delay"), QJsonObject{{silent, 600}}}});
    }
    r.clear();
    qsizetype reportedAtAbort = -1;
    QObject::connect(&c, &FtpsControl::PITrail, &c, [&](FtpsControl::PITrailDirection d, const QString& line) {
        if (d == FtpsControl::PISent && line.startsWith(silent) && reportedAtAbort < 0)
            QTimer::singleShot(0, &c, [&] {
                reportedAtAbort = r.events.size();
                c.Abort();
            });
    });
    const int error = thrown([&] { logonListOrCommand(c, op, silent); });
    QCOMPARE(error, number(tb::FtpsAborted));
    QVERIFY(reportedAtAbort >= 0);
    QVERIFY(!c.Connected());
    QVERIFY(!c.Busy());
    QVERIFY(r.errors.isEmpty());
    // Nothing more reached a handler, but the end of a transfer begun.
    QStringList after = r.events.mid(reportedAtAbort);
    after.removeAll(QStringLiteral("end"));
    QCOMPARE(after, QStringList{});
    QCOMPARE(r.events.count(QStringLiteral("start")), r.events.count(QStringLiteral("end")));

    // The next operation logs on afresh and is answered.
    emu.setSwitches({});
    c.Command(QStringLiteral("SITE VERS"));
    QVERIFY(c.Connected());
}

// Abort with nothing running closes the connection without QUIT and
// without an Error event; the next operation logs on again.
void TestFtpsControl::abortWhileIdle() {
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), {}, {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    r.clear();
    c.Abort();
    QVERIFY(!c.Connected());
    QCoreApplication::processEvents();
    QVERIFY(r.errors.isEmpty());
    QVERIFY(r.trail.isEmpty());
    QVERIFY(!emu.commandLog().contains(QStringLiteral("QUIT")));
    c.Command(QStringLiteral("SITE VERS"));
    QVERIFY(c.Connected());
}

// An event handler that holds a modal box open longer than Timeout (an
// error box inside a listing, say) does not cost the session: the time-out
// waits for the handler and starts afresh when it returns.
void TestFtpsControl::handlerPausesTimeout_data() {
    QTest::addColumn<int>("op");
    QTest::newRow("line of a reply") << int(NestCommand);
    QTest::newRow("entry of a listing") << int(NestList);
}

void TestFtpsControl::handlerPausesTimeout() {
    QFETCH(int, op);
    constexpr int kBoxOpenMs = 2500; // the operator reads the box; Timeout is 1 s
    FtpsControl c;
    Recorder r(c);
    bool held = false;
    if (op == NestCommand) {
        // The rest of the reply comes only once the box is closed.
        ScriptServer server;
        server.replies.insert(QStringLiteral("PASS"), "230 Welcome.\r\n");
        server.replies.insert(QStringLiteral("SITE SLOW"), "200-first\r\n");
        QObject::connect(&c, &FtpsControl::PITrail, &c, [&](int, const QString& message) {
            if (message != QLatin1String("200-first"))
                return;
            held = true;
            QTest::qWait(kBoxOpenMs);
            server.send("200 last\r\n");
        });
        setUp(c, server.port(), FtpsControl::SslNone);
        c.Logon();
        c.setTimeout(1);
        QCOMPARE(thrown([&] { c.Command(QStringLiteral("SITE SLOW")); }), 0);
        QVERIFY(held);
        QCOMPARE(r.messages(FtpsControl::PIReceived).last(), QStringLiteral("200 last"));
        QVERIFY(c.Connected());
        return;
    }
    QTemporaryDir dir;
    const QString listingFile = dir.filePath(QStringLiteral("listing.txt"));
    {
        QFile f(listingFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kListing);
    }
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("explicit"), 1, QorvexEmulator::defaultUsers(), dir.path(), listingFile}));
    QObject::connect(&c, &FtpsControl::DirList, &c, [&](const QString&, const QString& name) {
        if (name != QLatin1String("archive"))
            return;
        held = true;
        QTest::qWait(kBoxOpenMs);
    });
    setUp(c, emu.port(), FtpsControl::SslExplicit);
    c.Logon();
    c.setTimeout(1);
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }), 0);
    QVERIFY(held);
    QCOMPARE(r.entries.size(), 4);
    QVERIFY(c.Connected());
    // The time-out still ends an operation that gets no answer afterwards.
    emu.setSwitches({{QStringLiteral("silent"), QJsonArray{QStringLiteral("NOOP")}}});
    QCOMPARE(thrown([&] { c.Command(QStringLiteral("NOOP")); }), number(tb::FtpsTimeout));
}

enum RefusedOp { RefCommand, RefPath, RefList, RefDownload, RefLogon, RefAutoLogon };

void TestFtpsControl::lineBreaksAreRefused_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    const QString nul = QStringLiteral("NOOP") + QChar(u'\0') + QStringLiteral("DELE readme.nfo");
    QTest::newRow("command with CR LF") << int(RefCommand) << "NOOP\r\nDELE readme.nfo";
    QTest::newRow("command with LF") << int(RefCommand) << "SITE WHO\nQUIT";
    QTest::newRow("command with CR") << int(RefCommand) << "SITE WHO\rQUIT";
    QTest::newRow("command with NUL") << int(RefCommand) << nul;
    QTest::newRow("remote path") << int(RefPath) << "archive\r\nDELE readme.nfo";
    QTest::newRow("remote file, listing") << int(RefList) << "x\nDELE readme.nfo";
    QTest::newRow("remote file, download") << int(RefDownload) << "readme.nfo\rDELE readme.nfo";
    QTest::newRow("user") << int(RefLogon) << "siteop\r\nSITE WHO";
    QTest::newRow("password") << int(RefLogon) << "s3cret\nSITE WHO";
    QTest::newRow("password, logon of a command") << int(RefAutoLogon) << "s3cret\nSITE WHO";
}

void TestFtpsControl::lineBreaksAreRefused() {
    QFETCH(int, op);
    QFETCH(QString, value);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    const bool logonCase = op == RefLogon || op == RefAutoLogon;
    if (!logonCase)
        c.Logon();
    r.clear();
    const QStringList before = emu.commandLog();
    QTemporaryDir local;
    c.setLocalFile(local.filePath(QStringLiteral("out.txt")));

    QString text;
    const int error = thrown(
        [&] {
            switch (RefusedOp(op)) {
            case RefCommand: c.Command(value); break;
            case RefPath: c.setRemotePath(value); break;
            case RefList:
                c.setRemoteFile(value);
                c.ListDirectoryLong();
                break;
            case RefDownload:
                c.setRemoteFile(value);
                c.Download();
                break;
            case RefLogon:
                (QTest::currentDataTag() == QByteArray("user") ? c.setUser(value) : c.setPassword(value));
                c.Logon();
                break;
            case RefAutoLogon:
                c.setPassword(value);
                c.Command(QStringLiteral("NOOP"));
                break;
            }
        },
        &text);
    QCOMPARE(error, number(tb::FtpsBadCommandText));
    QVERIFY(!text.isEmpty());
    QCOMPARE(emu.commandLog(), before);
    QCOMPARE(r.trail.size(), 0);
    QCOMPARE(c.Connected(), !logonCase);
    QVERIFY(!QFile::exists(local.filePath(QStringLiteral("out.txt"))));
}

// A value changed by a handler after the operation checked it still never
// reaches the server with its line break: the password is changed while the
// USER line is reported, so only the send path itself can stop the PASS line.
void TestFtpsControl::lineBreakAfterTheCheck() {
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);
    QObject::connect(&c, &FtpsControl::PITrail, &c, [&](int direction, const QString& message) {
        if (direction == FtpsControl::PISent && message.startsWith(QLatin1String("USER ")))
            c.setPassword(QStringLiteral("s3cret\r\nSITE WHO"));
    });
    QString text;
    QCOMPARE(thrown([&] { c.Logon(); }, &text), number(tb::FtpsBadCommandText));
    QVERIFY(text.contains(QLatin1String("line break or NUL")));
    QVERIFY(!text.contains(QLatin1String("s3cret")));
    QVERIFY(!c.Connected());
    QTRY_VERIFY_WITH_TIMEOUT(!emu.commandLog().filter(QRegularExpression(QStringLiteral("^USER "))).isEmpty(), 10000);
    for (const QString& line : emu.commandLog()) {
        QVERIFY2(!line.startsWith(QLatin1String("PASS")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("SITE WHO")), qPrintable(line));
    }
}

// ---- listings and transfers ------------------------------------------------------------

void TestFtpsControl::listDirectoryLong_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("passive");
    QTest::newRow("plain, passive") << "none" << true;
    QTest::newRow("plain, active") << "none" << false;
    QTest::newRow("explicit, passive") << "explicit" << true;
    QTest::newRow("explicit, active") << "explicit" << false;
    QTest::newRow("implicit, passive") << "implicit" << true;
}

void TestFtpsControl::listDirectoryLong() {
    QFETCH(QString, tls);
    QFETCH(bool, passive);
    QTemporaryDir dir;
    const QString listingFile = dir.filePath(QStringLiteral("listing.txt"));
    {
        QFile f(listingFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kListing);
    }
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), dir.path(), listingFile}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.setPassive(passive);
    c.Logon();
    r.clear();

    c.ListDirectoryLong();
    // One event per entry, in listing order, as the listing parser reads the lines.
    QStringList lines = QString::fromLatin1(kListing).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.removeFirst(); // "total 12" is no entry
    QCOMPARE(r.entries.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto expected = tb::ParseListLine(lines[i]);
        QVERIFY(expected);
        QCOMPARE(r.entries[i].dirEntry, lines[i]);
        QCOMPARE(r.entries[i].fileName, expected->fileName);
        QCOMPARE(r.entries[i].isDir, expected->isDir);
        QCOMPARE(r.entries[i].size, expected->fileSize);
        QCOMPARE(r.entries[i].fileTime, expected->listedTime);
    }
    QCOMPARE(r.entries[0].fileName, QStringLiteral("archive"));
    QVERIFY(r.entries[0].isDir);
    QCOMPARE(r.entries[1].fileName, QStringLiteral("big release.iso"));
    QCOMPARE(r.entries[1].size, Q_INT64_C(5000000000));

    // StartTransfer before the first entry, EndTransfer after the last, once each.
    QStringList order;
    for (const QString& e : r.events)
        if (e == QLatin1String("start") || e == QLatin1String("end") || e.startsWith(QLatin1String("dir ")))
            order << e;
    QCOMPARE(order.first(), QStringLiteral("start"));
    QCOMPARE(order.last(), QStringLiteral("end"));
    QCOMPARE(order.count(QStringLiteral("start")), 1);
    QCOMPARE(order.count(QStringLiteral("end")), 1);
    QCOMPARE(order.size(), lines.size() + 2);

    // The exchange is in the trail, the final reply last.
    QVERIFY(r.messages(FtpsControl::PISent).contains(QStringLiteral("LIST")));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("226")));
    QVERIFY(!r.messages(FtpsControl::PIInfo).isEmpty());
    const QRegularExpression dataCommand(passive ? QStringLiteral("^PASV$") : QStringLiteral("^PORT "));
    QCOMPARE(emu.commandLog().filter(dataCommand).size(), 1);

    // The connection serves further commands and listings.
    r.clear();
    c.ListDirectoryLong();
    QCOMPARE(r.entries.size(), lines.size());
    c.Command(QStringLiteral("NOOP"));
}

// A listing of megabytes arrives in many reads, its lines cut anywhere: every
// entry comes once, in order, whole, whatever its line end and encoding.
void TestFtpsControl::largeListingAcrossReads_data() {
    QTest::addColumn<QString>("tls");
    QTest::newRow("plain") << "none";
    QTest::newRow("explicit") << "explicit";
}

void TestFtpsControl::largeListingAcrossReads() {
    QFETCH(QString, tls);
    constexpr int kEntries = 40000;
    QByteArray data = "total 40000\r\n";
    QList<Recorder::Entry> expected;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray line;
        switch (i % 4) {
        case 0:
            line = "-rw-r--r-- 1 u g " + n + " Jan  2 10:00 file " + n + ".txt";
            expected.append({QString::fromLatin1(line), "file " + n + ".txt", false, i, "Jan 2 10:00"});
            data += line + "\r\n";
            break;
        case 1:
            line = "drwxr-xr-x 2 u g 4096 Feb 03 2020 dir-" + n;
            expected.append({QString::fromLatin1(line), "dir-" + n, true, 4096, "Feb 03 2020"});
            data += line + "\n";
            break;
        case 2:
            line = "12-14-2026  05:23PM  " + n + " dos-" + n;
            expected.append({QString::fromLatin1(line), "dos-" + n, false, i, "12-14-2026"}); // the listed year whole
            data += line + (i == kEntries / 2 ? "\r\n\r\n" : "\r\n"); // and a blank line
            break;
        default:
            line = "-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9-" + n;
            expected.append({QString::fromUtf8(line), QStringLiteral("caf\u00e9-") + QString::fromLatin1(n), false, 1,
                             "Dec 14 05:23"});
            data += line + (i == kEntries - 1 ? "" : "\r\n");
            break;
        }
    }
    QTemporaryDir dir;
    const QString listingFile = dir.filePath(QStringLiteral("listing.txt"));
    {
        QFile f(listingFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), dir.path(), listingFile}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.ListDirectoryLong();
    QCOMPARE(r.entries.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Recorder::Entry& got = r.entries[i];
        const Recorder::Entry& want = expected[i];
        QCOMPARE(got.dirEntry, want.dirEntry);
        QCOMPARE(got.fileName, want.fileName);
        QCOMPARE(got.isDir, want.isDir);
        QCOMPARE(got.size, want.size);
        QCOMPARE(got.fileTime, want.fileTime);
    }
}

// A block consumer gets exactly the entries DirList gives, in the same
// order, whatever the line ends, encodings and reads; DirList is quiet
// while the consumer is set, and back once it is taken away.
void TestFtpsControl::blockConsumerMatchesDirList_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("tls");
    QTest::newRow("unix, CR LF") << kListing << "none";
    QTest::newRow("unix, explicit TLS") << kListing << "explicit";
    QTest::newRow("LF, blank and junk lines, no final line end")
        << QByteArray("\n   \r\n-rw-r--r-- 1 u g 7 Jan  2 10:00 a\nno entry here\n\r\ntotal 3\n"
                      "TOTAL 4\r\n-rw-r--r-- 1 u g 8 Jan  2 10:00 b\r\r\n-rw-r--r-- 1 u g 9 Feb 30 2001 c")
        << "none";
    QTest::newRow("DOS lines") << QByteArray("12-14-2026  05:23PM       <DIR>          Some Dir\r\n"
                                             "01-02-03  11:00AM  1234 file.txt\r\n12/14/2026  05:23PM  5 slash.txt\r\n")
                               << "none";
    QTest::newRow("UTF-8 and byte-order marks") << QByteArray("-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9\r\n"
                                                              "\xEF\xBB\xBF-rw-r--r-- 1 u g 3 Dec 14 05:23 marked\r\n"
                                                              "-rw-r--r-- 1 u g 4 Dec 14 05:23 \xEF\xBB\xBFinner\r\n")
                                                << "none";
    QTest::newRow("UTF-8, Latin-1 and byte-order marks")
        << QByteArray("-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9\r\n"
                      "-rw-r--r-- 1 u g 2 Dec 14 05:23 caf\xE9\r\n"
                      "\xEF\xBB\xBF-rw-r--r-- 1 u g 3 Dec 14 05:23 marked\r\n"
                      "-rw-r--r-- 1 u g 4 Dec 14 05:23 \xEF\xBB\xBFinner\r\n"
                      "-rw-r--r-- 1 \xC3\xBC g 5 Dec 14 05:23 trunc\xC3\r\n")
        << "none";
    QByteArray big = "total 30000\r\n";
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 5) {
        case 0: big += "-rw-r--r-- 1 u g " + n + " Jan  2 10:00 file " + n + ".txt\r\n"; break;
        case 1: big += "drwxr-xr-x 2 u g 4096 Feb 03 2020 dir-" + n + "\n"; break;
        case 2: big += "12-14-2026  05:23PM  " + n + " dos-" + n + "\r\n"; break;
        case 3: big += "-rw-r--r-- 1 u g 1 Dec 14 05:23 caf\xC3\xA9-" + n + "\r\n"; break;
        default: big += "lrwxrwxrwx 1 u g 1 Dec 14 05:23 l" + n + " -> t\xE9" + n + "\r\n"; break;
        }
    }
    QByteArray ascii = "total 30000\r\n";
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i);
        ascii += i % 2 ? "-rw-r--r-- 1 u g " + n + " Jan  2 10:00 file " + n + ".txt\r\n"
                       : "drwxr-xr-x 2 u g 4096 Feb 03 2020 dir-" + n + (i % 7 ? "\n" : "\r\n\n");
    }
    QTest::newRow("large ASCII, many reads") << ascii << "none";
    QTest::newRow("large, many reads") << big << "none";
    QTest::newRow("large, many reads, TLS") << big << "implicit";
}

void TestFtpsControl::blockConsumerMatchesDirList() {
    QFETCH(QByteArray, listing);
    QFETCH(QString, tls);
    QTemporaryDir dir;
    const QString listingFile = dir.filePath(QStringLiteral("listing.txt"));
    {
        QFile f(listingFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(listing);
    }
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), dir.path(), listingFile}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.ListDirectoryLong();
    const QList<Recorder::Entry> expected = r.entries;
    QVERIFY(!expected.isEmpty());

    r.clear();
    QList<Recorder::Entry> got;
    int calls = 0;
    QVERIFY(!c.hasDirListSink());
    c.setDirListSink([&](std::span<const tb::ListedEntry> block) {
        ++calls;
        QVERIFY(!block.empty());
        for (const tb::ListedEntry& e : block)
            got.append({e.dirEntry.toString(), e.fileName.toString(), e.isDir, e.fileSize, e.fileTime().toString()});
    });
    QVERIFY(c.hasDirListSink());
    c.ListDirectoryLong();
    QVERIFY(r.entries.isEmpty());
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(got[i].dirEntry, expected[i].dirEntry);
        QCOMPARE(got[i].fileName, expected[i].fileName);
        QCOMPARE(got[i].isDir, expected[i].isDir);
        QCOMPARE(got[i].size, expected[i].size);
        QCOMPARE(got[i].fileTime, expected[i].fileTime);
    }
    if (expected.size() > 10000)
        QVERIFY2(calls < expected.size() / 10, qPrintable(QString::number(calls))); // blocks, not entries
    // Start and end of the transfer are still told.
    QCOMPARE(r.events.count(QStringLiteral("start")), 1);
    QCOMPARE(r.events.count(QStringLiteral("end")), 1);

    c.setDirListSink({});
    QVERIFY(!c.hasDirListSink());
    c.ListDirectoryLong();
    QCOMPARE(r.entries.size(), expected.size());
}

// Every listing path of the control (DirList entry by entry, the block
// consumer, the sink of lines as received, a stage) gives exactly the
// entries ParseListing gives for the same bytes, however they arrive: a
// byte-order mark before a first line of UTF-8, Latin-1 or ASCII (the mark
// also alone in the first read), and lines at, just over and far over the
// longest length of an entry (arriving over many reads), whose tail is no
// entry.
void TestFtpsControl::listingPathsMatchParseListing_data() {
    using namespace Qt::Literals::StringLiterals;
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("names"); // what ParseListing gives
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("delivery");
    const QByteArray head = "-rw-r--r-- 1 u g 5 Jan  2 10:00 ";
    const QByteArray after = "-rw-r--r-- 1 u g 6 Jan  2 10:00 after\r\n";
    QByteArray ghosts = "-rw-r--r-- 1 u g 7 Jan  2 10:00 first";
    while (ghosts.size() <= 2 * tb::kLongestListingLine + 300000)
        ghosts += " -rw-r--r-- 1 u g 7 Jan  2 10:00 ghost";
    const qsizetype nameRoom = tb::kLongestListingLine - head.size();
    struct Listing {
        const char* name;
        QByteArray bytes;
        QStringList names;
    };
    const Listing listings[] = {
        {"mark, Latin-1 first line", "\xEF\xBB\xBF" + head + "caf\xE9.txt\r\n" + after, {u"caf\u00E9.txt"_s, u"after"_s}},
        {"mark, UTF-8 first line", "\xEF\xBB\xBF" + head + "caf\xC3\xA9.txt\n" + after, {u"caf\u00E9.txt"_s, u"after"_s}},
        {"mark, ASCII first line", "\xEF\xBB\xBF" + head + "plain.txt\r\n" + after, {u"plain.txt"_s, u"after"_s}},
        {"line of the longest length", head + "a\r\n" + head + QByteArray(nameRoom, 'n') + "\n" + after,
         {u"a"_s, QString(nameRoom, u'n'), u"after"_s}},
        {"one byte too long (its CR)", head + "a\r\n" + head + QByteArray(nameRoom, 'n') + "\r\n" + after,
         {u"a"_s, u"after"_s}},
        {"far too long, entries inside", head + "a\r\n" + ghosts + "\r\n" + after, {u"a"_s, u"after"_s}},
        {"far too long, last line", head + "a\r\n" + ghosts, {u"a"_s}},
    };
    for (const Listing& l : listings)
        for (const char* path : {"DirList", "block", "lines", "stage"})
            for (const char* delivery : {"at once", "in pieces", "first byte alone", "first two bytes alone"})
                QTest::addRow("%s, %s, %s", l.name, path, delivery)
                    << l.bytes << l.names << QString::fromLatin1(path) << QString::fromLatin1(delivery);
}

void TestFtpsControl::listingPathsMatchParseListing() {
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, names);
    QFETCH(QString, path);
    QFETCH(QString, delivery);
    QList<Recorder::Entry> expected;
    for (const tb::ListEntry& e : tb::ParseListing(listing))
        expected.append({e.dirEntry, e.fileName, e.isDir, e.fileSize, e.listedTime});
    QStringList parsedNames;
    for (const Recorder::Entry& e : expected)
        parsedNames.append(e.fileName);
    QCOMPARE(parsedNames, names);

    ListingServer served;
    served.listing = listing;
    served.inPieces = delivery != QLatin1String("at once");
    FtpsControl c;
    Recorder r(c);
    if (delivery.startsWith(QLatin1String("first"))) {
        served.firstPiece = delivery.contains(QLatin1String("two")) ? 2 : 1;
        served.firstPieceRead = [&r] { return r.events.contains(QStringLiteral("start")); };
    }
    setUp(c, served.server.port(), FtpsControl::SslNone);
    c.setTimeout(60);
    QList<Recorder::Entry> got;
    auto stage = std::make_shared<RecordingStage>(r.events);
    if (path == QLatin1String("block")) {
        c.setDirListSink([&](std::span<const tb::ListedEntry> block) {
            for (const tb::ListedEntry& e : block)
                got.append({e.dirEntry.toString(), e.fileName.toString(), e.isDir, e.fileSize, e.fileTime().toString()});
        });
    } else if (path == QLatin1String("lines")) {
        c.setListedLineSink([&](std::span<const tb::ListedLine> block) {
            for (const tb::ListedLine& line : block) {
                const QString text = line.line.toString();
                got.append({text, text.mid(line.fields.fileName.begin, line.fields.fileName.size), line.fields.isDir,
                            line.fields.fileSize, line.fileTime().toString()});
            }
        });
    } else if (path == QLatin1String("stage")) {
        c.setListedLineStage(stage);
    }
    c.Logon();
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }), 0);
    if (path == QLatin1String("DirList"))
        got = r.entries;
    else if (path == QLatin1String("stage"))
        got = stage->entries;
    QCOMPARE(entriesDiffer(got, expected), QString());
}

void TestFtpsControl::pasvNamesForeignAddress_data() {
    QTest::addColumn<QString>("tls");
    QTest::newRow("plain") << "none";
    QTest::newRow("explicit") << "explicit";
}

void TestFtpsControl::pasvNamesForeignAddress() {
    QFETCH(QString, tls);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    emu.setSwitches({{QStringLiteral("pasv_address"), QStringLiteral("10.9.8.7")}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.ListDirectoryLong(); // logs on by itself first

    QVERIFY(r.messages(FtpsControl::PIReceived).filter(QStringLiteral("(10,9,8,7,")).size() == 1);
    const QStringList info = r.messages(FtpsControl::PIInfo).filter(QStringLiteral("10.9.8.7"));
    QCOMPARE(info.size(), 1);
    QVERIFY(info.first().contains(QLatin1String("127.0.0.1")));
    QStringList names = r.fileNames();
    names.sort();
    QCOMPARE(names, (QStringList{"Some Dir With Spaces", "archive", "file with spaces.txt", "incoming", "latest",
                                 "readme.nfo"}));
}

void TestFtpsControl::download_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("transferMode");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("type");
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QByteArray readme = QorvexEmulator::readmeContent();
    QTest::newRow("ascii") << "none" << 1 << "readme.nfo" << readme << "TYPE A";
    QTest::newRow("ascii, explicit TLS") << "explicit" << 1 << "readme.nfo" << readme << "TYPE A";
    QTest::newRow("default is binary") << "none" << 0 << "archive/2004/old release.zip" << bytes << "TYPE I";
    QTest::newRow("binary, implicit TLS") << "implicit" << 2 << "archive/2004/old release.zip" << bytes << "TYPE I";
}

void TestFtpsControl::download() {
    QFETCH(QString, tls);
    QFETCH(int, transferMode);
    QFETCH(QString, remote);
    QFETCH(QByteArray, expected);
    QFETCH(QString, type);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.Logon();
    r.clear();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("tmp.nfo"));
    c.setTransferMode(FtpsControl::TransferModes(transferMode));
    c.setRemoteFile(remote);
    c.setLocalFile(target);
    c.Download();

    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), expected);
    const QStringList log = emu.commandLog();
    QCOMPARE(log.last(), QStringLiteral("RETR ") + remote);
    QVERIFY(log.lastIndexOf(type) > log.lastIndexOf(QStringLiteral("USER siteop")));
    QCOMPARE(r.events.filter(QRegularExpression(QStringLiteral("^(start|end)$"))), (QStringList{"start", "end"}));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("226")));

    // A missing remote file: the server's refusal, and no local file.
    c.setRemoteFile(QStringLiteral("nothing/here.txt"));
    c.setLocalFile(local.filePath(QStringLiteral("missing.out")));
    QCOMPARE(thrown([&] { c.Download(); }), number(tb::FtpsServerReply));
    QVERIFY(!QFile::exists(local.filePath(QStringLiteral("missing.out"))));
    QVERIFY(c.Connected());
}

// A site that closes every protected data connection that does not resume
// the control connection's TLS session (522): listings and downloads still
// go through, data connection after data connection, whichever side opens
// it and however TLS starts.
void TestFtpsControl::dataConnectionsResumeTlsSession_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("passive");
    QTest::newRow("explicit, passive") << "explicit" << true;
    QTest::newRow("explicit, active") << "explicit" << false;
    QTest::newRow("implicit, passive") << "implicit" << true;
    QTest::newRow("implicit, active") << "implicit" << false;
}

void TestFtpsControl::dataConnectionsResumeTlsSession() {
    QFETCH(QString, tls);
    QFETCH(bool, passive);
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({tls, 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    emu.setSwitches({{QStringLiteral("require_tls_reuse"), true}});
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), modeFor(tls));
    c.setPassive(passive);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            for (const auto& [direction, message] : r.trail)
                qInfo("%d %s", direction, qPrintable(message));
    });
    QCOMPARE(thrown([&] { c.Logon(); }), 0);

    QTemporaryDir local;
    for (int round = 0; round < 2; ++round) {
        r.clear();
        QCOMPARE(thrown([&] { c.ListDirectoryLong(); }), 0);
        QStringList names;
        for (const Recorder::Entry& e : r.entries)
            names << e.fileName;
        QVERIFY2(names.contains(QStringLiteral("readme.nfo")), qPrintable(names.join(u',')));
        QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("226")));

        const QString target = local.filePath(QStringLiteral("readme%1.nfo").arg(round));
        c.setRemoteFile(QStringLiteral("readme.nfo"));
        c.setLocalFile(target);
        c.setTransferMode(FtpsControl::TransferBinary);
        QCOMPARE(thrown([&] { c.Download(); }), 0);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QorvexEmulator::readmeContent());
    }
    const QRegularExpression dataCommand(passive ? QStringLiteral("^PASV$") : QStringLiteral("^PORT "));
    QCOMPARE(emu.commandLog().filter(dataCommand).size(), 4);
    QVERIFY(c.Connected());
}

void TestFtpsControl::downloadKeepsExistingFile() {
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    setUp(c, emu.port(), FtpsControl::SslNone);
    c.Logon();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("tmp.nfo"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    c.setRemoteFile(QStringLiteral("readme.nfo"));
    c.setLocalFile(target);
    const QStringList before = emu.commandLog();
    QCOMPARE(thrown([&] { c.Download(); }), number(tb::FtpsLocalFile));
    QCOMPARE(emu.commandLog(), before);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
    f.close();

    c.setOverwrite(true);
    c.Download();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QorvexEmulator::readmeContent());
}

void TestFtpsControl::remotePath() {
    QTemporaryDir root;
    QorvexEmulator::makeFixtureTree(root.path());
    QorvexEmulator emu;
    QVERIFY(emu.start({QStringLiteral("none"), 1, QorvexEmulator::defaultUsers(), root.path(), {}}));
    FtpsControl c;
    Recorder r(c);
    setUp(c, emu.port(), FtpsControl::SslNone);

    // No connection: empty, and nothing is sent (no logon either).
    QCOMPARE(c.RemotePath(), QString());
    QVERIFY(emu.commandLog().isEmpty());
    QVERIFY(r.trail.isEmpty());
    // Writing the empty path is no command either.
    c.setRemotePath(QString());
    QVERIFY(emu.commandLog().isEmpty());

    // Writing logs on first, then changes the directory.
    c.setRemotePath(QStringLiteral("Some Dir With Spaces"));
    QVERIFY(c.Connected());
    QCOMPARE(emu.commandLog().last(), QStringLiteral("CWD Some Dir With Spaces"));
    QCOMPARE(c.RemotePath(), QStringLiteral("/Some Dir With Spaces"));
    QCOMPARE(emu.commandLog().last(), QStringLiteral("PWD"));
    c.setRemotePath(QStringLiteral("/"));
    QCOMPARE(c.RemotePath(), QStringLiteral("/"));
    c.setRemotePath(QStringLiteral("archive/2004"));
    QCOMPARE(c.RemotePath(), QStringLiteral("/archive/2004"));
    QCOMPARE(thrown([&] { c.setRemotePath(QStringLiteral("/no such dir")); }), number(tb::FtpsServerReply));
    QCOMPARE(c.RemotePath(), QStringLiteral("/archive/2004"));
}

// ---- replies that no well-behaved server sends ------------------------------------------

enum ScriptOp { ScriptCommand, ScriptList, ScriptPwd };

void TestFtpsControl::scriptedReplies_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("connectedAfter");
    QTest::addColumn<QStringList>("reported");

    const int malformed = number(tb::FtpsMalformedReply);
    QTest::newRow("line without a code") << int(ScriptCommand) << "SITE JUNK" << QByteArray("no reply code here\r\n")
                                         << malformed << false << QStringList{"no reply code here"};
    QTest::newRow("empty line") << int(ScriptCommand) << "SITE JUNK" << QByteArray("\r\n") << malformed << false
                                << QStringList{""};
    QTest::newRow("code out of range") << int(ScriptCommand) << "SITE JUNK" << QByteArray("600 What?\r\n") << malformed
                                       << false << QStringList{"600 What?"};
    QTest::newRow("227 without numbers") << int(ScriptList) << "PASV" << QByteArray("227 Entering Passive Mode.\r\n")
                                         << malformed << true << QStringList{"227 Entering Passive Mode."};
    QTest::newRow("227 with numbers out of range")
        << int(ScriptList) << "PASV" << QByteArray("227 Entering Passive Mode (300,0,0,1,4,1).\r\n") << malformed
        << true << QStringList{"227 Entering Passive Mode (300,0,0,1,4,1)."};
    QTest::newRow("PWD without a quoted name") << int(ScriptPwd) << "PWD" << QByteArray("257 /somewhere\r\n")
                                               << malformed << true << QStringList{"257 /somewhere"};
    QTest::newRow("multi-line with plain inner lines")
        << int(ScriptCommand) << "SITE JUNK" << QByteArray("200-first\r\n plain text\r\n200 last\r\n") << 0 << true
        << QStringList{"200-first", " plain text", "200 last"};
    QTest::newRow("bare final code") << int(ScriptCommand) << "SITE JUNK" << QByteArray("200-first\r\n200\r\n") << 0
                                     << true << QStringList{"200-first", "200"};
    QTest::newRow("preliminary reply waited past")
        << int(ScriptCommand) << "SITE JUNK" << QByteArray("150 Working.\r\n250 Done.\r\n") << 0 << true
        << QStringList{"150 Working.", "250 Done."};
    QTest::newRow("4xx after a preliminary reply")
        << int(ScriptCommand) << "SITE JUNK" << QByteArray("150 Working.\r\n451 Gave up.\r\n")
        << number(tb::FtpsServerReply) << true << QStringList{"150 Working.", "451 Gave up."};
    QTest::newRow("not UTF-8") << int(ScriptCommand) << "SITE JUNK" << QByteArray("200 caf\xe9\r\n") << 0 << true
                               << QStringList{QString::fromLatin1("200 caf\xe9")};
}

void TestFtpsControl::scriptedReplies() {
    QFETCH(int, op);
    QFETCH(QString, verb);
    QFETCH(QByteArray, reply);
    QFETCH(int, error);
    QFETCH(bool, connectedAfter);
    QFETCH(QStringList, reported);
    ScriptServer server;
    server.replies.insert(verb, reply);
    server.replies.insert(QStringLiteral("PASS"), "230 Welcome.\r\n");
    FtpsControl c;
    Recorder r(c);
    setUp(c, server.port(), FtpsControl::SslNone);
    c.setTimeout(2);
    c.Logon();
    r.clear();

    QString text;
    const int got = thrown(
        [&] {
            if (op == ScriptList)
                c.ListDirectoryLong();
            else if (op == ScriptPwd)
                c.RemotePath();
            else
                c.Command(QStringLiteral("SITE JUNK"));
        },
        &text);
    QCOMPARE(got, error);
    if (error)
        QVERIFY(!text.isEmpty());
    QCOMPARE(r.messages(FtpsControl::PIReceived), reported);
    QCOMPARE(c.Connected(), connectedAfter);
    QVERIFY(!server.received.contains(QStringLiteral("LIST")));
}

// A plain passive listing whose data connection ends before the listing
// does: closed, or reset, then the server's 426. The entries that came are
// handed on and the listing fails; nothing is taken for a complete listing.
void TestFtpsControl::plainListingCutShort_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

void TestFtpsControl::plainListingCutShort() {
    QFETCH(bool, reset);
    QTcpServer data;
    QVERIFY(data.listen(QHostAddress::LocalHost, 0));
    const quint16 port = data.serverPort();
    ScriptServer server;
    server.replies.insert(QStringLiteral("PASS"), "230 Welcome.\r\n");
    server.replies.insert(
        QStringLiteral("PASV"),
        QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n").arg(port >> 8).arg(port & 0xff).toLatin1());
    server.replies.insert(QStringLiteral("LIST"), "150 Here comes the listing.\r\n");
    // The first two entries and half of the third, then the end.
    const qsizetype cut = kListing.indexOf("readme.nfo");
    server.afterReply = [&](const QString& line) {
        if (!line.startsWith(QLatin1String("LIST")))
            return;
        if (!data.hasPendingConnections())
            QVERIFY(data.waitForNewConnection(10000));
        QTcpSocket* socket = data.nextPendingConnection();
        QVERIFY(socket);
        socket->write(kListing.left(cut));
        QVERIFY(socket->waitForBytesWritten(5000));
        if (reset) {
            const linger hard{1, 0}; // a close with RST
            QCOMPARE(setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
        }
        socket->close();
        server.send("426 Connection closed; transfer aborted.\r\n");
    };
    FtpsControl c;
    Recorder r(c);
    setUp(c, server.port(), FtpsControl::SslNone);
    c.setPassive(true);
    c.Logon();
    QString text;
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }, &text), number(tb::FtpsServerReply));
    QVERIFY2(text.contains(QLatin1String("426")), qPrintable(text));
    // The cut line ("...Dec 31  2001 ") has no name yet: no entry.
    QCOMPARE(r.fileNames(), (QStringList{"archive", "big release.iso"}));
}

// A listing of many jobs, at once or in uneven pieces, through each of the
// three consumers: every entry comes once, in listing order, as DirList
// reads it; a stage prepares only on the listing threads and takes only on
// the control's thread; all of it is handed on before the transfer's end,
// and before the final reply is reported when that reply comes while read
// entries are still on the threads.
void TestFtpsControl::threadedListingConsumers_data() {
    QTest::addColumn<QString>("consumer");
    QTest::addColumn<bool>("inPieces");
    for (const char* consumer : {"stage", "sink", "DirList"}) {
        QTest::addRow("%s, at once", consumer) << QString::fromLatin1(consumer) << false;
        QTest::addRow("%s, in pieces", consumer) << QString::fromLatin1(consumer) << true;
    }
}

void TestFtpsControl::threadedListingConsumers() {
    QFETCH(QString, consumer);
    QFETCH(bool, inPieces);
    QStringList lines;
    ListingServer served;
    served.listing = manyJobsListing(60000, lines);
    served.inPieces = inPieces;
    QVERIFY(served.listing.size() > 4 * 1024 * 1024);
    const QList<Recorder::Entry> expected = parsedEntries(lines);
    QCOMPARE(expected.size(), lines.size());

    FtpsControl c;
    Recorder r(c);
    setUp(c, served.server.port(), FtpsControl::SslNone);
    c.setTimeout(60);
    auto stage = std::make_shared<RecordingStage>(r.events);
    QList<Recorder::Entry> sunk;
    int sinkCalls = 0;
    if (consumer == QLatin1String("stage")) {
        // The final reply comes while the last block is being prepared: all
        // the data has been read, some of it is still on the threads.
        served.replyOnCue = true;
        stage->onEntry = [&served](int number) {
            if (number == 59999)
                served.cue();
        };
        c.setListedLineStage(stage);
    } else if (consumer == QLatin1String("sink")) {
        c.setListedLineSink([&](std::span<const tb::ListedLine> block) {
            ++sinkCalls;
            for (const tb::ListedLine& line : block) {
                const QString text = line.line.toString();
                sunk.append({text, text.mid(line.fields.fileName.begin, line.fields.fileName.size), line.fields.isDir,
                             line.fields.fileSize, line.fileTime().toString()});
            }
            r.events << QStringLiteral("sink");
        });
    }
    c.Logon();
    r.clear();
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }), 0);
    {
        // The jobs that finished while the control waited for them outside
        // its event loop have left one wake at most, not one each.
        const QueuedCalls wakes(&c);
        QCoreApplication::processEvents();
        QVERIFY2(wakes.count <= 1, qPrintable(QString::number(wakes.count)));
    }

    QString marker; // what the consumer writes in the event log
    if (consumer == QLatin1String("stage")) {
        QCOMPARE(entriesDiffer(stage->entries, expected), QString());
        QVERIFY2(stage->takes >= 8, qPrintable(QString::number(stage->takes))); // many jobs
        QCOMPARE(stage->takesOffControl, 0);
        QCOMPARE(stage->preparesOnControl, 0);
        QVERIFY(r.entries.isEmpty());
        marker = QStringLiteral("take");
    } else if (consumer == QLatin1String("sink")) {
        QCOMPARE(entriesDiffer(sunk, expected), QString());
        QVERIFY(sinkCalls > 1);
        QVERIFY(r.entries.isEmpty());
        marker = QStringLiteral("sink");
    } else {
        QCOMPARE(entriesDiffer(r.entries, expected), QString());
        marker = QStringLiteral("dir ");
    }

    // Every entry before the end of the transfer and the final reply.
    const qsizetype lastEntry = [&] {
        for (qsizetype i = r.events.size() - 1; i >= 0; --i)
            if (r.events[i].startsWith(marker))
                return i;
        return qsizetype(-1);
    }();
    const qsizetype end = r.events.indexOf(QStringLiteral("end"));
    const qsizetype finalReply =
        r.events.indexOf(QStringLiteral("%1 226 Transfer complete.").arg(int(FtpsControl::PIReceived)));
    QVERIFY(lastEntry >= 0);
    QVERIFY2(end > lastEntry, qPrintable(QStringLiteral("end at %1, last entry at %2").arg(end).arg(lastEntry)));
    QVERIFY(finalReply >= 0);
    // Where the reply came after all the data was read (the stage's case;
    // otherwise the reply may be read while data waits on the connection).
    if (served.replyOnCue)
        QVERIFY2(finalReply > lastEntry,
                 qPrintable(QStringLiteral("226 at %1, last entry at %2").arg(finalReply).arg(lastEntry)));
    QCOMPARE(r.events.count(QStringLiteral("start")), 1);
    QCOMPARE(r.events.count(QStringLiteral("end")), 1);

    // The control goes on as before; a second listing gives the same.
    QCOMPARE(thrown([&] { c.Command(QStringLiteral("NOOP")); }), 0);
    if (consumer == QLatin1String("stage")) {
        stage->entries.clear();
        c.ListDirectoryLong();
        QCOMPARE(entriesDiffer(stage->entries, expected), QString());
        QVERIFY(stage->reused > 0); // the blocks' room is used again
    }
}

// A stage's prepare that throws for one block: the listing throws that
// error once the block's turn comes, after every block before it was taken
// and none of it or after it; the control stays usable.
void TestFtpsControl::stageErrorEndsListing_data() {
    QTest::addColumn<int>("poison");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("first block") << 10 << false;
    QTest::newRow("a middle block") << 30000 << true;
    QTest::newRow("the last line") << 59999 << true;
}

void TestFtpsControl::stageErrorEndsListing() {
    QFETCH(int, poison);
    QFETCH(bool, inPieces);
    StageListing listing(inPieces);
    auto& [lines, served, expected, c, r, stage] = listing;
    // The lambdas name c in an init-capture: Debian 12's clang++ can't capture a structured binding.
    stage->poison = poison;
    c.Logon();
    QString description;
    QCOMPARE(thrown([&c = c] { c.ListDirectoryLong(); }, &description), 4242);
    QCOMPARE(description, QStringLiteral("The block of %1 cannot be laid out.").arg(expected[poison].fileName));
    const int first = stage->poisonBlockFirst;
    QVERIFY(first >= 0 && first <= poison);
    if (poison > 30000)
        QVERIFY2(first > 0, "the failing block is not the first");
    // Exactly the blocks before the failing one.
    QCOMPARE(entriesDiffer(stage->entries, expected.first(first)), QString());
    QCOMPARE(stage->takesOffControl, 0);

    // The next operation works (after the rest of the failed listing).
    stage->poison = -1;
    QCOMPARE(thrown([&c = c] { c.Command(QStringLiteral("NOOP")); }), 0);
}

// While the control waits for the listing threads, the stage is given the
// time on the control's thread: the first block, prepared only once that
// happened, still comes first. A failure there ends the listing.
void TestFtpsControl::stageIdlesWhileWaiting_data() {
    QTest::addColumn<bool>("idleFails");
    QTest::newRow("idle") << false;
    QTest::newRow("idle fails") << true;
}

void TestFtpsControl::stageIdlesWhileWaiting() {
    QFETCH(bool, idleFails);
    StageListing listing(false);
    auto& [lines, served, expected, c, r, stage] = listing;
    stage->holdFirstBlockForIdle = true;
    stage->idleFails = idleFails;
    c.Logon();
    QString description;
    QCOMPARE(thrown([&c = c] { c.ListDirectoryLong(); }, &description), idleFails ? 4343 : 0);
    QVERIFY(stage->idles > 0);
    QCOMPARE(stage->idlesOffControl, 0);
    if (idleFails) {
        QCOMPARE(description, QStringLiteral("Nothing to do while waiting."));
        QVERIFY(stage->entries.size() < expected.size());
        QCOMPARE(entriesDiffer(stage->entries, expected.first(stage->entries.size())), QString());
    } else {
        QCOMPARE(entriesDiffer(stage->entries, expected), QString());
        QCOMPARE(stage->preparesOnControl, 0);
    }
    // The next operation works (after the rest of a failed listing).
    stage->idleFails = false;
    QCOMPARE(thrown([&c = c] { c.Command(QStringLiteral("NOOP")); }), 0);
}

// The listing cut short (data connection closed or reset, then 426) through
// a stage or to DirList: the entries received before are handed on, the listing fails with
// the 426 reply.
void TestFtpsControl::threadedListingCutShort_data() {
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("withStage");
    QTest::addColumn<bool>("replyWithLastData");
    for (const bool withStage : {true, false}) {
        const char* consumer = withStage ? "stage" : "DirList";
        QTest::addRow("%s, small, closed", consumer) << false << false << withStage << false;
        QTest::addRow("%s, small, reset", consumer) << false << true << withStage << false;
        QTest::addRow("%s, many jobs, closed", consumer) << true << false << withStage << false;
        // The 426 sent with the last data: the control may read the reply
        // while that data waits unread on the data connection.
        QTest::addRow("%s, small, reply with the last data", consumer) << false << false << withStage << true;
        QTest::addRow("%s, many jobs, reply with the last data", consumer) << true << false << withStage << true;
    }
}

void TestFtpsControl::threadedListingCutShort() {
    QFETCH(bool, large);
    QFETCH(bool, reset);
    QFETCH(bool, withStage);
    QFETCH(bool, replyWithLastData);
    ListingServer served;
    served.replyWithLastData = replyWithLastData;
    QList<Recorder::Entry> expected;
    if (large) {
        QStringList lines;
        const QByteArray all = manyJobsListing(60000, lines);
        // Cut where the name of entry 40000 begins: its line is no entry.
        served.listing = all.left(all.indexOf(" f40000-") + 1);
        expected = parsedEntries(lines.first(40000));
        served.inPieces = true;
    } else {
        served.listing = kListing.left(kListing.indexOf("readme.nfo"));
        QStringList lines = QString::fromLatin1(kListing).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        expected = parsedEntries(lines.mid(1, 2));
    }
    served.reset = reset;
    served.finalReply = "426 Connection closed; transfer aborted.\r\n";

    FtpsControl c;
    Recorder r(c);
    setUp(c, served.server.port(), FtpsControl::SslNone);
    c.setTimeout(60);
    auto stage = std::make_shared<RecordingStage>(r.events);
    if (withStage)
        c.setListedLineStage(stage);
    c.Logon();
    QString text;
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }, &text), number(tb::FtpsServerReply));
    QVERIFY2(text.contains(QLatin1String("426")), qPrintable(text));
    QCOMPARE(stage->takesOffControl, 0);
    QCOMPARE(entriesDiffer(withStage ? stage->entries : r.entries, expected), QString());
}

// ---- a real server that insists on TLS session reuse --------------------------------

void TestFtpsControl::vsftpdRequiresSessionReuse() {
    if (Vsftpd::executable().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("vsftpd or openssl is not installed (tools/install-deps.sh installs both)");
        QSKIP("vsftpd or openssl is not installed");
    }

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("root")));
    const QByteArray content = "served by vsftpd\r\nsecond line\r\n";
    {
        QFile f(dir.filePath(QStringLiteral("root/hello.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Vsftpd server;
    Vsftpd::Options options;
    options.tls = QStringLiteral("explicit");
    options.root = dir.filePath(QStringLiteral("root"));
    options.requireSslReuse = true;
    QVERIFY(server.start(options));
    const quint16 port = server.port();

    FtpsControl c;
    Recorder r(c);
    setUp(c, port, FtpsControl::SslExplicit);
    c.setUser(QStringLiteral("anonymous"));
    c.setPassword(QStringLiteral("guest@example.org"));
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            for (const auto& [direction, message] : r.trail)
                qInfo("%d %s", direction, qPrintable(message));
    });
    QCOMPARE(thrown([&] { c.Logon(); }), 0);
    QCOMPARE(thrown([&] { c.ListDirectoryLong(); }), 0);
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries[0].fileName, QStringLiteral("hello.txt"));
    QCOMPARE(r.entries[0].size, qint64(content.size()));

    QTemporaryDir local;
    c.setRemoteFile(QStringLiteral("hello.txt"));
    c.setLocalFile(local.filePath(QStringLiteral("hello.txt")));
    c.setTransferMode(FtpsControl::TransferAscii);
    QCOMPARE(thrown([&] { c.Download(); }), 0);
    QFile f(local.filePath(QStringLiteral("hello.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("served by vsftpd\nsecond line\n"));
    c.Logoff();
}

QTEST_GUILESS_MAIN(TestFtpsControl)
#include "tst_ftpscontrol.moc"
