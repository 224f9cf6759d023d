/*
 * Runs a private ngircd for tests and talks IRC to it. start writes files into a fresh temporary
 * folder and tries up to three free loopback ports through launch, which starts the server and
 * counts it ready once a TCP connect to the port succeeds. All attempts append to one output file,
 * which output reads. IrcWatcher is a blocking client: each of its waits pumps the socket through
 * collect, which also answers the server's PINGs.
 */
#include "tests/support/ngircd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace tbtest {

namespace {
constexpr int kStartTimeoutMs = 15000;
constexpr int kWaitMs = 10000;

// Returns 0 when listening fails, which start counts as a failed attempt.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
} // namespace

Ngircd::~Ngircd() {
    stop();
}

// /usr/sbin and /sbin are tried only when PATH has no ngircd.
QString Ngircd::executable() {
    const QString name = QStringLiteral("ngircd");
    const QString inPath = QStandardPaths::findExecutable(name);
    return inPath.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : inPath;
}

bool Ngircd::start() {
    stop();
    if (executable().isEmpty()) {
        qWarning("Ngircd: ngircd is not installed");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    // include must exist because the configuration names it as IncludeDir; it stays empty.
    if (!m_dir->isValid() || !QDir(m_dir->path()).mkpath(QStringLiteral("include"))) {
        qWarning("Ngircd: no temporary folder");
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) { // another program may take the free port first
        const quint16 port = freePort();
        if (port != 0 && launch(port)) {
            m_port = port;
            return true;
        }
    }
    qWarning("Ngircd: not listening; its output:\n%s", qPrintable(output()));
    stop();
    return false;
}

// Each attempt rewrites ngircd.conf with its own port; a failed attempt leaves m_process empty,
// and the Append mode below keeps every attempt's output.
bool Ngircd::launch(quint16 port) {
    const QString conf = m_dir->filePath(QStringLiteral("ngircd.conf"));
    const QStringList lines = {
        QStringLiteral("[Global]"),
        QStringLiteral("Name = irc.tollbrook.test"),
        QStringLiteral("Info = Tollbrook test server"),
        QStringLiteral("AdminInfo1 = Tollbrook tests"),
        QStringLiteral("AdminInfo2 = 127.0.0.1"),
        QStringLiteral("AdminEMail = tests@tollbrook.test"),
        QStringLiteral("Listen = 127.0.0.1"),
        QStringLiteral("Ports = %1").arg(port),
        QStringLiteral("MotdPhrase = \"Tollbrook test server\""),
        QStringLiteral("PidFile = ") + m_dir->filePath(QStringLiteral("ngircd.pid")),
        QStringLiteral("[Limits]"),
        QStringLiteral("MaxConnectionsIP = 0"),
        QStringLiteral("MaxNickLength = 9"),
        QStringLiteral("MaxPenaltyTime = 0"), // no throttling of the tests' quick commands
        QStringLiteral("[Options]"),
        QStringLiteral("Ident = no"),
        QStringLiteral("DNS = no"),
        QStringLiteral("PAM = no"),
        QStringLiteral("IncludeDir = ") + m_dir->filePath(QStringLiteral("include")),
    };
    QSaveFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!f.commit())
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir->filePath(QStringLiteral("ngircd.out")), QIODevice::Append);
    m_process->start(executable(), {QStringLiteral("-n"), QStringLiteral("-f"), conf});
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_process.reset();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Each round tries a 200 ms connect, then waits up to 100 ms for the process to end, which
    // paces the tries and stops the loop once ngircd exits.
    while (clock.elapsed() < kStartTimeoutMs && m_process->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        m_process->waitForFinished(100);
    }
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    return false;
}

// terminate lets ngircd shut down by itself; kill follows only after 5 s without an end.
void Ngircd::stop() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    m_port = 0;
}

QString Ngircd::output() const {
    if (!m_dir)
        return {};
    QFile f(m_dir->filePath(QStringLiteral("ngircd.out")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void IrcWatcher::collect() {
    m_received += m_socket.readAll();
    // Answer the server's PING so the watcher stays as long as the test.
    qsizetype at = 0;
    // A PING counts only at the start of a line, and one still missing its CR LF is left for a
    // later call. Example: "PING :abc\r\n" gives at 0, end 9, and mid(6, 3) writes "PONG :abc".
    while ((at = m_received.indexOf("PING :", at)) >= 0) {
        if (at == 0 || m_received[at - 1] == '\n') {
            const qsizetype end = m_received.indexOf("\r\n", at);
            if (end < 0)
                break;
            m_socket.write("PONG :" + m_received.mid(at + 6, end - at - 6) + "\r\n");
        }
        at += 6;
    }
}

// The spaces around 001 and the nick keep the match from landing inside another number or a longer
// nick.
bool IrcWatcher::connectAs(quint16 port, const QByteArray& nick) {
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(kWaitMs))
        return false;
    send("NICK " + nick);
    send("USER " + nick + " 0 * :" + nick);
    return waitFor(" 001 " + nick + " ");
}

bool IrcWatcher::join(const QByteArray& channelAndKey) {
    send("JOIN " + channelAndKey);
    return waitFor(" 366 ");
}

void IrcWatcher::send(const QByteArray& line) {
    m_socket.write(line + "\r\n");
    m_socket.flush();
}

// qWaitFor runs the event loop between tries; the text is searched in every byte since the last
// clear, so text that came before the call matches at once.
bool IrcWatcher::waitFor(const QByteArray& text) {
    return QTest::qWaitFor([&] {
        collect();
        return m_received.contains(text);
    }, kWaitMs);
}

// Does nothing when not connected, so a second call or one after a failed connect is harmless.
void IrcWatcher::quit() {
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        send("QUIT :done");
        m_socket.disconnectFromHost();
    }
}

} // namespace tbtest
