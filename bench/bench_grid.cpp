// Fills the listing grid with 100,000 directory entries of 8 columns and
// prints how long it took and how much memory each row costs beyond its text.
//
//   bench_grid [rows]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "platform/flexgrid.h"

#include "bench/memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

using tb::FlexGrid;

using bench::heapInUse;
using bench::residentBytes;

namespace {

// One entry as the listing shows it: flag, picture, name, size, date, owner,
// group, permissions.
struct Entry {
    QString cells[8];
};

Entry makeEntry(int i) {
    static const char* const kGroups[] = {"siteops", "users", "trial", "nukers"};
    Entry e;
    const bool dir = i % 5 != 0;
    e.cells[0] = dir ? QStringLiteral("1") : QStringLiteral("0");
    e.cells[2] = dir ? QStringLiteral("Some.Release.Name.%1-GRP%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 97)
                     : QStringLiteral("file-%1.nfo").arg(i, 6, 10, QLatin1Char('0'));
    e.cells[3] = QString::number(dir ? 4096 : 1000 + (i * 7919) % 5000000);
    e.cells[4] =
        QStringLiteral(" 2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    e.cells[5] = QStringLiteral("user%1").arg(i % 40);
    e.cells[6] = QString::fromLatin1(kGroups[i % 4]);
    e.cells[7] = dir ? QStringLiteral("drwxrwxrwx") : QStringLiteral("-rw-r--r--");
    return e;
}

qint64 textBytes(const Entry& e) {
    qint64 bytes = 0;
    for (const QString& cell : e.cells)
        bytes += cell.size() * qint64(sizeof(QChar));
    return bytes;
}

void setUpBrowser(FlexGrid& grid) {
    static const char* const kHeaders[] = {"", "", "File Name", "Size", "Date", "Owner", "Group", "Permissions"};
    static const int kWidths[] = {0, 300, 6500, 0, 1000, 1000, 1000, 1000};
    grid.clear();
    grid.setRows(2);
    grid.setCols(8);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    for (int c = 0; c < 8; ++c)
        grid.setColWidth(c, kWidths[c]);
    grid.setRows(1);
    for (int c = 2; c < 8; ++c) {
        grid.setRow(0);
        grid.setCol(c);
        grid.setText(QString::fromLatin1(kHeaders[c]));
        grid.setCellAlignment(FlexGrid::AlignLeftCenter);
        grid.setCellFontBold(true);
    }
}

// The listing's own way: one more row, made current, then cell by cell.
void addEntryByCells(FlexGrid& grid, const Entry& e, const QIcon& folder, const QIcon& file) {
    grid.setRows(grid.rows() + 1);
    grid.setRow(grid.rows() - 1);
    grid.setCol(0);
    grid.setText(e.cells[0]);
    grid.setCellAlignment(FlexGrid::AlignLeftCenter);
    grid.setCol(1);
    grid.setCellPicture(e.cells[0] == QLatin1String("1") ? folder : file);
    for (int c = 2; c < 8; ++c) {
        grid.setCol(c);
        grid.setText(e.cells[c]);
        grid.setCellAlignment(FlexGrid::AlignLeftCenter);
        grid.setCellFontBold(false);
    }
}

struct Result {
    double fillMs = 0;
    double catchUpMs = 0;
    qint64 heap = 0;
    qint64 rss = 0;
    qint64 text = 0;
    double fitMs = 0;
    int fitRead = 0; // rows the fit read
    double sortMs = 0;
    double resetMs = 0;
};

void report(const char* title, int rows, const Result& r) {
    std::printf("%s\n", title);
    std::printf("  fill %.0f ms (%.2f us/row), view caught up in %.1f ms\n", r.fillMs, 1000.0 * r.fillMs / rows,
                r.catchUpMs);
    std::printf("  heap growth %.1f MB = %.1f B/row; text %.1f MB = %.1f B/row (UTF-16)\n", r.heap / 1e6,
                double(r.heap) / rows, r.text / 1e6, double(r.text) / rows);
    std::printf("  overhead beyond the text: %.1f B/row (target < 200)\n", double(r.heap - r.text) / rows);
    std::printf("  VmRSS growth %.1f MB = %.1f B/row\n", r.rss / 1e6, double(r.rss) / rows);
    std::printf("  then: fit the columns %.2f ms (%d rows read by it), sort by name %.0f ms, reset to the header "
                "row %.1f ms\n",
                r.fitMs, r.fitRead, r.sortMs, r.resetMs);
}

template <typename Fill> Result measure(int rows, Fill fill) {
    auto grid = std::make_unique<FlexGrid>();
    grid->resize(1000, 700);
    setUpBrowser(*grid);
    grid->show();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const qint64 heapBefore = heapInUse();
    const qint64 rssBefore = residentBytes();
    Result r;
    QElapsedTimer timer;
    timer.start();
    r.text = fill(*grid);
    r.fillMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    grid->refresh();
    QCoreApplication::processEvents();
    r.catchUpMs = double(timer.nsecsElapsed()) / 1e6;
    r.heap = heapInUse() - heapBefore;
    r.rss = residentBytes() - rssBefore;
    if (grid->rows() != rows + 1 || grid->model()->rowCount() != rows)
        std::printf("  WRONG ROW COUNT: %d rows, %d in view\n", grid->rows(), grid->model()->rowCount());

    // As the listing ends: the columns fitted to the rows.
    r.fitRead = grid->rows() - grid->fittedRows();
    timer.restart();
    grid->fitColumnsToText();
    r.fitMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    grid->setCol(2);
    grid->setRow(0);
    grid->sort(FlexGrid::SortGenericDescending);
    grid->refresh();
    r.sortMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    setUpBrowser(*grid);
    grid->refresh();
    r.resetMs = double(timer.nsecsElapsed()) / 1e6;
    return r;
}

// The entries as a listing hands them to the grid: Latin-1 bytes, made
// before the clock starts.
struct Bytes {
    QByteArray cells[8];
    bool dir = false;
    qint64 text = 0; // as UTF-16, for the report
};

std::vector<Bytes> latin1Entries(int rows) {
    std::vector<Bytes> out(size_t(rows), Bytes{});
    for (int i = 0; i < rows; ++i) {
        const Entry e = makeEntry(i);
        Bytes& b = out[size_t(i)];
        for (int c = 0; c < 8; ++c)
            b.cells[c] = e.cells[c].toLatin1();
        b.dir = e.cells[0] == QLatin1String("1");
        b.text = textBytes(e);
    }
    return out;
}

// One entry as the listing appends it (to a grid, or to a batch).
template <typename Add> void addEntryAsRow(Add add, const Bytes& b, const QIcon& folder, const QIcon& file) {
    using Cells = std::initializer_list<FlexGrid::NewCell>;
    constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
    auto v = [&](int c) { return QLatin1StringView(b.cells[c]); };
    add(Cells{{v(0), left},
              {{}, {}, false, b.dir ? &folder : &file},
              {v(2), left},
              {v(3), left},
              {v(4), left},
              {v(5), left},
              {v(6), left},
              {v(7), left}});
}

QIcon solidIcon(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const QIcon folder = solidIcon(Qt::yellow);
    const QIcon file = solidIcon(Qt::gray);
    std::printf("bench_grid: %d rows x 8 columns, platform %s\n", rows, qPrintable(QGuiApplication::platformName()));

    // As the listing fills it: cell by cell, the event loop turning between
    // blocks of entries as the data arrives, or after every entry.
    for (const int every : {256, 1}) {
        const Result byCells = measure(rows, [&](FlexGrid& grid) {
            qint64 text = 0;
            for (int i = 0; i < rows; ++i) {
                const Entry e = makeEntry(i);
                text += textBytes(e);
                addEntryByCells(grid, e, folder, file);
                if (i % every == every - 1)
                    QCoreApplication::processEvents();
            }
            return text;
        });
        const QByteArray title = QByteArray("listing, cell by cell, redraw on, event loop every ") +
                                 QByteArray::number(every) + (every == 1 ? " row:" : " rows:");
        report(title.constData(), rows, byCells);
    }

    // Whole rows with redraw off.
    const Result byItems = measure(rows, [&](FlexGrid& grid) {
        qint64 text = 0;
        grid.setRedraw(false);
        for (int i = 0; i < rows; ++i) {
            const Entry e = makeEntry(i);
            text += textBytes(e);
            QString item = e.cells[0];
            for (int c = 1; c < 8; ++c)
                item += QLatin1Char('\t') + e.cells[c];
            grid.addItem(item);
        }
        grid.setRedraw(true);
        return text;
    });
    report("addItem, redraw off:", rows, byItems);

    // Whole rows in one step each, from bytes made beforehand, the event loop
    // turning every 256 rows: only appendRow is timed.
    const std::vector<Bytes> entries = latin1Entries(rows);
    qint64 allText = 0;
    for (const Bytes& b : entries)
        allText += b.text;
    QElapsedTimer appending;
    qint64 appendNs = 0;
    const Result byRows = measure(rows, [&](FlexGrid& grid) {
        appendNs = 0;
        for (int from = 0; from < rows; from += 256) {
            appending.start();
            for (int i = from; i < std::min(from + 256, rows); ++i)
                addEntryAsRow([&](std::initializer_list<FlexGrid::NewCell> cells) { grid.appendRow(cells); },
                              entries[size_t(i)], folder, file);
            appendNs += appending.nsecsElapsed();
            QCoreApplication::processEvents();
        }
        return allText;
    });
    report("appendRow, Latin-1 rows, event loop every 256 rows:", rows, byRows);
    std::printf("  appendRow alone: %.0f ns/row\n", double(appendNs) / rows);

    // The same rows laid out in a batch on a worker thread; only appendRows
    // on this thread is timed, a block of 256 rows between turns of the
    // event loop. The grid takes the batch's memory as it is, so the heap
    // growth counts the batch's filling too.
    FlexGrid::RowBatch batch;
    // With a rule, the batch works out the rows' fit facts too, a part per
    // block of 256 rows.
    auto addAll = [&](FlexGrid::RowBatch& to) {
        for (const Bytes& b : entries) {
            addEntryAsRow([&](std::initializer_list<FlexGrid::NewCell> cells) { to.add(cells); }, b, folder, file);
            if (to.size() % 256 == 0)
                to.endPart();
        }
    };
    auto fillBatch = [&](const FlexGrid::FitRule& rule = {}) {
        batch.clear();
        batch.setFitRule(rule);
        std::thread worker([&] { addAll(batch); });
        worker.join();
    };
    // The batch's rows 256 at a time, the event loop turning in between.
    const auto appendAll = [&](FlexGrid& grid) {
        appendNs = 0;
        for (int from = 0; from < rows; from += 256) {
            appending.start();
            grid.appendRows(batch, from, std::min(from + 256, rows));
            appendNs += appending.nsecsElapsed();
            QCoreApplication::processEvents();
        }
    };
    const Result byBatch = measure(rows, [&](FlexGrid& grid) {
        fillBatch();
        appendAll(grid);
        return allText;
    });
    report("appendRows, batch made on a worker thread, event loop every 256 rows:", rows, byBatch);
    std::printf("  appendRows alone: %.0f ns/row\n", double(appendNs) / rows);

    // The same with the rows' fit facts worked out in the batch by the
    // grid's rule: the fit at the end reads no row.
    const Result byBatchFacts = measure(rows, [&](FlexGrid& grid) {
        fillBatch(grid.fitRule());
        appendAll(grid);
        return allText;
    });
    report("appendRows with fit facts, event loop every 256 rows (the batch's memory is what the case above left "
           "to the batches' pool, so the heap grows by less):",
           rows, byBatchFacts);
    std::printf("  appendRows alone: %.0f ns/row\n", double(appendNs) / rows);
    // What the facts cost: the heap a batch of the rows holds with them and
    // without (its slabs come from the batches' pool either way, so the
    // figures above, after other fills, don't tell). A grid keeps nothing
    // per row of them.
    {
        FlexGrid grid;
        setUpBrowser(grid);
        const FlexGrid::FitRule rule = grid.fitRule();
        // The heap the batch holds, and the best time of a few fills in ns/row.
        auto batchCost = [&](const FlexGrid::FitRule& with) {
            qint64 heap = 0;
            double best = 1e18;
            for (int round = 0; round < 5; ++round) {
                malloc_trim(0);
                const qint64 before = heapInUse();
                FlexGrid::RowBatch b;
                b.setFitRule(with);
                appending.start();
                addAll(b);
                best = std::min(best, double(appending.nsecsElapsed()) / rows);
                heap = heapInUse() - before;
            }
            return std::pair(heap, best);
        };
        const auto [without, withoutNs] = batchCost({});
        const auto [with, withNs] = batchCost(rule);
        std::printf("  a batch of the rows holds %.1f B/row of heap with their fit facts, %.1f B/row without; it "
                    "fills in %.0f ns/row with them, %.0f ns/row without\n",
                    double(with) / rows, double(without) / rows, withNs, withoutNs);
    }

    // Most of the above is the system handing the grid fresh memory. A folder
    // listed again fills the memory its last rows left: the two ways again,
    // a few times over one grid, the best of each (the batch filled anew
    // each time, untimed).
    {
        FlexGrid grid;
        setUpBrowser(grid);
        double best[2] = {1e18, 1e18};
        for (int round = 0; round < 3; ++round) {
            setUpBrowser(grid);
            appending.start();
            for (const Bytes& b : entries)
                addEntryAsRow([&](std::initializer_list<FlexGrid::NewCell> cells) { grid.appendRow(cells); }, b, folder,
                              file);
            best[0] = std::min(best[0], double(appending.nsecsElapsed()) / rows);
            setUpBrowser(grid);
            fillBatch();
            appending.start();
            grid.appendRows(batch);
            best[1] = std::min(best[1], double(appending.nsecsElapsed()) / rows);
        }
        std::printf("listed again, the grid's memory there already:\n");
        std::printf("  appendRow %.0f ns/row, appendRows %.0f ns/row\n", best[0], best[1]);
    }
    return 0;
}
