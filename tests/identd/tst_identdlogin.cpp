// The console logs in to a site that asks ident: the real launcher starts
// the identd beside the console, and the site gets its answer.

#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/identd/identdfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QRegularExpression>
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
};

QTEST_MAIN(TstIdentdLogin)
#include "tst_identdlogin.moc"
