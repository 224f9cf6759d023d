// bench_userlist: reading a site's user list, per user, at 1,000, 10,000 and
// 20,000 users. The goal: parsing and filling stay linear in the reply, so
// the time per user at 10,000 and 20,000 users is at most 1.5 times that at
// 1,000.
//
//   bench_userlist [runs]
//
// (a) ParseUsers on the SITE USERS reply alone (fetched once beforehand);
// (b) FillUsers into a drop-down list: both commands over loopback to the
//     Qorvex emulator, parsing, and the sorted fill;
// and, for comparison, the SITE USERS round trip alone (the emulator's
// share of (b)).
// Each figure is the median of the runs, after one warm-up.

#include "bench/benchconsole.h"
#include "core/roundtrip.h"
#include "tests/support/emulator.h"
#include "tests/support/testsupport.h"
#include "users/userlists.h"
#include "users/userparsers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    int users = 0;
    double parseUsPerUser = 0;
    double fillUsPerUser = 0;
    double fetchUsPerUser = 0;
};

bool measure(int users, int runs, Figures& out) {
    tbtest::QorvexEmulator emu;
    tbtest::QorvexEmulator::Options o;
    o.users = tbtest::QorvexEmulator::defaultUsers();
    o.generatedUsers = users;
    if (!emu.start(o)) {
        std::printf("the emulator did not start\n");
        return false;
    }
    tb::FtpsControl& ftps = FTPS1();
    if (!bench::LogOn(ftps, emu.port()))
        return false;
    SetSessionState(tb::SessionState::Open); // as after the site manager's login
    const int total = users + 2;
    const tb::CommandResult listed = SendPrivateCommand(QStringLiteral("SITE USERS"));
    if (!listed.answered()) {
        std::printf("SITE USERS got no answer: %s\n", qPrintable(listed.why));
        return false;
    }
    const QString& reply = listed.reply;
    if (tb::ParseUsers(reply).size() != total) {
        std::printf("the reply lists %d users, not %d\n", int(tb::ParseUsers(reply).size()), total);
        return false;
    }
    std::vector<double> parse, fill, fetch;
    QComboBox combo;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const QStringList names = tb::ParseUsers(reply);
        const double parseNs = double(t.nsecsElapsed());
        t.restart();
        FillUsers(&combo);
        const double fillNs = double(t.nsecsElapsed());
        t.restart();
        SendPrivateCommand(QStringLiteral("SITE USERS"));
        const double fetchNs = double(t.nsecsElapsed());
        if (combo.count() != total || names.size() != total) {
            std::printf("the list holds %d users, not %d\n", combo.count(), total);
            return false;
        }
        if (run > 0) { // the first run warms up
            parse.push_back(parseNs / 1000.0 / total);
            fill.push_back(fillNs / 1000.0 / total);
            fetch.push_back(fetchNs / 1000.0 / total);
        }
    }
    try {
        ftps.Logoff();
    } catch (const tb::Error&) {
    }
    out = {users, median(parse), median(fill), median(fetch)};
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::BenchConsole console(argc, argv);
    const tbtest::ScriptedInteraction& ui = console.ui;

    std::printf("bench_userlist: SITE USERS from the Qorvex emulator over loopback, median of %d runs after one "
                "warm-up, microseconds per user\n\n",
                runs);
    std::printf("%8s  %12s  %12s  %12s\n", "users", "ParseUsers", "FillUsers", "(SITE USERS)");
    std::vector<Figures> all;
    for (int users : {1000, 10000, 20000}) {
        Figures f;
        if (!measure(users, runs, f))
            return 1;
        all.push_back(f);
        std::printf("%8d  %12.3f  %12.3f  %12.3f\n", f.users, f.parseUsPerUser, f.fillUsPerUser, f.fetchUsPerUser);
    }
    if (!ui.messages.isEmpty()) {
        std::printf("the console said: %s\n", qPrintable(ui.messages.first().text));
        return 1;
    }
    bool met = true;
    std::printf("\nper-user time against 1,000 users (goal: at most 1.5):\n");
    for (size_t i = 1; i < all.size(); ++i) {
        const double p = all[i].parseUsPerUser / all[0].parseUsPerUser;
        const double f = all[i].fillUsPerUser / all[0].fillUsPerUser;
        met = met && p <= 1.5 && f <= 1.5;
        std::printf("%8d  parse %.2f  fill %.2f\n", all[i].users, p, f);
    }
    std::printf("\ngoal %s\n", met ? "met" : "MISSED");
    return 0;
}
