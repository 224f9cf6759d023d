#pragma once
// The ident service (RFC 1413): answers one query per connection with a
// USERID reply naming the fixed user name or a name picked from idents.txt
// (or the built-in list). Connections are served side by side, up to a
// bound, each for a limited time from its accept; in daemon mode the
// listener stays open after each answer, otherwise the program ends after
// the first one, or after a limited time when nobody asks.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace tb::identd {

constexpr quint16 kIdentPort = 113;
// A query longer than this, with or without its CR, is not a query.
constexpr int kMaxRequestLength = 30;
// A served connection is closed this long after its accept, whatever it sent.
constexpr int kConnectionDeadlineMs = 30000;
// At most this many connections are served at once.
constexpr int kMaxConnections = 64;
// With every place taken, a connection with nothing waiting to be read is
// closed to make room for a new one once its client has sent nothing for
// this long, counted from its connect (the wait in the system's queue
// included): time enough for a client that connects many at once on a busy
// machine to send its queries, and short enough that clients which never
// send keep a query waiting behind them about this long, not more.
constexpr int kIdleGraceMs = 500;
// Accepting waits while fewer descriptors than this could still be opened
// (the process's limit, or the system's, is near, also after the limit was
// lowered while identd runs), and looks again this often. Meanwhile the
// connections held are served as ever and the clients wait in the system's
// queue. A failure to open that is not for want of descriptors (a sandbox
// that refuses a kind of descriptor) is no shortage.
constexpr int kDescriptorReserve = 4;
constexpr int kAcceptRetryMs = 250;
// A single-request copy that answered nobody ends this long after it began
// to listen: a site asks at the login it was started for, and the console's
// logon gives up after 60 s.
constexpr int kSingleRequestLifetimeMs = 120000;

// The hidden window that owns the listener, the connections it serves and
// the list of reply names.
class frmMain : public QObject {
    Q_OBJECT
public:
    explicit frmMain(QObject* parent = nullptr);
    ~frmMain() override;

    // The process's one service, which ShutDown closes; null when none exists.
    static frmMain* instance();

    // Loads the names, then listens on the port on every address. False when
    // the port can't be taken (the names are loaded either way).
    bool StartIdentD();
    // Closes the listener, then the served connections.
    void EndIdentD();
    // Closes the served connections, then the listener, and ends the program.
    void Form_Unload();
    // Closes the served connections, then the listener; errors are ignored.
    void CloseSockets();
    // Ends the program (ShutDown) once the lifetime has passed, unless it
    // ended before: a single-request copy that nobody asks.
    void StartLifetime();

    // idents.txt in the program folder: true when it was read (an empty file
    // gives an empty list); false, with an empty list, when it can't be read.
    bool LoadIdentsFile();
    // The 84 built-in names.
    void LoadBuiltInIdents();
    void ClearIdents();
    // A name chosen uniformly from the list; "" for an empty list.
    QString PickRandomIdent() const;

    // Where idents.txt is read (default: the executable's folder).
    void setProgramFolder(const QString& folder) { m_folder = folder; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setListenAddress(const QHostAddress& address) { m_address = address; }
    void setConnectionDeadlineMs(int ms) { m_deadlineMs = ms; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    void setIdleGraceMs(int ms) { m_graceMs = ms; }
    void setLifetimeMs(int ms) { m_lifetimeMs = ms; }

    const QStringList& idents() const { return Idents; }
    bool isListening() const;
    bool isServing() const { return !sckIdent.empty(); }
    // Connections open now.
    int servedCount() const { return int(sckIdent.size()); }
    // The words of the built-in list, as stored.
    static QStringList BuiltInIdents();

private slots:
    void sckRequest_ConnectionRequest();
    void sckIdent_DataArrival();
    void sckIdent_Error();

private:
    // One accepted connection and the text it sent that is not answered yet.
    struct Served {
        QTcpSocket* socket = nullptr;
        qint64 acceptedAt = 0; // on m_clock
        qint64 quietSince = 0; // on m_clock: the client's connect or its last data
        QByteArray RequestBuffer;
    };

    void answer(QTcpSocket* client);
    void endServedConnection(QTcpSocket* client);
    void endAllServed();
    void endExpired();
    void armDeadline();
    bool makeRoom();
    void acceptLater();
    // An accept failed with this errno: a want of descriptors or memory waits
    // and retries, a client's own trouble is passed over, anything else is
    // an error of the listener and ends the program.
    void sckRequest_Error(int error);
    void closeListener();
    void waitForDescriptors();
    void retryAccepting();

    QTcpServer* sckRequest;
    // In accept order, so the oldest is first and its deadline comes first.
    std::deque<Served> sckIdent;
    QElapsedTimer m_clock;
    qint64 m_lastQuietSince = 0; // of the client accepted last
    QTimer m_deadline; // the oldest connection's deadline
    QTimer m_room;     // when the connection quiet the longest may make room
    QTimer m_lifetime;
    QTimer m_acceptRetry; // accepting again once descriptors are free
    // Tells when a client waits on the listener; off while every place is
    // taken or descriptors are short. Null when not listening.
    QSocketNotifier* m_incoming = nullptr;
    QStringList Idents;
    QString m_folder;
    QHostAddress m_address = QHostAddress::Any;
    quint16 m_port = kIdentPort;
    int m_deadlineMs = kConnectionDeadlineMs;
    int m_maxConnections = kMaxConnections;
    int m_graceMs = kIdleGraceMs;
    int m_lifetimeMs = kSingleRequestLifetimeMs;
};

} // namespace tb::identd
