// FtpsControl's control connection and the start of every operation
// (beginOperation; the frame that refuses a nested call, Operation, is in
// ftpscontrolops.cpp): connecting, TLS on the control, logging on, sending
// commands and reading replies, the wait with its time-out, a connection
// dropped while idle, the way back to the session's folder, the bounds of a
// reply and the lines that answer no command.
// The public operations, data connections and listings have files of their
// own; what they share is in ftpscontrol_p.h.

#include "core/ftpscontrol_p.h"
#include "core/inputcheck.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/socket.h>
#include <utility>

namespace tb {

namespace {

// A server line longer than this is taken as garbage rather than buffered
// without end (a listing line: see kLongestListingLine).
constexpr qsizetype kMaxLine = 1 << 20;

// "CN=..., OU=..., O=..., L=..., ST=..., C=..." with the common name first.
QString distinguishedName(const QSslCertificate& cert, bool issuer) {
    static const std::pair<QSslCertificate::SubjectInfo, const char*> kParts[] = {
        {QSslCertificate::CommonName, "CN"},          {QSslCertificate::OrganizationalUnitName, "OU"},
        {QSslCertificate::Organization, "O"},         {QSslCertificate::LocalityName, "L"},
        {QSslCertificate::StateOrProvinceName, "ST"}, {QSslCertificate::CountryName, "C"},
        {QSslCertificate::EmailAddress, "E"},
    };
    QStringList parts;
    for (const auto& [info, name] : kParts) {
        const QStringList values = issuer ? cert.issuerInfo(info) : cert.subjectInfo(info);
        for (const QString& value : values)
            parts << QLatin1String(name) + QLatin1Char('=') + value;
    }
    return parts.join(QStringLiteral(", "));
}

// Looks at the next byte the system holds for socket fd without taking it:
// above 0 when one is there, 0 when the peer closed, below 0 (errno says
// why) when none is there yet or the socket failed.
ssize_t peekByte(int fd) {
    char probe;
    return ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
}

} // namespace

// ---- construction ------------------------------------------------------------

FtpsControl::FtpsControl(QObject* parent) : QObject(parent) {
    m_trafficTimer.setSingleShot(true);
    connect(&m_trafficTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        wake();
    });
}

FtpsControl::~FtpsControl() {
    m_listingWorkers.reset();
    if (m_ctl) {
        m_ctl->disconnect(this);
        m_ctl->abort();
    }
}

void FtpsControl::setReplyLimits(int lines, qint64 bytes, int seconds) {
    m_replyLineLimit = std::max(lines, 1);
    m_replyByteLimit = std::max<qint64>(bytes, 1);
    m_replySecondsLimit = std::max(seconds, 1);
}

bool FtpsControl::Connected() const {
    return m_ctl && !m_ctlLost && m_ctl->state() == QAbstractSocket::ConnectedState;
}

// ---- small helpers -----------------------------------------------------------

void FtpsControl::fail(int code, const QString& description) {
    throw tb::Error(FtpsErrorNumber(code), description);
}

void FtpsControl::info(const QString& message) {
    toHandler([&] { emit PITrail(PIInfo, message); });
}

void FtpsControl::checkCommandText(const QString& text, const char* what) {
    if (HoldsLineBreakOrNul(text))
        fail(FtpsBadCommandText,
             QStringLiteral("The %1 holds a line break or NUL character; nothing was sent.").arg(QLatin1String(what)));
}

void FtpsControl::wake() {
    ++m_wakeups;
    if (m_loop)
        m_loop->quit();
}

void FtpsControl::traffic() {
    if (m_timeout > 0 && !m_handlerRuns)
        m_trafficTimer.start(m_timeout * 1000);
}

// Runs the nested loop until ready() holds. Throws when the control
// connection is lost or nothing moved for Timeout seconds; either closes the
// connection. ready() may throw itself.
void FtpsControl::waitUntil(const std::function<bool()>& ready) {
    m_timedOut = false;
    traffic();
    for (;;) {
        // Before ready(): it may use the connections that Abort closed.
        throwIfAborted();
        const quint64 seen = m_wakeups;
        if (ready()) {
            m_trafficTimer.stop();
            return;
        }
        throwIfAborted();
        if (m_ctlLost || !m_ctl) {
            m_trafficTimer.stop();
            const bool midReply = !m_rx.isEmpty() || m_inMultiLine;
            const QString reason = m_ctlErrorText;
            dropControl();
            if (midReply)
                fail(FtpsConnectionLost,
                     QStringLiteral("The connection to the server was lost in the middle of a reply."));
            fail(FtpsConnectionLost, reason.isEmpty()
                                         ? QStringLiteral("The connection to the server was lost.")
                                         : QStringLiteral("The connection to the server was lost: %1").arg(reason));
        }
        if (m_timedOut) {
            dropControl();
            fail(FtpsTimeout,
                 QStringLiteral("No answer from the server for %1 seconds; the connection was closed.").arg(m_timeout));
        }
        if (m_wakeups != seen)
            continue; // something happened while ready() ran (a handler spun the loop)
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
}

void FtpsControl::throwIfAborted() {
    if (!m_aborted)
        return;
    m_trafficTimer.stop();
    dropControl();
    fail(FtpsAborted, QStringLiteral("The connection to the server was closed at the operator's request."));
}

// ---- the start of an operation and the session's folder -------------------------

// A connection the server closed while we were idle is seen only when the
// event loop got to it; look at the socket itself so that the next operation
// logs on again instead of failing on a dead connection.
void FtpsControl::noticeIdleDrop() {
    if (!m_ctl)
        return;
    if (m_ctlLost || m_ctl->state() != QAbstractSocket::ConnectedState) {
        closedWhileIdle();
        return;
    }
    const int fd = int(m_ctl->socketDescriptor());
    if (fd < 0)
        return;
    ssize_t n = peekByte(fd);
    if (n > 0) {
        // Unread bytes (a last notice, a TLS close): let the socket take them.
        m_probing = true;
        m_ctl->waitForReadyRead(0);
        m_probing = false;
        if (!m_ctl)
            return; // closed while the bytes were taken
        if (m_ctlLost || m_ctl->state() != QAbstractSocket::ConnectedState) {
            closedWhileIdle();
            return;
        }
        n = peekByte(fd);
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        closedWhileIdle();
}

void FtpsControl::beginOperation() {
    noticeIdleDrop();
    // What came while idle and is still unread answers none of this
    // operation's commands.
    dropWaitingLines();
}

void FtpsControl::ensureLoggedOn(bool toFolder) {
    if (Connected())
        return;
    if (!m_autoLogon)
        fail(FtpsNotConnected, QStringLiteral("Not connected to a site; nothing was sent."));
    doLogon();
    if (toFolder)
        returnToSessionFolder();
}

// A logon lands in the server's logon folder; a name the operator picked in
// the folder the session was in must not be taken there (a DELE of a file
// that both folders hold would hit the other one).
void FtpsControl::returnToSessionFolder() {
    if (m_sessionFolder.isEmpty())
        return;
    const QString folder = m_sessionFolder;
    try {
        exchange(QStringLiteral("CWD ") + folder);
    } catch (const tb::Error& e) {
        // A lost connection (a 421 among them) says nothing of the folder:
        // the next logon tries again.
        if (e.number() != FtpsErrorNumber(FtpsServerReply) || !Connected())
            throw;
        m_sessionFolder.clear();
        toHandler([&] { emit SessionFolderLost(folder); });
        fail(FtpsFolderLost, QStringLiteral("Logged on to the site again, but the site refused to go back to the "
                                            "folder %1 (%2); the session is in the site's login folder now.")
                                 .arg(folder, e.description()));
    }
}

void FtpsControl::noteFolderChange(const QString& path) {
    if (path.isEmpty())
        return;
    if (path.startsWith(QLatin1Char('/')) || m_sessionFolder.isEmpty())
        m_sessionFolder = path;
    else if (m_sessionFolder.endsWith(QLatin1Char('/')))
        m_sessionFolder += path;
    else
        m_sessionFolder += QLatin1Char('/') + path;
}

// ---- control connection ------------------------------------------------------------

void FtpsControl::attachControl(QSslSocket* socket) {
    m_ctl = socket;
    m_ctlLost = false;
    m_ctlErrorText.clear();
    m_rx.clear();
    m_partial = Reply();
    m_inMultiLine = false;
    m_partialBytes = 0;
    m_dropLineRest = false;
    m_tlsPaused = false;
    m_replyClock.start(); // the greeting's time counts from the connection
    m_tls = false;
    connect(socket, &QSslSocket::readyRead, this, &FtpsControl::onControlReadyRead);
    connect(socket, &QSslSocket::connected, this, [this] {
        traffic();
        wake();
    });
    connect(socket, &QSslSocket::encrypted, this, [this] {
        traffic();
        wake();
    });
    connect(socket, &QSslSocket::bytesWritten, this, [this] { traffic(); });
    connect(socket, &QSslSocket::disconnected, this, &FtpsControl::onControlDisconnected);
    connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A zero wait for more bytes reports a time-out; that is no failure.
        if (!m_ctl || error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::TemporaryError)
            return;
        m_ctlErrorText = m_ctl->errorString();
        if (!m_operationRuns || m_probing) {
            closedWhileIdle();
            return;
        }
        m_ctlLost = true;
        wake();
    });
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>&) {
        // The handshake pauses (PauseOnSslErrors); the waiting code asks the
        // application and resumes or gives up.
        m_tlsPaused = true;
        wake();
    });
}

void FtpsControl::dropControl(bool graceful) {
    if (!m_ctl)
        return;
    QSslSocket* socket = m_ctl;
    m_ctl = nullptr;
    m_ctlLost = false;
    m_tls = false;
    m_inMultiLine = false;
    m_partial = Reply();
    m_partialBytes = 0;
    m_dropLineRest = false;
    m_rx.clear();
    socket->disconnect(this);
    if (graceful)
        socket->disconnectFromHost();
    else
        socket->abort();
    socket->deleteLater();
}

void FtpsControl::onControlReadyRead() {
    if (!m_ctl)
        return;
    m_rx += m_ctl->readAll();
    traffic();
    // Lines an operation's first look at the connection finds stay for it:
    // the server's notice when it closed, or lines that answer nothing.
    if (!m_operationRuns)
        reportStrayLines(false);
    wake();
}

// Only when the system holds bytes for the socket: a zero wait without any
// reports a time-out.
bool FtpsControl::readControlNow() {
    if (!m_ctl || m_ctl->state() != QAbstractSocket::ConnectedState)
        return false;
    const int fd = int(m_ctl->socketDescriptor());
    if (fd < 0 || peekByte(fd) <= 0)
        return false;
    const quint64 seen = m_wakeups;
    m_ctl->waitForReadyRead(0);
    return m_wakeups != seen;
}

void FtpsControl::onControlDisconnected() {
    if (!m_ctl)
        return;
    if (m_operationRuns && !m_probing) {
        m_ctlLost = true;
        wake();
        return;
    }
    closedWhileIdle();
}

// Lines that arrive while nothing waits for a reply (a notice before the
// server closes, say) are reported as they are.
void FtpsControl::reportStrayLines(bool includingPartial) {
    qsizetype nl;
    while ((nl = m_rx.indexOf('\n')) >= 0) {
        QByteArray line = m_rx.left(nl);
        m_rx.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        toHandler([&] { emit PITrail(PIReceived, decodeText(line)); });
    }
    if ((includingPartial && !m_rx.isEmpty()) || m_rx.size() > kMaxLine) {
        if (includingPartial)
            toHandler([&] { emit PITrail(PIReceived, decodeText(m_rx.left(kMaxLine))); });
        m_rx.clear();
    }
}

void FtpsControl::dropWaitingLines() {
    // While a multi-line reply is read, what waits belongs to it; while the
    // rest of a dropped part is still to come, the reply reader drops it.
    if (m_inMultiLine || m_dropLineRest)
        return;
    const auto tell = [this](QByteArrayView line, bool whole) {
        info(QStringLiteral("The server sent %1 that answers no command; it was dropped: \"%2\"")
                 .arg(whole ? QStringLiteral("a line") : QStringLiteral("part of a line"),
                      decodeText(line.first(std::min<qsizetype>(line.size(), 200)))));
    };
    qsizetype nl;
    while ((nl = m_rx.indexOf('\n')) >= 0) {
        QByteArrayView line(m_rx.constData(), nl);
        if (line.endsWith('\r'))
            line.chop(1);
        tell(line, true);
        m_rx.remove(0, nl + 1);
    }
    if (!m_rx.isEmpty()) {
        // Its rest would come after the command went out, as if it began
        // the reply.
        tell(m_rx, false);
        m_rx.clear();
        m_dropLineRest = true;
    }
}

void FtpsControl::closedWhileIdle() {
    if (m_ctl && m_ctl->bytesAvailable() > 0)
        m_rx += m_ctl->readAll();
    reportStrayLines(true);
    dropControl();
    toHandler([&] { emit Error(FtpsConnectionLost, QStringLiteral("The server closed the connection.")); });
}

void FtpsControl::send(const QString& line) {
    throwIfAborted();
    dropWaitingLines();
    // Every line to the server passes here, so nothing can send a CR, LF or
    // NUL that would end the line early and start another command. The
    // public operations check their values before they begin, to say which
    // one is wrong before anything is sent; this holds for what they missed
    // (a value a handler changed meanwhile) and for whatever comes later.
    checkCommandText(line, "command");
    if (!m_ctl || m_ctlLost)
        fail(FtpsConnectionLost, QStringLiteral("The connection to the server was lost."));
    m_ctl->write(line.toUtf8() + "\r\n");
    // Handed to the system at once: a line reported as sent is on its way
    // even when Abort closes the connection before the loop turns again.
    m_ctl->flush();
    traffic();
    m_replyClock.start();
    QString shown = line;
    if (line.size() > 5 && line.left(5).compare(QLatin1String("PASS "), Qt::CaseInsensitive) == 0)
        shown = line.left(4) + QStringLiteral(" ********");
    toHandler([&] { emit PITrail(PISent, shown); });
}

// Takes one whole reply out of the received bytes, reporting each of its
// lines as it goes; nothing when the reply is not complete yet.
std::optional<FtpsControl::Reply> FtpsControl::takeReply() {
    static const QRegularExpression kCodeLine(QStringLiteral("^([1-5]\\d\\d)([ -]|$)"));
    for (;;) {
        const qsizetype nl = m_rx.indexOf('\n');
        if (nl < 0) {
            if (m_rx.size() > kMaxLine) {
                dropControl();
                fail(FtpsMalformedReply,
                     QStringLiteral("The server sent an over-long line; the connection was closed."));
            }
            return std::nullopt;
        }
        QByteArray raw = m_rx.left(nl);
        m_rx.remove(0, nl + 1);
        if (m_dropLineRest) {
            m_dropLineRest = false; // reported with its start
            continue;
        }
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = decodeText(raw);
        toHandler([&] { emit PITrail(PIReceived, line); });

        if (m_inMultiLine) {
            m_partial.lines << line;
            m_partialBytes += nl + 1;
            checkReplyLimits();
            const QString code = QString::number(m_partial.code);
            if (line.startsWith(code) && (line.size() == 3 || line.at(3) == QLatin1Char(' '))) {
                m_inMultiLine = false;
                Reply done = m_partial;
                m_partial = Reply();
                return done;
            }
            continue;
        }
        const QRegularExpressionMatch m = kCodeLine.match(line);
        if (!m.hasMatch()) {
            dropControl();
            fail(FtpsMalformedReply,
                 QStringLiteral("The server sent a line without a reply code: \"%1\"; the connection was closed.")
                     .arg(line.left(200)));
        }
        Reply reply;
        reply.code = m.captured(1).toInt();
        reply.lines << line;
        if (m.captured(2) == QLatin1String("-")) {
            m_partial = reply;
            m_partialBytes = nl + 1;
            m_inMultiLine = true;
            continue;
        }
        return reply;
    }
}

void FtpsControl::checkReplyLimits() {
    QString past;
    if (m_partial.lines.size() > m_replyLineLimit)
        past = QStringLiteral("%1 lines").arg(m_replyLineLimit);
    else if (m_partialBytes > m_replyByteLimit)
        past = QStringLiteral("%1 bytes").arg(m_replyByteLimit);
    else if (m_replyClock.isValid() && m_replyClock.hasExpired(qint64(m_replySecondsLimit) * 1000))
        past = QStringLiteral("%1 seconds").arg(m_replySecondsLimit);
    if (past.isEmpty())
        return;
    // What comes next is not known to be a reply any more: the connection goes.
    const int code = m_partial.code;
    dropControl();
    fail(FtpsReplyTooLong, QStringLiteral("The server's %1 reply went on past %2 without an end; it was cut and the "
                                          "connection was closed.")
                               .arg(code)
                               .arg(past));
}

void FtpsControl::closeAfter421(const Reply& reply) {
    // The server closes the connection after a 421 (RFC 959): the next
    // operation logs on again rather than write into a closing connection.
    if (reply.code == 421)
        dropControl(true);
}

FtpsControl::Reply FtpsControl::waitReply() {
    std::optional<Reply> reply;
    waitUntil([&] {
        reply = takeReply();
        return reply.has_value();
    });
    return *reply;
}

// The next final reply (1xx replies are waited past); 4xx and 5xx throw.
FtpsControl::Reply FtpsControl::finalReply() {
    for (;;) {
        Reply reply = waitReply();
        if (reply.code < 200)
            continue;
        closeAfter421(reply);
        if (reply.code >= 400)
            fail(FtpsServerReply, reply.last());
        return reply;
    }
}

FtpsControl::Reply FtpsControl::exchange(const QString& line) {
    send(line);
    return finalReply();
}

// Waits for the TLS handshake of the control connection, asking the
// application about a certificate that did not verify.
void FtpsControl::negotiateControlTls() {
    bool asked = false;
    m_peerErrors.clear();
    m_peerCertificate = QSslCertificate();
    auto askApplication = [&](const QString& status, bool accept) {
        m_trafficTimer.stop(); // the application may ask the operator
        QPointer<QSslSocket> socket = m_ctl;
        toHandler([&] {
            emit SSLServerAuthentication(m_peerCertificate.toPem(), distinguishedName(m_peerCertificate, false),
                                         distinguishedName(m_peerCertificate, true), status, accept);
        });
        if (!socket || socket != m_ctl)
            fail(FtpsConnectionLost, QStringLiteral("The connection was closed during the TLS negotiation."));
        if (!accept)
            fail(FtpsCertificateNotAccepted, QStringLiteral("The server certificate was not accepted."));
        traffic();
    };
    try {
        waitUntil([&] {
            if (m_tlsPaused) {
                m_tlsPaused = false;
                asked = true;
                m_peerCertificate = m_ctl->peerCertificate();
                m_peerErrors = m_ctl->sslHandshakeErrors();
                const QString status = joinErrors(m_peerErrors);
                m_trafficTimer.stop(); // the application may ask the operator
                info(QStringLiteral("The server certificate could not be verified: %1").arg(status));
                toHandler([&] {
                    emit Error(FtpsCertificateUntrusted,
                               QStringLiteral("The server certificate could not be verified: %1").arg(status));
                });
                askApplication(status, false);
                m_ctl->ignoreSslErrors();
                m_ctl->resume();
            }
            return m_ctl->isEncrypted();
        });
    } catch (const tb::Error& e) {
        if (e.number() == FtpsErrorNumber(FtpsConnectionLost))
            fail(FtpsTlsFailed, QStringLiteral("The TLS negotiation failed: %1")
                                    .arg(m_ctlErrorText.isEmpty() ? e.description() : m_ctlErrorText));
        throw;
    }
    if (!asked) {
        m_peerCertificate = m_ctl->peerCertificate();
        askApplication(QStringLiteral("OK"), true);
    }
    const QSslCipher cipher = m_ctl->sessionCipher();
    info(QStringLiteral("TLS negotiated: %1, %2.").arg(cipher.protocolString(), cipher.name()));
}

void FtpsControl::doLogon() {
    if (m_remoteHost.isEmpty())
        fail(FtpsNoHost, QStringLiteral("No host to connect to (RemoteHost is empty)."));
    checkCommandText(m_user, "user name");
    checkCommandText(m_password, "password");
    dropControl();

    const bool implicitTls = m_sslStartMode == SslImplicit;
    const bool useTls = m_sslStartMode != SslNone;
    const int port = m_remotePort > 0 ? m_remotePort : (implicitTls ? 990 : 21);

    auto* socket = new QSslSocket(this);
    socket->setPauseMode(QAbstractSocket::PauseOnSslErrors);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    socket->setSslConfiguration(config);
    socket->setPeerVerifyName(m_remoteHost);
    attachControl(socket);

    try {
        info(QStringLiteral("Connecting to %1, port %2.").arg(m_remoteHost).arg(port));
        if (implicitTls)
            socket->connectToHostEncrypted(m_remoteHost, quint16(port));
        else
            socket->connectToHost(m_remoteHost, quint16(port));
        try {
            waitUntil([&] { return m_ctl->state() == QAbstractSocket::ConnectedState; });
        } catch (const tb::Error& e) {
            if (e.number() == FtpsErrorNumber(FtpsConnectionLost))
                fail(FtpsConnectFailed, QStringLiteral("Cannot connect to %1, port %2: %3")
                                            .arg(m_remoteHost)
                                            .arg(port)
                                            .arg(m_ctlErrorText.isEmpty() ? e.description() : m_ctlErrorText));
            throw;
        }
        m_peerAddress = m_ctl->peerAddress();
        info(QStringLiteral("Connected to %1.").arg(m_peerAddress.toString()));
        if (implicitTls) {
            info(QStringLiteral("Negotiating TLS."));
            negotiateControlTls();
        }
        finalReply(); // the greeting

        if (useTls && !implicitTls) {
            try {
                exchange(QStringLiteral("AUTH TLS"));
            } catch (const tb::Error& e) {
                if (e.number() == FtpsErrorNumber(FtpsServerReply))
                    fail(FtpsTlsFailed, QStringLiteral("The server refused TLS: %1").arg(e.description()));
                throw;
            }
            // Whatever came behind the 234 in plain text is no reply: once TLS
            // is up it would answer our commands in the server's name.
            readControlNow();
            if (!m_rx.isEmpty() || m_ctl->bytesAvailable() > 0) {
                dropControl();
                fail(FtpsTlsFailed, QStringLiteral("The server sent more after its 234 reply to AUTH TLS, before the "
                                                   "TLS negotiation (possible command injection); the connection "
                                                   "was closed."));
            }
            info(QStringLiteral("Negotiating TLS."));
            m_ctl->startClientEncryption();
            negotiateControlTls();
        }
        if (useTls) {
            exchange(QStringLiteral("PBSZ 0"));
            exchange(QStringLiteral("PROT P"));
            m_tls = true;
        }

        Reply reply = exchange(QStringLiteral("USER ") + m_user);
        if (reply.code == 331)
            reply = exchange(QStringLiteral("PASS ") + m_password);
        if (reply.code >= 300)
            fail(FtpsServerReply,
                 QStringLiteral("The server wants more than a user name and password: %1").arg(reply.last()));
    } catch (...) {
        dropControl();
        throw;
    }
}

void FtpsControl::sendTypeFor(bool ascii) {
    exchange(ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
}

} // namespace tb
