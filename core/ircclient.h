#pragma once
// Our own IRC client (RFC 1459 lines over TCP) with the members the chat page
// drives: set the names, Connect, wait, Join, Say, Disconnect; everything the
// server sends comes back as one plain console line each.
//
// Outgoing lines lose CR, LF and NUL and are cut to 512 bytes with their
// CR LF, at a character boundary. Incoming lines over 512 bytes are dropped
// whole; their text is read as UTF-8 (Latin-1 when not valid UTF-8) and
// loses the IRC formatting codes.

#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;

namespace tb {

// Longest line on the wire, its CR LF included.
constexpr int kIrcMaxLine = 512;
// How long WaitForConnected waits at most.
constexpr int kIrcConnectTimeoutMs = 15000;

// For tests: another connection time-out; 0 restores kIrcConnectTimeoutMs.
void SetIrcConnectTimeoutMs(int milliseconds);

// The line as sent: CR, LF and NUL dropped, cut so that it and its CR LF
// fit kIrcMaxLine bytes without splitting a UTF-8 character. Without CR LF.
QByteArray IrcWireLine(const QString& line);
// A received line's text: UTF-8 when valid, else Latin-1; formatting codes
// and other control characters removed.
QString IrcPlainText(const QByteArray& raw);

class IrcClient : public QObject {
    Q_OBJECT
public:
    explicit IrcClient(QObject* parent = nullptr);
    ~IrcClient() override;

    // Set before Connect.
    QString fullname;
    QString ident;
    QString nick;
    QString server;
    quint16 port = 6667;
    // Sent with QUIT by Disconnect.
    QString quitMessage = QStringLiteral("Tollbrook Disconnect");

    // Starts connecting (a connection still open is dropped first); NICK and
    // USER follow once the socket is up. Always true: failures come later.
    bool Connect();
    // Registered with the server (reply 001 seen) and still connected.
    bool IsConnected() const;
    // Waits in a nested event loop until the attempt is over: true on reply
    // 001; false and a reason on a socket error or close, an ERROR line, a
    // refused nickname (432, 433) or the time-out, and the socket is dropped.
    bool WaitForConnected(QString* why);
    // Sends JOIN with the text unchanged (a channel, a blank and its key) and
    // counts the channel (the part before the blank) as joined.
    bool Join(const QString& channel);
    int GetChannelCount() const { return int(m_channels.size()); }
    // The joined channel at a 0-based index; empty when out of range.
    QString GetChannelName(int index) const;
    // PRIVMSG to the channel; the line as sent also comes back on Console.
    // False when not connected (nothing sent).
    bool Say(const QString& channel, const QString& text);
    // QUIT with the quit message when connected, then the connection closed.
    void Disconnect();

signals:
    // One line of console output: "(<channel>) <nick>: <text>" for channel
    // messages, "-<nick>- <text>" for notices, the last parameter of a numeric
    // reply, "Ping? Pong!" after each PONG, any other line as received.
    void Console(const QString& line);
    // A message to a channel.
    void message(const QString& channel, const QString& user, const QString& text);
    // The connection attempt is over (registered or failed).
    void attemptOver();

private:
    void sendLine(const QString& line);
    void onConnected();
    void onReadyRead();
    void onClosed(const QString& reason);
    void handleLine(const QByteArray& raw);
    // The attempt ends: registered, or failed for that reason.
    void finishAttempt(bool registered, const QString& reason);

    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_discarding = false; // inside an over-long line, up to its LF
    bool m_registered = false;
    bool m_attemptOver = true;
    QString m_failure;
    QStringList m_channels;
};

} // namespace tb
