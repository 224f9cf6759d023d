// FtpsControl's data connections: passive or active, TLS on the data
// connection (resuming the control's session), reading what comes in
// pieces, writing downloads, and the transfer from command to final reply.
// A listing's data is handed to ftpscontrollisting.cpp as it comes.

#include "core/ftpscontrol_p.h"

#include <QCryptographicHash>
#include <QSaveFile>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <exception>
#include <utility>

namespace tb {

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
    // Under PROT P the data connection must show the control connection's
    // certificate (the same SHA-256 digest), which was verified or accepted
    // there; any other is refused, even one that verifies. A resumed
    // session shows the control's certificate again.
    const QByteArray controlDigest = m_peerCertificate.digest(QCryptographicHash::Sha256);
    auto isControls = [socket, controlDigest] {
        return socket->peerCertificate().digest(QCryptographicHash::Sha256) == controlDigest;
    };
    connect(socket, &QSslSocket::encrypted, this, [this, moved, &t, socket, isControls] {
        if (isControls()) {
            t.encrypted = true;
            moved();
            return;
        }
        t.certificateRefused = true;
        if (t.dataError.isEmpty())
            t.dataError = QStringLiteral("The data connection shows another certificate than the control connection.");
        // Closed once the socket is out of its handshake code: the server
        // stops sending and answers.
        QMetaObject::invokeMethod(socket, &QSslSocket::abort, Qt::QueuedConnection);
        wake();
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
    connect(socket, &QSslSocket::sslErrors, this, [&t, socket, isControls](const QList<QSslError>& errors) {
        // The control's certificate is taken as it was there; the handshake
        // of any other fails.
        if (isControls()) {
            socket->ignoreSslErrors();
            return;
        }
        t.certificateRefused = true;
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
                if (reply->code >= 400) {
                    // A 421 ends the session here as it does after any command.
                    closeAfter421(*reply);
                    // The server's refusal follows from ours.
                    if (t.certificateRefused)
                        fail(FtpsDataConnection, t.dataError);
                    fail(FtpsServerReply, reply->last());
                }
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
                // The final reply's time counts from here: the data may take long.
                m_replyClock.start();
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
        // The entries that came before the failure are handed on, unless
        // the operator ended the listing.
        try {
            if (!m_aborted)
                takeListedWork(true);
        } catch (...) {
            // the failure that ended the transfer is the one told
        }
        cleanup();
        if (t.started && !t.ended) {
            t.ended = true;
            if (m_aborted)
                emit EndTransfer(); // only the progress shapes go; toHandler would refuse it
            else
                toHandler([&] { emit EndTransfer(); });
        }
        throw;
    }
}

} // namespace tb
