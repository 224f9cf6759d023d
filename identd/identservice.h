#pragma once
// The ident service (RFC 1413): answers one query per connection with a
// USERID reply naming the fixed user name or a name picked from idents.txt
// (or the built-in list). One connection is served at a time; in daemon mode
// the listener stays open after each answer, otherwise the program ends after
// the first one.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

namespace tb::identd {

constexpr quint16 kIdentPort = 113;
// A query reaching this length without a CR is not a query.
constexpr int kMaxRequestLength = 30;
// A served connection that sends nothing for this long is closed.
constexpr int kIdleTimeoutMs = 30000;

// The hidden window that owns the two sockets and the list of reply names.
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
    // Closes the listener, then the served connection.
    void EndIdentD();
    // Closes the served connection, then the listener, and ends the program.
    void Form_Unload();
    // Closes the served connection, then the listener; errors are ignored.
    void CloseSockets();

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
    void setIdleTimeoutMs(int ms) { m_idleMs = ms; }

    const QStringList& idents() const { return Idents; }
    bool isListening() const;
    bool isServing() const { return !sckIdent.isNull(); }
    // The words of the built-in list, as stored.
    static QStringList BuiltInIdents();

private slots:
    void sckRequest_ConnectionRequest();
    void sckIdent_DataArrival();
    void sckIdent_Error();
    void sckRequest_Error();

private:
    void endServedConnection();

    QTcpServer* sckRequest;
    QPointer<QTcpSocket> sckIdent;
    QTimer m_idle;
    QByteArray RequestBuffer;
    QStringList Idents;
    QString m_folder;
    QHostAddress m_address = QHostAddress::Any;
    quint16 m_port = kIdentPort;
    int m_idleMs = kIdleTimeoutMs;
};

} // namespace tb::identd
