// The session's folder as the FTPS control keeps it, against the Qorvex
// emulator: what moves it, where a logon made by itself after the server
// closed the connection takes the session back to, and what a refused
// return does.

#include "core/ftpscontrol.h"
#include "tests/support/emulator.h"
#include "tests/support/ftpsrecorder.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tb::FtpsControl;
using tbtest::QorvexEmulator;

class TstFtpsFolder : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString tree;
    std::unique_ptr<QorvexEmulator> emu;
    std::unique_ptr<FtpsControl> c;

    // A session as "siteop" at the emulator's root.
    void logOn() {
        tree = dir.filePath(u"tree"_s);
        QDir(tree).removeRecursively();
        QorvexEmulator::makeFixtureTree(tree);
        emu = std::make_unique<QorvexEmulator>();
        QorvexEmulator::Options o;
        o.users = QorvexEmulator::defaultUsers();
        o.root = tree;
        QVERIFY(emu->start(o));
        c = std::make_unique<FtpsControl>();
        c->setRemoteHost(u"127.0.0.1"_s);
        c->setRemotePort(emu->port());
        c->setUser(u"siteop"_s);
        c->setPassword(u"s3cret"_s);
        c->setSSLStartMode(FtpsControl::SslNone);
        c->setTimeout(10);
        c->Logon();
    }

    // The server answers the next command, then closes the connection.
    void serverCloses() {
        emu->setSwitches({{u"drop_after_reply"_s, QJsonArray{u"SITE VERS"_s}}});
        c->Command(u"SITE VERS"_s);
        emu->setSwitches({});
        QTRY_VERIFY(!c->Connected());
    }

    // Runs an operation; the number of the error it threw, 0 for none.
    int run(const QString& op) {
        return tbtest::Thrown([&] {
            if (op.startsWith(u"cd "_s))
                c->setRemotePath(op.mid(3));
            else if (op == u"pwd"_s)
                c->RemotePath();
            else if (op == u"logon"_s)
                c->Logon();
            else
                c->Command(op);
        });
    }

private slots:
    void cleanup() {
        c.reset();
        emu.reset();
    }

    // What moves the folder, and the lines a logon made by itself sends
    // before the operation that needed it.
    void returnAfterDrop_data() {
        QTest::addColumn<QStringList>("steps"); // "cd <path>", "pwd", "logon" or a command line
        QTest::addColumn<QString>("folder");    // SessionFolder afterwards
        QTest::addColumn<QString>("op");        // made once the server closed the connection
        QTest::addColumn<QStringList>("sent");  // what the site then received
        const QStringList logon{u"USER siteop"_s, u"PASS s3cret"_s};
        QTest::newRow("none since the logon") << QStringList() << QString() << u"NOOP"_s << logon + QStringList{u"NOOP"_s};
        QTest::newRow("absolute") << QStringList{u"cd /archive"_s} << u"/archive"_s << u"NOOP"_s
                                  << logon + QStringList{u"CWD /archive"_s, u"NOOP"_s};
        QTest::newRow("relative to the login folder")
            << QStringList{u"cd archive"_s, u"cd 2004"_s} << u"archive/2004"_s << u"NOOP"_s
            << logon + QStringList{u"CWD archive/2004"_s, u"NOOP"_s};
        QTest::newRow("relative after PWD") << QStringList{u"cd archive"_s, u"pwd"_s, u"cd 2004"_s}
                                            << u"/archive/2004"_s << u"NOOP"_s
                                            << logon + QStringList{u"CWD /archive/2004"_s, u"NOOP"_s};
        QTest::newRow("typed CWD and CDUP") << QStringList{u"cd /archive"_s, u"cwd 2004"_s, u"CDUP"_s}
                                            << u"/archive/2004/.."_s << u"NOOP"_s
                                            << logon + QStringList{u"CWD /archive/2004/.."_s, u"NOOP"_s};
        QTest::newRow("a refused CWD moves nothing") << QStringList{u"cd /archive"_s, u"CWD nowhere"_s}
                                                     << u"/archive"_s << u"NOOP"_s
                                                     << logon + QStringList{u"CWD /archive"_s, u"NOOP"_s};
        QTest::newRow("a new logon starts afresh") << QStringList{u"cd /archive"_s, u"logon"_s} << QString()
                                                   << u"NOOP"_s << logon + QStringList{u"NOOP"_s};
        QTest::newRow("an absolute CWD needs no return") << QStringList{u"cd /archive"_s} << u"/archive"_s
                                                         << u"cd /incoming"_s
                                                         << logon + QStringList{u"CWD /incoming"_s};
        QTest::newRow("a relative one does") << QStringList{u"cd /archive"_s} << u"/archive"_s << u"cd 2004"_s
                                             << logon + QStringList{u"CWD /archive"_s, u"CWD 2004"_s};
        QTest::newRow("before a listing") << QStringList{u"cd /archive"_s} << u"/archive"_s << u"list"_s
                                          << logon + QStringList{u"CWD /archive"_s, u"PASV"_s, u"LIST"_s};
    }
    void returnAfterDrop() {
        QFETCH(QStringList, steps);
        QFETCH(QString, folder);
        QFETCH(QString, op);
        QFETCH(QStringList, sent);
        logOn();
        for (const QString& step : steps)
            run(step);
        QCOMPARE(c->SessionFolder(), folder);
        serverCloses();
        const qsizetype mark = emu->commandLog().size();
        if (op == u"list"_s)
            c->ListDirectoryLong();
        else
            QCOMPARE(run(op), 0);
        QCOMPARE(emu->commandLog().mid(mark), sent);
    }

    // A line right behind the reply to the way back answers nothing: it is
    // told among the logon's lines, before the command goes out, so the
    // command's own lines start with the command.
    void strayLineBehindTheWayBack() {
        logOn();
        QCOMPARE(run(u"cd /archive"_s), 0);
        serverCloses();
        emu->setSwitches({{u"stray_after_reply"_s, QJsonObject{{u"CWD"_s, u"550 stray"_s}}}});
        QStringList seen;
        connect(c.get(), &FtpsControl::PITrail, this,
                [&seen](int, const QString& line) { seen << line; });
        connect(c.get(), &FtpsControl::CommandGoesOut, this, [&seen] { seen << u"<command goes out>"_s; });
        QCOMPARE(run(u"NOOP"_s), 0);
        const qsizetype out = seen.indexOf(u"<command goes out>"_s);
        QVERIFY2(out > 0, qPrintable(seen.join(u'|')));
        QCOMPARE(seen.value(out + 1), u"NOOP"_s);
        QVERIFY2(seen.mid(0, out).filter(u"answers no command"_s).size() == 1, qPrintable(seen.join(u'|')));
    }

    // The server refuses the way back: with a 550 (the folder is gone) the
    // session stays in the login folder and the operation fails at once,
    // telling which folder; a 421 only closes the connection again, and the
    // next operation tries the folder again.
    void refusedReturn_data() {
        QTest::addColumn<bool>("closes"); // 421 instead of 550
        QTest::newRow("folder gone") << false;
        QTest::newRow("421") << true;
    }
    void refusedReturn() {
        QFETCH(bool, closes);
        logOn();
        QCOMPARE(run(u"cd /archive"_s), 0);
        serverCloses();
        if (closes)
            emu->setSwitches({{u"close_with_421"_s, QJsonObject{{u"CWD"_s, 1}}}});
        else
            QVERIFY(QDir(tree + u"/archive"_s).removeRecursively());
        QStringList lost;
        connect(c.get(), &FtpsControl::SessionFolderLost, this, [&lost](const QString& f) { lost << f; });
        const qsizetype mark = emu->commandLog().size();
        QString why;
        const int error = tbtest::Thrown([&] { c->Command(u"NOOP"_s); }, &why);
        const QStringList tried{u"USER siteop"_s, u"PASS s3cret"_s, u"CWD /archive"_s};
        QCOMPARE(emu->commandLog().mid(mark), tried);
        if (!closes) {
            QCOMPARE(error, tb::FtpsErrorNumber(tb::FtpsFolderLost));
            QVERIFY2(why.contains(u"/archive"_s), qPrintable(why));
            QCOMPARE(lost, QStringList{u"/archive"_s});
            QVERIFY(c->Connected());
            QCOMPARE(c->SessionFolder(), QString());
            QCOMPARE(run(u"NOOP"_s), 0); // in the login folder now
            QCOMPARE(emu->commandLog().mid(mark), tried + QStringList{u"NOOP"_s});
            return;
        }
        QCOMPARE(error, tb::FtpsErrorNumber(tb::FtpsServerReply));
        QVERIFY(lost.isEmpty());
        QVERIFY(!c->Connected());
        QCOMPARE(c->SessionFolder(), u"/archive"_s);
        emu->setSwitches({});
        QCOMPARE(run(u"NOOP"_s), 0);
        QCOMPARE(emu->commandLog().mid(mark), tried + tried + QStringList{u"NOOP"_s});
    }
};

QTEST_MAIN(TstFtpsFolder)
#include "tst_ftpsfolder.moc"
