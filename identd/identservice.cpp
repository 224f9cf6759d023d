#include "identd/identservice.h"

#include "identd/corvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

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

} // namespace

frmMain::frmMain(QObject* parent) : QObject(parent), sckRequest(new QTcpServer(this)) {
    m_folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &frmMain::endServedConnection);
    connect(sckRequest, &QTcpServer::newConnection, this, &frmMain::sckRequest_ConnectionRequest);
    connect(sckRequest, &QTcpServer::acceptError, this, &frmMain::sckRequest_Error);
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
    if (sckRequest->isListening())
        sckRequest->close();
    return sckRequest->listen(m_address, m_port);
}

void frmMain::EndIdentD() {
    sckRequest->close();
    endServedConnection();
}

void frmMain::Form_Unload() {
    CloseSockets();
    ShutDown();
}

void frmMain::CloseSockets() {
    endServedConnection();
    sckRequest->close();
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
    while (QTcpSocket* client = sckRequest->nextPendingConnection()) {
        if (sckIdent) {
            // One client at a time: a second one is closed without a byte.
            client->close();
            client->deleteLater();
            continue;
        }
        sckIdent = client;
        RequestBuffer.clear();
        connect(client, &QTcpSocket::readyRead, this, &frmMain::sckIdent_DataArrival);
        connect(client, &QTcpSocket::disconnected, this, &frmMain::endServedConnection);
        connect(client, &QTcpSocket::errorOccurred, this, &frmMain::sckIdent_Error);
        m_idle.start(m_idleMs);
        if (client->bytesAvailable() > 0)
            sckIdent_DataArrival();
    }
}

void frmMain::sckIdent_DataArrival() {
    QTcpSocket* client = sckIdent;
    if (!client)
        return;
    RequestBuffer += client->readAll();
    m_idle.start(m_idleMs);
    if (!RequestBuffer.contains('\r')) {
        if (RequestBuffer.size() > kMaxRequestLength) {
            if (DaemonMode)
                endServedConnection(); // only this client goes; the daemon keeps listening
            else
                ShutDown();
        }
        return;
    }
    QByteArray request = RequestBuffer;
    request.replace('\n', QByteArray());
    request.replace('\r', QByteArray());
    const QString name = FixedUserName.isEmpty() ? PickRandomIdent() : FixedUserName;
    const QByteArray reply = request + " : USERID : " + "UNIX" + " : " + name.toLocal8Bit() + "\r\n";
    client->write(reply);
    client->flush();
    endServedConnection();
    if (DaemonMode)
        return;
    sckRequest->close();
    ShutDown();
}

void frmMain::sckIdent_Error() {
    endServedConnection();
}

void frmMain::sckRequest_Error() {
    ShutDown();
}

void frmMain::endServedConnection() {
    m_idle.stop();
    // A half-sent query never joins the next client's.
    RequestBuffer.clear();
    QTcpSocket* client = sckIdent;
    sckIdent = nullptr;
    if (!client)
        return;
    client->disconnect(this);
    client->disconnectFromHost(); // sends what is still queued, then closes
    if (client->state() == QAbstractSocket::UnconnectedState)
        client->deleteLater();
    else
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

} // namespace tb::identd
