// The version file: cutting its values, the addresses we open, and the
// bounded fetch against peers that fail in the ways a web server can.

#include "core/webversion.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// A scripted web server: answers every request the same way.
class ScriptedWeb : public QObject {
public:
    // Each mode scripts one kind of peer. Status500 sends a complete error reply. Silent never
    // replies. Exact sends m_body with a Content-Length equal to its size. Endless streams data
    // without a length.
    enum Mode { Status500, Silent, Endless, Exact };
    explicit ScriptedWeb(Mode mode, QByteArray body = {}) : m_mode(mode), m_body(std::move(body)) {
        // Port 0 lets the system choose a free port, and url() reads it back from the server.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every queued connection in a loop, because one newConnection signal can stand
            // for more than one pending socket. The socket is the lambda's context object, so the
            // connection ends with the socket.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/version/Tollbrook_Version.txt"_s.arg(m_server.serverPort())); }

private:
    // Replies only to a read that holds the blank line ending the request headers. Silent reads
    // and drops every request, so the client can only give up through its own timeout.
    void answer(QTcpSocket* s) {
        if (!s->readAll().contains("\r\n\r\n") || m_mode == Silent)
            return;
        if (m_mode == Status500) {
            // Content-Length 5 matches "oops\n", so the client receives a whole reply and the
            // failure must come from the status line, not from a short read.
            s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\noops\n");
            s->disconnectFromHost();
            return;
        }
        if (m_mode == Exact) {
            // The length always equals the true body size, so only the fetch's own cap can turn
            // the at-cap and over-cap rows into success or failure.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                     "\r\nConnection: close\r\n\r\n" + m_body);
            s->disconnectFromHost();
            return;
        }
        // Endless: a body without a length that never stops coming.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
        // The timer is parented to the socket, so it dies with it. Each 1 ms tick adds 16384 bytes
        // only while fewer than 65536 are queued. This keeps the body endless without unbounded
        // memory when the client stops reading.
        auto* pump = new QTimer(s);
        connect(pump, &QTimer::timeout, s, [s] {
            if (s->bytesToWrite() < 65536)
                s->write(QByteArray(16384, 'x'));
        });
        pump->start(1);
    }

    QTcpServer m_server;
    Mode m_mode;
    QByteArray m_body;
};

} // namespace

class TstWebVersion : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and puts the timeout back to 0, so the 500 ms that fetch()
    // sets does not carry into later tests.
    void cleanup() { tb::SetFetchTimeoutMs(0); }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("address");
        QTest::newRow("well formed") << u"ACTUAL_VERSION=1.2.3\nACTUAL_DOWNLOADURL=https://x.example/t.tgz"_s
                                     << u"1.2.3"_s << u"https://x.example/t.tgz"_s;
        QTest::newRow("CR LF ends the version at the CR")
            << u"ACTUAL_VERSION=1.2.3\r\nACTUAL_DOWNLOADURL=https://x.example/t.tgz\r\n"_s << u"1.2.3"_s
            << u"https://x.example/t.tgz"_s;
        QTest::newRow("blanks around the text") << u"  \n ACTUAL_VERSION=2.0.0\nACTUAL_DOWNLOADURL=http://a/b \t\n"_s
                                                << u"2.0.0"_s << u"http://a/b"_s;
        // The version value ends at CR or LF. The address value, as this row shows, runs to the
        // end of the text and takes the following line with it; it is trimmed only of surrounding
        // blanks.
        QTest::newRow("version last, without LF") << u"ACTUAL_DOWNLOADURL=http://a/b\nACTUAL_VERSION=3.1.4"_s
                                                  << u"3.1.4"_s << u"http://a/b\nACTUAL_VERSION=3.1.4"_s;
        QTest::newRow("no address key") << u"ACTUAL_VERSION=1.0.1\n"_s << u"1.0.1"_s << QString();
        QTest::newRow("no version key") << u"ACTUAL_DOWNLOADURL=http://a/b"_s << QString() << u"http://a/b"_s;
        QTest::newRow("keys are case-sensitive") << u"actual_version=1.0.1\nactual_downloadurl=http://a"_s
                                                 << QString() << QString();
        // With a repeated key the first wins: 1.0.1, not 9.9.9.
        QTest::newRow("first occurrence counts")
            << u"ACTUAL_VERSION=1.0.1\nACTUAL_VERSION=9.9.9\nACTUAL_DOWNLOADURL=http://a"_s << u"1.0.1"_s
            << u"http://a"_s;
        QTest::newRow("empty text") << QString() << QString() << QString();
    }
    void parse() {
        QFETCH(QString, text);
        const tb::WebVersion v = tb::ParseVersionFile(text);
        QTEST(v.version, "version");
        QTEST(v.downloadUrl, "address");
    }

    void webAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        // Only http and https addresses with a host pass, whatever the case of the scheme. Empty
        // text, file and javascript schemes, relative paths, http without a host and bare program
        // paths are refused.
        QTest::newRow("https") << u"https://www.tollbrook.example/get/1.2.3"_s << true;
        QTest::newRow("http with port") << u"http://127.0.0.1:8080/x.tgz"_s << true;
        QTest::newRow("scheme in capitals") << u"HTTPS://example.org/"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("relative") << u"/download/t.tgz"_s << false;
        QTest::newRow("no host") << u"http:///x"_s << false;
        QTest::newRow("program path") << u"/usr/bin/xterm"_s << false;
    }
    void webAddress() {
        QFETCH(QString, url);
        QTEST(tb::IsWebAddress(url), "opened");
    }

    void webSiteOverride() {
        // The variable replaces the site base and the version path is appended. The trailing slash
        // in the value does not produce a doubled slash.
        qputenv("TOLLBROOK_WEBSITE", "http://127.0.0.1:1234/");
        QCOMPARE(tb::VersionFileUrl(), u"http://127.0.0.1:1234/version/Tollbrook_Version.txt"_s);
        // Unset here, before the comparison, so the built-in https address is checked and later
        // tests see the default.
        qunsetenv("TOLLBROOK_WEBSITE");
        QCOMPARE(tb::VersionFileUrl(), u"https://www.tollbrook.example/version/Tollbrook_Version.txt"_s);
    }

    void fetch_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("why");
        QTest::newRow("body") << int(ScriptedWeb::Exact) << "ACTUAL_VERSION=1.0.0\n"_ba << true << QString();
        // Exactly kFetchMaxBytes succeeds and one byte more fails, so the cap includes its limit.
        QTest::newRow("body at the cap") << int(ScriptedWeb::Exact) << QByteArray(tb::kFetchMaxBytes, 'v') << true
                                         << QString();
        QTest::newRow("body over the cap") << int(ScriptedWeb::Exact) << QByteArray(tb::kFetchMaxBytes + 1, 'v')
                                           << false << u"the file is larger than 64 KiB"_s;
        QTest::newRow("server error") << int(ScriptedWeb::Status500) << QByteArray() << false
                                      << u"HTTP status 500 Internal Server Error"_s;
        // The reason quotes the 500 ms set in fetch() as 0.5 seconds.
        QTest::newRow("no answer") << int(ScriptedWeb::Silent) << QByteArray() << false
                                   << u"no answer within 0.5 seconds"_s;
        // Without a Content-Length only the size cap can end this fetch, and it reports the same
        // reason as the over-cap Exact body.
        QTest::newRow("endless body") << int(ScriptedWeb::Endless) << QByteArray() << false
                                      << u"the file is larger than 64 KiB"_s;
    }
    void fetch() {
        QFETCH(int, mode);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        // A short timeout keeps the Silent row quick; cleanup() resets it.
        tb::SetFetchTimeoutMs(500);
        ScriptedWeb web(ScriptedWeb::Mode(mode), body);
        QByteArray got;
        QString why;
        QCOMPARE(tb::FetchText(web.url(), &got, &why), ok);
        // The reason is compared on success too, where it must stay empty. The body is compared
        // only when the fetch succeeded.
        QTEST(why, "why");
        if (ok)
            QCOMPARE(got, body);
    }

    void refusedConnection() {
        // The probe binds a free port and is destroyed at the end of the block. The port is then
        // free, and a connection to it is refused.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QString why;
        // The body pointer is null. Only the reason is checked, and only for the word "refused" in
        // any case.
        QVERIFY(!tb::FetchText(QUrl(u"http://127.0.0.1:%1/x"_s.arg(port)), nullptr, &why));
        QVERIFY2(why.contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TstWebVersion)
#include "tst_webversion.moc"
