#include "identd/identservice.h"

#include "identd/corvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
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

// Bytes of the client wait to be read, here or in the system.
bool hasWaitingBytes(QTcpSocket* socket) {
    if (socket->bytesAvailable() > 0)
        return true;
    char byte = 0;
    return ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// kDescriptorReserve more descriptors could be opened now. Each probe is a
// new open file, so the system's limit counts too.
bool descriptorsToSpare() {
    int probes[kDescriptorReserve];
    int opened = 0;
    while (opened < kDescriptorReserve) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        probes[opened++] = fd;
    }
    for (int i = 0; i < opened; ++i)
        ::close(probes[i]);
    return opened == kDescriptorReserve;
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
    connect(sckRequest, &QTcpServer::newConnection, this, &frmMain::sckRequest_ConnectionRequest);
    connect(sckRequest, &QTcpServer::acceptError, this, &frmMain::sckRequest_Error);
    // Clients that come while every place is taken wait in the system's
    // queue, not refused.
    sckRequest->setListenBacklogSize(kListenBacklog);
    // The listener accepts no further client while one it accepted waits
    // here, as one does while descriptors are short.
    sckRequest->setMaxPendingConnections(1);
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
    m_acceptRetry.stop();
    if (sckRequest->isListening())
        sckRequest->close();
    return sckRequest->listen(m_address, m_port);
}

void frmMain::EndIdentD() {
    m_lifetime.stop();
    m_acceptRetry.stop();
    sckRequest->close();
    endAllServed();
}

void frmMain::Form_Unload() {
    CloseSockets();
    ShutDown();
}

void frmMain::CloseSockets() {
    m_lifetime.stop();
    m_acceptRetry.stop();
    endAllServed();
    sckRequest->close();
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
    m_acceptQueued = false;
    while (sckRequest->isListening() && sckRequest->hasPendingConnections()) {
        if (int(sckIdent.size()) >= m_maxConnections && !makeRoom())
            return; // the next client waits for a free place
        if (!descriptorsToSpare()) {
            waitForDescriptors();
            return;
        }
        QTcpSocket* client = sckRequest->nextPendingConnection();
        if (!client)
            return;
        client->setReadBufferSize(kReadBufferBytes);
        sckIdent.push_back({client, m_clock.elapsed(), QByteArray()});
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
    buffer += client->readAll();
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
    sckRequest->close();
    ShutDown();
}

void frmMain::sckIdent_Error() {
    if (auto* client = qobject_cast<QTcpSocket*>(sender()))
        endServedConnection(client);
}

void frmMain::sckRequest_Error() {
    // Short of descriptors or memory the listener has stopped accepting: the
    // program goes on, and accepting is tried again after a while.
    if (sckRequest->serverError() == QAbstractSocket::SocketResourceError && sckRequest->isListening()) {
        waitForDescriptors();
        return;
    }
    ShutDown();
}

void frmMain::waitForDescriptors() {
    if (!m_acceptRetry.isActive())
        m_acceptRetry.start(kAcceptRetryMs);
}

void frmMain::retryAccepting() {
    if (!sckRequest->isListening())
        return;
    if (!descriptorsToSpare()) {
        waitForDescriptors();
        return;
    }
    sckRequest->resumeAccepting(); // after an accept error the listener stopped by itself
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

// Every place is taken: the oldest connection that has been open for the
// grace time and has nothing waiting to be read is closed. A client whose
// query has come is never the one closed, and neither is one just accepted,
// whose query may still be on its way. False when none may go yet.
bool frmMain::makeRoom() {
    const qint64 now = m_clock.elapsed();
    for (const Served& s : sckIdent) {
        const qint64 age = now - s.acceptedAt;
        if (age < m_graceMs) {
            m_room.start(int(m_graceMs - age)); // the later ones are younger still
            return false;
        }
        if (!hasWaitingBytes(s.socket)) {
            endServedConnection(s.socket);
            return true;
        }
    }
    m_room.start(m_graceMs); // each has text waiting, which frees its place soon
    return false;
}

// Called when a place frees; the accept runs from the event loop, never
// inside the handler that freed the place.
void frmMain::acceptLater() {
    if (m_acceptQueued || !sckRequest->isListening() || !sckRequest->hasPendingConnections())
        return;
    m_acceptQueued = true;
    QMetaObject::invokeMethod(this, &frmMain::sckRequest_ConnectionRequest, Qt::QueuedConnection);
}

} // namespace tb::identd
