/*
 * An IRC client built on one QTcpSocket. Connect resets all state and opens the socket, and
 * onConnected sends NICK and USER. onReadyRead cuts the byte stream into lines, and handleLine
 * parses each one and turns it into Console and message signals. Reply 001 marks the client as
 * registered. finishAttempt ends the attempt begun by Connect and wakes the nested loop in
 * WaitForConnected. After the attempt, onClosed reports the loss of a registered connection.
 */
#include "core/ircclient.h"

#include "core/inputcheck.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

namespace tb {
namespace {

// Read on every WaitForConnected call, so a change applies to the next wait.
int g_connectTimeoutMs = kIrcConnectTimeoutMs;

bool isChannelName(const QString& target) {
    // An empty target is refused before front() is read.
    return !target.isEmpty() && QStringLiteral("#&+!").contains(target.front());
}

// Nickname replies that end a registration: none given, erroneous, in use,
// collision, temporarily unavailable.
bool isRefusedNick(int numeric) {
    return numeric == 431 || numeric == 432 || numeric == 433 || numeric == 436 || numeric == 437;
}

// Replies to a JOIN that did not take place; the channel is their second parameter.
bool isJoinRefused(int numeric) {
    return numeric == 403 || numeric == 405 || numeric == 471 || numeric == 473 || numeric == 474 ||
           numeric == 475;
}

struct IrcMessage {
    QString prefix;
    QString command;
    QStringList params; // the trailing parameter last, without its ":"
    // The part before '!' of "nick!user@host". A server prefix without '!' comes back whole.
    QString nick() const { return prefix.section(QLatin1Char('!'), 0, 0); }
    QString last() const { return params.isEmpty() ? QString() : params.last(); }
};

// Splits on single blanks: an optional ":prefix", the command, then middle parameters until one
// starting with ':' takes the rest of the line, blanks included. ":a!b@c PRIVMSG #x :hi there"
// gives prefix "a!b@c", command "PRIVMSG" and params ["#x", "hi there"].
IrcMessage parse(const QString& line) {
    IrcMessage m;
    QStringView rest(line);
    auto word = [&rest]() {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QStringView w = blank < 0 ? rest : rest.left(blank);
        rest = blank < 0 ? QStringView() : rest.mid(blank + 1);
        // Runs of blanks count as one separator, so no empty parameter is made.
        while (rest.startsWith(QLatin1Char(' ')))
            rest = rest.mid(1);
        return w.toString();
    };
    if (rest.startsWith(QLatin1Char(':'))) {
        rest = rest.mid(1);
        m.prefix = word();
    }
    // Upper-cased so that "privmsg" matches the comparisons in handleLine.
    m.command = word().toUpper();
    while (!rest.isEmpty()) {
        if (rest.startsWith(QLatin1Char(':'))) {
            m.params.append(rest.mid(1).toString());
            break;
        }
        m.params.append(word());
    }
    return m;
}

} // namespace

void SetIrcConnectTimeoutMs(int milliseconds) {
    // Zero or a negative value restores the default.
    g_connectTimeoutMs = milliseconds > 0 ? milliseconds : kIrcConnectTimeoutMs;
}

QByteArray IrcWireLine(const QString& line) {
    QByteArray bytes = line.toUtf8();
    // Removed before the length cut, so the cut counts only bytes that are actually sent.
    bytes.removeIf([](char c) { return IsLineBreakOrNul(char16_t(uchar(c))); });
    // 510 bytes, leaving two for the CR LF that callers append.
    const qsizetype room = kIrcMaxLine - 2;
    if (bytes.size() > room) {
        qsizetype cut = room;
        // Steps back over continuation bytes (10xxxxxx) so the first dropped byte starts a
        // character. If "é" (C3 A9) lies at 509 and 510, cut moves to 509 and both bytes go.
        while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80) // never inside a character
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

QString IrcPlainText(const QByteArray& raw) {
    // hasError is checked after the whole conversion, so one bad byte makes the entire line
    // Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // Moves i over at most "most" following characters that accept takes. i is left on the last
    // one taken, so the loop's ++i steps past it.
    auto skipRun = [&](qsizetype& i, auto accept, int most) {
        for (int k = 0; k < most && i + 1 < n && accept(text[i + 1]); ++k)
            ++i;
    };
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto isHex = [](QChar c) { return QStringLiteral("0123456789abcdefABCDEF").contains(c); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // "\x0304,12red" keeps "red": the two digits are skipped, then the comma and the
        // background digits. A comma is taken only after a foreground and before a digit, so
        // "\x03,5" keeps ",5".
        if (c == QChar(0x03) || c == QChar(0x04)) { // colour: digits (or hex), optionally ",background"
            const bool hex = c == QChar(0x04);
            const int most = hex ? 6 : 2;
            const qsizetype before = i;
            hex ? skipRun(i, isHex, most) : skipRun(i, isDigit, most);
            if (i > before && i + 2 < n && text[i + 1] == QLatin1Char(',') &&
                (hex ? isHex(text[i + 2]) : isDigit(text[i + 2]))) {
                ++i;
                hex ? skipRun(i, isHex, most) : skipRun(i, isDigit, most);
            }
            continue;
        }
        // A tab is Other_Control too, so it must be caught here or the next test would drop it.
        if (c == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
            continue;
        }
        if (c.category() == QChar::Other_Control) // bold, reset, reverse, italics, underline, ...
            continue;
        out += c;
    }
    return out;
}

// The socket is a child of the client. Socket errors and closes both go to onClosed, which decides
// whether they end an attempt or report a loss.
IrcClient::IrcClient(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this)) {
    connect(m_socket, &QTcpSocket::connected, this, &IrcClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &IrcClient::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        onClosed(error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("the server closed the connection")
                                                                 : m_socket->errorString());
    });
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { onClosed(QStringLiteral("the server closed the connection")); });
}

IrcClient::~IrcClient() {
    // Signals are cut first, so whatever abort emits reaches no handler of an object being
    // destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool IrcClient::Connect() {
    // m_attemptOver is set false below; only finishAttempt sets it true again.
    m_socket->abort();
    m_buffer.clear();
    m_discarding = false;
    m_registered = false;
    m_channels.clear();
    m_failure.clear();
    m_attemptOver = false;
    m_socket->connectToHost(server, port);
    return true;
}

bool IrcClient::IsConnected() const {
    return m_registered && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool IrcClient::WaitForConnected(QString* why) {
    // m_attemptOver starts true, so without a prior Connect this returns false at once.
    if (!m_attemptOver) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // finishAttempt aborts the socket and emits attemptOver, which quits the loop. The default
        // of 15000 ms reads "no answer within 15 seconds".
        connect(&timer, &QTimer::timeout, &loop, [this] {
            finishAttempt(false, QStringLiteral("no answer within %1 seconds").arg(g_connectTimeoutMs / 1000.0));
        });
        const QMetaObject::Connection done = connect(this, &IrcClient::attemptOver, &loop, &QEventLoop::quit);
        timer.start(g_connectTimeoutMs);
        if (!m_attemptOver)
            loop.exec();
        disconnect(done);
    }
    // m_failure is set only by a failed attempt.
    if (!m_registered && why)
        *why = m_failure;
    return m_registered;
}

bool IrcClient::Join(const QString& channel) {
    if (!IsConnected())
        return false;
    sendLine(QStringLiteral("JOIN ") + channel);
    // "#chan key" records "#chan". A name already held, in any case, is not added twice, and a
    // refusal reply removes it later in handleLine.
    const QString name = channel.section(QLatin1Char(' '), 0, 0).trimmed();
    if (!name.isEmpty() && !m_channels.contains(name, Qt::CaseInsensitive))
        m_channels.append(name);
    return true;
}

QString IrcClient::GetChannelName(int index) const {
    return m_channels.value(index);
}

bool IrcClient::Say(const QString& channel, const QString& text) {
    if (!IsConnected())
        return false;
    // The text shown is cut out of the bytes actually sent, after the first " :", so a shortened
    // message echoes as it went out.
    const QByteArray wire = IrcWireLine(QStringLiteral("PRIVMSG ") + channel + QStringLiteral(" :") + text);
    m_socket->write(wire + "\r\n");
    const qsizetype textAt = wire.indexOf(" :");
    const QString sent = IrcPlainText(textAt < 0 ? QByteArray() : wire.mid(textAt + 2));
    emit Console(QLatin1Char('(') + channel + QStringLiteral(") ") + nick + QStringLiteral(": ") + sent);
    return true;
}

void IrcClient::Disconnect() {
    if (!m_attemptOver) { // still registering: nothing to say goodbye to
        // A waiting WaitForConnected then returns false with the reason "disconnected".
        finishAttempt(false, QStringLiteral("disconnected"));
        return;
    }
    m_registered = false; // a close we asked for is not reported as a loss
    m_channels.clear();
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        sendLine(QStringLiteral("QUIT :") + quitMessage);
        // Pushes the QUIT out before the close begins.
        m_socket->flush();
        m_socket->disconnectFromHost();
    } else {
        m_socket->abort();
    }
}

void IrcClient::sendLine(const QString& line) {
    m_socket->write(IrcWireLine(line) + "\r\n");
}

void IrcClient::onConnected() {
    // The server answers with 001 or a refusal, and both are handled in handleLine.
    sendLine(QStringLiteral("NICK ") + nick);
    sendLine(QStringLiteral("USER ") + ident + QStringLiteral(" 0 * :") + fullname);
}

void IrcClient::onReadyRead() {
    m_buffer += m_socket->readAll();
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', from);
        if (lf < 0)
            break;
        // The length includes the LF and any CR. 510 bytes of text plus CR LF make 512 and fit;
        // 511 plus CR LF are dropped.
        const bool fits = lf + 1 - from <= kIrcMaxLine;
        const QByteArray raw = m_buffer.mid(from, lf - from);
        from = lf + 1;
        if (m_discarding) { // the rest of an over-long line
            m_discarding = false;
            continue;
        }
        if (fits)
            handleLine(raw.endsWith('\r') ? raw.chopped(1) : raw);
        if (m_buffer.isEmpty()) // the handler dropped the connection
            return;
    }
    // Only whole lines are removed; a partial line waits for the next read.
    m_buffer.remove(0, from);
    // A line that has grown past the limit without its end is dropped as it
    // comes, so the buffer stays bounded.
    if (m_buffer.size() > kIrcMaxLine) {
        m_buffer.clear();
        m_discarding = true;
    }
}

void IrcClient::onClosed(const QString& reason) {
    // During an attempt, any close ends it as a failure with that reason.
    if (!m_attemptOver) {
        finishAttempt(false, reason);
        return;
    }
    // Only a loss after registration is reported, and only once, since the flag is cleared here.
    if (m_registered) {
        m_registered = false;
        m_channels.clear();
        emit Console(QStringLiteral("Disconnected from the IRC server (") + reason + QStringLiteral(")."));
    }
}

void IrcClient::handleLine(const QByteArray& raw) {
    // Decoding and stripping come before parse, so Console and message carry plain text.
    const QString line = IrcPlainText(raw);
    if (line.trimmed().isEmpty())
        return;
    const IrcMessage m = parse(line);
    bool numericOk = false;
    // A three-character command that toInt reads is a numeric reply: "001" gives 1.
    const int numeric = m.command.size() == 3 ? m.command.toInt(&numericOk) : 0;
    if (numericOk) {
        // ":srv 001 me :Welcome" shows "Welcome".
        emit Console(m.params.isEmpty() ? line : m.last());
        if (numeric == 1) {
            m_registered = true;
            if (!m_attemptOver)
                finishAttempt(true, QString());
        } else if (isRefusedNick(numeric) && !m_registered && !m_attemptOver) {
            // After registration, a refused nickname is only shown.
            finishAttempt(false, m.last());
        } else if (isJoinRefused(numeric) && m.params.size() > 1) {
            // ":srv 474 me #x :Cannot join" removes "#x", so GetChannelCount no longer counts it.
            m_channels.removeIf([&](const QString& c) { return c.compare(m.params[1], Qt::CaseInsensitive) == 0; });
        }
        return;
    }
    if (m.command == QLatin1String("PING")) {
        // The PING token is echoed back unchanged.
        sendLine(QStringLiteral("PONG :") + m.last());
        emit Console(QStringLiteral("Ping? Pong!"));
    } else if (m.command == QLatin1String("PRIVMSG") && m.params.size() >= 2 && isChannelName(m.params[0])) {
        // A PRIVMSG to a non-channel target fails the test above and is shown by the last branch
        // as received.
        emit Console(QLatin1Char('(') + m.params[0] + QStringLiteral(") ") + m.nick() + QStringLiteral(": ") +
                     m.last());
        emit message(m.params[0], m.nick(), m.last());
    } else if (m.command == QLatin1String("NOTICE") && m.params.size() >= 2) {
        emit Console(QLatin1Char('-') + m.nick() + QStringLiteral("- ") + m.last());
    } else {
        emit Console(line);
        // Only an ERROR seen during registration ends the attempt here.
        if (m.command == QLatin1String("ERROR") && !m_attemptOver)
            finishAttempt(false, m.last());
    }
}

void IrcClient::finishAttempt(bool registered, const QString& reason) {
    // The flag is set and m_registered cleared before abort, so any close that abort raises finds
    // nothing to do in onClosed.
    m_attemptOver = true;
    if (!registered) {
        m_failure = reason;
        m_registered = false;
        m_channels.clear();
        m_buffer.clear();
        m_socket->abort();
    }
    // Emitted on success and failure alike; this is what quits WaitForConnected's loop.
    emit attemptOver();
}

} // namespace tb
