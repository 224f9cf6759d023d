// A directory of 100,000 entries listed over loopback three ways, and what
// the browser grid costs per row:
//   (a) curl fetching the LIST data (plain FTP, passive), as the yardstick;
//   (b) FtpsControl::ListDirectoryLong with a DirList handler that does nothing;
//   (c) the session's own RefreshFTPDir into the browser grid.
// Every way pays for its connection and login as curl does; the listing part
// alone is printed too.
//
//   bench_listing [entries] [runs]
//
// After a warm-up round, each run is a round of the three ways in turn,
// and each round's ratios are printed beside the medians'.
//
// The server is the Qorvex site emulator with a generated `ls -l` listing as
// the LIST data of every folder: it streams the bytes from a file, so the
// figures are the client's. Needs python3 and python3-pyftpdlib (as the
// tests do) and curl. Runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise; build it as a release build without sanitizers.

#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "shell/pages.h"
#include "shell/paintpacer.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "sites/session.h"
#include "tests/support/emulator.h"
#include "tests/support/testsupport.h"

#include "bench/benchconsole.h"
#include "bench/listingdata.h"
#include "bench/memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <sys/resource.h>
#include <vector>

using tbtest::QorvexEmulator;

using bench::heapInUse;
using bench::residentBytes;

namespace {

const QString kUser = QStringLiteral("siteop");
const QString kPassword = QStringLiteral("s3cret");

// ---- the listing ---------------------------------------------------------------

// `ls -l` lines with CR LF, as FTP servers send them, after a "total" line.
QByteArray makeListing(int entries) {
    QByteArray out = "total " + QByteArray::number(entries * 8) + "\r\n";
    out.reserve(entries * 96);
    for (const QByteArray& line : bench::listingLines(entries))
        out += line + "\r\n";
    return out;
}

// ---- measuring ---------------------------------------------------------------

QByteArray joined(const std::vector<double>& values) {
    QByteArray out;
    for (double v : values)
        out += (out.isEmpty() ? "" : " ") + QByteArray::number(v, 'f', 1);
    return out;
}

// Processor time of this process so far, in ms.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Timing {
    std::vector<double> total; // connection, login and listing
    std::vector<double> list;  // the listing alone
    std::vector<double> after; // (c): of the listing, the events after RefreshFTPDir returned
    std::vector<double> cpu;   // the listing's processor time in this process (user + system)
};

void printTiming(const char* title, const Timing& t, const char* listPart) {
    std::printf("%s\n  total   median %8.1f ms   runs: %s\n  %-7s median %8.1f ms   runs: %s\n", title,
                bench::median(t.total), joined(t.total).constData(), listPart, bench::median(t.list),
                joined(t.list).constData());
}

// (a) curl: time_total is curl's own clock from the connection to the end
// of the data (the program's start is not in it); time_pretransfer is the
// part before the LIST data flows.
bool runCurl(const QString& curl, quint16 port, qint64 expectedBytes, Timing& t) {
    QProcess p;
    const QString url = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/").arg(kUser, kPassword).arg(port);
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-S"), url, QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-w"), QStringLiteral("%{time_total} %{time_pretransfer} %{size_download}")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::printf("curl failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 3 || out[2].toLongLong() != expectedBytes) {
        std::printf("curl fetched an unexpected amount: %s\n", out.join(' ').constData());
        return false;
    }
    t.total.push_back(out[0].toDouble() * 1000);
    t.list.push_back((out[0].toDouble() - out[1].toDouble()) * 1000);
    return true;
}

void setUpControl(tb::FtpsControl& c, quint16 port) {
    c.setRemoteHost(QStringLiteral("127.0.0.1"));
    c.setRemotePort(port);
    c.setUser(kUser);
    c.setPassword(kPassword);
    c.setSSLStartMode(tb::FtpsControl::SslNone);
    c.setPassive(true);
    c.setTimeout(120);
    c.setRemoteFile(QString());
}

// (b) the control alone, a fresh one each run.
bool runControl(quint16 port, int entries, Timing& t) {
    tb::FtpsControl c;
    setUpControl(c, port);
    qint64 count = 0;
    QObject::connect(&c, &tb::FtpsControl::DirList, &c,
                     [&count](const QString&, const QString&, bool, qint64, const QString&) { ++count; });
    try {
        QElapsedTimer timer;
        timer.start();
        c.Logon();
        const double logon = msSince(timer);
        timer.restart();
        const double cpuBefore = cpuMs();
        c.ListDirectoryLong();
        const double list = msSince(timer);
        t.cpu.push_back(cpuMs() - cpuBefore);
        c.Logoff();
        t.total.push_back(logon + list);
        t.list.push_back(list);
    } catch (const tb::Error& e) {
        std::printf("the control failed: %s\n", qPrintable(e.description()));
        return false;
    }
    if (count != entries) {
        std::printf("the control reported %lld entries, not %d\n", static_cast<long long>(count), entries);
        return false;
    }
    return true;
}

struct GridMemory {
    qint64 heap = 0, rss = 0, text = 0;
};

// The UTF-16 bytes of the texts the grid holds below its header row.
qint64 gridTextBytes(tb::FlexGrid* grid) {
    qint64 bytes = 0;
    for (int r = grid->fixedRows(); r < grid->rows(); ++r)
        for (int col = 0; col < grid->cols(); ++col)
            bytes += grid->textMatrix(r, col).size() * qint64(sizeof(QChar));
    return bytes;
}

// Handles the events waiting, repaints among them, and waits for a repaint
// held back until it has been done.
void settle() {
    QCoreApplication::processEvents();
    while (tb::PaintPacer::instance()->holding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// (c) as the console logs on: Logon, then RefreshFTPDir into the grid of the
// shown browser page, until the view has caught up. firstFill hands the
// process's free memory back to the system before, so that the resident
// figure shows what the first fill takes.
bool runGrid(quint16 port, int entries, Timing& t, GridMemory& memory, tbtest::ScriptedInteraction& ui,
             bool firstFill) {
    tb::FtpsControl& ftps = FTPS1();
    setUpControl(ftps, port);
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    CreateFlexGridBrowser();
    QCoreApplication::processEvents();
    if (firstFill)
        malloc_trim(0);
    const qint64 heapBefore = heapInUse();
    const qint64 rssBefore = residentBytes();
    try {
        QElapsedTimer timer;
        timer.start();
        ftps.Logon();
        const double logon = msSince(timer);
        timer.restart();
        const double cpuBefore = cpuMs();
        RefreshFTPDir();
        const double refreshed = msSince(timer);
        // Caught up means painted, too: a repaint held back during the
        // listing comes at the next turn.
        settle();
        const double list = msSince(timer);
        t.total.push_back(logon + list);
        t.list.push_back(list);
        t.after.push_back(list - refreshed);
        t.cpu.push_back(cpuMs() - cpuBefore);
    } catch (const tb::Error& e) {
        std::printf("the logon failed: %s\n", qPrintable(e.description()));
        return false;
    }
    memory.heap = heapInUse() - heapBefore;
    memory.rss = residentBytes() - rssBefore;
    memory.text = gridTextBytes(grid);
    try {
        ftps.Logoff();
    } catch (const tb::Error&) {
    }
    // The page repaints for the logoff's log lines here, not in the event
    // loop of whichever way runs next: (b)'s control waited for its final
    // reply while the page painted, 2 ms.
    settle();
    if (!ui.messages.isEmpty()) {
        std::printf("the console said: %s\n", qPrintable(ui.messages.first().text));
        return false;
    }
    if (grid->rows() - grid->fixedRows() != entries) {
        std::printf("the grid has %d rows, not %d\n", grid->rows() - grid->fixedRows(), entries);
        return false;
    }
    return true;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    bench::BenchConsole console(argc, argv);
    tbtest::ScriptedInteraction& ui = console.ui;
    // The console's pages as the program registers them.
    tb::RegisterSitePages();
    tb::RegisterSiteOpsPages();

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("curl is not installed\n");
        return 1;
    }
    QTemporaryDir work;
    const QString listingFile = work.filePath(QStringLiteral("listing.txt"));
    const QByteArray listing = makeListing(entries);
    {
        QFile f(listingFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(listing) != listing.size()) {
            std::printf("cannot write %s\n", qPrintable(listingFile));
            return 1;
        }
    }
    QorvexEmulator emu;
    QorvexEmulator::Options options;
    options.root = work.path();
    options.users = QorvexEmulator::defaultUsers();
    options.listingFile = listingFile;
    if (!emu.start(options)) {
        std::printf("the emulator did not start\n");
        return 1;
    }

    std::printf("bench_listing: %d entries, %.1f MB of LIST data (%.0f B/line), %d runs each after one "
                "warm-up, platform %s\n",
                entries, listing.size() / 1e6, double(listing.size()) / entries, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("server: Qorvex site emulator (pyftpdlib) on 127.0.0.1:%u, plain FTP, passive; it streams the "
                "generated listing from a file\n\n",
                emu.port());

    tb::ConnectSessionEvents();
    tb::FileSystemBrowserPage().resize(1000, 700);
    tb::FileSystemBrowserPage().show();
    QCoreApplication::processEvents();

    Timing curlTimes, controlTimes, gridTimes, unused;
    GridMemory memory, warmMemory;
    bool ok = runCurl(curl, emu.port(), listing.size(), unused) && runControl(emu.port(), entries, unused) &&
              runGrid(emu.port(), entries, unused, warmMemory, ui, true);
    // The three ways take turns, a round at a time. Run seven times in a
    // row, a way finds more of its own state still warm than a listing in
    // use does (the control's runs got faster by a third), and a spell in
    // which a shared machine runs slower or faster, seconds long, falls on
    // one way only. In turn, all three meet the same conditions.
    // The timed runs hand no memory back to the system between them, as the
    // console does not: pages given back are faulted in again by the next
    // listing (of whichever way), which took (b) 3 to 4 ms a run.
    std::vector<double> heapPerRow, rssPerRow;
    for (int i = 0; ok && i < runs; ++i) {
        ok = runCurl(curl, emu.port(), listing.size(), curlTimes) && runControl(emu.port(), entries, controlTimes) &&
             runGrid(emu.port(), entries, gridTimes, memory, ui, false);
        heapPerRow.push_back(double(memory.heap) / entries);
        rssPerRow.push_back(double(memory.rss) / entries);
    }
    if (!ok)
        return 1;

    printTiming("(a) curl, LIST data to /dev/null (curl's time_total):", curlTimes, "data");
    printTiming("(b) FtpsControl::Logon + ListDirectoryLong, no-op DirList:", controlTimes, "list");
    printTiming("(c) FtpsControl::Logon + RefreshFTPDir into the browser grid, view caught up:", gridTimes, "list");
    std::printf("  of the list part, events after RefreshFTPDir returned: median %.1f ms   runs: %s\n",
                bench::median(gridTimes.after), joined(gridTimes.after).constData());
    std::printf("processor time of the list part in this process (user + system; not the server's):\n"
                "  (b) median %.1f ms   runs: %s\n  (c) median %.1f ms   runs: %s\n",
                bench::median(controlTimes.cpu), joined(controlTimes.cpu).constData(), bench::median(gridTimes.cpu),
                joined(gridTimes.cpu).constData());
    const double a = bench::median(curlTimes.total);
    const double b = bench::median(controlTimes.total);
    const double c = bench::median(gridTimes.total);
    std::printf("\nratios of the medians (totals):\n");
    std::printf("  (b)/(a) = %.2f\n", b / a);
    std::printf("  (c)/(a) = %.2f   target <= 1.5: %s\n", c / a, verdict(c / a <= 1.5));
    // A round's ways ran one right after the other, so its ratio holds up
    // to spells of a shared machine that the medians' ratio may not.
    auto byRound = [&curlTimes](const Timing& t) {
        QByteArray out;
        for (size_t i = 0; i < t.total.size() && i < curlTimes.total.size(); ++i)
            out += (out.isEmpty() ? "" : " ") + QByteArray::number(t.total[i] / curlTimes.total[i], 'f', 2);
        return out;
    };
    std::printf("  of each round: (b)/(a) %s; (c)/(a) %s\n", byRound(controlTimes).constData(),
                byRound(gridTimes).constData());
    std::printf("  listing parts alone: (b)/(a) = %.2f, (c)/(a) = %.2f\n",
                bench::median(controlTimes.list) / bench::median(curlTimes.list),
                bench::median(gridTimes.list) / bench::median(curlTimes.list));

    if (heapInUse() == 0)
        std::printf("\nmallinfo2 gives no figures here (a sanitizer's allocator?): build without sanitizers\n");
    // The first fill shows what the grid holds per row; a refill of the same
    // grid takes the storage of the rows it drops, so it grows by little.
    const double text = double(memory.text) / entries;
    const double beyond = double(warmMemory.heap - warmMemory.text) / entries;
    std::printf("\ngrid memory per row (first fill: heap %.1f MB, VmRSS %.1f MB, text %.1f MB):\n",
                warmMemory.heap / 1e6, warmMemory.rss / 1e6, warmMemory.text / 1e6);
    std::printf("  text %.1f B/row (UTF-16); heap growth beyond the text, first fill: %.1f B/row   target < 200: %s\n",
                text, beyond, verdict(beyond < 200));
    std::printf("  VmRSS growth beyond the text, first fill: %.1f B/row\n",
                double(warmMemory.rss - warmMemory.text) / entries);
    std::printf("  refills (the grid's storage used again), growth with the text: heap %.1f B/row (median; runs: "
                "%s), VmRSS %.1f B/row (median; runs: %s)\n",
                bench::median(heapPerRow), joined(heapPerRow).constData(), bench::median(rssPerRow),
                joined(rssPerRow).constData());
    return 0;
}
