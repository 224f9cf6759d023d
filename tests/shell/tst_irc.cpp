// The IRC page, the options page's IRC buttons and the connection made at
// start, against Debian's ngircd (and a silent scripted server).

#include "core/ini.h"
#include "core/ircclient.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "shell/frmirc.h"
#include "shell/frmoptions.h"
#include "shell/settings.h"
#include "tests/support/ngircd.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tbtest::IrcWatcher;
using tbtest::ScriptedInteraction;
using tbtest::TempHome;

namespace {

tb::frmIRC& irc() {
    return tb::IRCPage();
}
tb::frmOptions& options() {
    return tb::OptionsPage();
}

// Reads one key of the IRC section from the general INI, with an empty string as the default.
QString ircKey(const QString& key) {
    return ReadINI(u"IRC"_s, key, QString(), tb::IniPath(tb::kGeneralIni));
}

// The lines of the channel pane.
QStringList chanLines() {
    // Splitting on '\n' leaves an empty last piece when the pane ends with a newline, and that
    // piece is dropped. For example, "a line\n" gives {"a line"}, and an empty pane gives {""},
    // which becomes an empty list.
    QStringList lines = irc().txtChan->toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// These texts are compared character for character, including their spelling and the CRLF breaks,
// against what the page shows.
const QString kConnected = u"You have been connected succesfully to the IRC server\r\nClick on Other Tools/IRC to chat... "_s;
const QString kDisconnected = u"You have been disconnected succesfully from the IRC server."_s;
const QString kWarning = u"The IRC console that is available in the application is ONLY a chatroom. You can NOT use the "
                         u"IRC commands as /nick or /join.\r\nTherefor you need to change the default nickname "
                         u"(Qorvex) to your OWN nickname.\r\n\r\nDid you changed it ?"_s;

} // namespace

// m_server is started once for all tests. m_home and m_ui are rebuilt in init and dropped in
// cleanup, so every test function gets fresh settings and an empty message log.
class TstIrc : public QObject {
    Q_OBJECT

    tbtest::Ngircd m_server;
    // Held through unique_ptr so that init and cleanup can create and destroy them once per test
    // function.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScriptedInteraction> m_ui;

    // The settings as stored, with the test server's port unless told otherwise.
    void store(const QByteArray& nick, const QByteArray& chan, const QByteArray& port = {},
               const QByteArray& ident = "tbident"_ba) {
        // A null port means the test server's port. Any non-null value, even "0", "-1" or "66x",
        // is written verbatim, which lets failures() store ports that cannot work.
        const QByteArray p = port.isNull() ? QByteArray::number(m_server.port()) : port;
        m_home->write(u"INI/Tollbrook_General.ini"_s, "[APPL]\nTRACE_LOGGING=N\n[IRC]\nAUTO_CONNECT=N\nNICKNAME=" +
                                                          nick + "\nIDENT=" + ident + "\nSERVER=127.0.0.1\nPORT=" + p +
                                                          "\nCHAN=" + chan + "\n");
    }
    // The options page's IRC boxes as the operator types them.
    void type(const QString& nick, const QString& chan) {
        // Each box is cleared and then filled through key clicks, so the options page receives the
        // input as typed keys. Ident, server and port are always the test's own values; only the
        // nickname and the channel vary.
        const QList<QPair<QLineEdit*, QString>> boxes = {{options().txtIRCNickName, nick},
                                                         {options().txtIRCIdent, u"tbident"_s},
                                                         {options().txtIRCServer, u"127.0.0.1"_s},
                                                         {options().txtIRCPort, QString::number(m_server.port())},
                                                         {options().txtIRCChan, chan}};
        for (const auto& [box, text] : boxes) {
            box->clear();
            QTest::keyClicks(box, text);
        }
    }
    // The text is typed into the input line and Return is pressed, which sends it.
    void say(const QString& text) {
        irc().txtSay->setFocus();
        QTest::keyClicks(irc().txtSay, text);
        QTest::keyClick(irc().txtSay, Qt::Key_Return);
    }
    // Leaves IRC and waits until the server has let the nickname go.
    void leave() {
        // A separate probe connection asks the server, with ISON, whether any of the three
        // nicknames used by these tests is still online; it polls for up to 10 s so that the next
        // test can take the same nickname again.
        irc().ActiveIRC1->Disconnect();
        IrcWatcher probe;
        QVERIFY(probe.connectAs(m_server.port(), "probe"));
        // ISON answers with an empty list once none of them is online.
        QVERIFY(QTest::qWaitFor([&] {
            // The buffer is cleared before each query, so the check below sees only this round's
            // reply.
            probe.clear();
            probe.send("ISON tbnick Qorvex varnok-2");
            // waitFor first ensures the 303 reply has arrived at all; the reply is only accepted
            // when CRLF follows the colon directly, meaning an empty list.
            return probe.waitFor(" 303 probe :") && probe.received().contains(" 303 probe :\r\n");
        }, 10000));
        probe.quit();
    }

private slots:
    void initTestCase() {
        // If the server fails to start, its output becomes the failure text.
        QVERIFY2(m_server.start(), qPrintable(m_server.output()));
        // The clock is fixed at 12:00:00, which is why every time stamp expected in the pane reads
        // "[12:00:00]".
        tb::SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0)); });
    }
    void cleanupTestCase() {
        // Disconnects before the server stops; an empty function is passed to SetClock to reset
        // it.
        irc().ActiveIRC1->Disconnect();
        tb::SetClock({});
        m_server.stop();
    }

    void init() {
        m_home = std::make_unique<TempHome>();
        store("tbnick", "#tollbrook");
        m_ui = std::make_unique<ScriptedInteraction>();
        // Resets the time-out to 0, because silentServerAtStartUp raises it to 500.
        tb::SetIrcConnectTimeoutMs(0);
        irc().txtChan->clear();
        irc().txtSay->clear();
        // The button caption is reset, because a connect changes it to name the channel.
        irc().cmdSendToChan->setText(tb::kSendToChanCaption);
        irc().show();
    }
    void cleanup() {
        // leave() runs first, so the nickname is free on the server before the next test starts.
        leave();
        irc().hide();
        // No override cursor may be left set once a test has finished.
        QVERIFY(!QApplication::overrideCursor());
        m_ui.reset();
        m_home.reset();
    }

    // Connect from the options page, chat both ways, connect again while
    // connected, and disconnect.
    void chatInTheDefaultChannel() {
        // The watcher joins the channel before the client does, so it sees the client's JOIN and
        // everything the client says.
        IrcWatcher watcher;
        QVERIFY(watcher.connectAs(m_server.port(), "watcher"));
        QVERIFY(watcher.join("#tollbrook"));

        type(u"tbnick"_s, u"#tollbrook"_s);
        options().cmdConnectToIRC->click();
        // A connect from the options page shows exactly one box, titled IRC, with the success
        // text.
        QCOMPARE(m_ui->messages.size(), 1);
        QCOMPARE(m_ui->messages[0].title, u"IRC"_s);
        QCOMPARE(m_ui->messages[0].text, kConnected);
        QVERIFY(tb::IsIrcConnected());
        // The connect also stores the typed settings in the INI.
        QCOMPARE(ircKey(u"NICKNAME"_s), u"tbnick"_s);
        QCOMPARE(ircKey(u"PORT"_s), QString::number(m_server.port()));
        QCOMPARE(irc().cmdSendToChan->text(), u"Send Text to chan: #tollbrook"_s);
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 JOIN :#tollbrook\r\n"));

        watcher.clear();
        say(u"hello"_s);
        QVERIFY(watcher.waitFor("hello"));
        // After the clear, the watcher's buffer holds exactly one line: the relayed PRIVMSG.
        QCOMPARE(watcher.received(), ":tbnick!~tbident@127.0.0.1 PRIVMSG #tollbrook :hello\r\n"_ba);
        QVERIFY(irc().txtSay->text().isEmpty());
        // The client's own line appears in its pane right away with the time stamp, so no retry is
        // needed.
        QVERIFY(chanLines().contains(u"[12:00:00] tbnick: hello"_s));

        watcher.send("PRIVMSG #tollbrook :hi");
        QTRY_VERIFY(chanLines().contains(u"[12:00:00] watcher: hi"_s));
        // \x02 (bold) and \x03 with its colour number 4 are stripped, while the angle-bracket tags
        // stay as plain text. The literal is split ("\x02" "bold") so that the hex escape does not
        // swallow the following letters.
        watcher.send("PRIVMSG #tollbrook :\x02" "bold\x02 \x03" "4red\x03 <b>tag</b>");
        QTRY_VERIFY(chanLines().contains(u"[12:00:00] watcher: bold red <b>tag</b>"_s));

        // ngircd drops a client that sends more than 512 bytes in a line.
        watcher.clear();
        // 600 characters, longer than the server's 512-byte line limit; the test then requires the
        // client to still be connected.
        irc().txtSay->setText(QString(600, u'w'));
        // Key_Enter, as well as Return, sends the line.
        QTest::keyClick(irc().txtSay, Qt::Key_Enter);
        // ngircd cuts the relayed line to fit with its prefix.
        QVERIFY(watcher.waitFor("PRIVMSG #tollbrook :" + QByteArray(400, 'w')));
        say(u"still here"_s);
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 PRIVMSG #tollbrook :still here\r\n"));
        QVERIFY(tb::IsIrcConnected());

        // Connect while connected: the settings are stored, nothing else happens.
        type(u"othernick"_s, u"#tollbrook"_s);
        options().cmdConnectToIRC->click();
        QCOMPARE(m_ui->messages.size(), 1);
        QCOMPARE(ircKey(u"NICKNAME"_s), u"othernick"_s);
        watcher.clear();
        say(u"same"_s);
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 PRIVMSG #tollbrook :same\r\n"));

        // A disconnect shows a second box. The server sends a QUIT whose reason contains
        // "Tollbrook Disconnect", the channel pane is emptied and the caption returns to
        // kSendToChanCaption.
        options().cmdDisconnectFromIRC->click();
        QCOMPARE(m_ui->messages.size(), 2);
        QCOMPARE(m_ui->messages[1].title, u"IRC"_s);
        QCOMPARE(m_ui->messages[1].text, kDisconnected);
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 QUIT :"));
        QVERIFY(watcher.received().contains("Tollbrook Disconnect"));
        QVERIFY(!tb::IsIrcConnected());
        QVERIFY(irc().txtChan->toPlainText().isEmpty());
        QCOMPARE(irc().cmdSendToChan->text(), tb::kSendToChanCaption);

        // Disconnect when not connected says the same.
        options().cmdDisconnectFromIRC->click();
        QCOMPARE(m_ui->messages.size(), 3);
        QCOMPARE(m_ui->messages[2].text, kDisconnected);
        watcher.quit();
    }

    // A channel key is sent with JOIN only; messages go to the channel alone.
    void keyedChannel() {
        IrcWatcher watcher;
        QVERIFY(watcher.connectAs(m_server.port(), "watcher"));
        QVERIFY(watcher.join("#keyed"));
        watcher.send("MODE #keyed +k sesame");
        QVERIFY(watcher.waitFor("MODE #keyed +k sesame"));

        // "#keyed sesame" is stored whole in CHAN, but the JOIN, the caption and each PRIVMSG
        // carry only the channel name.
        type(u"tbnick"_s, u"#keyed sesame"_s);
        options().cmdConnectToIRC->click();
        QCOMPARE(ircKey(u"CHAN"_s), u"#keyed sesame"_s);
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 JOIN :#keyed\r\n"));
        QCOMPARE(irc().cmdSendToChan->text(), u"Send Text to chan: #keyed"_s);
        watcher.clear();
        say(u"in"_s);
        QVERIFY(watcher.waitFor("in\r\n"));
        // The key must not appear in the message, so the received line is compared exactly.
        QCOMPARE(watcher.received(), ":tbnick!~tbident@127.0.0.1 PRIVMSG #keyed :in\r\n"_ba);
        watcher.quit();
    }

    // Lines of another channel show as the client gives them, without a time stamp.
    void otherChannel() {
        IrcWatcher watcher;
        QVERIFY(watcher.connectAs(m_server.port(), "watcher"));
        QVERIFY(watcher.join("#other"));
        store("tbnick", "#other");
        // true asks for the silent variant, so a success produces no box.
        tb::DoIRCSettingsConnect(true);
        QVERIFY(tb::IsIrcConnected());
        QVERIFY(m_ui->messages.isEmpty()); // silent: no success message
        QVERIFY(watcher.waitFor(":tbnick!~tbident@127.0.0.1 JOIN :#other\r\n"));
        watcher.send("PRIVMSG #other :hi");
        // Lines from a channel other than the default show with a "(#other)" prefix and no time
        // stamp; QTRY_VERIFY waits for the server to relay them.
        QTRY_VERIFY(chanLines().contains(u"(#other) watcher: hi"_s));
        say(u"yo"_s);
        // The client's own line takes the same form and is added immediately, so a plain QVERIFY
        // is enough.
        QVERIFY(chanLines().contains(u"(#other) tbnick: yo"_s));
        watcher.quit();
    }

    // Going by the rows, the first refused name is matched in any case and anywhere inside a
    // nickname; the second only as the whole nickname, in any case. Longer forms of the second
    // name, and the default nickname, are not refused.
    void refusedNicknames_data() {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("refused");
        QTest::newRow("pellam") << u"pellam"_s << true;
        QTest::newRow("Pellam inside a name") << u"xPeLLaMx"_s << true;
        QTest::newRow("VARNOK") << u"VARNOK"_s << true;
        QTest::newRow("varnok") << u"varnok"_s << true;
        QTest::newRow("VARNOK-2 is only warned about") << u"VARNOK-2"_s << false;
        QTest::newRow("varnokx") << u"varnokx"_s << false;
        QTest::newRow("Qorvex is only warned about") << u"Qorvex"_s << false;
    }
    void refusedNicknames() {
        QFETCH(QString, nick);
        QFETCH(bool, refused);
        type(nick, u"#tollbrook"_s);
        // Save refuses the name with one box and leaves the stored NICKNAME and PORT exactly as
        // init wrote them.
        options().cmdSaveIRCOptions->click();
        if (refused) {
            QCOMPARE(m_ui->messages.size(), 1);
            QCOMPARE(m_ui->messages[0].title, u"IRC Nickname"_s);
            QCOMPARE(m_ui->messages[0].text, u"This IRC nickname can not be choosen :)"_s);
            QCOMPARE(ircKey(u"NICKNAME"_s), u"tbnick"_s);
            QCOMPARE(ircKey(u"PORT"_s), QString::number(m_server.port()));
            // Connect with it stores nothing and connects nothing.
            options().cmdConnectToIRC->click();
            QCOMPARE(m_ui->messages.size(), 2);
            QVERIFY(!tb::IsIrcConnected());
        } else {
            // An accepted name is saved silently, exactly as typed.
            QVERIFY(m_ui->messages.isEmpty());
            QCOMPARE(ircKey(u"NICKNAME"_s), nick);
        }
    }

    void warnedNicknames_data() {
        QTest::addColumn<QByteArray>("nick");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asked");
        // Columns: the nickname stored, whether the connect is the silent start-up kind, the
        // answer queued for the question, and whether the question is expected to be asked.
        QTest::newRow("qorvex, No") << "qorvex"_ba << false << false << true;
        QTest::newRow("Pellam, No") << "Pellam"_ba << false << false << true;
        QTest::newRow("VARNOK-2, No") << "VARNOK-2"_ba << false << false << true;
        QTest::newRow("varnok-2, Yes") << "varnok-2"_ba << false << true << true;
        QTest::newRow("Qorvex at start") << "Qorvex"_ba << true << false << false;
    }
    void warnedNicknames() {
        QFETCH(QByteArray, nick);
        QFETCH(bool, silent);
        QFETCH(bool, answerYes);
        QFETCH(bool, asked);
        store(nick, "#tollbrook");
        // The answer is queued before the call, so the Yes/No question finds it.
        m_ui->answers.push_back(answerYes ? tb::MsgResult::Yes : tb::MsgResult::No);
        tb::DoIRCSettingsConnect(silent);
        // The client connects unless it asked and was answered No. For "varnok-2, Yes" the titles
        // become {"IRC: Nickname check", "IRC"}; for "Qorvex at start" nothing is asked and, being
        // silent, no box is shown, so the titles are {}.
        const bool connects = !asked || answerYes;
        QCOMPARE(tb::IsIrcConnected(), connects);
        QStringList titles;
        for (const tb::MessageRequest& m : m_ui->messages)
            titles.append(m.title);
        QStringList expected;
        if (asked)
            expected.append(u"IRC: Nickname check"_s);
        if (connects && !silent)
            expected.append(u"IRC"_s);
        QCOMPARE(titles, expected);
        if (asked) {
            QCOMPARE(m_ui->messages[0].text, kWarning);
            QCOMPARE(m_ui->messages[0].buttons, tb::MsgButtons::YesNo);
            QCOMPARE(m_ui->messages[0].icon, tb::MsgIcon::Question);
        }
        // gIRCNickname holds the stored nickname whether or not the connect went ahead.
        QCOMPARE(gIRCNickname, QString::fromUtf8(nick));
    }

    // Settings that cannot connect, and servers that refuse: one report, in a
    // box or as a pane line at start, and the attempt is over.
    void failures_data() {
        QTest::addColumn<QByteArray>("nick");
        QTest::addColumn<QByteArray>("ident");
        QTest::addColumn<QByteArray>("port"); // null: the test server's
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("reason");
        const QString badPort = u"the port is not a whole number from 1 to 65535"_s;
        // Rows 0, 65536 and -1 lie outside 1..65535, and "66x" is not a number; all four share one
        // reason.
        QTest::newRow("port 0") << "tbnick"_ba << "tbident"_ba << "0"_ba << false << badPort;
        QTest::newRow("port 65536") << "tbnick"_ba << "tbident"_ba << "65536"_ba << false << badPort;
        QTest::newRow("port -1") << "tbnick"_ba << "tbident"_ba << "-1"_ba << false << badPort;
        QTest::newRow("port with letters") << "tbnick"_ba << "tbident"_ba << "66x"_ba << true << badPort;
        QTest::newRow("nickname with a blank") << "tb nick"_ba << "tbident"_ba << QByteArray() << false
                                               << u"the nickname is empty or holds a blank"_s;
        QTest::newRow("ident with a blank") << "tbnick"_ba << "tb ident"_ba << QByteArray() << true
                                            << u"the ident is empty or holds a blank"_s;
        // "watcher" is taken because the watcher connects under that name at the start of the
        // test.
        QTest::newRow("nickname in use") << "watcher"_ba << "tbident"_ba << QByteArray() << false
                                         << u"Nickname already in use"_s;
        // Ten characters, one over the server's limit of 9; the reason is the server's own text.
        QTest::newRow("nickname too long") << "tbnickname"_ba << "tbident"_ba << QByteArray() << true
                                           << u"Nickname too long, max. 9 characters"_s;
    }
    void failures() {
        QFETCH(QByteArray, nick);
        QFETCH(QByteArray, ident);
        QFETCH(QByteArray, port);
        QFETCH(bool, silent);
        QFETCH(QString, reason);
        IrcWatcher watcher;
        QVERIFY(watcher.connectAs(m_server.port(), "watcher"));
        store(nick, "#tollbrook", port, ident);
        tb::DoIRCSettingsConnect(silent);
        QVERIFY(!tb::IsIrcConnected());
        // The expected text uses the port as stored, so a bad port such as "66x" appears verbatim.
        // A silent failure becomes the last line of the channel pane instead of a box.
        const QString text = u"Could not connect to the IRC server 127.0.0.1:%1 (%2)."_s.arg(
            port.isNull() ? QString::number(m_server.port()) : QString::fromUtf8(port), reason);
        if (silent) {
            QVERIFY(m_ui->messages.isEmpty());
            QCOMPARE(chanLines().last(), text);
        } else {
            QCOMPARE(m_ui->messages.size(), 1);
            QCOMPARE(m_ui->messages[0].title, u"IRC"_s);
            QCOMPARE(m_ui->messages[0].text, text);
        }
        // After a failure the caption is back at kSendToChanCaption.
        QCOMPARE(irc().cmdSendToChan->text(), tb::kSendToChanCaption);
        watcher.quit();
    }

    // A server that accepts and never answers holds start-up for the
    // time-out, no longer.
    void silentServerAtStartUp() {
        // Listens on a free local port and never reads or answers, so the client's connect gets no
        // reply.
        QTcpServer silentServer;
        QVERIFY(silentServer.listen(QHostAddress::LocalHost, 0));
        tb::SetIrcConnectTimeoutMs(500);
        // AUTO_CONNECT=Y makes GetDefaultSettings attempt the connection; it must block for at
        // least the 500 ms time-out and finish well under 10 s.
        m_home->write(u"INI/Tollbrook_General.ini"_s,
                      "[APPL]\nTRACE_LOGGING=N\n[IRC]\nAUTO_CONNECT=Y\nNICKNAME=tbnick\nIDENT=tbident\n"
                      "SERVER=127.0.0.1\nPORT=" +
                          QByteArray::number(silentServer.serverPort()) + "\n");
        QElapsedTimer clock;
        clock.start();
        tb::GetDefaultSettings();
        QVERIFY(clock.elapsed() >= 500);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(silentServer.hasPendingConnections() || silentServer.waitForNewConnection(0) ||
                silentServer.isListening());
        QVERIFY(m_ui->messages.isEmpty());
        // 500 ms is shown as "0.5 seconds"; the report is a pane line, not a box.
        QCOMPARE(chanLines(), QStringList{u"Could not connect to the IRC server 127.0.0.1:%1 (no answer within 0.5 "
                                          u"seconds)."_s.arg(silentServer.serverPort())});
        QVERIFY(!tb::IsIrcConnected());
    }

    // What the console handler makes of each line.
    void consoleHandler_data() {
        QTest::addColumn<QString>("line");
        // A null "shown" value means the line is dropped. Per the rows, the default channel's
        // prefix is replaced by the time stamp and trailing blanks are trimmed; lines starting
        // with ERROR, Unknown or "Ping? Pong!" are dropped in any letter case.
        QTest::addColumn<QString>("shown"); // null: dropped
        QTest::newRow("default channel") << u"(#tollbrook) watcher: hi there "_s << u"[12:00:00] watcher: hi there"_s;
        QTest::newRow("other channel") << u"(#other) watcher: hi"_s << u"(#other) watcher: hi"_s;
        QTest::newRow("notice") << u"-watcher- psst"_s << u"-watcher- psst"_s;
        QTest::newRow("ERROR") << u"ERROR :Closing link"_s << QString();
        QTest::newRow("error in lower case") << u"error :x"_s << QString();
        QTest::newRow("Unknown") << u"Unknown command"_s << QString();
        QTest::newRow("UNKNOWN") << u"UNKNOWNx"_s << QString();
        QTest::newRow("Ping? Pong!") << u"Ping? Pong!"_s << QString();
        QTest::newRow("ping? pong! in any case") << u"PING? pong! more"_s << QString();
    }
    void consoleHandler() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        // The handler is called directly, with no server involved.
        irc().ActiveIRC1_Console(line);
        QCOMPARE(chanLines(), shown.isNull() ? QStringList() : QStringList{shown});
    }

    // A full pane keeps its newest 12000 characters and still takes the line.
    void paneOverflow() {
        // Each call adds 999 characters plus a newline, so 70 calls feed about 70000 characters,
        // far past kChanPaneCapacity. After the cut, "last\n" must still be at the end and at
        // least kLogKeepOnCut characters must remain.
        const QString block(999, u'b');
        for (int i = 0; i < 70; ++i)
            irc().AppendChanLine(block);
        irc().AppendChanLine(u"last"_s);
        const QString text = irc().txtChan->toPlainText();
        QVERIFY(text.size() <= tb::kChanPaneCapacity);
        QVERIFY(text.endsWith(u"last\n"_s));
        QVERIFY(text.size() >= tb::kLogKeepOnCut);
    }

    // Keys typed into the panes are discarded; a click on the channel pane
    // moves the focus to the input line.
    void panesTakeNoInput() {
        irc().AppendChanLine(u"a line"_s);
        // Key clicks sent to both panes must leave their text unchanged.
        QTest::keyClicks(irc().txtChan, u"typed"_s);
        QTest::keyClicks(irc().txtUsers, u"typed"_s);
        QCOMPARE(irc().txtChan->toPlainText(), u"a line\n"_s);
        QVERIFY(irc().txtUsers->toPlainText().isEmpty());
        // The click goes to the viewport, the scroll area's child that receives mouse events.
        QTest::mouseClick(irc().txtChan->viewport(), Qt::LeftButton);
        QCOMPARE(irc().focusWidget(), irc().txtSay);
        // Enter with an empty input line sends nothing and runs no SITE command.
        QTest::keyClick(irc().txtSay, Qt::Key_Return);
        QCOMPARE(chanLines(), QStringList{u"a line"_s});
    }

    // A line typed while the chat is not connected stays in the box for a
    // later send, and the pane says it was not sent.
    void lineKeptWhileNotConnected() {
        QVERIFY(!tb::IsIrcConnected());
        irc().txtSay->setFocus();
        QTest::keyClicks(irc().txtSay, u"hello there"_s);
        QTest::keyClick(irc().txtSay, Qt::Key_Return);
        // The typed text stays in the box, and the pane gains one notice line.
        QCOMPARE(irc().txtSay->text(), u"hello there"_s);
        QCOMPARE(chanLines(), QStringList{u"*** Not connected to IRC: the line was not sent."_s});
    }
};

QTEST_MAIN(TstIrc)
#include "tst_irc.moc"
