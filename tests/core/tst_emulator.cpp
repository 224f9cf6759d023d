// The Qorvex site emulator that the session tests talk to, checked through a
// bare socket so that its own faults do not hide behind the client's.

#include "tests/support/emulator.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using tbtest::QorvexEmulator;

namespace {

const QByteArray kColourLabel = QByteArrayLiteral("Flags\x1b[1;36m: \x1b[1;32m");

// A line-oriented FTP control connection; TLS certificates are accepted when
// their SHA-256 digest is the pinned one.
class Control {
public:
    // The default empty digest makes the error handler ignore nothing, so plain connections need
    // no argument; TLS tests pass the emulator's certSha256() so its self-made certificate is
    // accepted.
    explicit Control(QByteArray pinned = {}) : m_pinned(std::move(pinned)) {
        // Errors are ignored all together or not at all: a matching digest ignores every reported
        // error, otherwise the handshake fails and the waitForEncrypted calls below return false.
        QObject::connect(&m_socket, &QSslSocket::sslErrors, [this](const QList<QSslError>&) {
            if (!m_pinned.isEmpty() && m_socket.peerCertificate().digest(QCryptographicHash::Sha256) == m_pinned)
                m_socket.ignoreSslErrors();
        });
        // Keeps the TLS session, so that a data connection can resume it.
        QSslConfiguration conf = m_socket.sslConfiguration();
        // Passing false turns session persistence on, so after the handshake the session stays in
        // sslConfiguration(), where transfer() can copy it to a data socket that should resume it.
        conf.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        // QSslConfiguration is a value type, so the changed copy has to be set back on the socket
        // to take effect.
        m_socket.setSslConfiguration(conf);
    }

    bool connectPlain(quint16 port) {
        // Always the IPv4 loopback; true only says that TCP came up within five seconds, not that
        // a greeting arrived.
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    bool connectImplicit(quint16 port) {
        // TLS from the first byte; the peer is verified as localhost although the address is
        // numeric, one of the names the certificate carries (see certificateNames).
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
        return m_socket.waitForEncrypted(5000);
    }
    bool startTls() {
        // Upgrades the already open connection in place; open() calls it only after a 234 reply to
        // AUTH TLS.
        m_socket.startClientEncryption();
        return m_socket.waitForEncrypted(5000);
    }

    // Connects in the given TLS mode and reads the greeting; with TLS the
    // data connections are protected too (PBSZ 0, PROT P).
    bool open(quint16 port, const QString& tls) {
        // In implicit mode the greeting is read after the handshake, while in the other modes it
        // arrives in the clear before any TLS.
        if (tls == QLatin1String("implicit")) {
            if (!connectImplicit(port) || !reply().value(0).startsWith("220 "))
                return false;
        } else {
            if (!connectPlain(port) || !reply().value(0).startsWith("220 "))
                return false;
            // The AUTH TLS reply is read completely before the handshake starts, so that no reply
            // bytes are left to mix with handshake bytes.
            if (tls == QLatin1String("explicit") && (!finalLine("AUTH TLS").startsWith("234 ") || !startTls()))
                return false;
        }
        // With "none" neither PBSZ nor PROT is sent, so the command log of plain tests starts at
        // USER; both TLS modes end with the data channel switched to protected.
        return tls == QLatin1String("none") ||
               (finalLine("PBSZ 0").startsWith("200 ") && finalLine("PROT P").startsWith("200 "));
    }

    void send(const QByteArray& line) {
        // Adds the CRLF terminator and flushes at once without waiting; the reply has to be read
        // separately with reply(), or command() does both.
        m_socket.write(line + "\r\n");
        m_socket.flush();
    }

    // Whether anything has arrived that was not read yet; does not wait.
    bool hasData() {
        // A zero timeout only takes in what has already come, so false means nothing was there at
        // this moment, not that nothing will come.
        m_socket.waitForReadyRead(0);
        return m_socket.bytesAvailable() > 0;
    }

    // Lines up to and including the final line of the next reply; what has
    // arrived when the time runs out or the connection ends otherwise.
    QList<QByteArray> reply(int timeoutMs = 5000) {
        QList<QByteArray> lines;
        QElapsedTimer clock;
        clock.start();
        // Polls in 50 ms steps until the time runs out; each complete line loses its CRLF, or a
        // bare LF, before it is kept.
        while (clock.elapsed() < timeoutMs) {
            while (m_socket.canReadLine()) {
                QByteArray line = m_socket.readLine();
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                lines.append(line);
                // A final line is three digits and a blank: "200 Command Successful." ends the
                // reply while "200-Flags" does not; toInt() > 0 rejects lines whose first three
                // bytes are not a positive number.
                if (line.size() >= 4 && line[3] == ' ' && line.left(3).toInt() > 0)
                    return lines;
            }
            // Once the peer is gone no further line can complete, so the loop stops with what it
            // has; a trailing partial line without a newline stays unread in the socket.
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                break;
            m_socket.waitForReadyRead(50);
        }
        return lines;
    }
    QList<QByteArray> command(const QByteArray& line) {
        send(line);
        return reply();
    }
    QByteArray finalLine(const QByteArray& line) {
        const QList<QByteArray> lines = command(line);
        // Empty when nothing came in time, so a caller's startsWith check on it simply fails.
        return lines.isEmpty() ? QByteArray() : lines.last();
    }
    bool login(const QByteArray& user, const QByteArray& password) {
        // Only the code digits are checked; if USER does not get 331, the && short-circuit means
        // PASS is never sent.
        return finalLine("USER " + user).startsWith("331") && finalLine("PASS " + password).startsWith("230");
    }

    // Everything that arrives until the peer closes or the time runs out.
    QByteArray readUntilClosed(int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        QByteArray all;
        // Unlike reply(), this keeps the raw bytes with their line ends and any partial last line,
        // which drops() compares byte for byte.
        while (clock.elapsed() < timeoutMs) {
            all += m_socket.readAll();
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                break;
            m_socket.waitForReadyRead(50);
        }
        // A last readAll collects what arrived between the final read and the break.
        return all + m_socket.readAll();
    }
    bool closedByPeer(int timeoutMs = 5000) {
        // The data is thrown away; true only if the socket reached the unconnected state within
        // the time.
        readUntilClosed(timeoutMs);
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

    // Opens the passive data connection of a 227 reply, to the control
    // connection's peer (whatever address the reply names).
    bool openData(QSslSocket& data, const QByteArray& pasvReply) {
        // Captures the six numbers in parentheses of a 227 reply; only the last two, the port, are
        // used.
        static const QRegularExpression numbers(QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
        const auto m = numbers.match(QString::fromLatin1(pasvReply));
        if (!m.hasMatch())
            return false;
        // Connected before the data socket connects, so the handler is already in place when
        // transfer() starts the data handshake.
        QObject::connect(&data, &QSslSocket::sslErrors, [this, &data](const QList<QSslError>&) {
            if (data.peerCertificate().digest(QCryptographicHash::Sha256) == m_pinned)
                data.ignoreSslErrors();
        });
        // Port is the fifth number times 256 plus the sixth: for "(…,19,137)" that gives
        // 19*256+137 = 5001.
        const quint16 port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
        // Uses the control connection's peer address and ignores the address in the reply, so
        // pasvAddress can name a foreign address and still transfer.
        data.connectToHost(m_socket.peerAddress(), port);
        return data.waitForConnected(5000);
    }

    // The data of a transfer command and its final reply.
    QByteArray transfer(const QByteArray& cmd, bool tls, QByteArray* finalReply, bool resume = false) {
        // The data connection is opened before the transfer command is sent, so it is ready when
        // the server answers the command.
        const QByteArray pasv = finalLine("PASV");
        QSslSocket data;
        // On failure the returned data is an error text that quotes the PASV reply, and finalReply
        // is left as the caller set it.
        if (!pasv.startsWith("227") || !openData(data, pasv))
            return "no data connection: " + pasv;
        const QByteArray first = finalLine(cmd);
        // Only a 1xx preliminary reply leads on to reading data; any other, such as the 550 to
        // STOR, becomes the final reply with empty data.
        if (!first.startsWith("1")) {
            *finalReply = first;
            return {};
        }
        // Like other servers, the emulator takes up the data connection's TLS
        // handshake once the transfer command has come.
        if (tls) {
            // With resume the data socket takes the control socket's configuration and with it the
            // kept session; without it a fresh session is negotiated, which require_tls_reuse
            // answers with 522.
            if (resume)
                data.setSslConfiguration(m_socket.sslConfiguration());
            // The data socket was connected by address, so the name for the certificate check must
            // be set explicitly.
            data.setPeerVerifyName(QStringLiteral("localhost"));
            data.startClientEncryption();
            if (!data.waitForEncrypted(5000))
                return "no TLS on the data connection: " + data.errorString().toUtf8();
        }
        QByteArray content;
        QElapsedTimer clock;
        clock.start();
        // Reads until the server closes the data connection, which marks the end of the transfer,
        // or until ten seconds pass.
        while (clock.elapsed() < 10000 && data.state() == QAbstractSocket::ConnectedState) {
            data.waitForReadyRead(50);
            content += data.readAll();
        }
        // Takes in the bytes that came with or after the close, and only then reads the final
        // reply on the control connection.
        content += data.readAll();
        *finalReply = reply().value(0);
        return content;
    }

    // Lets tests check the connection state and the peer certificate directly.
    QSslSocket& socket() { return m_socket; }

private:
    // SHA-256 digest of the one certificate whose errors are ignored; empty when the connection
    // uses no TLS.
    QByteArray m_pinned;
    QSslSocket m_socket;
};

QByteArray joined(const QList<QByteArray>& lines) {
    // Rejoins reply lines with CRLF as they arrived, minus the last terminator; used for
    // contains() checks and failure messages.
    return lines.join("\r\n");
}

} // namespace

// Each test starts its own emulator on the fixture tree made once in initTestCase, so switches and
// command logs never carry over from one test to the next.
class TstEmulator : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;
    // Path of the served site tree, set in initTestCase before any test runs.
    QString m_root;

    bool startPlain(QorvexEmulator& emu, int generation = 1, const QString& listingFile = {}) {
        return start(emu, QStringLiteral("none"), generation, listingFile);
    }
    // Every start uses the default users and the shared root; only the TLS mode, generation and
    // listing file vary. False when the emulator did not come up.
    bool start(QorvexEmulator& emu, const QString& tls, int generation = 1, const QString& listingFile = {}) {
        QorvexEmulator::Options options;
        options.tls = tls;
        options.generation = generation;
        options.users = QorvexEmulator::defaultUsers();
        options.root = m_root;
        options.listingFile = listingFile;
        return emu.start(options);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tree.isValid());
        // The tree lives inside m_tree, so it is removed with the temporary directory when the
        // test object is destroyed.
        m_root = QorvexEmulator::makeFixtureTree(m_tree.filePath(QStringLiteral("site")));
    }

    void greetingAndVersion_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("generation 1") << 1 << QByteArray(" v1.");
        QTest::newRow("generation 2") << 2 << QByteArray(" v2.");
    }
    void greetingAndVersion() {
        QFETCH(int, generation);
        QFETCH(QByteArray, version);
        QorvexEmulator emu;
        QVERIFY(startPlain(emu, generation));
        QVERIFY(emu.port() > 0);
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        // The greeting must be consumed before login, or its 220 would be read as the reply to
        // USER.
        const QByteArray greeting = c.reply().value(0);
        QVERIFY2(greeting.startsWith("220 ") && greeting.contains("Qorvex"), greeting.constData());
        QVERIFY(c.login("plain", "pw"));
        // The version line is the first of a multi-line reply, so the 200- prefix and the
        // generation's version text are checked on that line.
        const QList<QByteArray> vers = c.command("SITE VERS");
        QVERIFY2(vers.size() >= 2 && vers.first().startsWith("200-") && vers.first().contains(version),
                 joined(vers).constData());
    }

    void login_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QByteArray>("expected");
        // Only this row should log in; the following rows each change one thing and must be
        // refused.
        QTest::newRow("right password") << QByteArray("siteop") << QByteArray("s3cret") << false << QByteArray("230 ");
        // Differs from the right password only in case, so passwords are compared with case kept.
        QTest::newRow("wrong password") << QByteArray("siteop") << QByteArray("S3cret") << false
                                        << QByteArray("530 Login incorrect.");
        QTest::newRow("unknown user") << QByteArray("nobody") << QByteArray("s3cret") << false
                                      << QByteArray("530 Login incorrect.");
        QTest::newRow("anonymous") << QByteArray("anonymous") << QByteArray("me@") << false
                                   << QByteArray("530 Login incorrect.");
        // Right credentials, yet the refuse_login switch makes PASS fail.
        QTest::newRow("refused by switch")
            << QByteArray("siteop") << QByteArray("s3cret") << true << QByteArray("530 Login incorrect.");
    }
    void login() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(bool, refuse);
        QFETCH(QByteArray, expected);
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        if (refuse)
            emu.setSwitches({{QStringLiteral("refuse_login"), true}});
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        // USER answers 331 for any name, known or not, so the outcome only shows after PASS.
        QVERIFY(c.finalLine("USER " + user).startsWith("331 "));
        const QByteArray answer = c.finalLine("PASS " + password);
        QVERIFY2(answer.startsWith(expected), answer.constData());
        // A refused login leaves the connection usable for another try.
        if (!answer.startsWith("230")) {
            // An empty switch set clears refuse_login, so the retry on the same connection gets
            // in.
            emu.setSwitches({});
            QVERIFY(c.login("plain", "pw"));
        }
    }

    // Commands are logged as they arrived: case, blanks and the password kept;
    // every connection appends to the same log.
    void commandLogVerbatim() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        // Lines picked for what the log must not change: lower case, doubled and trailing blanks,
        // a tab, and the password in clear.
        const QList<QByteArray> sent = {"USER siteop", "PASS s3cret",       "site  who",
                                        "noop",        "SITE USER  plain ", "SITE BOGUS x\ty"};
        Control a;
        QVERIFY(a.connectPlain(emu.port()));
        a.reply();
        for (const QByteArray& line : sent)
            a.command(line);
        // A second connection shows that the log is shared between connections and kept in arrival
        // order.
        Control b;
        QVERIFY(b.connectPlain(emu.port()));
        b.reply();
        b.command("QUIT");
        QStringList expected;
        for (const QByteArray& line : sent)
            expected << QString::fromUtf8(line);
        expected << QStringLiteral("QUIT");
        // Greetings and replies are not in the log; exactly the six sent lines and QUIT are
        // expected.
        QCOMPARE(emu.commandLog(), expected);
    }

    void siteUser_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("flagsText");
        // siteop carries flags 1ABC5 and plain only 3, and by default both are shown with the
        // escape bytes of kColourLabel.
        QTest::newRow("coloured by default") << QString() << QByteArray("siteop") << QByteArray("s3cret")
                                             << QByteArray("siteop") << kColourLabel + "1ABC5 ";
        QTest::newRow("coloured for another user")
            << QString() << QByteArray("siteop") << QByteArray("s3cret") << QByteArray("plain") << kColourLabel + "3 ";
        // "never" drops the escape bytes, leaving the label as plain text.
        QTest::newRow("never coloured") << QStringLiteral("never") << QByteArray("siteop") << QByteArray("s3cret")
                                        << QByteArray("siteop") << QByteArray("Flags: 1ABC5 ");
        // With "flag", colour follows flag 5 of the logged-in user rather than the target: siteop
        // has it, so plain's info comes coloured.
        QTest::newRow("flag 5 colours") << QStringLiteral("flag") << QByteArray("siteop") << QByteArray("s3cret")
                                        << QByteArray("plain") << kColourLabel + "3 ";
        // plain lacks flag 5, so with "flag" its own info stays uncoloured.
        QTest::newRow("no flag 5, no colour") << QStringLiteral("flag") << QByteArray("plain") << QByteArray("pw")
                                              << QByteArray("plain") << QByteArray("Flags: 3 ");
    }
    // The user-info reply is a multi-line 200 reply holding the flags label,
    // coloured the way the switch says.
    void siteUser() {
        QFETCH(QString, colour);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, flagsText);
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        // An empty colour column leaves the switch unset and tests the default.
        if (!colour.isEmpty())
            emu.setSwitches({{QStringLiteral("colour"), colour}});
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login(user, password));
        const QList<QByteArray> lines = c.command("SITE USER " + target);
        QVERIFY(lines.size() > 5);
        // Every line but the last must be a 200- continuation line.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith("200-"), lines[i].constData());
        QCOMPARE(lines.last(), QByteArray("200 Command Successful."));
        const QByteArray text = joined(lines);
        QVERIFY2(text.contains(flagsText), text.constData());
        // Escape bytes appear exactly when the expected text has them, so uncoloured rows prove
        // there is no colouring anywhere in the reply.
        QCOMPARE(text.contains('\x1b'), flagsText.contains('\x1b'));
        QVERIFY(text.contains("Username"));
        // The values the user pages read, each one blank after its label.
        if (!flagsText.contains('\x1b')) {
            // Checked only on uncoloured rows, where every label appears as plain text.
            for (const char* label : {"Ratio: ", "Credits: ", "Max Logins: ", "Gadmin/Leech Slots: ", "Idle time: ",
                                      "Tagline: ", "Groups: ", "Priv Groups: ", "IP0: ", "IP9: ", "Max Sim Downloads: ",
                                      "Max Sim Uploads: ", "Expires: "})
                QVERIFY2(text.contains(label), label);
            QVERIFY(text.contains("\r\n200- Added by "));
        }
    }

    void siteUserAccess() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("plain", "pw"));
        // A user without access may neither read another user's info nor change flags, not even
        // its own.
        QVERIFY(c.finalLine("SITE USER siteop").contains("You do not have access"));
        QVERIFY(c.finalLine("SITE CHANGE plain flags +1").contains("You do not have access"));
        // Reading its own info is allowed, and it comes coloured as by default.
        QVERIFY(joined(c.command("SITE USER plain")).contains(kColourLabel + "3 "));
    }

    // SITE CHANGE <user> flags -5 clears the colour flag for good: a later
    // SITE USER, also from another connection, no longer shows it.
    void siteChangeRemovesFlag5() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("siteop", "s3cret"));
        QVERIFY(joined(c.command("SITE USER siteop")).contains(kColourLabel + "1ABC5 "));
        // SITE CHANGE with -5 removes only the flag 5 letter; the other flags stay in their order,
        // as the next check shows.
        const QList<QByteArray> change = c.command("SITE CHANGE siteop flags -5");
        QVERIFY(!change.isEmpty());
        QVERIFY2(change.last().startsWith("200 "), joined(change).constData());
        QVERIFY(joined(c.command("SITE USER siteop")).contains(kColourLabel + "1ABC "));

        // A fresh connection reads the changed record, so the change is kept by the emulator and
        // not only in the first session.
        Control other;
        QVERIFY(other.connectPlain(emu.port()));
        other.reply();
        QVERIFY(other.login("siteop", "s3cret"));
        const QByteArray again = joined(other.command("SITE USER siteop"));
        QVERIFY(again.contains(kColourLabel + "1ABC "));
        QVERIFY(!again.contains("1ABC5"));
    }

    void siteWhoAndHelp() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control a, b;
        QVERIFY(a.connectPlain(emu.port()));
        QVERIFY(b.connectPlain(emu.port()));
        a.reply();
        b.reply();
        QVERIFY(a.login("siteop", "s3cret"));
        QVERIFY(b.login("plain", "pw"));
        // SITE WHO lists users logged in on other connections too, so both users must appear.
        const QList<QByteArray> who = a.command("SITE WHO");
        QCOMPARE(who.last(), QByteArray("200 Command Successful."));
        const QByteArray whoText = joined(who);
        QVERIFY(whoText.contains("siteop") && whoText.contains("plain") && whoText.contains("SiteOps"));
        // The help text must be multi-line and name SITE USER.
        const QList<QByteArray> help = a.command("SITE HELP");
        QVERIFY(help.size() > 3);
        QVERIFY(joined(help).contains("SITE USER"));
    }

    void unknownCommands_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unknown SITE") << QByteArray("SITE NOSUCH arg") << QByteArray("500 Unknown SITE command.");
        QTest::newRow("SITE CHMOD") << QByteArray("SITE CHMOD 777 readme.nfo")
                                    << QByteArray("500 Unknown SITE command.");
        // For an unknown command outside SITE any 500 reply suffices; SITE commands must use the
        // exact text.
        QTest::newRow("unknown command") << QByteArray("XYZZY") << QByteArray("500 ");
    }
    void unknownCommands() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.finalLine("SITE WHO").startsWith("530 ")); // nothing before the login
        QVERIFY(c.login("siteop", "s3cret"));
        const QList<QByteArray> lines = c.command(line);
        // An unknown command gets one single-line reply, never a multi-line one.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(expected), lines.first().constData());
    }

    // A silent command gets no answer, yet the connection stays usable.
    void silent() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("siteop", "s3cret"));
        // The switch names the command in lower case while it is sent in upper case, so the test
        // relies on matching that ignores case.
        emu.setSwitches({{QStringLiteral("silent"), QJsonArray{QStringLiteral("site who")}}});
        c.send("SITE WHO");
        // 700 ms without a final line is taken as no answer at all.
        QVERIFY(c.reply(700).isEmpty());
        QCOMPARE(c.socket().state(), QAbstractSocket::ConnectedState);
        QVERIFY(c.finalLine("NOOP").startsWith("200 "));
        // mid(2) skips USER and PASS; the unanswered command still appears in the log.
        QCOMPARE(emu.commandLog().mid(2), QStringList({QStringLiteral("SITE WHO"), QStringLiteral("NOOP")}));
    }

    void drops_data() {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("complete");
        // Each of the four drop cases runs in every TLS mode, twelve rows in all.
        for (const QString& tls : {QStringLiteral("none"), QStringLiteral("explicit"), QStringLiteral("implicit")}) {
            const QByteArray t = tls.toLatin1();
            QTest::addRow("%s, mid multi-line reply", t.constData())
                << tls << QStringLiteral("drop_mid_reply") << QByteArray("SITE USER siteop") << false;
            QTest::addRow("%s, mid one-line reply", t.constData())
                << tls << QStringLiteral("drop_mid_reply") << QByteArray("NOOP") << false;
            QTest::addRow("%s, after multi-line reply", t.constData())
                << tls << QStringLiteral("drop_after_reply") << QByteArray("SITE USER siteop") << true;
            QTest::addRow("%s, after one-line reply", t.constData())
                << tls << QStringLiteral("drop_after_reply") << QByteArray("NOOP") << true;
        }
    }
    // drop_mid_reply: the start of the reply, never its final line, then the
    // connection ends; drop_after_reply: the whole reply, then the end.
    void drops() {
        QFETCH(QString, tls);
        QFETCH(QString, kind);
        QFETCH(QByteArray, line);
        QFETCH(bool, complete);
        QorvexEmulator emu;
        QVERIFY(start(emu, tls));
        Control c(emu.certSha256());
        QVERIFY(c.open(emu.port(), tls));
        QVERIFY(c.login("siteop", "s3cret"));
        // The first, undisturbed run gives the full reply bytes to compare with; joined() drops
        // the last CRLF, so it is added back.
        const QByteArray full = joined(c.command(line)) + "\r\n";
        // The switch names only the first four characters, "SITE" or "NOOP", so SITE USER is
        // matched by its verb.
        emu.setSwitches({{kind, QJsonArray{QString::fromLatin1(line.left(4))}}});
        c.send(line);
        const QByteArray got = c.readUntilClosed();
        QCOMPARE(c.socket().state(), QAbstractSocket::UnconnectedState);
        if (complete) {
            // A completed reply must match the undisturbed one byte for byte before the close.
            QCOMPARE(got, full);
        } else {
            QVERIFY(!got.isEmpty());
            QVERIFY(got.size() < full.size());
            // A cut reply is a non-empty strict prefix of the full one.
            QVERIFY(full.startsWith(got));
            // Only intermediate lines are complete; a one-line reply is cut short.
            const QList<QByteArray> lines = got.split('\n');
            // Splitting on LF leaves the cut tail as the last element, which is not checked; every
            // element before it must be longer than four bytes with '-' after the code, like
            // "200-…".
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                QVERIFY2(lines[i].size() > 4 && lines[i][3] == '-', got.constData());
        }
    }

    // apply_then_drop: the site carries the command out and closes with no
    // byte of its reply; close_with_421: a 421 and the close, the command
    // not carried out. Each as often as its count says, then answered again.
    void faultsOfOneCommand_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("got");
        QTest::addColumn<QByteArray>("ratio");
        // The ratio shown afterwards is 7 when the change was carried out and 3 when it was not,
        // plain's ratio from before.
        QTest::newRow("apply then drop") << QStringLiteral("apply_then_drop") << QByteArray() << QByteArray("7");
        QTest::newRow("421 and close") << QStringLiteral("close_with_421")
                                       << QByteArray("421 Service not available, closing control connection.\r\n")
                                       << QByteArray("3");
    }
    void faultsOfOneCommand() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, got);
        QFETCH(QByteArray, ratio);
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        // The count 1 means only the next SITE CHANGE plain ratio is hit; colour is switched off
        // so "Ratio: " can be found as plain text.
        emu.setSwitches({{kind, QJsonObject{{QStringLiteral("SITE CHANGE plain ratio"), 1}}},
                         {QStringLiteral("colour"), QStringLiteral("never")}});
        Control c(emu.certSha256());
        QVERIFY(c.open(emu.port(), QStringLiteral("none")));
        QVERIFY(c.login("siteop", "s3cret"));
        c.send("SITE CHANGE plain ratio 7");
        // apply_then_drop gives no byte at all, close_with_421 exactly one 421 line with its CRLF.
        QCOMPARE(c.readUntilClosed(), got);
        QCOMPARE(c.socket().state(), QAbstractSocket::UnconnectedState);

        // A new connection is needed since the fault closed the first one.
        Control next(emu.certSha256());
        QVERIFY(next.open(emu.port(), QStringLiteral("none")));
        QVERIFY(next.login("siteop", "s3cret"));
        const QByteArray info = joined(next.command("SITE USER plain"));
        QVERIFY2(info.contains("Ratio: " + ratio + " "), info.constData());
        // The count is used up: the same command is answered now.
        QCOMPARE(next.finalLine("SITE CHANGE plain ratio 7"), QByteArray("200 Command Successful."));
    }

    // A delayed reply holds up its own connection only.
    void delay() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control slow, quick;
        QVERIFY(slow.connectPlain(emu.port()));
        QVERIFY(quick.connectPlain(emu.port()));
        slow.reply();
        quick.reply();
        // Long enough that the quick answer comes first even on a busy machine.
        emu.setSwitches({{QStringLiteral("delay"), QJsonObject{{QStringLiteral("SYST"), 3.0}}}});
        QElapsedTimer clock;
        clock.start();
        // Both lines are sent before any reply, so NOOP is already queued behind the delayed SYST.
        slow.send("SYST");
        slow.send("NOOP"); // waits behind the delayed command
        // The other connection is answered at once while SYST is still waiting.
        QVERIFY(quick.finalLine("NOOP").startsWith("200 "));
        QVERIFY(!slow.hasData());
        QVERIFY(slow.reply(60000).value(0).startsWith("215 "));
        // 2900 rather than 3000 leaves room for timer granularity while still proving the reply
        // was held back.
        QVERIFY(clock.elapsed() >= 2900);
        // NOOP is answered only after SYST, since replies on one connection keep their order.
        QVERIFY(slow.reply(60000).value(0).startsWith("200 "));
    }

    // The 227 reply can name a foreign address while the data port still
    // listens on the emulator's own one.
    void pasvAddress() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("siteop", "s3cret"));
        // Set after login, so only the PASV replies that follow are affected.
        emu.setSwitches({{QStringLiteral("pasv_address"), QStringLiteral("192.0.2.7")}});
        QByteArray final;
        // transfer() connects to the control peer and ignores the address in the reply, so the
        // listing still arrives.
        const QByteArray listing = c.transfer("LIST", false, &final);
        QVERIFY2(final.startsWith("226"), final.constData());
        QVERIFY(listing.contains("readme.nfo"));
        // The next PASV reply names the address from the switch.
        QVERIFY(c.finalLine("PASV").contains("(192,0,2,7,"));
    }

    void listingAndDownload() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("plain", "pw"));
        // A new session starts at the site root.
        QCOMPARE(c.finalLine("PWD"), QByteArray("257 \"/\" is the current directory."));
        QByteArray final;
        const QByteArray listing = c.transfer("LIST", false, &final);
        QVERIFY2(final.startsWith("226"), final.constData());
        // Names with spaces and a symlink shown as "name -> target" must arrive whole, each ending
        // in CRLF.
        for (const char* name : {" readme.nfo\r\n", " file with spaces.txt\r\n", " Some Dir With Spaces\r\n",
                                 " latest -> archive/2004\r\n", " incoming\r\n"})
            QVERIFY2(listing.contains(name), listing.constData());
        // At least one directory line, starting with d at the very start or after a CRLF.
        QVERIFY(listing.contains("\r\nd") || listing.startsWith("d"));

        QVERIFY(c.finalLine("TYPE I").startsWith("200"));
        // In binary mode the bytes arrive unchanged, and SIZE gives their count.
        QCOMPARE(c.transfer("RETR readme.nfo", false, &final), QorvexEmulator::readmeContent());
        QVERIFY(final.startsWith("226"));
        QCOMPARE(c.finalLine("SIZE readme.nfo"), "213 " + QByteArray::number(QorvexEmulator::readmeContent().size()));
        QVERIFY(c.finalLine("TYPE A").startsWith("200"));
        QByteArray ascii = QorvexEmulator::readmeContent();
        // In ASCII mode each LF becomes CRLF; replace() changes ascii in place before the compare.
        QCOMPARE(c.transfer("RETR readme.nfo", false, &final), ascii.replace("\n", "\r\n"));

        QVERIFY(c.finalLine("CWD Some Dir With Spaces").startsWith("250"));
        QVERIFY(c.transfer("NLST", false, &final).contains("inner.txt"));
        QVERIFY(c.finalLine("CDUP").startsWith("250"));
        QVERIFY(c.finalLine("TYPE I").startsWith("200"));
        QByteArray bytes;
        // The archived file holds each byte value 0 to 255 once, so any conversion or truncation
        // would show.
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        QCOMPARE(c.transfer("RETR archive/2004/old release.zip", false, &final), bytes);
        QVERIFY(c.finalLine("MDTM readme.nfo").startsWith("213 "));

        // The plain user is refused every write with 550.
        for (const QByteArray& write : {QByteArray("MKD newdir"), QByteArray("DELE readme.nfo"),
                                        QByteArray("RMD incoming"), QByteArray("RNFR readme.nfo")})
            QVERIFY2(c.finalLine(write).startsWith("550 "), write.constData());
        // STOR is refused before any data moves, so transfer() returns empty data with the 550 as
        // final reply, and no file appears in the root.
        QVERIFY(c.transfer("STOR upload.txt", false, &final).isEmpty());
        QVERIFY2(final.startsWith("550 "), final.constData());
        QVERIFY(!QFile::exists(m_root + QStringLiteral("/upload.txt")));
    }

    // A listing file is sent as it is, whatever folder is listed.
    void listingFile() {
        QTemporaryDir dir;
        // A size beyond 32 bits, a line without fields and a bare LF show that the file is passed
        // on unparsed.
        const QByteArray content = "total 2\r\n"
                                   "drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive\r\n"
                                   "-rw-r--r--   1 alpha    beta   5000000000 Dec 31  2001 huge.iso\r\n"
                                   "odd line without fields\n";
        const QString file = dir.filePath(QStringLiteral("listing.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QorvexEmulator emu;
        QVERIFY(startPlain(emu, 1, file));
        Control c;
        QVERIFY(c.connectPlain(emu.port()));
        c.reply();
        QVERIFY(c.login("plain", "pw"));
        QByteArray final;
        QCOMPARE(c.transfer("LIST", false, &final), content);
        QVERIFY(final.startsWith("226"));
        QVERIFY(c.finalLine("CWD incoming").startsWith("250"));
        // After a folder change and with options, LIST still returns the same file.
        QCOMPARE(c.transfer("LIST -la", false, &final), content);
    }

    void tls_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("explicit") << QStringLiteral("explicit");
        QTest::newRow("implicit") << QStringLiteral("implicit");
    }
    // TLS on the control connection and, after PROT P, on the data
    // connection, with the certificate made at start.
    void tls() {
        QFETCH(QString, mode);
        QorvexEmulator emu;
        QVERIFY(start(emu, mode));
        QVERIFY(QFile::exists(emu.certFile()));
        // 32 bytes is the length of a SHA-256 digest.
        QCOMPARE(emu.certSha256().size(), 32);

        Control c(emu.certSha256());
        QVERIFY(c.open(emu.port(), mode));
        // The certificate the control connection got is the one the emulator reports.
        QCOMPARE(c.socket().peerCertificate().digest(QCryptographicHash::Sha256), emu.certSha256());
        QVERIFY(c.login("siteop", "s3cret"));
        QVERIFY(joined(c.command("SITE USER siteop")).contains(kColourLabel + "1ABC5 "));
        QByteArray final;
        const QByteArray listing = c.transfer("LIST", true, &final);
        QVERIFY2(final.startsWith("226"), (final + " / " + listing).constData());
        QVERIFY(listing.contains(" readme.nfo\r\n"));
        QVERIFY(c.finalLine("TYPE I").startsWith("200"));
        QCOMPARE(c.transfer("RETR readme.nfo", true, &final), QorvexEmulator::readmeContent());
        // In explicit mode AUTH TLS is the first logged command; in implicit mode it is PBSZ 0,
        // which open() sends straight after the greeting.
        QCOMPARE(emu.commandLog().value(0),
                 mode == QLatin1String("explicit") ? QStringLiteral("AUTH TLS") : QStringLiteral("PBSZ 0"));
    }

    void tlsSessionReuse_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("explicit, resumed") << QStringLiteral("explicit") << true << QByteArray("226 ");
        // 522 is the reply for a data connection that did not resume the session.
        QTest::newRow("explicit, new session") << QStringLiteral("explicit") << false << QByteArray("522 ");
        QTest::newRow("implicit, resumed") << QStringLiteral("implicit") << true << QByteArray("226 ");
        QTest::newRow("implicit, new session") << QStringLiteral("implicit") << false << QByteArray("522 ");
    }
    // With "require_tls_reuse" a protected data connection must resume the
    // control connection's TLS session.
    void tlsSessionReuse() {
        QFETCH(QString, mode);
        QFETCH(bool, resume);
        QFETCH(QByteArray, expected);
        QorvexEmulator emu;
        QVERIFY(start(emu, mode));
        emu.setSwitches({{QStringLiteral("require_tls_reuse"), true}});
        Control c(emu.certSha256());
        QVERIFY(c.open(emu.port(), mode));
        QVERIFY(c.login("siteop", "s3cret"));
        QByteArray final;
        const QByteArray listing = c.transfer("LIST", true, &final, resume);
        QVERIFY2(final.startsWith(expected), (final + " / " + listing).constData());
        // Listing data arrives only when the session was resumed.
        QCOMPARE(listing.contains(" readme.nfo\r\n"), resume);
        // A refused data connection leaves the control connection working.
        QVERIFY(c.finalLine("NOOP").startsWith("200 ")); // the control connection stays
    }

    // The certificate names localhost and 127.0.0.1, so a client that trusts
    // it verifies either host name without errors.
    void certificateNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("localhost") << QStringLiteral("localhost");
        QTest::newRow("address") << QStringLiteral("127.0.0.1");
    }
    void certificateNames() {
        QFETCH(QString, name);
        QorvexEmulator emu;
        QVERIFY(start(emu, QStringLiteral("implicit")));
        QSslSocket s;
        QSslConfiguration conf = s.sslConfiguration();
        // Trusts the emulator's certificate as a CA with no pinning, so any error would come from
        // the name or chain check.
        conf.setCaCertificates(QSslCertificate::fromPath(emu.certFile()));
        s.setSslConfiguration(conf);
        QList<QSslError> errors;
        // Keeps the last list of errors reported during the handshake.
        connect(&s, &QSslSocket::sslErrors, this, [&errors](const QList<QSslError>& e) { errors = e; });
        // Always connects by address; only the name checked against the certificate changes per
        // row.
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), emu.port(), name);
        QVERIFY(s.waitForEncrypted(5000));
        QVERIFY(errors.isEmpty());
    }

    void startFailure() {
        const QByteArray previous = qgetenv("TB_TESTS_DIR");
        // A missing tests folder keeps the emulator from starting; the warning is declared
        // expected so it does not fail the test.
        qputenv("TB_TESTS_DIR", "/nonexistent");
        QorvexEmulator emu;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QorvexEmulator: not ready")));
        const bool started = startPlain(emu);
        // Restored before the checks, since a failing QVERIFY returns at once and would otherwise
        // leave it changed for later tests.
        qputenv("TB_TESTS_DIR", previous);
        QVERIFY(!started);
        // A failed start leaves the port at 0 and nothing running.
        QCOMPARE(emu.port(), quint16(0));
        QVERIFY(!emu.isRunning());
    }

    // Every switch the emulator reads is named in the Switches list of its
    // docstring, the one list the tests go by.
    void switchesListed() {
        QFile file(qEnvironmentVariable("TB_TESTS_DIR") + QStringLiteral("/emulator/qorvex_emulator.py"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString source = QString::fromUtf8(file.readAll());
        // The first triple-quoted string is taken as the script's docstring.
        const qsizetype docBegin = source.indexOf(QStringLiteral("\"\"\""));
        const qsizetype docEnd = source.indexOf(QStringLiteral("\"\"\""), docBegin + 3);
        const qsizetype listBegin = source.indexOf(QStringLiteral("\nSwitches (all optional):\n"), docBegin);
        // The Switches list must lie inside the docstring, or the parse below would read the wrong
        // text.
        QVERIFY(docBegin >= 0 && docEnd > listBegin && listBegin > docBegin);
        QSet<QString> listed;
        // Entries are lines with exactly two leading blanks and a lower-case name; deeper-indented
        // text does not match, as a third blank is not a name character.
        const QRegularExpression entry(QStringLiteral("^  ([a-z0-9_]+)"), QRegularExpression::MultilineOption);
        for (const auto& m : entry.globalMatch(source.sliced(listBegin, docEnd - listBegin)))
            listed.insert(m.captured(1));
        // switches.get("x"), self.switches.get("x"), switches_source.load().get("x"), ...
        const QRegularExpression read(QStringLiteral("\\bswitches(?:_source\\.load\\(\\))?\\.get\\(\\s*\"(\\w+)\""));
        QStringList unlisted;
        int reads = 0;
        // Every read counts towards reads, while each unlisted name is recorded only once.
        for (const auto& m : read.globalMatch(source)) {
            ++reads;
            if (!listed.contains(m.captured(1)) && !unlisted.contains(m.captured(1)))
                unlisted << m.captured(1);
        }
        // Guards against the parse finding nothing, which would let the unlisted check pass
        // vacuously.
        QVERIFY2(listed.contains(QStringLiteral("silent")) && reads > 0, "the list or the reads were not found");
        QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("read but not listed: ") + unlisted.join(u", ")));
    }

    void stopEndsTheServer() {
        QorvexEmulator emu;
        QVERIFY(startPlain(emu));
        const quint16 port = emu.port();
        // stop() must have ended the server once it returns, as the checks below expect.
        emu.stop();
        QVERIFY(!emu.isRunning());
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        // No connection within two seconds shows that nothing listens on the old port any more.
        QVERIFY(!s.waitForConnected(2000));
    }
};

// Runs without a GUI application object; the sockets' wait calls process their own events.
QTEST_GUILESS_MAIN(TstEmulator)
#include "tst_emulator.moc"
