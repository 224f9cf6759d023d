#pragma once
// Debian's ngircd as a test fixture: a configuration written at test time
// (loopback only, no ident, DNS or PAM lookups, no included files), started
// on a free port of 127.0.0.1; and a raw IRC client that watches a channel.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <memory>

#include <QProcess>

namespace tbtest {

class Ngircd {
public:
    Ngircd() = default;
    ~Ngircd();
    Ngircd(const Ngircd&) = delete;
    Ngircd& operator=(const Ngircd&) = delete;

    // /usr/sbin/ngircd (or from PATH); empty when not installed.
    static QString executable();
    // Starts the server and waits up to 15 s until it accepts connections.
    // On failure: qWarning with ngircd's own words, false.
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString output() const;

private:
    bool launch(quint16 port);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// A plain IRC client for the tests: registers, joins, and keeps every byte
// it receives.
class IrcWatcher {
public:
    // Connects, registers as nick and waits for the welcome (10 s at most).
    bool connectAs(quint16 port, const QByteArray& nick);
    // JOIN (with key) and waits for the end of the names list.
    bool join(const QByteArray& channelAndKey);
    void send(const QByteArray& line); // CR LF added
    // Waits until the received bytes hold that text (10 s at most).
    bool waitFor(const QByteArray& text);
    // Received bytes since the last clear.
    QByteArray received() { collect(); return m_received; }
    void clear() { collect(); m_received.clear(); }
    void quit();

private:
    void collect();
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace tbtest
