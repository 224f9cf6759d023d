// The session's FTP client against a real server, vsftpd, in plain FTP,
// explicit and implicit TLS (with TLS session reuse demanded on the data
// connections): logon, the current directory, the long listing, downloads
// in ASCII and binary mode, logoff. Every case gets its own server.
//
// vsftpd is a test dependency (tools/install-deps.sh installs it): without
// it the test is skipped on a developer's machine and fails under CI.

#include "core/ftpscontrol.h"
#include "tests/support/ftpsrecorder.h"
#include "tests/support/vsftpd.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

using tb::FtpsControl;
using tbtest::Vsftpd;

namespace {

// vsftpd takes any password for the anonymous login.
const QString kUser = QStringLiteral("anonymous");
const QString kPassword = QStringLiteral("siteop@example.org");

// Every entry of the served folder carries this time (vsftpd lists UTC).
const QDateTime kFixtureTime(QDate(2004, 1, 15), QTime(12, 0), Qt::UTC);
const QString kFixtureListedTime = QStringLiteral("Jan 15 2004");

// Line ends of both kinds: an ASCII download gives LF only.
const QByteArray kReadme = "Welcome to the test site.\nSecond line\r\nThird line\n";

// More than one TLS record and socket read, with CR LF pairs and lone LFs
// that any line-end translation would change.
QByteArray binaryContent() {
    QByteArray bytes = "line one\r\nline two\nend\r";
    quint32 state = 12345;
    while (bytes.size() < 300 * 1024) {
        state = state * 1103515245u + 12345u;
        bytes.append(char(state >> 16));
    }
    return bytes;
}

int thrown(const std::function<void()>& call) {
    return tbtest::Thrown(call);
}

using Entry = tbtest::FtpsRecorder::Entry;

using Recorder = tbtest::FtpsRecorder;

void setTimes(const QString& path) {
    const struct timespec t = {time_t(kFixtureTime.toSecsSinceEpoch()), 0};
    const struct timespec times[2] = {t, t};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        qWarning("cannot set the time of %s", qPrintable(path));
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestVsftpd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void logon();
    void remotePath();
    void listDirectoryLong();
    void download_data();
    void download();
    void logoff();

private:
    // The served folder's entries as the file system has them.
    QList<Entry> fixtureEntries(const QString& folder) const;
    void setUp(FtpsControl& c, Recorder& r) const;
    QString rootPath() const { return m_root.filePath(QStringLiteral("root")); }

    QTemporaryDir m_root;
    Vsftpd m_server;
};

void TestVsftpd::initTestCase_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("mode");
    QTest::newRow("plain") << "none" << int(FtpsControl::SslNone);
    QTest::newRow("explicit TLS") << "explicit" << int(FtpsControl::SslExplicit);
    QTest::newRow("implicit TLS") << "implicit" << int(FtpsControl::SslImplicit);
}

void TestVsftpd::initTestCase() {
    if (Vsftpd::executable().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("vsftpd or openssl is not installed (tools/install-deps.sh installs both)");
        QSKIP("vsftpd or openssl is not installed");
    }
    QVERIFY(m_root.isValid());
    //   readme.txt              kReadme
    //   release 2004.bin        binaryContent()
    //   empty.dat               no bytes
    //   café menu.txt           a UTF-8 name
    //   incoming/               empty folder
    //   archive/2004/old.zip    "zip"
    //   latest -> archive       symbolic link
    QDir root(rootPath());
    QVERIFY(root.mkpath(QStringLiteral("incoming")));
    QVERIFY(root.mkpath(QStringLiteral("archive/2004")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("readme.txt")), kReadme));
    QVERIFY(writeFile(root.filePath(QStringLiteral("release 2004.bin")), binaryContent()));
    QVERIFY(writeFile(root.filePath(QStringLiteral("empty.dat")), QByteArray()));
    QVERIFY(writeFile(root.filePath(QStringLiteral("café menu.txt")), "soup\n"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("archive/2004/old.zip")), "zip"));
    QVERIFY(QFile::link(QStringLiteral("archive"), root.filePath(QStringLiteral("latest"))));
    // Folders last: adding to a folder changes its time.
    for (const char* name : {"readme.txt", "release 2004.bin", "empty.dat", "café menu.txt", "latest",
                             "archive/2004/old.zip", "archive/2004", "archive", "incoming"})
        setTimes(root.filePath(QString::fromUtf8(name)));
    // vsftpd is started as the user running the test; the folders that
    // QTemporaryDir makes are open to it alone, which is enough.
}

void TestVsftpd::init() {
    QFETCH_GLOBAL(QString, tls);
    Vsftpd::Options options;
    options.tls = tls;
    options.root = rootPath();
    options.requireSslReuse = true;
    QVERIFY(m_server.start(options));
}

void TestVsftpd::cleanup() {
    if (QTest::currentTestFailed())
        qInfo("vsftpd said:\n%s", qPrintable(m_server.output()));
    m_server.stop();
}

QList<Entry> TestVsftpd::fixtureEntries(const QString& folder) const {
    QList<Entry> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0)
            qWarning("cannot stat %s", qPrintable(name));
        out << Entry{{}, name, S_ISDIR(st.st_mode), qint64(st.st_size), kFixtureListedTime};
    }
    std::sort(out.begin(), out.end(), [](const Entry& x, const Entry& y) { return x.fileName < y.fileName; });
    return out;
}

void TestVsftpd::setUp(FtpsControl& c, Recorder& r) const {
    QFETCH_GLOBAL(int, mode);
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    c.setRemotePort(m_server.port());
    c.setUser(kUser);
    c.setPassword(kPassword);
    c.setSSLStartMode(FtpsControl::SslStartMode(mode));
    c.setPassive(true);
    c.setTimeout(10);
    r.pin = m_server.certSha256();
}

// ---- logon -------------------------------------------------------------------------

void TestVsftpd::logon() {
    QFETCH_GLOBAL(QString, tls);
    const bool secure = tls != QLatin1String("none");
    FtpsControl c;
    Recorder r(c);
    setUp(c, r);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            r.dump();
    });

    if (secure) {
        // A certificate other than the pinned one is turned away before
        // anything of the login is sent.
        const QByteArray pin = r.pin;
        r.pin = QCryptographicHash::hash("another certificate", QCryptographicHash::Sha256);
        QCOMPARE(thrown([&] { c.Logon(); }), tb::FtpsErrorNumber(tb::FtpsCertificateNotAccepted));
        QVERIFY(!c.Connected());
        QVERIFY(r.messages(FtpsControl::PISent).filter(QRegularExpression(QStringLiteral("^(USER|PASS) "))).isEmpty());
        r.pin = pin;
        r.clear();
    }

    QCOMPARE(thrown([&] { c.Logon(); }), 0);
    QVERIFY(c.Connected());
    QStringList expected{QStringLiteral("USER anonymous"), QStringLiteral("PASS ********")};
    if (secure)
        expected = QStringList{QStringLiteral("PBSZ 0"), QStringLiteral("PROT P")} + expected;
    if (tls == QLatin1String("explicit"))
        expected.prepend(QStringLiteral("AUTH TLS"));
    QCOMPARE(r.messages(FtpsControl::PISent), expected);
    for (const auto& item : r.trail)
        QVERIFY2(!item.second.contains(kPassword), qPrintable(item.second));
    QVERIFY(r.messages(FtpsControl::PIReceived).first().startsWith(QLatin1String("220")));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("230 ")));

    // The self-signed certificate: error 280, then the question with accept
    // false, which the pin answers.
    QCOMPARE(r.arrivedAccepting, secure ? QList<bool>{false} : QList<bool>{});
    QCOMPARE(r.errors, secure ? QList<int>{tb::FtpsCertificateUntrusted} : QList<int>{});
    if (secure) {
        QCOMPARE(c.PeerCertificate().digest(QCryptographicHash::Sha256), m_server.certSha256());
        QVERIFY(!c.PeerCertificateErrors().isEmpty());
    }

    // The session works: vsftpd answers a command over it.
    c.Command(QStringLiteral("SYST"));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("215 ")));
    c.Logoff();
}

// ---- the current directory -----------------------------------------------------------

void TestVsftpd::remotePath() {
    FtpsControl c;
    Recorder r(c);
    setUp(c, r);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            r.dump();
    });
    // No connection: nothing is sent, and there is no path.
    QCOMPARE(c.RemotePath(), QString());
    QVERIFY(r.trail.isEmpty());

    // Without chroot vsftpd starts anonymous users in the served folder,
    // under its real path.
    const QString root = QDir(rootPath()).canonicalPath();
    c.Logon();
    QCOMPARE(c.RemotePath(), root);
    QCOMPARE(r.messages(FtpsControl::PISent).last(), QStringLiteral("PWD"));

    c.setRemotePath(QStringLiteral("archive/2004"));
    QCOMPARE(r.messages(FtpsControl::PISent).last(), QStringLiteral("CWD archive/2004"));
    QCOMPARE(c.RemotePath(), root + QStringLiteral("/archive/2004"));
    c.setRemotePath(QStringLiteral(".."));
    QCOMPARE(c.RemotePath(), root + QStringLiteral("/archive"));
    QCOMPARE(thrown([&] { c.setRemotePath(QStringLiteral("no such folder")); }),
             tb::FtpsErrorNumber(tb::FtpsServerReply));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("550 ")));
    QVERIFY(c.Connected());
    QCOMPARE(c.RemotePath(), root + QStringLiteral("/archive"));
    c.Logoff();
}

// ---- the long listing ----------------------------------------------------------------

void TestVsftpd::listDirectoryLong() {
    FtpsControl c;
    Recorder r(c);
    setUp(c, r);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            r.dump();
    });
    c.ListDirectoryLong(); // logs on first
    QVERIFY(c.Connected());
    QCOMPARE(r.transfers, (QStringList{"start", "end"}));
    QVERIFY(r.messages(FtpsControl::PISent).contains(QStringLiteral("LIST")));
    QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("226 ")));

    QList<Entry> got = r.entries;
    std::sort(got.begin(), got.end(), [](const Entry& x, const Entry& y) { return x.fileName < y.fileName; });
    const QList<Entry> expected = fixtureEntries(rootPath());
    QCOMPARE(expected.size(), 7);
    QStringList gotNames, expectedNames;
    for (const Entry& e : got)
        gotNames << e.fileName;
    for (const Entry& e : expected)
        expectedNames << e.fileName;
    QCOMPARE(gotNames, expectedNames);
    for (qsizetype i = 0; i < got.size(); ++i) {
        const Entry& e = got[i];
        const QString what = QStringLiteral("%1 (dir %2, size %3, time \"%4\")")
                                 .arg(e.dirEntry)
                                 .arg(e.isDir)
                                 .arg(e.size)
                                 .arg(e.fileTime);
        QVERIFY2(e.isDir == expected[i].isDir, qPrintable(what));
        QVERIFY2(e.size == expected[i].size, qPrintable(what));
        QVERIFY2(e.fileTime == expected[i].fileTime, qPrintable(what));
        QVERIFY2(
            e.dirEntry.endsWith(e.dirEntry.startsWith(QLatin1Char('l')) ? QStringLiteral(" -> archive") : e.fileName),
            qPrintable(what));
    }
    // A symbolic link is listed as a link, not as the folder it points to.
    const auto link =
        std::find_if(got.cbegin(), got.cend(), [](const Entry& e) { return e.fileName == QLatin1String("latest"); });
    QVERIFY(link != got.cend());
    QVERIFY(!link->isDir);
    QVERIFY(link->dirEntry.startsWith(QLatin1Char('l')));

    // LIST with an argument: a folder further down; an empty folder.
    r.clear();
    c.setRemoteFile(QStringLiteral("archive/2004"));
    c.ListDirectoryLong();
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries[0].fileName, QStringLiteral("old.zip"));
    QCOMPARE(r.entries[0].size, qint64(3));
    QVERIFY(r.messages(FtpsControl::PISent).contains(QStringLiteral("LIST archive/2004")));
    r.clear();
    c.setRemoteFile(QStringLiteral("incoming"));
    c.ListDirectoryLong();
    QVERIFY(r.entries.isEmpty());
    QCOMPARE(r.transfers, (QStringList{"start", "end"}));

    // The connection goes on serving commands.
    c.Command(QStringLiteral("NOOP"));
    QVERIFY(r.errors.isEmpty() || r.errors == QList<int>{tb::FtpsCertificateUntrusted});
    c.Logoff();
}

// ---- downloads -------------------------------------------------------------------------

void TestVsftpd::download_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<int>("transferMode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("error");
    QByteArray lf = kReadme;
    lf.replace("\r\n", "\n");
    QTest::newRow("text, ASCII") << "readme.txt" << int(FtpsControl::TransferAscii) << "TYPE A" << lf << 0;
    QTest::newRow("text, binary") << "readme.txt" << int(FtpsControl::TransferBinary) << "TYPE I" << kReadme << 0;
    QTest::newRow("binary by default") << "release 2004.bin" << int(FtpsControl::TransferDefault) << "TYPE I"
                                       << binaryContent() << 0;
    QTest::newRow("empty file") << "empty.dat" << int(FtpsControl::TransferBinary) << "TYPE I" << QByteArray() << 0;
    QTest::newRow("UTF-8 name") << "café menu.txt" << int(FtpsControl::TransferAscii) << "TYPE A"
                                << QByteArray("soup\n") << 0;
    QTest::newRow("in a folder further down")
        << "archive/2004/old.zip" << int(FtpsControl::TransferBinary) << "TYPE I" << QByteArray("zip") << 0;
    QTest::newRow("missing file") << "no such file.txt" << int(FtpsControl::TransferBinary) << "TYPE I" << QByteArray()
                                  << tb::FtpsErrorNumber(tb::FtpsServerReply);
}

void TestVsftpd::download() {
    QFETCH(QString, remote);
    QFETCH(int, transferMode);
    QFETCH(QString, type);
    QFETCH(QByteArray, expected);
    QFETCH(int, error);
    FtpsControl c;
    Recorder r(c);
    setUp(c, r);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            r.dump();
    });
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("downloaded"));
    c.setRemoteFile(remote);
    c.setLocalFile(target);
    c.setTransferMode(FtpsControl::TransferModes(transferMode));
    QCOMPARE(thrown([&] { c.Download(); }), error); // logs on first
    QVERIFY(c.Connected());

    const QStringList sent = r.messages(FtpsControl::PISent);
    QVERIFY(sent.contains(type));
    QCOMPARE(sent.last(), QStringLiteral("RETR ") + remote);
    if (error) {
        QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("550 ")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QDir(local.path()).isEmpty());
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
        QCOMPARE(r.transfers, (QStringList{"start", "end"}));
        QVERIFY(r.messages(FtpsControl::PIReceived).last().startsWith(QLatin1String("226 ")));
    }
    c.Logoff();
}

// ---- logoff -----------------------------------------------------------------------------

void TestVsftpd::logoff() {
    QFETCH_GLOBAL(QString, tls);
    FtpsControl c;
    Recorder r(c);
    setUp(c, r);
    auto dumpTrail = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            r.dump();
    });
    c.Logon();
    r.clear();
    c.Logoff();
    QVERIFY(!c.Connected());
    QCOMPARE(r.messages(FtpsControl::PISent), QStringList{QStringLiteral("QUIT")});
    QVERIFY(r.messages(FtpsControl::PIReceived).value(0).startsWith(QLatin1String("221 ")));
    QVERIFY(r.errors.isEmpty()); // our own close is no lost connection
    // A second logoff sends nothing.
    r.clear();
    c.Logoff();
    QVERIFY(r.trail.isEmpty());

    // The settings stay: the next operation logs on again by itself, with a
    // new TLS negotiation and the same certificate question.
    c.ListDirectoryLong();
    QVERIFY(c.Connected());
    QCOMPARE(r.messages(FtpsControl::PISent).filter(QStringLiteral("USER anonymous")).size(), 1);
    QCOMPARE(r.arrivedAccepting.size(), tls == QLatin1String("none") ? 0 : 1);
    QCOMPARE(r.entries.size(), 7);
    c.Logoff();
    QVERIFY(!c.Connected());
}

QTEST_GUILESS_MAIN(TestVsftpd)
#include "tst_vsftpd.moc"
