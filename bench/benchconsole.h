#pragma once
// What the benchmarks that drive the console share: the console set up as
// the tests set it up (offscreen, a program folder of its own, scripted
// boxes), and the session logged on to a Qorvex emulator.

#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "tests/support/testsupport.h"

#include <QApplication>

#include <cstdio>

namespace bench {

// Sets what the console and the emulator fixture read from the environment,
// unless it is set already.
struct BenchEnvironment {
    BenchEnvironment() {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("TB_TESTS_DIR"))
            qputenv("TB_TESTS_DIR", TB_TESTS_DIR_DEFAULT);
    }
};

struct BenchHome : tbtest::TempHome {
    BenchHome() { write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n"); }
};

struct BenchConsole {
    BenchConsole(int& argc, char** argv) : app(argc, argv) {}
    BenchEnvironment environment;
    BenchHome home;
    QApplication app;
    tbtest::ScriptedInteraction ui;
};

// Logs c on to the emulator at port as its siteop, over plain FTP with
// passive data connections; false (and the reason printed) when that fails.
inline bool LogOn(tb::FtpsControl& c, quint16 port) {
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    c.setUser(QStringLiteral("siteop"));
    c.setPassword(QStringLiteral("s3cret"));
    c.setSSLStartMode(tb::FtpsControl::SslNone);
    c.setPassive(true);
    c.setTimeout(120);
    try {
        c.Logon();
    } catch (const tb::Error& e) {
        std::printf("the logon failed: %s\n", qPrintable(e.description()));
        return false;
    }
    return true;
}

} // namespace bench
