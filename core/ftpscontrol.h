#pragma once
// The console's one FTP client: plain FTP or FTP over TLS (implicit, or
// explicit as RFC 4217 describes), on QSslSocket, without widgets.
//
// Every call blocks until its work is done or has failed, running a nested
// QEventLoop meanwhile, so timers, clicks and other events keep working. All
// signals are emitted directly, on the calling thread, before the call
// returns. A call made while another operation runs (from a handler that
// runs inside the nested loop) throws at once and sends nothing; the running
// operation is not touched.
//
// Any operation but Logon and Logoff made with no open connection first logs
// on with the current settings (reporting that exchange through PITrail too);
// when that logon fails, the operation fails and sends nothing more. With
// AutoLogon false it fails at once with FtpsNotConnected instead, sending
// nothing and reporting no line.
//
// The control keeps the session's folder (SessionFolder): the one PWD last
// named, moved by every CWD (and CDUP) that succeeded since; empty after
// Logon, for the folder the server places a logon in. A logon made by itself
// puts the session back there: it sends CWD to that folder, as part of the
// logon's exchange, before the operation's own command, listing or download
// (a change to an absolute path needs none). When the server refuses that
// CWD, SessionFolderLost fires, the session stays in the logon's folder
// (SessionFolder is empty again) and the operation fails with
// FtpsFolderLost, sending nothing of its own.
//
// Abort, called from a handler that runs inside an operation (a key, a
// click, a timer), ends that operation: it stops waiting and throws
// FtpsAborted, and no event of it reaches a handler any more.
//
// Failures are thrown as tb::Error numbered 20001 + one of the codes below.
// The Error signal carries the bare code (not 20001 + code); it fires for an
// untrusted server certificate (280) and for a connection that the server
// closed while no operation was running (FtpsConnectionLost).
//
// A line the server sent that answers no command (one behind a final reply,
// in the same bytes, or one that came while idle and was not read yet) is
// never taken for the reply of the command that goes out next: it is
// reported as an information line that names it, before that command goes
// out, and dropped. A reply that goes on past the limits of setReplyLimits
// is cut: the operation throws FtpsReplyTooLong and the connection is
// closed.
//
// No line holding a CR, LF or NUL is ever sent: an operation whose command
// or value holds one throws FtpsBadCommandText before anything goes out,
// and a line that still holds one when it is about to be written (a value a
// handler changed meanwhile) throws it then, unsent.
//
// PITrail reports every protocol line: PISent a line sent (without CR LF;
// the argument of PASS shown as "********"), PIReceived a line received,
// PIInfo the control's own information. Information lines come only while
// connecting, negotiating TLS or transferring data, and before a command
// goes out (a line that answers none), never between a command and its
// final reply.
//
// TLS: the certificate chain and host name are verified. When verification
// fails, Error(280) fires first, then SSLServerAuthentication with accept
// false; a handler may set accept to true to go on. A verified certificate
// fires SSLServerAuthentication with accept true. accept false after the
// event ends the logon with 20277. Explicit TLS never falls back to plain
// text. Data connections always go to the control connection's peer address
// (whatever a 227 reply names), resume the control connection's TLS session
// and must show the control connection's certificate (the same SHA-256
// digest): another one, even one that verifies, fails the transfer with
// FtpsDataConnection.

#include "core/errors.h"
#include "core/listparser.h"
#include "core/orderedworkers.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

class QEventLoop;
class QSaveFile;
class QSslConfiguration;
class QSslSocket;
class QTcpServer;

namespace tb {

// The control's own error codes; a thrown error is numbered 20001 + code.
enum FtpsCode {
    FtpsBusy = 100,                   // 20101 another operation of the control is in progress
    FtpsNoHost = 101,                 // 20102 no RemoteHost set
    FtpsConnectFailed = 102,          // 20103 host not found, connection refused, ...
    FtpsTimeout = 103,                // 20104 no traffic for Timeout seconds (connection closed)
    FtpsConnectionLost = 104,         // 20105 the server or the network closed the connection
    FtpsBadCommandText = 105,         // 20106 a command or value holds CR, LF or NUL; nothing sent
    FtpsServerReply = 106,            // 20107 the final reply began with 4 or 5 (description: its last line)
    FtpsMalformedReply = 107,         // 20108 a reply the control cannot read (no code, 227 without numbers, ...)
    FtpsTlsFailed = 108,              // 20109 TLS negotiation failed, or AUTH TLS was refused
    FtpsDataConnection = 109,         // 20110 the data connection could not be opened or broke
    FtpsLocalFile = 110,              // 20111 LocalFile missing, existing (no Overwrite) or not writable
    FtpsNoRemoteFile = 111,           // 20112 Download without RemoteFile
    FtpsNotConnected = 112,           // 20113 no open connection and AutoLogon is false; nothing sent
    FtpsAborted = 113,                // 20114 Abort ended the operation (the connection is closed)
    FtpsReplyTooLong = 114,           // 20115 a reply went on past the reply limits (the connection is closed)
    FtpsFolderLost = 115,             // 20116 logged on again, the CWD back to the session's folder was refused
    FtpsCertificateNotAccepted = 276, // 20277 the server certificate was not accepted
    FtpsCertificateUntrusted = 280,   // Error signal only: verification of the server certificate failed
};

// The number a thrown error of the given code carries.
constexpr int FtpsErrorNumber(int code) {
    return 20001 + code;
}

// One entry of a listing handed to a block consumer (see setDirListSink):
// the values DirList would carry, as views valid only during the call.
struct ListedEntry {
    QStringView dirEntry;
    QStringView fileName;
    bool isDir = false;
    qint64 fileSize = 0;
    QStringView fileTime() const { return m_timeSize >= 0 ? QStringView(m_time, m_timeSize) : QStringView(m_timeLong); }

    // For the control: the entry's fileTime, from the parts dirListFileTime
    // gives (core/listing.h tells the names a listing date has).
    void setFileTime(std::initializer_list<QStringView> parts);

private:
    char16_t m_time[24];
    qsizetype m_timeSize = 0; // -1: the text is m_timeLong
    QString m_timeLong;
};

// Takes the entries of a listing a block at a time, in listing order.
using DirListSink = std::function<void(std::span<const ListedEntry>)>;

// One entry of a listing as it was received, for a consumer that keeps the
// text as it came (see setListedLineSink); views valid only during the call.
struct ListedLine {
    // Made by the thousand: the members set themselves, nothing more is zeroed.
    ListedLine() {}

    // The line without its line end: its bytes, one character each, when it
    // is ASCII or no valid UTF-8 (Latin-1); else the UTF-16 of its UTF-8.
    QAnyStringView line;
    // Where its fields lie, in the units of line, with isDir and fileSize.
    ListSpans fields;
    // DirList's fileTime for the entry (the text read as a date, see
    // core/listing.h), made from fields and line when first asked for.
    QStringView fileTime() const {
        if (m_timeSize < 0)
            setFileTime();
        return QStringView(m_time, m_timeSize);
    }

    // The usual fileTime ("Mar 7 12:34": the parts the parser found, joined
    // by one blank) written to out, with its length; -1, with nothing
    // written, for a line without that time or when room is too small.
    // Char: char or char16_t.
    template <typename Char> qsizetype usualFileTime(Char* out, qsizetype room) const;

private:
    void setFileTime() const;

    mutable char16_t m_time[24];       // at most 18 characters: "12/14/2026 05:23AM"
    mutable qsizetype m_timeSize = -1; // -1: not made yet
};

// Takes the entries of a listing a block at a time, in listing order.
using ListedLineSink = std::function<void(std::span<const ListedLine>)>;

// A consumer of a listing's entries as received that does the bulk of its
// work away from the control's thread (see setListedLineStage). Each received
// block of lines is prepared on one of the control's listing threads while
// the next block is being received; what was prepared is then taken on the
// control's thread, as any handler runs, block after block in listing order.
class ListedLineStage {
public:
    // What prepare() makes of one block, for take().
    class Prepared {
    public:
        virtual ~Prepared() = default;
    };
    virtual ~ListedLineStage() = default;
    // A new, empty Prepared for one block; any thread.
    virtual std::unique_ptr<Prepared> newPrepared() const = 0;
    // Empties a Prepared that was taken before (maybe one another stage
    // made), to be used for another block with the room it has; false when
    // it cannot be used so (newPrepared() is then asked). On the control's
    // thread, as take().
    virtual bool reuse(Prepared& spare) const {
        Q_UNUSED(spare);
        return false;
    }
    // Adds the entries (a few hundred of a block at a time, in order) to out.
    // Runs on a listing thread, for different blocks on several at once: it
    // touches only the entries, out, and what stays the same until the
    // listing is over (no widget, no global that changes). Views in entries
    // are valid during the call. An exception it throws is thrown from the
    // listing, on the control's thread, when the block's turn comes.
    virtual void prepare(std::span<const ListedLine> entries, Prepared& out) const = 0;
    // Takes a block's Prepared on the control's thread, in listing order.
    virtual void take(Prepared& prepared) = 0;
    // The control's thread is about to wait for the listing threads (the
    // next block is not ready): work that would otherwise wait for the
    // listing's end may be done here, on that thread, in a short piece, as
    // the next block waits for it once ready. An exception it throws ends
    // the listing as one from take() would.
    virtual void idle() {}
};

class FtpsControl : public QObject {
    Q_OBJECT
public:
    // Fixed to int: the numbers are what the site manager's TLS entries hold.
    enum SslStartMode : int { SslAutomatic = 0, SslImplicit = 1, SslExplicit = 2, SslNone = 3 };
    enum TransferModes : int { TransferDefault = 0, TransferAscii = 1, TransferBinary = 2 };
    enum PITrailDirection : int { PISent = 0, PIReceived = 1, PIInfo = 2 };
    Q_ENUM(SslStartMode)
    Q_ENUM(TransferModes)
    Q_ENUM(PITrailDirection)

    explicit FtpsControl(QObject* parent = nullptr);
    ~FtpsControl() override;

    // ---- settings (kept across Logoff and dropped connections) -------------

    // True while a control connection is open.
    bool Connected() const;
    // True while one of the control's own public operations runs (Logon,
    // Logoff, Command, a listing, a download...), from the moment its
    // Operation frame (ftpscontrolops.cpp) accepts it until it returns or
    // throws, also while one that Abort ended is still returning to its
    // caller. Not the round trip's gBusy (core/roundtrip.h), which marks only
    // a command sent through SendPublicCommand or SendPrivateCommand.
    bool Busy() const { return m_operationRuns; }

    QString RemoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString& host) { m_remoteHost = host; }
    // 0 means the mode's usual port: 990 for implicit TLS, 21 otherwise.
    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port) { m_remotePort = port; }
    QString User() const { return m_user; }
    void setUser(const QString& user) { m_user = user; }
    QString Password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    // Data connections are passive (PASV/EPSV) when true, active (PORT/EPRT) otherwise.
    bool Passive() const { return m_passive; }
    void setPassive(bool passive) { m_passive = passive; }
    // SslAutomatic (and any value outside the enum) is taken as SslExplicit,
    // without a fall-back to plain text.
    SslStartMode SSLStartMode() const { return m_sslStartMode; }
    void setSSLStartMode(SslStartMode mode) { m_sslStartMode = mode; }
    // Seconds without traffic after which an operation fails (and the
    // connection is closed); 0 waits for ever. Default 60.
    int Timeout() const { return m_timeout; }
    void setTimeout(int seconds) { m_timeout = seconds; }
    // How far one reply may go before it is cut (see FtpsReplyTooLong): its
    // lines, its bytes (line ends included), and the seconds from its
    // command (for a transfer's final reply, from the end of the data) to
    // its last line. Far above any real reply by default: 200,000 lines,
    // 8 MiB, 300 seconds. Values below 1 are taken as 1.
    void setReplyLimits(int lines, qint64 bytes, int seconds);
    // TransferDefault is binary; used by Download.
    TransferModes TransferMode() const { return m_transferMode; }
    void setTransferMode(TransferModes mode) { m_transferMode = mode; }
    QString LocalFile() const { return m_localFile; }
    void setLocalFile(const QString& path) { m_localFile = path; }
    // Download refuses an existing LocalFile unless this is true. Default false.
    bool Overwrite() const { return m_overwrite; }
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    // Whether an operation made with no open connection logs on first (true,
    // the default) or fails with FtpsNotConnected, sending nothing.
    bool AutoLogon() const { return m_autoLogon; }
    void setAutoLogon(bool autoLogon) { m_autoLogon = autoLogon; }
    // The file for Download; for ListDirectoryLong an optional argument of LIST.
    QString RemoteFile() const { return m_remoteFile; }
    void setRemoteFile(const QString& file) { m_remoteFile = file; }

    // Sends PWD and gives the directory ("/" at the root), which becomes
    // the SessionFolder; gives the empty text without sending anything when
    // no connection is open.
    QString RemotePath();
    // Sends CWD with the path (logging on first when needed). An empty path
    // sends nothing.
    void setRemotePath(const QString& path);
    // The folder the session is in as far as the control knows: what PWD
    // last named, with the CWDs that succeeded since joined on (a relative
    // one to what was known, so a relative result is relative to the logon's
    // folder); empty after Logon. A logon the control makes by itself
    // returns there. Kept across dropped connections.
    QString SessionFolder() const { return m_sessionFolder; }

    // ---- operations ---------------------------------------------------------

    // Connects, negotiates TLS as set, sends USER and PASS. An open connection
    // is closed first.
    void Logon();
    // Sends QUIT and closes; nothing when no connection is open.
    void Logoff();
    // Sends QUIT and closes at once, without waiting for the reply (a
    // server that never answers holds nothing up); nothing is sent when no
    // connection is open. Throws only FtpsBusy (nothing sent, nothing closed).
    void LogoffAtOnce();
    // Closes the control connection and any data connection at once,
    // without QUIT. When an operation runs (Abort came from a handler inside
    // it), that operation sends nothing more, hands no more lines or
    // entries to the handlers and throws FtpsAborted as soon as the handler
    // has returned. Emits no event itself; never throws.
    void Abort();
    // Sends one command line (CR LF is added) and returns after its final
    // reply; replies 1xx are waited past; a final 4xx/5xx reply throws after
    // its lines were reported; after a 421 the connection is closed too (the
    // server closes it). CommandGoesOut is emitted once any logon made
    // first is over, just before the line is sent.
    void Command(const QString& line);
    // LIST (with RemoteFile as argument when set) over a data connection; one
    // DirList per entry, in listing order, before it returns. "total" lines
    // and lines that are no entries are skipped.
    void ListDirectoryLong();
    // While a sink is set, ListDirectoryLong hands the entries to it, all
    // that one read of the data connection completes in one call, instead
    // of emitting DirList; an empty sink brings DirList back.
    void setDirListSink(DirListSink sink) { m_dirListSink = std::move(sink); }
    bool hasDirListSink() const { return bool(m_dirListSink); }
    // The same with the entries as received: no text is decoded or copied
    // for an ASCII line. It comes before a DirListSink.
    void setListedLineSink(ListedLineSink sink) { m_listedLineSink = std::move(sink); }
    bool hasListedLineSink() const { return bool(m_listedLineSink); }
    // The same with most of the work on the entries done on the listing
    // threads (see ListedLineStage). It comes before the sinks; null brings
    // them back.
    void setListedLineStage(std::shared_ptr<ListedLineStage> stage) { m_listedLineStage = std::move(stage); }
    bool hasListedLineStage() const { return bool(m_listedLineStage); }
    // RETR RemoteFile into LocalFile; TYPE A when TransferMode is TransferAscii (line ends
    // become LF), TYPE I otherwise. The file appears only when the transfer
    // succeeded.
    void Download();

    // The server's certificate; valid during SSLServerAuthentication and for
    // the rest of the TLS connection.
    QSslCertificate PeerCertificate() const { return m_peerCertificate; }
    // The TLS errors of the last verification (empty when it succeeded).
    QList<QSslError> PeerCertificateErrors() const { return m_peerErrors; }

signals:
    void PITrail(tb::FtpsControl::PITrailDirection direction, const QString& message);
    void DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                 const QString& fileTime);
    // certEncoded: the certificate in PEM form; certSubject and certIssuer:
    // "CN=..., O=..., ..." (common name first); status: "OK" or the
    // verification errors joined by "; ".
    void SSLServerAuthentication(const QByteArray& certEncoded, const QString& certSubject, const QString& certIssuer,
                                 const QString& status, bool& accept);
    void Error(int errorCode, const QString& description);
    // Command is about to send its line: every line reported after this
    // belongs to the command (a logon made first, with its CWD back to the
    // session's folder, was reported before).
    void CommandGoesOut();
    // A logon made by itself could not take the session back to folder (the
    // server refused the CWD): the session is in the logon's folder now, and
    // the operation that logged on fails with FtpsFolderLost.
    void SessionFolderLost(const QString& folder);
    void StartTransfer();
    void EndTransfer();

private:
    struct Reply {
        int code = 0;
        QStringList lines;
        QString last() const { return lines.isEmpty() ? QString() : lines.constLast(); }
    };
    class Operation;
    class HandlerPause;
    class ActiveListener;
    struct Transfer;
    class ListingJob;

    [[noreturn]] void fail(int code, const QString& description);
    void info(const QString& message);
    void checkCommandText(const QString& text, const char* what);

    // The start of every operation, once its Operation frame
    // (ftpscontrolops.cpp, which refuses a nested call and marks the control
    // busy) has accepted it: notices a connection the server dropped while
    // idle and drops the lines that came while idle unread. An operation that
    // needs a connection then calls ensureLoggedOn.
    void beginOperation();
    void noticeIdleDrop();
    // Logs on when no connection is open; then, unless toFolder is false,
    // back to the session's folder.
    void ensureLoggedOn(bool toFolder = true);
    void doLogon();
    void returnToSessionFolder();
    // A CWD to path (CDUP: "..") succeeded.
    void noteFolderChange(const QString& path);

    // Control connection.
    void attachControl(QSslSocket* socket);
    void dropControl(bool graceful = false);
    void onControlReadyRead();
    // Takes the bytes the system holds for the control connection now, as a
    // turn of the event loop would; true when some came.
    bool readControlNow();
    void onControlDisconnected();
    void reportStrayLines(bool includingPartial);
    // Reports and drops what the server sent that no command waits for:
    // called before a line goes out, so that it does not pass for its reply.
    void dropWaitingLines();
    // After a final reply of 421 the server closes: so do we.
    void closeAfter421(const Reply& reply);
    // Throws FtpsReplyTooLong (closing the connection) once the reply being
    // read has gone past a limit.
    void checkReplyLimits();
    void closedWhileIdle();
    void negotiateControlTls();
    void send(const QString& line);
    std::optional<Reply> takeReply();
    Reply waitReply();
    Reply finalReply();
    Reply exchange(const QString& line);
    void sendTypeFor(bool ascii);

    // Waiting.
    void waitUntil(const std::function<bool()>& ready);
    // Throws FtpsAborted (after closing the connection) once Abort ended
    // the operation in progress.
    void throwIfAborted();
    void wake();
    void traffic();
    // Runs an event's emission with the inactivity time-out paused.
    template <typename Emit> void toHandler(Emit&& emitEvent);

    // Data connections.
    void runTransfer(const QString& command, Transfer& transfer);
    void openDataConnection(Transfer& transfer);
    void watchData(Transfer& transfer);
    QSslConfiguration dataTlsConfiguration() const;
    void acceptActiveConnection(Transfer& transfer);
    void drainData(Transfer& transfer);
    void takeListing(Transfer& transfer, qsizetype kept);
    qsizetype trimListing(Transfer& transfer, qsizetype kept);
    void takeDownload(Transfer& transfer);
    void finishData(Transfer& transfer);
    void listingLine(QByteArrayView raw);
    void sinkListing(QByteArrayView head, QByteArrayView body);
    // Listings read on the listing threads: the whole lines received (all
    // that is there, when whole) go to a thread; what is done there is
    // handed on in listing order: when wait is true, waiting until at most
    // keep jobs are still out, else what is done already.
    bool listedOnThreads() const;
    void handOffListing(Transfer& transfer, bool whole);
    void takeListedWork(bool wait, size_t keep = 0);
    void handOnListed(ListingJob& job);
    struct DirListed; // an entry as a listing thread read it for DirList
    void emitListed(QByteArrayView line, const DirListed& entry);

    // Settings.
    QString m_remoteHost;
    int m_remotePort = 21;
    QString m_user;
    QString m_password;
    bool m_passive = true;
    SslStartMode m_sslStartMode = SslAutomatic;
    int m_timeout = 60;
    TransferModes m_transferMode = TransferDefault;
    QString m_localFile;
    QString m_remoteFile;
    bool m_overwrite = false;
    bool m_autoLogon = true;
    DirListSink m_dirListSink;
    ListedLineSink m_listedLineSink;
    // What DirList hands on for an entry received as ASCII, written over for
    // each one (see emitListed).
    QString m_listedLine, m_listedName, m_listedFileTime;
    std::shared_ptr<ListedLineStage> m_listedLineStage;
    // The room transfers read into, kept between them.
    QByteArray m_transferBuffer;
    // A wake for a finished job is on its way: the jobs that finish before
    // it arrives need none of their own. (Before the threads, which use it.)
    std::atomic<bool> m_wakePosted{false};
    // The listing threads, made with the first listing.
    std::unique_ptr<OrderedWorkers> m_listingWorkers;
    bool m_handingOn = false; // listed work is being handed on

    // State.
    bool m_operationRuns = false; // see Busy; set and cleared by Operation alone
    bool m_aborted = false; // Abort ended the operation in progress
    bool m_probing = false; // looking for a drop at the start of an operation
    QString m_sessionFolder; // see SessionFolder
    QSslSocket* m_ctl = nullptr;
    bool m_ctlLost = false;
    QString m_ctlErrorText;
    bool m_tls = false; // the control connection is protected (data connections too)
    QByteArray m_rx;
    Reply m_partial; // a multi-line reply being read
    bool m_inMultiLine = false;
    qint64 m_partialBytes = 0; // of m_partial's lines, line ends included
    // The front of m_rx is the rest of a line that answers no command (its
    // start was dropped before a command went out): dropped when whole.
    bool m_dropLineRest = false;
    // Since the command went out (or a transfer's data ended): bounds the reply.
    QElapsedTimer m_replyClock;
    int m_replyLineLimit = 200000;
    qint64 m_replyByteLimit = 8 * 1024 * 1024;
    int m_replySecondsLimit = 300;
    bool m_tlsPaused = false;
    QSslCertificate m_peerCertificate;
    QList<QSslError> m_peerErrors;
    QHostAddress m_peerAddress;

    QEventLoop* m_loop = nullptr;
    quint64 m_wakeups = 0;
    QTimer m_trafficTimer;
    bool m_timedOut = false;
    // An event handler of the application runs within an operation: the
    // inactivity time-out waits for it (it may hold a modal box open).
    bool m_handlerRuns = false;
};

} // namespace tb
