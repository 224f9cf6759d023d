// The console logs in to a site that asks ident: the real launcher starts
// the identd beside the console, and the site gets its answer.

#include "core/identdcopy.h"
#include "core/seams.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/identd/identdfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace tbtest;

class TstIdentdLogin : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        usePrivateConfig(m_config);
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    void init() { ResetConsole(); }

    void loginIsAnswered() {
        SessionFixture fx;
        tb::SetProcessLauncher({}); // the real one: identd runs
        const QString exe = fx.home->path() + u"/ident/identd"_s;
        QVERIFY(QFile::copy(qEnvironmentVariable("TB_IDENTD_EXE"), exe));
        const auto endIdentd = qScopeGuard([exe] { endInstancesOf(exe); }); // whatever happens below
        const quint16 port = freePort();
        qputenv("IDENTD_PORT", QByteArray::number(port));
        const auto unsetPort = qScopeGuard([] { qunsetenv("IDENTD_PORT"); });
        setStoredPid(QString());

        QorvexEmulator::Options o;
        o.users = QorvexEmulator::defaultUsers();
        o.root = fx.tree;
        o.identPort = port;
        QVERIFY(fx.emulator.start(o));
        fx.saveSite(u"I"_s, u"plain"_s, u"pw"_s, u"alice"_s);
        fx.choose(u"I"_s, 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QCOMPARE(fx.home->read(u"ident/idents.txt"_s), "alice\r\n"_ba);

        QTRY_VERIFY_WITH_TIMEOUT(!fx.emulator.identReplies().isEmpty(), 60000);
        const QString reply = QString::fromLatin1(fx.emulator.identReplies());
        const auto m = QRegularExpression(u"^(\\d+), (\\d+) : USERID : UNIX : alice\\r\\n$"_s).match(reply);
        QVERIFY2(m.hasMatch(), qPrintable(reply));
        QVERIFY(m.captured(1).toInt() > 0);
        QCOMPARE(m.captured(2).toInt(), int(fx.emulator.port()));

        // The single-request copy answered once and ended.
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        const qint64 child = storedPid().toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(child), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpServer s;
                return s.listen(QHostAddress::Any, port);
            }(),
            30000);
    }

    // A site that never asked ident left its single-request copy listening.
    // The next login stops that copy (and no other identd: a daemon of the
    // same program, started by hand, runs on) and its site is answered with
    // its own name.
    void nextLoginAnsweredWithItsOwnName() {
        SessionFixture fx;
        tb::SetProcessLauncher({});
        const QString exe = fx.home->path() + u"/ident/identd"_s;
        QVERIFY(QFile::copy(qEnvironmentVariable("TB_IDENTD_EXE"), exe));
        const auto endIdentd = qScopeGuard([exe] { endInstancesOf(exe); });
        const quint16 port = freePort();
        qputenv("IDENTD_PORT", QByteArray::number(port));
        const auto unsetPort = qScopeGuard([] { qunsetenv("IDENTD_PORT"); });

        QProcess byHand;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"IDENTD_PORT"_s, QString::number(freePort()));
        byHand.setProcessEnvironment(env);
        byHand.start(exe, {u"-k"_s, u"carol"_s, u"--daemon"_s});
        QVERIFY(byHand.waitForStarted(10000));
        const auto endByHand = qScopeGuard([&byHand] {
            byHand.kill();
            byHand.waitForFinished(5000);
        });
        QTRY_COMPARE_WITH_TIMEOUT(storedPid(), QString::number(byHand.processId()), 30000);

        QorvexEmulator::Options o;
        o.users = QorvexEmulator::defaultUsers();
        o.root = fx.tree;
        QVERIFY(fx.emulator.start(o)); // a site that does not ask
        fx.saveSite(u"A"_s, u"plain"_s, u"pw"_s, u"alice"_s);
        fx.choose(u"A"_s, 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QTRY_VERIFY_WITH_TIMEOUT(storedPid() != QString::number(byHand.processId()), 30000);
        const qint64 first = storedPid().toLongLong();
        QVERIFY(alive(first));
        QCOMPARE(procArguments(first), (QStringList{u"alice"_s, u"--singlerequest"_s}));
        DisconnectFromSite();

        o.identPort = port;
        QVERIFY(fx.emulator.start(o)); // a site that asks
        fx.saveSite(u"B"_s, u"plain"_s, u"pw"_s, u"bob"_s);
        fx.choose(u"B"_s, 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QTRY_VERIFY_WITH_TIMEOUT(!alive(first), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!fx.emulator.identReplies().isEmpty(), 60000);
        const QString reply = QString::fromLatin1(fx.emulator.identReplies());
        QVERIFY2(QRegularExpression(u"^\\d+, \\d+ : USERID : UNIX : bob\\r\\n$"_s).match(reply).hasMatch(),
                 qPrintable(reply));
        QCOMPARE(byHand.state(), QProcess::Running);
    }

    // The copy of a login that its site never asked is stopped by the next
    // login (also one to a site without an ident name), by a disconnect and
    // by the end of the program, each before it returns.
    void copyStopped_data() {
        QTest::addColumn<QString>("by");
        QTest::newRow("disconnect") << u"disconnect"_s;
        QTest::newRow("login to a site without an ident name") << u"login"_s;
        QTest::newRow("end of the program") << u"exit"_s;
    }
    void copyStopped() {
        QFETCH(QString, by);
        SessionFixture fx;
        tb::SetProcessLauncher({});
        const QString exe = fx.home->path() + u"/ident/identd"_s;
        QVERIFY(QFile::copy(qEnvironmentVariable("TB_IDENTD_EXE"), exe));
        const auto endIdentd = qScopeGuard([exe] { endInstancesOf(exe); });
        qputenv("IDENTD_PORT", QByteArray::number(freePort()));
        const auto unsetPort = qScopeGuard([] { qunsetenv("IDENTD_PORT"); });
        setStoredPid(QString());

        QVERIFY(fx.startEmulator()); // a site that does not ask
        fx.saveSite(u"A"_s, u"plain"_s, u"pw"_s, u"alice"_s);
        fx.saveSite(u"B"_s);
        if (by == u"login"_s)
            fx.emulator.setSwitches({{u"refuse_login"_s, true}}); // the login ends without a session
        fx.choose(u"A"_s, 3);
        ConnectToSite(gCurrentSiteName);
        QCOMPARE(FTPS1().Connected(), by != u"login"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!storedPid().isEmpty(), 30000);
        const qint64 copy = storedPid().toLongLong();
        QVERIFY(alive(copy));

        if (by == u"disconnect"_s) {
            DisconnectFromSite();
        } else if (by == u"login"_s) {
            fx.emulator.setSwitches({});
            fx.choose(u"B"_s, 3);
            ConnectToSite(gCurrentSiteName);
            QVERIFY(FTPS1().Connected());
        } else {
            tb::EndProgramNow();
            QCOMPARE(fx.ui->endRequests, 1);
        }
        QVERIFY(!alive(copy));
        QVERIFY(tb::EarlierLoginIdentd().isEmpty());
    }
};

QTEST_MAIN(TstIdentdLogin)
#include "tst_identdlogin.moc"
