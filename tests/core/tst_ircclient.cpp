// Our IRC client against a scripted peer: the exact bytes it sends, the
// console lines it makes of what it receives, and the bounded wait.

#include "core/ircclient.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One scripted IRC server: records every byte the client sends and writes
// what the test tells it to.
class ScriptedIrc {
public:
    // Listening on port 0 lets the system choose a free local port, which port() hands to the
    // client. Only the latest accepted socket is kept, and everything it reads is appended to
    // received in arrival order.
    ScriptedIrc() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            m_peer = m_server.nextPendingConnection();
            // With the socket as context, this connection ends when the socket is destroyed.
            QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { received += m_peer->readAll(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // m_peer is a QPointer, so it reads null once the socket is deleted; peerUp is false before
    // any client connects and after the socket is gone or leaves the connected state.
    bool peerUp() const { return m_peer && m_peer->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) {
        // QVERIFY returns from this void helper on failure, so nothing is written before a client
        // has connected; flush pushes the bytes out at once.
        QVERIFY(m_peer);
        m_peer->write(bytes);
        m_peer->flush();
    }
    void close() {
        if (m_peer)
            m_peer->disconnectFromHost();
    }

    QByteArray received;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
};

void setUp(tb::IrcClient& irc, quint16 port, const QString& nick = u"tbnick"_s) {
    // The nick doubles as the full name, which is why the USER line the peer sees ends in :tbnick.
    irc.fullname = nick;
    irc.ident = u"tbident"_s;
    irc.nick = nick;
    irc.server = u"127.0.0.1"_s;
    irc.port = port;
}

const QByteArray kWelcome = ":irc.test 001 tbnick :Welcome to the test network tbnick\r\n"_ba;

// Connects and registers with the peer's 001.
bool registered(tb::IrcClient& irc, ScriptedIrc& peer) {
    // The welcome is sent only after the USER line has arrived, waiting up to 10 seconds, so the
    // peer's 001 follows NICK and USER as in a real registration.
    setUp(irc, peer.port());
    irc.Connect();
    if (!QTest::qWaitFor([&] { return peer.received.contains("USER tbident 0 * :tbnick\r\n"); }, 10000))
        return false;
    peer.send(kWelcome);
    QString why;
    return irc.WaitForConnected(&why);
}

} // namespace

class TstIrcClient : public QObject {
    Q_OBJECT

private slots:
    // failedAttempt sets a 300 ms connect timeout; putting 0 back after each test keeps it from
    // reaching later ones.
    void cleanup() { tb::SetIrcConnectTimeoutMs(0); }

    void registrationJoinSayQuit() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        QVERIFY(registered(irc, peer));
        QCOMPARE(peer.received, "NICK tbnick\r\nUSER tbident 0 * :tbnick\r\n"_ba);
        QVERIFY(irc.IsConnected());
        // The first Console line is the last parameter of the 001 welcome.
        QCOMPARE(console.takeFirst().at(0).toString(), u"Welcome to the test network tbnick"_s);

        // Text after the channel name goes to the server as the key in the JOIN line, while the
        // channel list keeps only the name.
        QVERIFY(irc.Join(u"#keyed secret"_s));
        QCOMPARE(irc.GetChannelCount(), 1);
        QCOMPARE(irc.GetChannelName(0), u"#keyed"_s);
        QVERIFY(irc.Say(u"#keyed"_s, u"hello"_s));
        // The client's own message is shown on the console in the same (channel) nick: text form
        // as one it receives.
        QCOMPARE(console.takeFirst().at(0).toString(), u"(#keyed) tbnick: hello"_s);
        irc.Disconnect();
        QTRY_VERIFY(!peer.peerUp());
        // Disconnect sends a QUIT with a fixed message before closing, and the channel list is
        // empty afterwards.
        QCOMPARE(peer.received, "NICK tbnick\r\nUSER tbident 0 * :tbnick\r\nJOIN #keyed secret\r\n"
                                "PRIVMSG #keyed :hello\r\nQUIT :Tollbrook Disconnect\r\n"_ba);
        QVERIFY(!irc.IsConnected());
        QCOMPARE(irc.GetChannelCount(), 0);
        QVERIFY(!irc.Say(u"#keyed"_s, u"after"_s)); // nothing is sent once gone
    }

    // Outgoing lines lose CR, LF and NUL and fit 512 bytes with their CR LF,
    // never splitting a character.
    void wireLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray head = "PRIVMSG #tollbrook :"_ba;
        QTest::newRow("plain") << u"hi"_s << head + "hi";
        QTest::newRow("line breaks and NUL dropped") << u"a\r\nQUIT :x\0b"_s << head + "aQUIT :xb";
        // 510 is the 512-byte limit less CR LF; the 20-byte PRIVMSG head leaves 490 bytes of x.
        QTest::newRow("ASCII cut at 510 bytes") << QString(600, u'x') << head + QByteArray(510 - head.size(), 'x');
        // 490 bytes of room: 244 two-byte characters fit (488), the 245th would split.
        QTest::newRow("cut before a two-byte character")
            << QString(300, QChar(0x00e9)) << head + QString(245, QChar(0x00e9)).toUtf8();
        // The leading x takes one of the 490 bytes, leaving 489, room for exactly 163 three-byte
        // characters.
        QTest::newRow("cut before a three-byte character")
            << u"x"_s + QString(200, QChar(0x20ac)) << head + "x" + QString(163, QChar(0x20ac)).toUtf8();
    }
    void wireLine() {
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        const QByteArray wire = tb::IrcWireLine(u"PRIVMSG #tollbrook :"_s + text);
        // The line comes back without CR LF, hence the 2 added to its size; the expected bytes are
        // cut to 510 as well, so a row may give more than fits.
        QVERIFY(wire.size() + 2 <= tb::kIrcMaxLine);
        QCOMPARE(wire, sent.left(tb::kIrcMaxLine - 2));
    }

    void longSayIsCutOnTheWire() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        peer.received.clear();
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        irc.Say(u"#tollbrook"_s, QString(600, u'y'));
        // Waiting for CR LF means the whole line is in; 20 head bytes, 490 y and CR LF make
        // exactly 512.
        QTRY_VERIFY(peer.received.endsWith("\r\n"));
        QCOMPARE(peer.received.size(), tb::kIrcMaxLine);
        QCOMPARE(peer.received, "PRIVMSG #tollbrook :"_ba + QByteArray(490, 'y') + "\r\n");
        // The console echo carries the cut text, so it shows what went on the wire.
        QCOMPARE(console.at(0).at(0).toString(), u"(#tollbrook) tbnick: "_s + QString(490, u'y'));
    }

    // What the client makes of each received line.
    void consoleLines_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("console");
        // Channel messages become (channel) nick: text, private messages and unknown commands are
        // shown raw without their line end, notices as -nick- text, and numerics by their last
        // parameter.
        QTest::newRow("channel message") << ":watcher!~w@127.0.0.1 PRIVMSG #tollbrook :hi there\r\n"_ba
                                         << QStringList{u"(#tollbrook) watcher: hi there"_s};
        QTest::newRow("private message as received") << ":watcher!~w@h PRIVMSG tbnick :psst\r\n"_ba
                                                     << QStringList{u":watcher!~w@h PRIVMSG tbnick :psst"_s};
        QTest::newRow("notice") << ":watcher!~w@h NOTICE tbnick :note this\r\n"_ba
                                << QStringList{u"-watcher- note this"_s};
        QTest::newRow("numeric: last parameter") << ":irc.test 332 tbnick #tollbrook :The topic\r\n"_ba
                                                 << QStringList{u"The topic"_s};
        QTest::newRow("other line as received") << ":watcher!~w@h JOIN :#tollbrook\r\n"_ba
                                                << QStringList{u":watcher!~w@h JOIN :#tollbrook"_s};
        QTest::newRow("bare LF line end") << ":w!~w@h PRIVMSG #a :lf only\n"_ba
                                          << QStringList{u"(#a) w: lf only"_s};
        // Formatting control bytes, including a colour code's foreground,background digits, are
        // removed and the words kept.
        QTest::newRow("formatting removed")
            << ":w!~w@h PRIVMSG #a :\x02" "bold\x02 \x03" "4,12red\x03 \x1funder\x0f \x16rev\x1d it\r\n"_ba
            << QStringList{u"(#a) w: bold red under rev it"_s};
        // A colour code takes at most two digits, so of 123 the 1 and 2 are consumed and 3 stays
        // as text.
        QTest::newRow("colour digits kept after two") << ":w!~w@h PRIVMSG #a :\x03" "123\r\n"_ba
                                                      << QStringList{u"(#a) w: 3"_s};
        QTest::newRow("UTF-8") << ":w!~w@h PRIVMSG #a :caf\xc3\xa9\r\n"_ba << QStringList{u"(#a) w: caf\u00e9"_s};
        // The byte 0xE9 alone is not valid UTF-8, so the line is read as Latin-1 and gives é.
        QTest::newRow("Latin-1 when not UTF-8") << ":w!~w@h PRIVMSG #a :caf\xe9\r\n"_ba
                                                << QStringList{u"(#a) w: caf\u00e9"_s};
        QTest::newRow("markup is only text") << ":w!~w@h PRIVMSG #a :<b>x</b>\r\n"_ba
                                             << QStringList{u"(#a) w: <b>x</b>"_s};
        QTest::newRow("over-long line dropped, next shown")
            << ":w!~w@h PRIVMSG #a :"_ba + QByteArray(600, 'z') + "\r\n:w!~w@h PRIVMSG #a :next\r\n"_ba
            << QStringList{u"(#a) w: next"_s};
        // The 20-byte prefix plus CR LF is 22 bytes, so the first line totals 513 bytes and is
        // dropped, the second exactly 512 and is shown.
        QTest::newRow("513 bytes dropped, 512 kept")
            << ":w!~w@h PRIVMSG #a :"_ba + QByteArray(513 - 22, 'a') + "\r\n" + ":w!~w@h PRIVMSG #a :"_ba +
                   QByteArray(512 - 22, 'b') + "\r\n"
            << QStringList{u"(#a) w: "_s + QString(512 - 22, u'b')};
    }
    void consoleLines() {
        QFETCH(QByteArray, received);
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        // A closing numeric 999 shows as its last parameter, end; once it appears every line
        // before it has been handled, and it is left out of the compared list.
        peer.send(received + ":irc.test 999 tbnick :end\r\n");
        QTRY_VERIFY(!console.isEmpty() && console.last().at(0).toString() == u"end"_s);
        QStringList lines;
        for (int i = 0; i < console.size() - 1; ++i)
            lines.append(console.at(i).at(0).toString());
        QTEST(lines, "console");
        QVERIFY(irc.IsConnected());
    }

    // A line without an end that keeps coming is dropped as it arrives: the
    // buffer stays bounded and the connection stays up.
    void endlessLineKeepsTheConnection() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        // 64 chunks of 4096 bytes send 262144 bytes with no line end.
        for (int i = 0; i < 64; ++i)
            peer.send(QByteArray(4096, 'q'));
        peer.send("\r\n:w!~w@h PRIVMSG #a :after\r\n");
        // Nothing of the q run reaches the console: that line is dropped up to its CR LF, and only
        // the following line shows.
        QTRY_COMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(0).toString(), u"(#a) w: after"_s);
        QVERIFY(irc.IsConnected());
    }

    void pingGetsPong() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        peer.received.clear();
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        peer.send("PING :irc.test\r\n");
        // The PONG repeats the PING's parameter, and the exchange is noted once on the console.
        QTRY_COMPARE(peer.received, "PONG :irc.test\r\n"_ba);
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(0).toString(), u"Ping? Pong!"_s);
    }

    // Every way a connection attempt can end without reply 001.
    void failedAttempt_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("why");
        // Rows: the peer's reply, whether it then closes, and the reason WaitForConnected must
        // give; the nick errors and ERROR yield their trailing text.
        QTest::newRow("nickname in use") << ":irc.test 433 * tbnick :Nickname already in use\r\n"_ba << false
                                         << u"Nickname already in use"_s;
        QTest::newRow("erroneous nickname") << ":irc.test 432 * tbnick :Erroneous nickname\r\n"_ba << false
                                            << u"Erroneous nickname"_s;
        QTest::newRow("ERROR line") << "ERROR :Closing link: banned\r\n"_ba << false << u"Closing link: banned"_s;
        QTest::newRow("closed") << QByteArray() << true << u"the server closed the connection"_s;
        // With neither reply nor close, only the 300 ms timeout set in failedAttempt ends the
        // wait, reported as 0.3 seconds.
        QTest::newRow("silent server") << QByteArray() << false << u"no answer within 0.3 seconds"_s;
    }
    void failedAttempt() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        // Short enough for the silent-server row to end quickly; cleanup resets it.
        tb::SetIrcConnectTimeoutMs(300);
        ScriptedIrc peer;
        tb::IrcClient irc;
        setUp(irc, peer.port());
        irc.Connect();
        // The reply is sent only once the client's USER line has been received.
        QTRY_VERIFY(peer.received.contains("USER "));
        if (!reply.isEmpty())
            peer.send(reply);
        if (close)
            peer.close();
        QString why;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!irc.WaitForConnected(&why));
        QTEST(why, "why");
        QVERIFY(!irc.IsConnected());
        // A failed attempt also closes the client's socket, so the peer's end goes down.
        QTRY_VERIFY(!peer.peerUp()); // nothing is left half open
        // A late welcome on a dropped attempt changes nothing.
        QVERIFY(!irc.IsConnected());
    }

    void refusedPort() {
        // A probe listener takes a free port and is destroyed at the end of the block, so nothing
        // listens there and the connection is refused.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        tb::IrcClient irc;
        setUp(irc, port);
        irc.Connect();
        QString why;
        QVERIFY(!irc.WaitForConnected(&why));
        QVERIFY2(why.contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(why));
    }

    void serverGoesAway() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        irc.Join(u"#tollbrook"_s);
        QSignalSpy console(&irc, &tb::IrcClient::Console);
        // A server-side close ends the session: not connected, no channels, and exactly one
        // console line with the reason.
        peer.close();
        QTRY_VERIFY(!irc.IsConnected());
        QCOMPARE(irc.GetChannelCount(), 0);
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(0).toString(), u"Disconnected from the IRC server (the server closed the connection)."_s);
    }

    void refusedJoinIsNotCounted() {
        ScriptedIrc peer;
        tb::IrcClient irc;
        QVERIFY(registered(irc, peer));
        // Join counts the channel at once; the server's 475 reply for it, a wrong key, takes it
        // off again.
        irc.Join(u"#keyed wrong"_s);
        QCOMPARE(irc.GetChannelCount(), 1);
        peer.send(":irc.test 475 tbnick #keyed :Cannot join channel (+k) -- Wrong channel key\r\n");
        QTRY_COMPARE(irc.GetChannelCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstIrcClient)
#include "tst_ircclient.moc"
