// The browser's rows laid out on one listing thread: ns per line of the
// stage RefreshFTPDir hands the control (each entry's row, with what the
// column fit needs of it), beside the parse of the same lines, over the
// generated 100,000-line listing. The lines go in blocks of 256 entries,
// and the rows' room is used again after each 3,072 of them (about one
// job of the listing threads), as the control does.
//
//   bench_rows [lines] [runs]
//
// Build it as a release build without sanitizers. The figure is the
// listing threads' work per line, without the machine's noise of a whole
// listing: bench_listing shows what it comes to.

#include "core/ftpscontrol.h"
#include "core/listparser.h"
#include "platform/flexgrid.h"
#include "siteops/browserlisting.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/support/testsupport.h"

#include "bench/listingdata.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct PerLine {
    double parse = 0;
    double prepare = 0;
};

PerLine layOut(const QList<QByteArray>& lines) {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    CreateFlexGridBrowser();
    const std::shared_ptr<tb::ListedLineStage> stage = tb::BrowserRowsStage(grid);
    std::unique_ptr<tb::ListedLineStage::Prepared> prepared = stage->newPrepared();
    std::vector<tb::ListedLine> entries;
    entries.reserve(256);
    qint64 parse = 0, prepare = 0;
    int blocks = 0;
    QElapsedTimer timer;
    for (qsizetype i = 0; i < lines.size();) {
        timer.start();
        for (; i < lines.size() && entries.size() < 256; ++i) {
            tb::ListedLine& e = entries.emplace_back();
            if (tb::ParseListSpans(QByteArrayView(lines[i]), e.fields))
                e.line = QLatin1StringView(lines[i]);
            else
                entries.pop_back();
        }
        parse += timer.nsecsElapsed();
        timer.start();
        stage->prepare(std::span<const tb::ListedLine>(entries), *prepared);
        prepare += timer.nsecsElapsed();
        entries.clear();
        if (++blocks % 12 == 0)
            stage->reuse(*prepared);
    }
    return {double(parse) / double(lines.size()), double(prepare) / double(lines.size())};
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    // The pages read and write their settings in a home of their own.
    tbtest::TempHome home;
    home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
    QApplication app(argc, argv);
    tb::RegisterSitePages();
    tb::RegisterSiteOpsPages();
    const QList<QByteArray> lines = bench::listingLines(count);

    std::vector<double> parse, prepare;
    layOut(lines); // warm-up
    for (int run = 0; run < runs; ++run) {
        const PerLine t = layOut(lines);
        parse.push_back(t.parse);
        prepare.push_back(t.prepare);
    }
    std::printf("bench_rows: %d lines, %d runs after one warm-up, on one thread\n", count, runs);
    std::printf("parse (ParseListSpans)        median %6.1f ns/line\n", bench::median(parse));
    std::printf("browser rows (stage prepare)  median %6.1f ns/line   runs:", bench::median(prepare));
    for (double v : prepare)
        std::printf(" %.1f", v);
    std::printf("\n");
    return 0;
}
