#include "core/ftpscontrol.h"

#include "core/blockingwork.h"
#include "core/listparser.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <sys/socket.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace tb {

namespace {

// A server line longer than this is taken as garbage rather than buffered
// without end (a listing line: see kLongestListingLine).
constexpr qsizetype kMaxLine = 1 << 20;

// The most read from a data connection at once: what it holds is taken in
// pieces that stay in the cache while they are worked on.
constexpr qint64 kReadPiece = 256 * 1024;

// A listing is read on a few threads (see listingThreads), in jobs of at
// most about this many bytes of whole lines (and whatever is there when the
// data pauses).
constexpr int kMostListingThreads = 3;
constexpr size_t kSpareJobs = 8;
constexpr qsizetype kListingJob = 256 * 1024;
// One thread more reads while the control's thread waits for a job (reading
// is far enough ahead, or the data has ended): its processor is idle then.
constexpr int kListingHelpers = 1;

// The listing threads for the processors this process may use: one is
// left to the control's thread, which reads and hands on, and one to the
// rest of the machine. A thread more than that shares a processor with
// another, by turns of a few milliseconds, and as jobs come back in order,
// a job whose thread waits for its turn holds up every job after it (with
// three threads on four processors, a listing handed on entry by entry took
// 0.5 to 1.3 ms longer than with two, one into the browser grid as long).
// More than three did not help.
int listingThreads() {
    return std::clamp(QThread::idealThreadCount() - 2, 1, kMostListingThreads);
}

bool holdsLineBreakOrNul(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(u'\0'));
}

QStringView withoutLineEnd(QStringView line) {
    while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.chop(1);
    return line;
}

// Whether every byte is below 0x80; eight at a time.
bool isAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    quint64 bits = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        bits |= word;
    }
    for (; p < end; ++p)
        bits |= quint8(*p);
    return (bits & Q_UINT64_C(0x8080808080808080)) == 0;
}

// Server text is taken as UTF-8 when it is valid UTF-8, else as Latin-1.
// ASCII reads the same either way and is widened without the decoder.
QString decodeText(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// The date of a listing entry as DirList hands it on, given to take as
// parts to join: the listed parts with one blank between them; for
// DOS-style lines (no permissions, a date like MM-DD-YY) the date alone, a
// four-digit year cut to two. Both listing paths read dates through here.
template <typename Take> void listedTime(const ListFields& fields, Take&& take) {
    const QStringView* time = fields.time;
    if (!time[2].isNull()) {
        take({time[0], u" ", time[1], u" ", time[2]});
    } else if (fields.permissions.isEmpty() && time[0].size() >= 6 && time[0][2] == u'-' && time[0][5] == u'-') {
        const QStringView date = time[0];
        if (date.size() == 10)
            take({date.first(6), date.last(2)});
        else
            take({date});
    } else {
        take({time[0], u" ", time[1]});
    }
}

// The entry of one decoded listing line (without its LF; a CR at its end
// dropped) as FtpsControl::listingLine reads it; false for lines that are no
// entry.
bool readListingLine(QStringView line, ListedEntry& entry) {
    if (line.startsWith(u"total ", Qt::CaseInsensitive))
        return false;
    const QStringView text = withoutLineEnd(line);
    const std::optional<ListFields> fields = ParseListFields(text);
    if (!fields)
        return false;
    entry.dirEntry = text;
    entry.fileName = fields->fileName;
    entry.isDir = fields->isDir;
    entry.fileSize = fields->fileSize;
    listedTime(*fields, [&entry](std::initializer_list<QStringView> parts) { entry.setFileTime(parts); });
    return true;
}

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

QString joinErrors(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    return texts.join(QStringLiteral("; "));
}

// Looks at the next byte the system holds for socket fd without taking it:
// above 0 when one is there, 0 when the peer closed, below 0 (errno says
// why) when none is there yet or the socket failed.
ssize_t peekByte(int fd) {
    char probe;
    return ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
}

} // namespace

void ListedEntry::setFileTime(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (QStringView part : parts)
        size += part.size();
    if (size > qsizetype(std::size(m_time))) {
        m_timeLong.clear();
        m_timeLong.reserve(size);
        for (QStringView part : parts)
            m_timeLong.append(part);
        m_timeSize = -1;
        return;
    }
    char16_t* out = m_time;
    for (QStringView part : parts) {
        std::copy(part.utf16(), part.utf16() + part.size(), out);
        out += part.size();
    }
    m_timeSize = size;
}

template <typename Char> qsizetype ListedLine::usualFileTime(Char* out, qsizetype room) const {
    // "Mar 7 12:34": the three parts joined by one blank, as the rule
    // below has it; they are a few ASCII characters each (the parser
    // checked them).
    const ListSpan* time = fields.time;
    if (time[2].size < 0 || time[0].size + time[1].size + time[2].size + 2 > room)
        return -1;
    Char* const start = out;
    line.visit([&](auto text) {
        for (int k = 0; k < 3; ++k) {
            if (k)
                *out++ = Char(' ');
            for (qsizetype i = 0; i < time[k].size; ++i) {
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    *out++ = Char(text[time[k].begin + i].unicode());
                else
                    *out++ = Char(uchar(text.data()[time[k].begin + i]));
            }
        }
    });
    return out - start;
}

template qsizetype ListedLine::usualFileTime<char>(char*, qsizetype) const;
template qsizetype ListedLine::usualFileTime<char16_t>(char16_t*, qsizetype) const;

void ListedLine::setFileTime() const {
    m_timeSize = usualFileTime(m_time, qsizetype(std::size(m_time)));
    if (m_timeSize >= 0)
        return;
    // The parts the date rule looks at are a few ASCII characters each (the
    // parser checked them): widened, they go through the rule of both
    // listing paths.
    char16_t wide[4][12];
    ListFields f;
    auto widen = [this, &wide](ListSpan span, int k) -> QStringView {
        if (span.size < 0)
            return {};
        const qsizetype n = std::min<qsizetype>(span.size, qsizetype(std::size(wide[k])));
        line.visit([&](auto text) {
            for (qsizetype i = 0; i < n; ++i) {
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    wide[k][i] = text[span.begin + i].unicode();
                else
                    wide[k][i] = char16_t(uchar(text.data()[span.begin + i]));
            }
        });
        return QStringView(wide[k], n);
    };
    for (int k = 0; k < 3; ++k)
        f.time[k] = widen(fields.time[k], k);
    f.permissions = widen(fields.permissions, 3);
    char16_t* out = m_time;
    listedTime(f, [&out, this](std::initializer_list<QStringView> parts) {
        for (QStringView part : parts)
            for (QChar c : part)
                if (out < std::end(m_time))
                    *out++ = c.unicode();
    });
    m_timeSize = out - m_time;
}

// ---- helper types ----------------------------------------------------------

// Marks the control busy for the lifetime of one public operation, and the
// application as in blocking work.
class FtpsControl::Operation {
public:
    explicit Operation(FtpsControl* control) : m_control(control) {
        if (m_control->m_busy)
            m_control->fail(FtpsBusy, QStringLiteral("Another operation is in progress; nothing was sent."));
        m_control->m_busy = true;
    }
    ~Operation() { m_control->m_busy = false; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    FtpsControl* m_control;
    BlockingWork m_blocking;
};

// Pauses the inactivity time-out of the operation in progress while an event
// handler of the application runs: a handler may hold a modal box open (an
// error inside a listing, a failed log-file write) far longer than Timeout,
// and the session must still be there when the operator closes it. The time
// starts afresh when the outermost handler returns. Outside an operation
// nothing is paused, so a command that a handler starts then has its own
// time-out.
class FtpsControl::HandlerPause {
public:
    explicit HandlerPause(FtpsControl* control) : m_control(control) {
        if (!m_control->m_busy || m_control->m_handlerRuns)
            return;
        m_owner = true;
        m_control->m_handlerRuns = true;
        m_control->m_trafficTimer.stop();
    }
    ~HandlerPause() {
        if (!m_owner)
            return;
        m_control->m_handlerRuns = false;
        if (m_control->m_busy)
            m_control->traffic();
    }
    HandlerPause(const HandlerPause&) = delete;
    HandlerPause& operator=(const HandlerPause&) = delete;

private:
    FtpsControl* m_control;
    bool m_owner = false;
};

template <typename Emit> void FtpsControl::toHandler(Emit&& emitEvent) {
    // Entries received before whatever happens now are handed on first.
    if (m_listingWorkers && !m_handingOn && m_listingWorkers->outstanding())
        takeListedWork(true);
    const HandlerPause pause(this);
    emitEvent();
}

// The listening socket of an active data connection; hands out QSslSockets
// so that the accepted connection can be protected.
class FtpsControl::ActiveListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

struct FtpsControl::Transfer {
    bool listing = true;
    bool ascii = false;
    QSaveFile* file = nullptr;
    QSslSocket* data = nullptr;
    ActiveListener* listener = nullptr;
    bool dataEnded = false; // the server closed the data connection
    bool encrypted = false; // the data connection's TLS handshake completed
    bool ended = false;     // EndTransfer was emitted
    QString dataError;
    bool pendingCR = false;  // ASCII: a CR ended the last chunk
    QByteArray buffer;       // the last read; listing: after the start of a line that it did not finish
    qsizetype noLineEnd = 0; // listing: the bytes at the front of buffer known to hold no LF
    bool skipLine = false;   // listing: the line being received is too long; its rest is dropped
    bool startSeen = false;  // listing: the data's first bytes were checked for a byte-order mark
    qint64 bytes = 0;
    bool started = false;
};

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
    if (holdsLineBreakOrNul(text))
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
        const quint64 seen = m_wakeups;
        if (ready()) {
            m_trafficTimer.stop();
            return;
        }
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

// ---- the operation frame -----------------------------------------------------------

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
}

void FtpsControl::ensureLoggedOn() {
    if (Connected())
        return;
    if (!m_autoLogon)
        fail(FtpsNotConnected, QStringLiteral("Not connected to a site; nothing was sent."));
    doLogon();
}

// ---- control connection ------------------------------------------------------------

void FtpsControl::attachControl(QSslSocket* socket) {
    m_ctl = socket;
    m_ctlLost = false;
    m_ctlErrorText.clear();
    m_rx.clear();
    m_partial = Reply();
    m_inMultiLine = false;
    m_tlsPaused = false;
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
        if (!m_busy || m_probing) {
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
    if (!m_busy || m_probing)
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
    if (m_busy && !m_probing) {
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

void FtpsControl::closedWhileIdle() {
    if (m_ctl && m_ctl->bytesAvailable() > 0)
        m_rx += m_ctl->readAll();
    reportStrayLines(true);
    dropControl();
    toHandler([&] { emit Error(FtpsConnectionLost, QStringLiteral("The server closed the connection.")); });
}

void FtpsControl::send(const QString& line) {
    if (!m_ctl || m_ctlLost)
        fail(FtpsConnectionLost, QStringLiteral("The connection to the server was lost."));
    m_ctl->write(line.toUtf8() + "\r\n");
    traffic();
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
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = decodeText(raw);
        toHandler([&] { emit PITrail(PIReceived, line); });

        if (m_inMultiLine) {
            m_partial.lines << line;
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
            m_inMultiLine = true;
            continue;
        }
        return reply;
    }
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

// ---- public operations ---------------------------------------------------------------

void FtpsControl::Logon() {
    Operation op(this);
    beginOperation();
    doLogon();
}

void FtpsControl::Logoff() {
    Operation op(this);
    beginOperation();
    if (!Connected()) {
        dropControl();
        return;
    }
    try {
        exchange(QStringLiteral("QUIT"));
    } catch (const tb::Error& e) {
        dropControl();
        if (e.number() == FtpsErrorNumber(FtpsConnectionLost))
            return; // the server closed first: that is what QUIT asks for
        throw;
    }
    dropControl(true);
}

void FtpsControl::Command(const QString& line) {
    Operation op(this);
    checkCommandText(line, "command");
    beginOperation();
    ensureLoggedOn();
    toHandler([&] { emit CommandGoesOut(); });
    exchange(line);
}

QString FtpsControl::RemotePath() {
    Operation op(this);
    beginOperation();
    if (!Connected())
        return QString();
    const Reply reply = exchange(QStringLiteral("PWD"));
    // 257 "<dir>" ...; a quote inside the name is doubled.
    const QString text = reply.last().mid(4);
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (reply.code != 257 || open < 0)
        fail(FtpsMalformedReply,
             QStringLiteral("The server's answer to PWD names no directory: \"%1\"").arg(reply.last()));
    QString dir;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('"')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                dir += QLatin1Char('"');
                ++i;
                continue;
            }
            return dir;
        }
        dir += text.at(i);
    }
    fail(FtpsMalformedReply, QStringLiteral("The server's answer to PWD names no directory: \"%1\"").arg(reply.last()));
}

void FtpsControl::setRemotePath(const QString& path) {
    Operation op(this);
    checkCommandText(path, "remote path");
    if (path.isEmpty())
        return;
    beginOperation();
    ensureLoggedOn();
    exchange(QStringLiteral("CWD ") + path);
}

void FtpsControl::ListDirectoryLong() {
    Operation op(this);
    checkCommandText(m_remoteFile, "remote file");
    beginOperation();
    ensureLoggedOn();
    Transfer transfer;
    transfer.listing = true;
    runTransfer(m_remoteFile.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + m_remoteFile, transfer);
}

void FtpsControl::Download() {
    Operation op(this);
    checkCommandText(m_remoteFile, "remote file");
    if (m_remoteFile.isEmpty())
        fail(FtpsNoRemoteFile, QStringLiteral("No remote file to download (RemoteFile is empty)."));
    if (m_localFile.isEmpty())
        fail(FtpsLocalFile, QStringLiteral("No local file to download into (LocalFile is empty)."));
    if (!m_overwrite && QFile::exists(m_localFile))
        fail(FtpsLocalFile, QStringLiteral("The local file %1 exists already.").arg(m_localFile));
    beginOperation();
    ensureLoggedOn();

    QSaveFile file(m_localFile);
    if (!file.open(QIODevice::WriteOnly))
        fail(FtpsLocalFile, QStringLiteral("Cannot write the local file %1: %2").arg(m_localFile, file.errorString()));
    Transfer transfer;
    transfer.listing = false;
    transfer.ascii = m_transferMode == TransferAscii;
    transfer.file = &file;
    sendTypeFor(transfer.ascii);
    runTransfer(QStringLiteral("RETR ") + m_remoteFile, transfer);
    if (!file.commit())
        fail(FtpsLocalFile, QStringLiteral("Cannot write the local file %1: %2").arg(m_localFile, file.errorString()));
}

// ---- data connections --------------------------------------------------------------

QSslConfiguration FtpsControl::dataTlsConfiguration() const {
    QSslConfiguration config = m_ctl->sslConfiguration();
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // Resume the control connection's session: servers may insist on it.
    config.setSessionTicket(m_ctl->sslConfiguration().sessionTicket());
    return config;
}

void FtpsControl::openDataConnection(Transfer& t) {
    // Data connections go to the control connection's peer, whatever
    // address the server names.
    bool v4 = false;
    const quint32 v4Address = m_peerAddress.toIPv4Address(&v4);
    const QHostAddress peer = v4 ? QHostAddress(v4Address) : m_peerAddress;

    if (!m_passive) {
        t.listener = new ActiveListener(this);
        const QHostAddress local = m_ctl->localAddress();
        if (!t.listener->listen(local, 0))
            fail(FtpsDataConnection, QStringLiteral("Cannot listen for the data connection on %1: %2")
                                         .arg(local.toString(), t.listener->errorString()));
        connect(t.listener, &QTcpServer::newConnection, this, [this] { wake(); });
        const quint16 port = t.listener->serverPort();
        bool localV4 = false;
        const quint32 a = local.toIPv4Address(&localV4);
        info(QStringLiteral("Waiting for the data connection on %1, port %2.").arg(local.toString()).arg(port));
        if (localV4)
            exchange(QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                         .arg(a >> 24)
                         .arg((a >> 16) & 0xff)
                         .arg((a >> 8) & 0xff)
                         .arg(a & 0xff)
                         .arg(port >> 8)
                         .arg(port & 0xff));
        else
            exchange(QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port));
        return;
    }

    quint16 port = 0;
    if (!v4) {
        const Reply reply = exchange(QStringLiteral("EPSV"));
        static const QRegularExpression kEpsv(QStringLiteral("\\((.)\\1\\1(\\d{1,5})\\1\\)"));
        const QRegularExpressionMatch m = kEpsv.match(reply.last());
        const uint p = m.hasMatch() ? m.captured(2).toUInt() : 0;
        if (p == 0 || p > 65535)
            fail(FtpsMalformedReply,
                 QStringLiteral("The server's answer to EPSV names no port: \"%1\"").arg(reply.last()));
        port = quint16(p);
    } else {
        const Reply reply = exchange(QStringLiteral("PASV"));
        static const QRegularExpression kPasv(
            QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
        const QRegularExpressionMatch m = kPasv.match(reply.last());
        bool sane = m.hasMatch();
        for (int i = 1; sane && i <= 6; ++i)
            sane = m.captured(i).toInt() <= 255;
        const int p = sane ? m.captured(5).toInt() * 256 + m.captured(6).toInt() : 0;
        if (p == 0)
            fail(FtpsMalformedReply,
                 QStringLiteral("The server's answer to PASV names no address and port: \"%1\"").arg(reply.last()));
        port = quint16(p);
        const QString named =
            QStringLiteral("%1.%2.%3.%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
        if (QHostAddress(named) != peer)
            info(QStringLiteral("The server named %1 for the data connection; connecting to %2 instead.")
                     .arg(named, peer.toString()));
    }
    info(QStringLiteral("Opening the data connection to %1, port %2.").arg(peer.toString()).arg(port));
    t.data = new QSslSocket(this);
    watchData(t);
    if (m_tls) {
        t.data->setSslConfiguration(dataTlsConfiguration());
        t.data->connectToHostEncrypted(peer.toString(), port, m_remoteHost);
    } else {
        // Plain data is read straight from the system into the transfer's
        // buffer, without a copy in the socket's own buffer.
        t.data->connectToHost(peer, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    QSslSocket* data = t.data;
    // A connection the server closes at once counts as made: what it carried is judged later.
    waitUntil([&] { return data->state() == QAbstractSocket::ConnectedState || !t.dataError.isEmpty() || t.dataEnded; });
    if (!t.dataError.isEmpty())
        fail(FtpsDataConnection, t.dataError);
}

void FtpsControl::watchData(Transfer& t) {
    QSslSocket* socket = t.data;
    // The socket's own buffer stays small (the rest waits in the system):
    // its memory is used again and again instead of always fresh.
    socket->setReadBufferSize(4 * kReadPiece);
    auto moved = [this] {
        traffic();
        wake();
    };
    connect(socket, &QSslSocket::readyRead, this, moved);
    connect(socket, &QSslSocket::connected, this, moved);
    connect(socket, &QSslSocket::encrypted, this, [moved, &t] {
        t.encrypted = true;
        moved();
    });
    connect(socket, &QSslSocket::disconnected, this, [this, &t] {
        t.dataEnded = true;
        wake();
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, &t, socket](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            t.dataEnded = true;
        else if (t.dataError.isEmpty())
            t.dataError = QStringLiteral("The data connection failed: %1").arg(socket->errorString());
        wake();
    });
    connect(socket, &QSslSocket::sslErrors, this, [this, &t, socket](const QList<QSslError>& errors) {
        // The data connection shows the control connection's certificate,
        // which was verified or accepted there; a resumed session may show
        // none at all.
        const QSslCertificate cert = socket->peerCertificate();
        if (cert.isNull() || cert == m_peerCertificate) {
            socket->ignoreSslErrors();
            return;
        }
        t.dataError = QStringLiteral("The data connection shows another certificate than the control "
                                     "connection: %1")
                          .arg(joinErrors(errors));
    });
}

void FtpsControl::acceptActiveConnection(Transfer& t) {
    if (t.data || !t.listener || !t.listener->hasPendingConnections())
        return;
    auto* socket = static_cast<QSslSocket*>(t.listener->nextPendingConnection());
    if (!socket->peerAddress().isEqual(m_peerAddress, QHostAddress::ConvertV4MappedToIPv4)) {
        info(QStringLiteral("Refused a data connection from %1.").arg(socket->peerAddress().toString()));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    t.data = socket;
    watchData(t);
    if (m_tls) {
        socket->setSslConfiguration(dataTlsConfiguration());
        socket->setPeerVerifyName(m_remoteHost);
        socket->startClientEncryption();
    }
    t.listener->close();
}

void FtpsControl::drainData(Transfer& t) {
    if (!t.data)
        return;
    // Everything the socket holds now, a bounded piece at a time, each
    // copied once out of the socket into a buffer kept for the whole
    // transfer (a listing's unfinished line stays at its front).
    // An unbuffered socket (plain data) is read until the system has no
    // more: only a read sees the end of the data there.
    const bool unbuffered = t.data->openMode() & QIODevice::Unbuffered;
    const bool threaded = t.listing && listedOnThreads();
    for (qint64 available;
         (available = unbuffered && !t.dataEnded ? kReadPiece
                                                 : std::min<qint64>(t.data->bytesAvailable(), kReadPiece)) > 0;) {
        qsizetype kept = t.listing ? t.buffer.size() : 0;
        t.buffer.resize(kept + qsizetype(available));
        const qint64 got = t.data->read(t.buffer.data() + kept, available);
        t.buffer.resize(kept + qsizetype(std::max<qint64>(got, 0)));
        if (got < 0 && unbuffered) {
            // The end of the data; a broken connection is told as the
            // buffered socket tells it.
            const QAbstractSocket::SocketError e = t.data->error();
            if (e != QAbstractSocket::RemoteHostClosedError && e != QAbstractSocket::UnknownSocketError &&
                t.dataError.isEmpty())
                t.dataError = QStringLiteral("The data connection failed: %1").arg(t.data->errorString());
            t.dataEnded = true;
        }
        if (got <= 0)
            break;
        if (!t.started) {
            t.started = true;
            toHandler([&] { emit StartTransfer(); });
        }
        t.bytes += got;
        if (t.listing)
            kept = trimListing(t, kept);
        if (threaded) {
            if (t.buffer.size() >= kListingJob)
                handOffListing(t, false);
        } else if (t.listing) {
            takeListing(t, kept);
        } else {
            takeDownload(t);
        }
    }
    if (threaded) {
        // What came goes to the threads now, as nothing more is there; the
        // entries done are handed on (all of them once the data is over).
        handOffListing(t, false);
        takeListedWork(t.dataEnded || !t.dataError.isEmpty());
    }
}

void FtpsControl::takeListing(Transfer& t, qsizetype kept) {
    char* const begin = t.buffer.data();
    const char* const end = begin + t.buffer.size();
    // Only the new bytes can hold the line end that finishes the kept line.
    const char* lastLF = end;
    while (lastLF > begin + kept && lastLF[-1] != '\n')
        --lastLF;
    if (lastLF > begin + kept) {
        sinkListing({}, QByteArrayView(begin, lastLF - begin));
        // The rest moves to the front; the buffer keeps its room.
        const qsizetype rest = end - lastLF;
        std::memmove(begin, lastLF, size_t(rest));
        t.buffer.resize(rest);
    }
    if (t.buffer.size() > kLongestListingLine) {
        t.buffer.resize(0);
        t.skipLine = true;
    }
}

// Keeps from the listing's readers what ParseListing never reads as a line:
// a byte-order mark that begins the data, and the rest of a line found
// longer than kLongestListingLine (up to and with its LF). Returns where in
// the buffer the bytes not yet looked at for a line end begin.
qsizetype FtpsControl::trimListing(Transfer& t, qsizetype kept) {
    if (t.skipLine) {
        const qsizetype lf = t.buffer.indexOf('\n', kept);
        t.buffer.remove(kept, (lf < 0 ? t.buffer.size() : lf + 1) - kept);
        t.skipLine = lf < 0;
        t.noLineEnd = std::min(t.noLineEnd, kept);
    }
    if (!t.startSeen) {
        // The mark may come a byte at a time.
        const QByteArrayView mark("\xEF\xBB\xBF");
        if (t.buffer.size() < mark.size() && mark.startsWith(QByteArrayView(t.buffer)))
            return kept;
        t.startSeen = true;
        if (t.buffer.startsWith(mark)) {
            t.buffer.remove(0, mark.size());
            t.noLineEnd = 0;
            kept = 0;
        }
    }
    return kept;
}

void FtpsControl::takeDownload(Transfer& t) {
    QByteArray out;
    QByteArrayView chunk = t.buffer;
    if (t.ascii) {
        // CR LF on the wire becomes LF; a CR at the end of a chunk waits
        // for the next byte.
        out.reserve(chunk.size() + 1);
        for (const char c : chunk) {
            if (t.pendingCR) {
                t.pendingCR = false;
                if (c != '\n')
                    out += '\r';
            }
            if (c == '\r')
                t.pendingCR = true;
            else
                out += c;
        }
        chunk = out;
    }
    if (t.file->write(chunk.data(), chunk.size()) != chunk.size() && t.dataError.isEmpty())
        t.dataError = QStringLiteral("Cannot write the local file %1: %2").arg(m_localFile, t.file->errorString());
}

void FtpsControl::finishData(Transfer& t) {
    if (t.listing) {
        // The last line, without a line end.
        if (listedOnThreads()) {
            handOffListing(t, true);
            takeListedWork(true);
        } else if (!t.buffer.isEmpty()) {
            sinkListing(QByteArrayView(t.buffer), {});
        }
        t.buffer.resize(0);
    } else if (t.ascii && t.pendingCR) {
        t.pendingCR = false;
        t.file->write("\r", 1);
    }
}

namespace {

// White space as QByteArrayView::trimmed() has it.
bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Calls take(line) for each line of lines (the last may lack its LF), with
// its CRs at the end dropped, skipping blank lines and lines too long for an
// entry.
template <typename Take> void forEachLine(QByteArrayView lines, Take take) {
    const char* p = lines.data();
    const char* const end = p + lines.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        QByteArrayView bytes(p, lineEnd - p);
        p = nl ? nl + 1 : end;
        if (bytes.size() > kLongestListingLine)
            continue;
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        // Only a line that starts with white space can be all of it.
        if (bytes.isEmpty() || (isWhite(bytes.front()) && bytes.trimmed().isEmpty()))
            continue;
        take(bytes);
    }
}

// text made the characters of bytes (Latin-1), in the room text has when
// nothing else shares it: a listing hands on its entries' texts one after
// another, and a handler that keeps one holds a share, so the next text goes
// to new room.
void assignLatin1(QString& text, QByteArrayView bytes) {
    if (!text.isDetached() || text.capacity() < bytes.size()) {
        text = QString::fromLatin1(bytes);
        return;
    }
    if (text.size() != bytes.size())
        text.resize(bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = in[i];
}

bool isTotalLine(QByteArrayView bytes) {
    // Nearly every line starts with another letter: that is seen first.
    return bytes.size() >= 6 && (bytes.front() | 0x20) == 't' &&
           bytes.first(6).compare(QByteArrayView("total "), Qt::CaseInsensitive) == 0;
}

} // namespace

// What DirList hands on for a line of a listing job, as one of the listing
// threads read it: an ASCII line's name as a place in the line and its date
// made, or another line, which listingLine reads on the control's thread.
// A small entry, as the control's thread reads every one of them (from
// another processor's cache) while the data keeps coming.
struct FtpsControl::DirListed {
    qint32 lineBegin, lineSize; // in the job's bytes
    qint32 nameBegin, nameSize; // in the line
    qint64 fileSize;
    bool isDir;
    bool other; // no ASCII line: listingLine reads it
    quint8 timeSize;
    char time[24]; // ASCII, as much as a ListedLine holds
};

// A line the listing threads left as it was, not being ASCII: decoded here.
void FtpsControl::listingLine(QByteArrayView bytes) {
    const QString line = decodeText(bytes);
    if (line.startsWith(QLatin1String("total "), Qt::CaseInsensitive))
        return;
    // The fields are read as parts of the line; only what DirList hands on
    // is copied.
    const QStringView text = withoutLineEnd(line);
    const std::optional<ListFields> entry = ParseListFields(text);
    if (!entry)
        return;
    QString fileTime;
    listedTime(*entry, [&fileTime](std::initializer_list<QStringView> parts) {
        for (QStringView part : parts)
            fileTime += part;
    });
    toHandler([&] {
        emit DirList(text.size() == line.size() ? line : text.toString(), entry->fileName.toString(), entry->isDir,
                     entry->fileSize, fileTime);
    });
}

void FtpsControl::emitListed(QByteArrayView line, const DirListed& entry) {
    assignLatin1(m_listedLine, line);
    assignLatin1(m_listedName, line.sliced(entry.nameBegin, entry.nameSize));
    assignLatin1(m_listedTime, QByteArrayView(entry.time, entry.timeSize));
    toHandler([&] { emit DirList(m_listedLine, m_listedName, entry.isDir, entry.fileSize, m_listedTime); });
}

// The whole lines of a listing that one of the listing threads reads, and
// what it made of them: for a stage, its Prepared; for the ListedLine sink,
// the entries; for DirList, its entries.
class FtpsControl::ListingJob : public OrderedWorkers::Job {
public:
    enum Kind { ForStage, ForSink, ForDirList };

    Kind kind = ForDirList;
    QByteArray bytes; // the lines are its first size bytes
    qsizetype size = 0;
    std::shared_ptr<ListedLineStage> stage;
    ListedLineSink sink;
    std::unique_ptr<ListedLineStage::Prepared> prepared;
    std::vector<ListedLine> entries;
    std::vector<QString> decoded; // what the views of decoded lines point into
    std::vector<DirListed> listed;
    std::exception_ptr error;

    // A job done with, or a new one. The jobs of every control are used
    // again, with their room: fresh memory costs a page fault per 4 KB.
    static std::unique_ptr<ListingJob> make() {
        const std::lock_guard lock(spareMutex);
        if (spare.empty())
            return std::make_unique<ListingJob>();
        std::unique_ptr<ListingJob> job = std::move(spare.back());
        spare.pop_back();
        return job;
    }
    static void keep(std::unique_ptr<ListingJob> job) {
        job->clear();
        const std::lock_guard lock(spareMutex);
        if (spare.size() < kSpareJobs)
            spare.push_back(std::move(job));
    }

private:
    static inline std::mutex spareMutex;
    static inline std::vector<std::unique_ptr<ListingJob>> spare;

    // Empty again, keeping its room.
    void clear() {
        bytes.resize(0);
        size = 0;
        stage.reset();
        sink = nullptr;
        entries.clear();
        decoded.clear();
        listed.clear();
        error = nullptr;
    }

public:
    void run() override {
        try {
            read();
        } catch (...) {
            error = std::current_exception();
        }
    }

private:
    void read() {
        // A stage takes the entries a few hundred at a time, so they stay in
        // the cache between being read and being prepared.
        constexpr size_t kBatch = 256;
        const QByteArrayView lines(bytes.constData(), size);
        const bool allAscii = isAscii(lines);
        if (kind == ForStage) {
            if (!prepared)
                prepared = stage->newPrepared();
            entries.reserve(kBatch);
        } else if (kind == ForDirList) {
            listed.reserve(size_t(size / 64 + 1));
        } else {
            entries.reserve(size_t(size / 64 + 1));
        }
        forEachLine(lines, [&](QByteArrayView line) {
            if (kind == ForDirList)
                readForDirList(line, allAscii);
            else
                readListedLine(line, allAscii);
            if (kind == ForStage && entries.size() == kBatch)
                prepareEntries();
        });
        if (kind == ForStage)
            prepareEntries();
    }

    void prepareEntries() {
        if (!entries.empty())
            stage->prepare(std::span<const ListedLine>(entries), *prepared);
        entries.clear();
        decoded.clear();
    }

    // An ASCII line is read where it lies; another one that is valid UTF-8
    // is decoded (its fields then counted in UTF-16), one that is not is
    // read as Latin-1 bytes.
    void readListedLine(QByteArrayView bytes, bool ascii) {
        if (isTotalLine(bytes))
            return;
        ListedLine& entry = entries.emplace_back();
        if (ascii || isAscii(bytes)) {
            if (ParseListSpans(bytes, entry.fields))
                entry.line = QLatin1StringView(bytes);
            else
                entries.pop_back();
            return;
        }
        std::optional<ListSpans> f;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError()) {
            f = ParseListSpans(bytes);
            entry.line = QLatin1StringView(bytes);
        } else {
            // Decoding drops a byte-order mark, so "total" is looked for again.
            if (!text.startsWith(QLatin1String("total "), Qt::CaseInsensitive))
                f = ParseListSpans(QStringView(text));
            // Moved strings keep their characters where they are.
            decoded.push_back(std::move(text));
            entry.line = QStringView(decoded.back());
        }
        if (f)
            entry.fields = *f;
        else
            entries.pop_back();
    }

    // DirList's entries of ASCII lines, dated here; other lines go to
    // listingLine as they are.
    void readForDirList(QByteArrayView bytes, bool ascii) {
        const bool other = !(ascii || isAscii(bytes));
        ListedLine entry;
        if (!other && (isTotalLine(bytes) || !ParseListSpans(bytes, entry.fields)))
            return;
        // Written where it stays: copying in an entry just written field by
        // field stalled on reading it back (on an Intel Xeon, a quarter of
        // this function's time).
        DirListed& d = listed.emplace_back();
        d.lineBegin = qint32(bytes.data() - this->bytes.constData());
        d.lineSize = qint32(bytes.size());
        d.other = other;
        if (other)
            return;
        entry.line = QLatin1StringView(bytes);
        const ListSpans& f = entry.fields;
        d.nameBegin = qint32(f.fileName.begin);
        d.nameSize = qint32(f.fileName.size);
        d.fileSize = f.fileSize;
        d.isDir = f.isDir;
        // The usual date goes from the line into place: made as UTF-16 first
        // and narrowed, its characters, stored one at a time, were read
        // back eight at a time and waited for the stores (on an Intel Xeon).
        if (const qsizetype n = entry.usualFileTime(d.time, qsizetype(sizeof(d.time))); n >= 0) {
            d.timeSize = quint8(n);
            return;
        }
        const QStringView time = entry.fileTime();
        d.timeSize = quint8(std::min(time.size(), qsizetype(sizeof(d.time))));
        std::transform(time.begin(), time.begin() + d.timeSize, d.time, [](QChar c) { return char(c.unicode()); });
    }
};

bool FtpsControl::listedOnThreads() const {
    return m_listedLineStage || m_listedLineSink || !m_dirListSink;
}

void FtpsControl::handOffListing(Transfer& t, bool whole) {
    char* const begin = t.buffer.data();
    const char* const end = begin + t.buffer.size();
    // The bytes known to hold no LF are not looked at again.
    const char* lastLF = end;
    if (!whole)
        while (lastLF > begin + t.noLineEnd && lastLF[-1] != '\n')
            --lastLF;
    if (lastLF == begin + t.noLineEnd && !(whole && lastLF > begin)) {
        t.noLineEnd = t.buffer.size();
        if (t.buffer.size() > kLongestListingLine) {
            t.buffer.resize(t.noLineEnd = 0);
            t.skipLine = true;
        }
        return;
    }
    if (!m_listingWorkers) {
        m_listingWorkers = std::make_unique<OrderedWorkers>(
            listingThreads(),
            [this] {
                // A listing's jobs can all finish while the control's thread
                // waits for them outside the event loop: one wake each would
                // then pile up, to be handled one by one after the listing.
                if (!m_wakePosted.exchange(true)) {
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_wakePosted = false;
                            wake();
                        },
                        Qt::QueuedConnection);
                }
            },
            kListingHelpers);
    }
    // Reading stays at most a few jobs ahead of the threads, so the jobs'
    // memory is used again rather than growing with the listing.
    takeListedWork(true, kSpareJobs - 1);
    std::unique_ptr<ListingJob> job = ListingJob::make();
    job->kind = ListingJob::ForDirList;
    if (m_listedLineStage) {
        job->kind = ListingJob::ForStage;
        job->stage = m_listedLineStage;
        // What the job's last stage prepared is emptied here, on the
        // control's thread, for this one.
        if (job->prepared && !job->stage->reuse(*job->prepared))
            job->prepared.reset();
    } else if (m_listedLineSink) {
        job->kind = ListingJob::ForSink;
        job->sink = m_listedLineSink;
    }
    // The job takes the buffer; the start of a line it did not finish goes
    // to the front of the job's last one.
    QByteArray next = std::move(job->bytes);
    next.reserve(kListingJob + kReadPiece);
    next.resize(end - lastLF);
    std::memcpy(next.data(), lastLF, size_t(end - lastLF));
    job->size = lastLF - begin;
    job->bytes = std::exchange(t.buffer, std::move(next));
    t.noLineEnd = t.buffer.size();
    m_listingWorkers->submit(std::move(job));
}

void FtpsControl::takeListedWork(bool wait, size_t keep) {
    if (!m_listingWorkers || m_handingOn)
        return;
    m_handingOn = true;
    const auto done = qScopeGuard([this] { m_handingOn = false; });
    try {
        auto next = [&]() -> std::unique_ptr<OrderedWorkers::Job> {
            if (!wait || m_listingWorkers->outstanding() <= keep)
                return m_listingWorkers->takeDone();
            // The stage has the time the wait would take.
            if (m_listedLineStage) {
                if (std::unique_ptr<OrderedWorkers::Job> job = m_listingWorkers->takeDone())
                    return job;
                toHandler([&] { m_listedLineStage->idle(); });
            }
            return m_listingWorkers->waitNext();
        };
        while (std::unique_ptr<OrderedWorkers::Job> job = next()) {
            auto& listing = static_cast<ListingJob&>(*job);
            handOnListed(listing);
            ListingJob::keep(std::unique_ptr<ListingJob>(static_cast<ListingJob*>(job.release())));
        }
    } catch (...) {
        // A handler failed: what came after it is not handed on.
        m_listingWorkers->discard();
        throw;
    }
}

void FtpsControl::handOnListed(ListingJob& job) {
    if (job.error)
        std::rethrow_exception(job.error);
    switch (job.kind) {
    case ListingJob::ForStage: toHandler([&] { job.stage->take(*job.prepared); }); break;
    case ListingJob::ForSink:
        // A few hundred at a time, as they would come from the wire.
        for (size_t i = 0; i < job.entries.size(); i += 256) {
            const size_t n = std::min<size_t>(256, job.entries.size() - i);
            toHandler([&] { job.sink(std::span<const ListedLine>(job.entries).subspan(i, n)); });
        }
        break;
    case ListingJob::ForDirList: {
        // One pause of the time-out for the block, not one per entry.
        const HandlerPause pause(this);
        for (const DirListed& entry : job.listed) {
            const QByteArrayView line(job.bytes.constData() + entry.lineBegin, entry.lineSize);
            if (entry.other)
                listingLine(line);
            else
                emitListed(line, entry);
        }
        break;
    }
    }
}

// The entries of whole listing lines for the sink, in one call: head (when
// not null) is a line that reads before this one finished, body holds lines
// that each end in LF. A body that is valid UTF-8 is decoded in one piece;
// its lines then decode as they would one by one.
void FtpsControl::sinkListing(QByteArrayView head, QByteArrayView body) {
    std::vector<ListedEntry> entries;
    entries.reserve(size_t(body.size() / 64 + 1));
    QList<QString> texts; // what the entries' views point into
    auto lineByLine = [&](QByteArrayView bytes) {
        if (bytes.size() > kLongestListingLine)
            return;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.trimmed().isEmpty())
            return;
        texts.append(decodeText(bytes));
        if (!readListingLine(texts.constLast(), entries.emplace_back()))
            entries.pop_back();
    };
    if (!head.isNull())
        lineByLine(head);
    const char* p = body.data();
    const char* const end = p + body.size();
    // Each line decoded alone would lose a byte-order mark at its start;
    // such a body goes line by line.
    bool whole = !body.isEmpty();
    bool ascii = false; // then a line lies at the same offsets in text as in body
    QString text;
    if (whole && isAscii(body)) {
        ascii = true;
        text = QString::fromLatin1(body);
    } else if (whole && body.indexOf(QByteArrayView("\xEF\xBB\xBF")) < 0) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(body);
        whole = !utf8.hasError();
    } else {
        whole = false;
    }
    if (whole) {
        const QStringView all(text);
        qsizetype at = 0;
        for (const char* nl; p < end && (nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));
             p = nl + 1) {
            QByteArrayView bytes(p, nl - p);
            const qsizetype lf = ascii ? nl - body.data() : all.indexOf(u'\n', at);
            QStringView line = all.sliced(at, lf - at);
            at = lf + 1;
            if (bytes.size() > kLongestListingLine)
                continue;
            if (bytes.endsWith('\r')) {
                bytes.chop(1);
                line.chop(1);
            }
            if (bytes.trimmed().isEmpty())
                continue;
            if (!readListingLine(line, entries.emplace_back()))
                entries.pop_back();
        }
    } else {
        for (const char* nl; p < end && (nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));
             p = nl + 1)
            lineByLine(QByteArrayView(p, nl - p));
    }
    if (entries.empty())
        return;
    // The sink may set another sink (or none) while it runs.
    const DirListSink sink = m_dirListSink;
    toHandler([&] { sink(std::span<const ListedEntry>(entries)); });
}

// Opens the data connection, sends the command and carries the data until
// both the data connection has ended and the final reply has come.
void FtpsControl::runTransfer(const QString& command, Transfer& t) {
    // The read buffer of the last transfer is used again: its pages are
    // there already.
    t.buffer.swap(m_transferBuffer);
    t.buffer.resize(0);
    auto cleanup = [&] {
        if (m_listingWorkers)
            m_listingWorkers->discard();
        t.buffer.resize(0);
        m_transferBuffer.swap(t.buffer);
        if (t.data) {
            t.data->disconnect(this);
            t.data->abort();
            t.data->deleteLater();
            t.data = nullptr;
        }
        if (t.listener) {
            t.listener->disconnect(this);
            t.listener->close();
            t.listener->deleteLater();
            t.listener = nullptr;
        }
    };
    auto start = [&] {
        if (!t.started) {
            t.started = true;
            toHandler([&] { emit StartTransfer(); });
        }
    };

    try {
        openDataConnection(t);
        send(command);
        std::optional<Reply> final;
        auto takeReplies = [&] {
            while (!final) {
                std::optional<Reply> reply = takeReply();
                if (!reply)
                    break;
                if (reply->code < 200) {
                    start();
                    continue;
                }
                if (reply->code >= 400)
                    fail(FtpsServerReply, reply->last());
                final = reply;
            }
        };
        waitUntil([&] {
            // What the data connection holds is read before the replies
            // that came with it: a final reply, an error above all, does not
            // overtake the entries that arrived before it.
            acceptActiveConnection(t);
            if (t.dataError.isEmpty())
                drainData(t);
            takeReplies();
            acceptActiveConnection(t);
            if (!t.dataError.isEmpty()) {
                if (final)
                    fail(FtpsDataConnection, t.dataError);
                return false; // the server's final reply is still to come
            }
            drainData(t);
            if (!t.ended && t.data && m_tls && !t.encrypted && t.dataError.isEmpty() &&
                (t.dataEnded || t.data->state() == QAbstractSocket::UnconnectedState)) {
                // Under PROT P nothing came that could be data: an empty
                // listing or file would be a lie.
                t.dataError = QStringLiteral("The data connection was closed before its TLS negotiation completed.");
                if (final)
                    fail(FtpsDataConnection, t.dataError);
                return false;
            }
            if (!t.ended && t.data && t.data->bytesAvailable() == 0 &&
                (t.dataEnded || t.data->state() == QAbstractSocket::UnconnectedState)) {
                finishData(t);
                // Close our side too (with a TLS close): some servers send
                // the final reply only then.
                t.data->disconnectFromHost();
                start();
                t.ended = true;
                toHandler([&] { emit EndTransfer(); });
                // The final reply mostly came while the data was still being
                // handed on: taken now, not after another turn of the loop.
                if (!final && readControlNow())
                    takeReplies();
            }
            return t.ended && final.has_value() && t.dataError.isEmpty();
        });
        cleanup();
        info(QStringLiteral("Transfer complete: %1 bytes.").arg(t.bytes));
    } catch (...) {
        // The entries that came before the failure are handed on.
        try {
            takeListedWork(true);
        } catch (...) {
            // the failure that ended the transfer is the one told
        }
        cleanup();
        if (t.started && !t.ended) {
            t.ended = true;
            toHandler([&] { emit EndTransfer(); });
        }
        throw;
    }
}

} // namespace tb
