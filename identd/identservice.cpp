#include "identd/identservice.h"

#include "identd/corvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tb::identd {

namespace {

frmMain* gService = nullptr;

// Our own reply names: 28, 29 and 27 words.
const char kBuiltIn1[] = "Ashgrove Bramble Cinder Dovetail Emberly Falconer Gristle Hollis Inkwell Juniper Kestrel "
                         "Lanyard Marrow Nettle Oakum Pippin Quarry Rook7 Sable Thistle Umber Vesper Wicket Yarrow "
                         "Zephyr Mossy-Oak Tin_Can Bodkin";
const char kBuiltIn2[] = "alder birch2 cobble dunlin egret fennel gorse heron ivy99 jackdaw kelp larch medlar newt "
                         "osprey plover quince rowan sorrel tansy urchin vole wren xyst yew zinnia moth-eye red_kite "
                         "fox";
const char kBuiltIn3[] = "Agnes Basil Clement Delia Edgar Flora Gideon Hester Isidore Jocasta Kit42 Lettice Mungo Nell "
                         "Orrin Petra Quentin Rufus Selwyn Tabitha Ulric Vida Walt Xenia Yorick Zeb Morwenna";

// The fields of one line as comma-delimited text: a field ends at a comma
// or at the line's end, leading blanks are skipped, and double quotes around
// a field are removed (a quoted field may hold commas).
void addFields(const QString& line, QStringList* out) {
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i <= n) {
        while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
            ++i;
        QString field;
        if (i < n && line.at(i) == QLatin1Char('"')) {
            const qsizetype end = line.indexOf(QLatin1Char('"'), i + 1);
            field = line.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            // anything between the closing quote and the comma is not part of the field
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            i = comma < 0 ? n + 1 : comma + 1;
        } else {
            const qsizetype comma = line.indexOf(QLatin1Char(','), i);
            field = line.mid(i, comma < 0 ? -1 : comma - i);
            i = comma < 0 ? n + 1 : comma + 1;
        }
        out->append(field);
    }
}

// Clients the system keeps waiting for an accept.
constexpr int kListenBacklog = 1024;
// What a connection may have read and not yet handled: a little more than a
// query, so memory stays bounded whatever a client sends.
constexpr qint64 kReadBufferBytes = 1024;

// A client waits in the listener's queue.
bool clientWaiting(int listener) {
    pollfd incoming{listener, POLLIN, 0};
    return ::poll(&incoming, 1, 0) == 1 && (incoming.revents & POLLIN);
}

// Bytes of the client wait to be read, here or in the system.
bool hasWaitingBytes(QTcpSocket* socket) {
    if (socket->bytesAvailable() > 0)
        return true;
    char byte = 0;
    return ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// How long the client has sent nothing: since its last data, or since it
// connected (waiting in the system's queue included) when it has sent none.
// 0 when the system can't tell.
qint64 quietForMs(QTcpSocket* socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < socklen_t(offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv))
        return 0;
    return qint64(info.tcpi_last_data_recv);
}

// What opening kDescriptorReserve descriptors of one kind told.
enum class Probe { Spare, Short, Refused };

// Opens kDescriptorReserve descriptors with open, then closes them. Only a
// failure for want of descriptors is a shortage; one for any other reason
// (a sandbox that refuses the kind) says nothing about the limits.
template <typename Open>
Probe probeDescriptors(Open open) {
    int probes[kDescriptorReserve];
    int opened = 0;
    Probe result = Probe::Spare;
    while (opened < kDescriptorReserve) {
        const int fd = open();
        if (fd < 0) {
            result = errno == EMFILE || errno == ENFILE ? Probe::Short : Probe::Refused;
            break;
        }
        probes[opened++] = fd;
    }
    for (int i = 0; i < opened; ++i)
        ::close(probes[i]);
    return result;
}

// kDescriptorReserve more descriptors could be opened now. A new open file
// counts against the process's limit and the system's; where even /dev/null
// can't be opened, copies of a descriptor we hold still count against the
// process's limit. A probe refused both ways is no shortage: the accept's
// own error then tells.
bool descriptorsToSpare(qintptr held) {
    const Probe file = probeDescriptors([] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); });
    if (file != Probe::Refused)
        return file == Probe::Spare;
    return probeDescriptors([held] { return ::fcntl(int(held), F_DUPFD_CLOEXEC, 0); }) != Probe::Short;
}

} // namespace

frmMain::frmMain(QObject* parent) : QObject(parent), sckRequest(new QTcpServer(this)) {
    m_folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    m_clock.start();
    m_deadline.setSingleShot(true);
    m_room.setSingleShot(true);
    m_lifetime.setSingleShot(true);
    m_acceptRetry.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &frmMain::endExpired);
    connect(&m_room, &QTimer::timeout, this, &frmMain::sckRequest_ConnectionRequest);
    connect(&m_lifetime, &QTimer::timeout, this, [] { ShutDown(); });
    connect(&m_acceptRetry, &QTimer::timeout, this, &frmMain::retryAccepting);
    // Clients that come while every place is taken wait in the system's
    // queue, not refused.
    sckRequest->setListenBacklogSize(kListenBacklog);
    gService = this;
}

frmMain::~frmMain() {
    if (gService == this)
        gService = nullptr;
}

frmMain* frmMain::instance() {
    return gService;
}

bool frmMain::isListening() const {
    return sckRequest->isListening();
}

QStringList frmMain::BuiltInIdents() {
    const QString joined = QLatin1String(kBuiltIn1) + QLatin1Char(' ') + QLatin1String(kBuiltIn2) +
                           QLatin1Char(' ') + QLatin1String(kBuiltIn3);
    return joined.split(QLatin1Char(' '));
}

bool frmMain::StartIdentD() {
    if (!LoadIdentsFile())
        LoadBuiltInIdents();
    closeListener();
    if (!sckRequest->listen(m_address, m_port))
        return false;
    // The clients are accepted here, not by the listener: once an accept of
    // the listener's found nobody waiting, it reads every later failure as
    // that one, also a want of descriptors, and tries again at once, forever.
    sckRequest->pauseAccepting();
    m_incoming = new QSocketNotifier(sckRequest->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &frmMain::sckRequest_ConnectionRequest);
    return true;
}

void frmMain::EndIdentD() {
    m_lifetime.stop();
    closeListener();
    endAllServed();
}

void frmMain::closeListener() {
    m_acceptRetry.stop();
    if (m_incoming) {
        m_incoming->setEnabled(false);
        m_incoming->deleteLater(); // this may run in its own handler
        m_incoming = nullptr;
    }
    sckRequest->close();
}

void frmMain::Form_Unload() {
    CloseSockets();
    ShutDown();
}

void frmMain::CloseSockets() {
    m_lifetime.stop();
    endAllServed();
    closeListener();
}

void frmMain::StartLifetime() {
    if (m_lifetimeMs > 0)
        m_lifetime.start(m_lifetimeMs);
}

bool frmMain::LoadIdentsFile() {
    ClearIdents();
    QFile file(m_folder + QStringLiteral("/idents.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ClearIdents();
        return false;
    }
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line starts no new line
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            addFields(line, &Idents);
    return true;
}

void frmMain::LoadBuiltInIdents() {
    ClearIdents();
    Idents = BuiltInIdents();
}

void frmMain::ClearIdents() {
    Idents.clear();
}

QString frmMain::PickRandomIdent() const {
    if (Idents.isEmpty())
        return QString();
    return Idents.at(QRandomGenerator::global()->bounded(int(Idents.size())));
}

void frmMain::sckRequest_ConnectionRequest() {
    while (m_incoming && !m_acceptRetry.isActive()) {
        const int listener = int(sckRequest->socketDescriptor());
        if (!clientWaiting(listener)) {
            m_incoming->setEnabled(true);
            return;
        }
        // Until a place or a descriptor is free the next client waits in the
        // system's queue, and nothing looks at the listener meanwhile.
        m_incoming->setEnabled(false);
        if (int(sckIdent.size()) >= m_maxConnections && !makeRoom())
            return; // a place frees, or the room timer runs out
        if (!descriptorsToSpare(listener)) {
            waitForDescriptors();
            return;
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            sckRequest_Error(errno);
            continue;
        }
        auto* client = new QTcpSocket(this);
        if (!client->setSocketDescriptor(fd)) {
            ::close(fd);
            delete client;
            continue;
        }
        client->setReadBufferSize(kReadBufferBytes);
        const qint64 now = m_clock.elapsed();
        // The system's queue is first in, first out: a client accepted later
        // connected no earlier than the one before it. The clamp keeps that
        // order where the system's coarse clock would swap two close connects.
        const qint64 quietSince = std::max(now - quietForMs(client), m_lastQuietSince);
        m_lastQuietSince = quietSince;
        sckIdent.push_back({client, now, quietSince, QByteArray()});
        connect(client, &QTcpSocket::readyRead, this, &frmMain::sckIdent_DataArrival);
        connect(client, &QTcpSocket::disconnected, this, [this, client] { endServedConnection(client); });
        connect(client, &QTcpSocket::errorOccurred, this, &frmMain::sckIdent_Error);
        if (sckIdent.size() == 1)
            armDeadline();
        if (client->bytesAvailable() > 0)
            answer(client);
    }
}

void frmMain::sckIdent_DataArrival() {
    if (auto* client = qobject_cast<QTcpSocket*>(sender()))
        answer(client);
}

void frmMain::answer(QTcpSocket* client) {
    const auto served = std::find_if(sckIdent.begin(), sckIdent.end(),
                                     [client](const Served& s) { return s.socket == client; });
    if (served == sckIdent.end())
        return;
    QByteArray& buffer = served->RequestBuffer;
    const QByteArray arrived = client->readAll();
    if (!arrived.isEmpty())
        served->quietSince = m_clock.elapsed(); // still sending: not a client to close for room
    buffer += arrived;
    const bool complete = buffer.contains('\r');
    QByteArray request = buffer;
    request.replace('\n', QByteArray());
    request.replace('\r', QByteArray());
    // Nothing longer than a query is answered, so no reply echoes more than
    // that of what a client sent.
    if ((complete ? request.size() : buffer.size()) > kMaxRequestLength) {
        if (DaemonMode)
            endServedConnection(client); // only this client goes; the daemon keeps listening
        else
            ShutDown();
        return;
    }
    if (!complete)
        return;
    const QString name = FixedUserName.isEmpty() ? PickRandomIdent() : FixedUserName;
    const QByteArray reply = request + " : USERID : " + "UNIX" + " : " + name.toLocal8Bit() + "\r\n";
    client->write(reply);
    client->flush();
    endServedConnection(client);
    if (DaemonMode)
        return;
    closeListener();
    ShutDown();
}

void frmMain::sckIdent_Error() {
    if (auto* client = qobject_cast<QTcpSocket*>(sender()))
        endServedConnection(client);
}

void frmMain::sckRequest_Error(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
        return; // that client is gone, or nobody waits: the loop looks again
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        // Short of descriptors or memory: the program goes on, and accepting
        // is tried again after a while.
        waitForDescriptors();
        return;
    default:
        ShutDown();
    }
}

void frmMain::waitForDescriptors() {
    if (m_incoming)
        m_incoming->setEnabled(false);
    if (!m_acceptRetry.isActive())
        m_acceptRetry.start(kAcceptRetryMs);
}

void frmMain::retryAccepting() {
    if (!m_incoming)
        return;
    if (!descriptorsToSpare(sckRequest->socketDescriptor())) {
        waitForDescriptors();
        return;
    }
    sckRequest_ConnectionRequest();
}

void frmMain::endServedConnection(QTcpSocket* client) {
    const auto served = std::find_if(sckIdent.begin(), sckIdent.end(),
                                     [client](const Served& s) { return s.socket == client; });
    if (served == sckIdent.end())
        return;
    // A half-sent query goes with its connection and never joins another's.
    sckIdent.erase(served);
    client->disconnect(this);
    client->disconnectFromHost(); // sends what is still queued, then closes
    if (client->state() == QAbstractSocket::UnconnectedState)
        client->deleteLater();
    else
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    armDeadline();
    acceptLater();
}

void frmMain::endAllServed() {
    while (!sckIdent.empty())
        endServedConnection(sckIdent.front().socket);
    m_room.stop();
}

void frmMain::endExpired() {
    const qint64 now = m_clock.elapsed();
    while (!sckIdent.empty() && now - sckIdent.front().acceptedAt >= m_deadlineMs)
        endServedConnection(sckIdent.front().socket);
    armDeadline();
}

void frmMain::armDeadline() {
    if (sckIdent.empty()) {
        m_deadline.stop();
        return;
    }
    const qint64 left = sckIdent.front().acceptedAt + m_deadlineMs - m_clock.elapsed();
    m_deadline.start(int(std::max<qint64>(0, left)));
}

// Every place is taken: of the connections with nothing waiting to be read
// whose client has sent nothing for the grace time, the one quiet the longest
// is closed (the first accepted of equals). A client whose query has come is
// never the one closed, and neither is one that may still be sending it.
// False when none may go yet.
bool frmMain::makeRoom() {
    const qint64 now = m_clock.elapsed();
    const Served* quietest = nullptr;
    for (const Served& s : sckIdent)
        if (!hasWaitingBytes(s.socket) && (!quietest || s.quietSince < quietest->quietSince))
            quietest = &s;
    if (!quietest) {
        // Each has text waiting, which frees its place soon.
        m_room.start(m_graceMs);
        return false;
    }
    const qint64 due = quietest->quietSince + m_graceMs;
    if (due <= now) {
        endServedConnection(quietest->socket);
        return true;
    }
    m_room.start(int(due - now));
    return false;
}

// Called when a place frees; the accept runs from the event loop, never
// inside the handler that freed the place. While descriptors are short the
// retry timer looks again instead.
void frmMain::acceptLater() {
    if (m_incoming && !m_acceptRetry.isActive())
        m_incoming->setEnabled(true);
}

} // namespace tb::identd
