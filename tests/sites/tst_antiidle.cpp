// The anti-idle keep-alive against the emulator: its rhythm and its guards.

#include "core/ini.h"
#include "shell/antiidle.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QTimer>

using tbtest::SessionFixture;

namespace {
int noops(const SessionFixture& fx) {
    return int(fx.emulator.commandLog().count(QStringLiteral("NOOP")));
}
} // namespace

class TstAntiIdle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() {
        tbtest::ResetConsole();
        tb::AntiIdleTickCounter() = 0;
        gBusy = false;
    }

    void timerSwitch() {
        QCOMPARE(tb::TimerAntiIdle300().interval(), 65535);
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        tb::CheckTimerAntiIdle(true);
        QVERIFY(tb::TimerAntiIdle300().isActive());
        tb::CheckTimerAntiIdle(false);
        QVERIFY(!tb::TimerAntiIdle300().isActive());
    }

    // NOOP every (count + 1) ticks on an open session, skipped while busy,
    // without a session, or when the setting is not exactly "Y".
    void rhythm() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        QVERIFY(FTPS1().Connected());
        const QString general = tb::IniPath(tb::kGeneralIni);
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE"), QStringLiteral("Y"), general));

        gAntiIdleMinutes = 2;
        QList<int> sentAfterTick;
        for (int tick = 0; tick < 9; ++tick) {
            tb::TimerAntiIdle300_Timer();
            sentAfterTick.append(noops(fx));
        }
        QCOMPARE(sentAfterTick, (QList<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
        QVERIFY(tb::LogPanes::instance().historyText().endsWith(QStringLiteral("NOOP\r\n")));

        // Busy: the firing sends nothing but starts the count again.
        gAntiIdleMinutes = 0;
        gBusy = true;
        tb::TimerAntiIdle300_Timer();
        gBusy = false;
        QCOMPARE(noops(fx), 3);
        QCOMPARE(tb::AntiIdleTickCounter(), 0);

        // The setting is read at every firing, and compared exactly.
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE"), QStringLiteral("y"), general));
        tb::TimerAntiIdle300_Timer();
        QCOMPARE(noops(fx), 3);
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE"), QStringLiteral("Y"), general));
        tb::TimerAntiIdle300_Timer();
        QCOMPARE(noops(fx), 4);

        // A count lowered below the ticks already made still fires.
        gAntiIdleMinutes = 5;
        for (int i = 0; i < 4; ++i)
            tb::TimerAntiIdle300_Timer();
        gAntiIdleMinutes = 1;
        tb::TimerAntiIdle300_Timer();
        QCOMPARE(noops(fx), 5);

        // No session: nothing sent (and no logon made for it).
        DisconnectFromSite();
        gAntiIdleMinutes = 0;
        tb::TimerAntiIdle300_Timer();
        QCOMPARE(noops(fx), 5);
        QVERIFY(!FTPS1().Connected());
    }

    // Login starts the timer when the option is on; logout stops it.
    void loginAndLogout() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("S"));
        fx.choose(QStringLiteral("S"), 3);
        gAntiIdle = true;
        ConnectToSite(gCurrentSiteName);
        QVERIFY(tb::TimerAntiIdle300().isActive());
        DisconnectFromSite();
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        gAntiIdle = false;
    }
};

QTEST_MAIN(TstAntiIdle)
#include "tst_antiidle.moc"
