// bench_trial: loading the trial page's list over a slow link. The Qorvex
// emulator holds every reply for a fixed time (a link's round trip), and the
// trial group has 200 members. The goal: the load costs about one round trip
// per member (its SITE USER lookup), not three.
//
//   bench_trial [users] [delay ms]      (defaults: 200 users, 50 ms)
//
// Prints the commands the emulator received for one load (the round trips),
// the SITE USER commands among them and the time the load took.

#include "bench/benchconsole.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "sites/registration.h"
#include "siteops/registration.h"
#include "tests/support/emulator.h"
#include "users/frmtrialmanagement.h"
#include "users/registration.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QJsonObject account(const QString& password, const QString& flags, const QString& group) {
    return QJsonObject{{QStringLiteral("password"), password},
                       {QStringLiteral("flags"), flags},
                       {QStringLiteral("group"), group},
                       {QStringLiteral("created"), QStringLiteral("03-02-25")},
                       {QStringLiteral("added_by"), QStringLiteral("siteop")},
                       {QStringLiteral("times_nuked"), QStringLiteral("1")}};
}

} // namespace

int main(int argc, char** argv) {
    const int users = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int delayMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    bench::BenchConsole console(argc, argv);
    tb::RegisterSitePages();
    tb::RegisterSiteOpsPages();
    tb::RegisterUserPages();

    tbtest::QorvexEmulator emu;
    tbtest::QorvexEmulator::Options o;
    o.users.insert(QStringLiteral("siteop"), account(QStringLiteral("s3cret"), QStringLiteral("1"), QStringLiteral("SiteOps")));
    for (int i = 1; i <= users; ++i)
        o.users.insert(QStringLiteral("trial%1").arg(i, 4, 10, QLatin1Char('0')),
                       account(QStringLiteral("pw"), QStringLiteral("3"), QStringLiteral("Trial")));
    o.groups = QJsonObject{{QStringLiteral("SiteOps"), QJsonObject{{QStringLiteral("description"), QStringLiteral("ops")}}},
                           {QStringLiteral("Trial"), QJsonObject{{QStringLiteral("description"), QStringLiteral("on trial")}}}};
    if (!emu.start(o)) {
        std::printf("the emulator did not start\n");
        return 1;
    }
    tb::FtpsControl& ftps = FTPS1();
    if (!bench::LogOn(ftps, emu.port()))
        return 1;
    SetSessionState(tb::SessionState::Open); // as after the site manager's login
    // Every reply from now on waits: the round trip of a slow link.
    emu.setSwitches(QJsonObject{{QStringLiteral("delay"), QJsonObject{{QString(), delayMs / 1000.0}}}});

    tb::frmTrialManagement* page = tb::TrialManagementPage();
    page->cboListPublicUserGroups->clear();
    page->cboListPublicUserGroups->addItem(QStringLiteral("Trial"));
    const qsizetype before = emu.commandLog().size();
    QElapsedTimer t;
    t.start();
    page->GetUsersForGroup();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const QStringList sent = emu.commandLog().mid(before);
    const qsizetype lookups = std::count_if(sent.begin(), sent.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("SITE USER "));
    });
    const int rows = page->lvwUserList->rows() - 1;
    try {
        ftps.Logoff();
    } catch (const tb::Error&) {
    }
    if (!console.ui.messages.isEmpty()) {
        std::printf("the console said: %s\n", qPrintable(console.ui.messages.first().text));
        return 1;
    }
    if (rows != users) {
        std::printf("the grid shows %d users, not %d\n", rows, users);
        return 1;
    }
    std::printf("bench_trial: the trial page's list of %d users, every reply %d ms late\n\n", users, delayMs);
    std::printf("round trips  %lld (SITE USER: %lld)\n", static_cast<long long>(sent.size()),
                static_cast<long long>(lookups));
    std::printf("time         %.2f s (%.2f round trips' delay)\n", seconds,
                delayMs > 0 ? seconds * 1000.0 / delayMs : 0.0);
    return 0;
}
