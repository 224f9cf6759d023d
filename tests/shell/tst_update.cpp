// The update check against Debian's Python web server, and against scripted
// peers for a server error, no answer and a body that never ends.

#include "core/ini.h"
#include "core/logpanes.h"
#include "core/webversion.h"
#include "shell/update.h"
#include "tests/support/testsupport.h"
#include "tests/support/webserver.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using tbtest::ScriptedInteraction;
using tbtest::TempHome;

namespace {

// kFile is the path the check fetches under the site. kRequest is the request line the Python
// server should have logged for it, and it is checked after each python row.
const QString kFile = u"version/Tollbrook_Version.txt"_s;
const QString kRequest = u"GET /version/Tollbrook_Version.txt HTTP/1.1"_s;

// A web server that answers with a 500, not at all, or with a body that never ends.
class ScriptedWeb : public QObject {
public:
    // Listening on port 0 lets the system pick a free port, which site() reports.
    explicit ScriptedWeb(const QString& mode) : m_mode(mode) {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Every pending connection is drained on each signal, since several can queue before
            // the slot runs. Each socket is then answered from its own readyRead.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString site() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }

private:
    void answer(QTcpSocket* s) {
        // A read holding no blank line ending the header is ignored. In "no answer" mode nothing
        // is ever written, so the client can only give up through its timeout.
        if (!s->readAll().contains("\r\n\r\n") || m_mode == u"no answer"_s)
            return;
        if (m_mode == u"500"_s) {
            // Content-Length 0 with Connection close gives the client a complete, empty 500
            // response.
            s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        // Any other mode ("endless") sends a 200 header with no Content-Length. The body therefore
        // ends only when the connection closes, which never happens here.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nACTUAL_VERSION=9.9.9\n");
        // Parenting the timer to the socket stops the pump once the socket is destroyed.
        auto* pump = new QTimer(s);
        connect(pump, &QTimer::timeout, s, [s] {
            // It tops up 16384 spaces each millisecond only while fewer than 65536 bytes are
            // queued. The stream keeps flowing without piling up unsent data, and it soon passes
            // the 64 KiB limit the "endless body" row expects to be reported.
            if (s->bytesToWrite() < 65536)
                s->write(QByteArray(16384, ' '));
        });
        pump->start(1);
    }
    QTcpServer m_server;
    QString m_mode;
};

// This is the expected yes/no text for a given web version. The installed version always reads
// 1.0.0 because init writes CURRENT_VERSION=1.0.0.
QString prompt(const QString& web) {
    return u"A new version of the application has been found ("_s + web +
           u")\r\nWhile you are currently using 1.0.0\r\n\r\nDo you want to download the new version ?"_s;
}

// Reads a key from the [APPL] section of the general INI in the temporary home, with an empty
// default.
QString generalKey(const QString& key) {
    return ReadINI(u"APPL"_s, key, QString(), tb::IniPath(tb::kGeneralIni));
}

} // namespace

class TstUpdate : public QObject {
    Q_OBJECT

    tbtest::PythonWebServer m_web;
    // init creates a fresh home and a fresh scripted interaction for every row, so files and
    // recorded prompts never carry over between rows.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScriptedInteraction> m_ui;

private slots:
    // One Python server serves every test; the rows change only the file it holds.
    void initTestCase() { QVERIFY(m_web.start()); }
    void cleanupTestCase() { m_web.stop(); }

    void init() {
        m_home = std::make_unique<TempHome>();
        // CURRENT_VERSION=1.0.0 is the version every row compares against. autoCheck rewrites this
        // file with its own CHECK_FOR_UPDATE.
        m_home->write(u"INI/Tollbrook_General.ini"_s, "[APPL]\nCHECK_FOR_UPDATE=N\nCURRENT_VERSION=1.0.0\n");
        m_ui = std::make_unique<ScriptedInteraction>();
        // This points the check at the Python server; scripted rows repoint it to their own peer.
        qputenv("TOLLBROOK_WEBSITE", m_web.site().toUtf8());
        // The timeout is reset here and in cleanup so that a scripted row's 500 ms never reaches
        // the next row.
        tb::SetFetchTimeoutMs(0);
        // Logging is switched on and the pane emptied, so logText() at the end holds only what
        // this row wrote.
        gLogEnabled = true;
        tb::LogPanes::instance().resetLog(QString());
    }
    void cleanup() {
        qunsetenv("TOLLBROOK_WEBSITE");
        tb::SetFetchTimeoutMs(0);
        m_ui.reset();
        m_home.reset();
    }

    void check_data() {
        QTest::addColumn<QString>("peer");      // "python", "500", "no answer", "endless"
        QTest::addColumn<QByteArray>("file");   // the version file; null: none (404)
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QString>("prompted");  // the prompt's web version; null: no prompt
        QTest::addColumn<QString>("boxTitle");  // null: no box
        QTest::addColumn<QString>("boxText");   // "%1": the version file's address
        QTest::addColumn<QString>("opened");    // null: nothing opened, program not ended
        QTest::addColumn<QString>("logLine");   // null: the pane stays empty

        // The LF file has no trailing newline; its CR LF counterparts below end every line with CR
        // LF.
        const QByteArray same = "ACTUAL_VERSION=1.0.0\nACTUAL_DOWNLOADURL=https://www.tollbrook.example/get"_ba;
        const QString noUpdate = u"There is no new version available at the moment.\r\nYou already have the latest "
                                 u"version. (v1.0.0)"_s;
        const QString notOpened = u"The download address of the new version is not an http or https address; "
                                  u"nothing was opened."_s;
        // The %1 is filled in with the version file's address when the row is checked.
        const QString unreadable = u"The version file could not be read from %1: "_s;
        const QString none;

        // A silent check of the same version shows and logs nothing; a non-silent one shows the
        // no-update box.
        QTest::newRow("LF, same version") << u"python"_s << same << false << false << none
                                          << u"No update available"_s << noUpdate << none << none;
        QTest::newRow("LF, same version, silent") << u"python"_s << same << true << false << none << none << none
                                                  << none << none;
        QTest::newRow("CR LF, same version") << u"python"_s
                                             << "ACTUAL_VERSION=1.0.0\r\nACTUAL_DOWNLOADURL=https://x.example/t\r\n"_ba
                                             << false << false << none << u"No update available"_s << noUpdate
                                             << none << none;
        QTest::newRow("CR LF, same version, silent")
            << u"python"_s << "ACTUAL_VERSION=1.0.0\r\nACTUAL_DOWNLOADURL=https://x.example/t\r\n"_ba << true
            << false << none << none << none << none << none;
        // Any differing version is offered, an older one too (0.9.0). Yes opens the download
        // address and asks the program to end.
        QTest::newRow("newer, No") << u"python"_s << "ACTUAL_VERSION=1.1.0\nACTUAL_DOWNLOADURL=https://x.example/t"_ba
                                   << false << false << u"1.1.0"_s << none << none << none << none;
        QTest::newRow("newer, Yes, silent")
            << u"python"_s << "ACTUAL_VERSION=1.1.0\nACTUAL_DOWNLOADURL=https://dl.tollbrook.example/t-1.1.0.tgz"_ba
            << true << true << u"1.1.0"_s << none << none << u"https://dl.tollbrook.example/t-1.1.0.tgz"_s << none;
        QTest::newRow("older, Yes, CR LF")
            << u"python"_s << "ACTUAL_VERSION=0.9.0\r\nACTUAL_DOWNLOADURL=http://127.0.0.1:1/old.tgz\r\n"_ba << false
            << true << u"0.9.0"_s << none << none << u"http://127.0.0.1:1/old.tgz"_s << none;
        // Yes on an address that is not http or https, or on a file with no address, shows the
        // notOpened box instead of opening anything. This happens even when the check is silent.
        QTest::newRow("file: address") << u"python"_s << "ACTUAL_VERSION=2.0.0\nACTUAL_DOWNLOADURL=file:///bin/sh"_ba
                                       << false << true << u"2.0.0"_s << u"New version available"_s << notOpened
                                       << none << none;
        QTest::newRow("javascript: address")
            << u"python"_s << "ACTUAL_VERSION=2.0.0\nACTUAL_DOWNLOADURL=javascript:alert(1)"_ba << true << true
            << u"2.0.0"_s << u"New version available"_s << notOpened << none << none;
        QTest::newRow("no address") << u"python"_s << "ACTUAL_VERSION=2.0.0\n"_ba << false << true << u"2.0.0"_s
                                    << u"New version available"_s << notOpened << none << none;
        // Without silent, read failures go to a box titled "Update check". With silent, the same
        // text goes only to the log pane.
        QTest::newRow("no version") << u"python"_s << "ACTUAL_DOWNLOADURL=https://x.example/t"_ba << false << false
                                    << none << u"Update check"_s << unreadable + u"it holds no ACTUAL_VERSION value"_s
                                    << none << none;
        QTest::newRow("no version, silent") << u"python"_s << "ACTUAL_DOWNLOADURL=https://x.example/t"_ba << true
                                            << false << none << none << none << none
                                            << unreadable + u"it holds no ACTUAL_VERSION value"_s;
        QTest::newRow("404") << u"python"_s << QByteArray() << false << false << none << u"Update check"_s
                             << unreadable + u"HTTP status 404 File not found"_s << none << none;
        QTest::newRow("404, silent") << u"python"_s << QByteArray() << true << false << none << none << none << none
                                     << unreadable + u"HTTP status 404 File not found"_s;
        // The file is refused above 64 KiB even though it starts with a valid newer version, so no
        // prompt is shown.
        QTest::newRow("over 64 KiB") << u"python"_s << "ACTUAL_VERSION=9.9.9\n"_ba + QByteArray(70000, 'x') << false
                                     << true << none << u"Update check"_s
                                     << unreadable + u"the file is larger than 64 KiB"_s << none << none;
        QTest::newRow("500") << u"500"_s << QByteArray() << false << false << none << u"Update check"_s
                             << unreadable + u"HTTP status 500 Internal Server Error"_s << none << none;
        // The 0.5 seconds in the text matches the 500 ms timeout that check() sets for scripted
        // peers.
        QTest::newRow("no answer, silent") << u"no answer"_s << QByteArray() << true << false << none << none << none
                                           << none << unreadable + u"no answer within 0.5 seconds"_s;
        QTest::newRow("endless body") << u"endless"_s << QByteArray() << false << true << none << u"Update check"_s
                                      << unreadable + u"the file is larger than 64 KiB"_s << none << none;
    }
    void check() {
        QFETCH(QString, peer);
        QFETCH(QByteArray, file);
        QFETCH(bool, silent);
        QFETCH(bool, answerYes);
        QFETCH(QString, prompted);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        QFETCH(QString, opened);
        QFETCH(QString, logLine);

        std::unique_ptr<ScriptedWeb> scripted;
        if (peer == u"python"_s) {
            // Removing the file makes the Python server answer 404.
            if (file.isNull())
                m_web.remove(kFile);
            else
                QVERIFY(m_web.put(kFile, file));
        } else {
            scripted = std::make_unique<ScriptedWeb>(peer);
            qputenv("TOLLBROOK_WEBSITE", scripted->site().toUtf8());
            // A scripted peer gets a 500 ms timeout, so "no answer" gives up quickly and "endless"
            // cannot hang the row.
            tb::SetFetchTimeoutMs(500);
        }
        // The address is read after any repointing, so it names the server this row really asks.
        const QString url = tb::VersionFileUrl();
        // The request count is taken before the check so the row can prove that exactly one
        // request was made.
        const qsizetype requestsBefore = m_web.requests().size();
        // The queued answer is used only if a yes/no prompt comes up.
        m_ui->yesNoAnswers.push_back(answerYes);

        tb::CheckForUpdate(silent);

        QVERIFY(!QApplication::overrideCursor()); // the hourglass is gone again
        if (prompted.isNull()) {
            QVERIFY(m_ui->yesNoQuestions.isEmpty());
        } else {
            QCOMPARE(m_ui->yesNoQuestions.size(), 1);
            QCOMPARE(m_ui->yesNoQuestions[0].first, u"New version available"_s);
            QCOMPARE(m_ui->yesNoQuestions[0].second, prompt(prompted));
        }
        if (boxTitle.isNull()) {
            // QVERIFY2 prints the first unexpected message's text; value(0) gives an empty message
            // when the list is empty.
            QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.value(0).text));
        } else {
            QCOMPARE(m_ui->messages.size(), 1);
            QCOMPARE(m_ui->messages[0].title, boxTitle);
            // Expected texts holding %1 get the version file's address filled in.
            QCOMPARE(m_ui->messages[0].text, boxText.contains(u"%1"_s) ? boxText.arg(url) : boxText);
        }
        QCOMPARE(m_ui->openedUrls, opened.isNull() ? QStringList() : QStringList{opened});
        // The program is asked to end only in rows where a download address was opened.
        QCOMPARE(m_ui->endRequests, opened.isNull() ? 0 : 1);
        // The log line, with the address filled in, must be the pane's whole text, ending in CR
        // LF.
        QCOMPARE(tb::LogPanes::instance().logText(), logLine.isNull() ? QString() : logLine.arg(url) + u"\r\n"_s);
        if (peer == u"python"_s) {
            // QTRY_COMPARE retries because the server's request count can lag behind the check's
            // return.
            QTRY_COMPARE(m_web.requests().size(), requestsBefore + 1);
            QCOMPARE(m_web.requests().last(), kRequest);
        }
    }

    // Yes, but no browser takes the download page: the console says so and
    // keeps running, at start (silent) as from the buttons.
    void yesWithoutBrowser_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("button") << false;
        QTest::newRow("at start") << true;
    }
    void yesWithoutBrowser() {
        QFETCH(bool, silent);
        const QString address = u"https://dl.tollbrook.example/t-1.1.0.tgz"_s;
        QVERIFY(m_web.put(kFile, "ACTUAL_VERSION=1.1.0\nACTUAL_DOWNLOADURL="_ba + address.toUtf8()));
        m_ui->yesNoAnswers.push_back(true);
        // The scripted open of the address reports failure, as when no browser takes it.
        m_ui->openUrlResult = false;

        tb::CheckForUpdate(silent);

        QCOMPARE(m_ui->yesNoQuestions.size(), 1);
        QCOMPARE(m_ui->openedUrls, QStringList{address});
        // No end is requested because the address could not be opened.
        QCOMPARE(m_ui->endRequests, 0);
        QCOMPARE(m_ui->messages.size(), 1);
        QCOMPARE(m_ui->messages[0].title, u"New version available"_s);
        QCOMPARE(m_ui->messages[0].text, u"The download page "_s + address +
                                             u" could not be opened: no browser took it. Open it yourself to "
                                             u"download the new version; Tollbrook keeps running."_s);
        QCOMPARE(m_ui->messages[0].icon, tb::MsgIcon::Exclamation);
    }

    // At start: "Y" in any case checks silently, empty asks once and stores
    // the answer without checking, anything else does nothing.
    void autoCheck_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("stored");
        // "Y" and "y" check without asking and keep the setting as written. Empty asks, stores Y
        // or N, and does not check. Any other value is left alone with no check.
        QTest::newRow("Y") << u"Y"_s << false << false << true << u"Y"_s;
        QTest::newRow("y") << u"y"_s << false << false << true << u"y"_s;
        QTest::newRow("empty, Yes") << QString() << true << true << false << u"Y"_s;
        QTest::newRow("empty, No") << QString() << false << true << false << u"N"_s;
        QTest::newRow("N") << u"N"_s << false << false << false << u"N"_s;
        QTest::newRow("x") << u"x"_s << false << false << false << u"x"_s;
    }
    void autoCheck() {
        QFETCH(QString, setting);
        QFETCH(bool, answerYes);
        QFETCH(bool, asked);
        QFETCH(bool, checked);
        m_home->write(u"INI/Tollbrook_General.ini"_s,
                      "[APPL]\nCHECK_FOR_UPDATE=" + setting.toUtf8() + "\nCURRENT_VERSION=1.0.0\n");
        // The served version 1.2.0 is newer than 1.0.0, so a check that runs always offers it and
        // the yes/no prompt shows whether one ran.
        QVERIFY(m_web.put(kFile, "ACTUAL_VERSION=1.2.0\nACTUAL_DOWNLOADURL=https://x.example/t"_ba));
        const qsizetype requestsBefore = m_web.requests().size();
        // The answers queue feeds the message box that asks about checking at start.
        m_ui->answers.push_back(answerYes ? tb::MsgResult::Yes : tb::MsgResult::No);

        tb::AutoCheckForUpdate();

        if (asked) {
            QCOMPARE(m_ui->messages.size(), 1);
            QCOMPARE(m_ui->messages[0].title, u"Tollbrook"_s);
            QCOMPARE(m_ui->messages[0].text,
                     u"Do you want to check for new versions, everytime the application starts ?"_s);
            QCOMPARE(m_ui->messages[0].buttons, tb::MsgButtons::YesNo);
            QCOMPARE(m_ui->messages[0].icon, tb::MsgIcon::Question);
        } else {
            QVERIFY(m_ui->messages.isEmpty());
        }
        QCOMPARE(m_ui->yesNoQuestions.size(), checked ? 1 : 0); // the newer version is offered
        // A check that runs must also add exactly one request; rows without a check must leave the
        // count unchanged.
        QTRY_COMPARE(m_web.requests().size(), requestsBefore + (checked ? 1 : 0));
        // QTEST compares against the "stored" column directly, which is why that column is not
        // fetched.
        QTEST(generalKey(u"CHECK_FOR_UPDATE"_s), "stored");
    }
};

QTEST_MAIN(TstUpdate)
#include "tst_update.moc"
