// The grid of the list pages: its FlexGrid-style addressing, the view it
// keeps in step, and a listing of 100,000 entries.

#include "platform/flexgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

using tb::FlexGrid;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(FlexGrid::Alignment)
Q_DECLARE_METATYPE(FlexGrid::SortMode)

namespace {

QIcon solidIcon(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

const QStringList kBrowserHeaders = {QString(),
                                     QString(),
                                     QStringLiteral("File Name"),
                                     QStringLiteral("Size"),
                                     QStringLiteral("Date"),
                                     QStringLiteral("Owner"),
                                     QStringLiteral("Group"),
                                     QStringLiteral("Permissions")};

// The browser's set-up: eight columns, only the bold header row left.
void setUpBrowser(FlexGrid& grid) {
    grid.clear();
    grid.setRows(2);
    grid.setCols(8);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    const int widths[] = {0, 300, 6500, 0, 1000, 1000, 1000, 1000};
    for (int c = 0; c < 8; ++c)
        grid.setColWidth(c, widths[c]);
    grid.setRows(1);
    for (int c = 2; c < 8; ++c) {
        grid.setRow(0);
        grid.setCol(c);
        grid.setText(kBrowserHeaders[c]);
        grid.setCellAlignment(FlexGrid::AlignLeftCenter);
        grid.setCellFontBold(true);
    }
}

// One listing entry, written cell by cell through the current cell the way the
// listing writes it.
void addEntry(FlexGrid& grid, const QStringList& cells, const QIcon& picture) {
    grid.setRows(grid.rows() + 1);
    grid.setRow(grid.rows() - 1);
    grid.setCol(0);
    grid.setText(cells.value(0));
    grid.setCellAlignment(FlexGrid::AlignLeftCenter);
    grid.setCol(1);
    grid.setCellPicture(picture);
    for (int c = 2; c < 8; ++c) {
        grid.setCol(c);
        grid.setText(cells.value(c));
        grid.setCellAlignment(FlexGrid::AlignLeftCenter);
        grid.setCellFontBold(false);
    }
}

QStringList entry(int i) {
    return {i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0"),
            QString(),
            QStringLiteral("entry-%1.r%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 7),
            QString::number(qint64(i) * 4096),
            QStringLiteral(" 2024-06-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("owner%1").arg(i % 5),
            QStringLiteral("group%1").arg(i % 4),
            QStringLiteral("drwxr-xr-x")};
}

// A small grid with a header row and a first column holding the given values.
void fillColumn(FlexGrid& grid, const QStringList& values) {
    grid.setCols(3);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    grid.setTextMatrix(0, 0, QStringLiteral("Key"));
    for (int i = 0; i < values.size(); ++i)
        grid.addItem(values[i] + QLatin1Char('\t') + QString::number(i));
}

QStringList column(const FlexGrid& grid, int col) {
    QStringList out;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        out << grid.textMatrix(r, col);
    return out;
}

// What the view shows in a column, top to bottom.
QStringList shown(const FlexGrid& grid, int col) {
    QStringList out;
    const QAbstractItemModel* model = grid.model();
    for (int v = 0; v < model->rowCount(); ++v)
        out << model->index(v, col).data().toString();
    return out;
}

bool isBold(const QVariant& font) {
    return font.isValid() && font.value<QFont>().bold();
}

// The rows of the batch comparison, given to add one by one as appendRow
// takes them: every kind of text the grid keeps 8-bit or widens, empty and
// trailing cells, more cells than a grid has columns, a cell too long for a
// shared slab, and cells with several pictures, bold and alignment. The texts
// the views point to live as long as the table.
struct BatchTable {
    QIcon pictures[3] = {solidIcon(Qt::yellow), solidIcon(Qt::gray), solidIcon(Qt::cyan)};
    QIcon none;
    QByteArray latin1 = QByteArray("caf\xe9 cr\xe8me");
    QByteArray utf8 = QStringLiteral("gr\u00fc\u00dfe \u65e5\u672c").toUtf8();
    QByteArray utf8Ascii = QByteArrayLiteral("2024-06-01 12:00");
    QString cjk = QStringLiteral("\u76ee\u5f55 \u6587\u4ef6");
    QString emoji = QStringLiteral("smile \U0001F600 ok");
    QString longAscii = QString(9000, u'n');
    QString longWide = QString(5000, QChar(0x4E2D)) + QStringLiteral("end");
    QByteArray longLatin1 = QByteArray(9000, 'b') + "\xe9";
    QList<QStringList> listing;

    BatchTable() {
        for (int i = 0; i < 3000; ++i)
            listing.append(entry(i));
    }

    // turn changes which picture comes first, so that a grid's numbers of
    // the pictures differ from the order a batch meets them in.
    template <typename Add> void rows(Add add, int turn) const {
        using Cells = std::initializer_list<FlexGrid::NewCell>;
        const QIcon& folder = pictures[turn % 3];
        const QIcon& file = pictures[(turn + 1) % 3];
        const QIcon& link = pictures[(turn + 2) % 3];
        constexpr auto left = FlexGrid::AlignLeftCenter;
        add(Cells{{u"alpha", left},
                  {QLatin1StringView("1024"), FlexGrid::AlignRightTop, true},
                  {u"x", {}, false, &folder},
                  {QUtf8StringView(utf8Ascii)},
                  {u"omega", FlexGrid::AlignGeneral},
                  {u"12"}});
        add(Cells{{QLatin1StringView(latin1), left}, {u"plain"}, {{}, {}, false, &file}, {QLatin1StringView("ascii")}});
        add(Cells{{cjk, {}, true}, {u"ascii"}, {emoji, FlexGrid::AlignCenterCenter}, {{}, {}, false, &link}});
        add(Cells{{QUtf8StringView(utf8)}, {u"b"}, {QUtf8StringView(utf8Ascii), {}, false, &folder}});
        add(Cells{{u"a"}, {}, {}, {u"d"}, {QLatin1StringView()}, {u"f"}});         // empty cells between
        add(Cells{{u"a"}, {}, {QLatin1StringView("")}, {QUtf8StringView()}, {}});  // trailing empty cells
        add(Cells{{u"a"}, {{}, FlexGrid::AlignCenterBottom}, {}, {{}, {}, true}}); // trailing formatted ones
        add(Cells{{u"a"}, {u"b"}, {{}, {}, false, &none}, {}});                    // a null picture is none
        add(Cells{{u"1"}, {u"2"}, {u"3"}, {u"4"}, {u"5"}, {u"6"}, {u"\u00e9t\u00e9", {}, true, &link}, {cjk}});
        add(Cells{{u"1"}, {u"2"}, {u"3"}, {cjk}, {u"5"}, {u"6"}, {u"7"}});
        add(Cells{{longAscii, left}, {u"short"}, {{}, {}, false, &file}}); // beyond a slab's block
        add(Cells{{longWide}, {u"w"}});
        add(Cells{{QLatin1StringView(longLatin1)}, {}, {u"x", {}, true}});
        add(Cells{});
        add(Cells{{}, {}, {}});
        add(Cells{{{}, {}, false, &folder}, {{}, {}, false, &file}, {{}, {}, false, &link}, {u"three"}});
        for (qsizetype i = 0; i < listing.size(); ++i) { // many rows: several slabs
            const QStringList& c = listing[i];
            const QIcon* picture = i % 3 == 0 ? &folder : i % 3 == 1 ? &file : nullptr;
            add(Cells{{c[0], left},
                      {{}, {}, false, picture},
                      {c[2], left},
                      {c[3], left},
                      {c[4], {}, i % 2 == 0},
                      {c[5], left},
                      {c[6], left},
                      {c[7], left}});
        }
    }
};

// Whether two grids hold the same rows: every cell's text, alignment,
// boldness and picture, and the same current cell.
void compareGrids(const FlexGrid& actual, const FlexGrid& expected) {
    QCOMPARE(actual.rows(), expected.rows());
    QCOMPARE(actual.cols(), expected.cols());
    QCOMPARE(actual.row(), expected.row());
    QCOMPARE(actual.rowSel(), expected.rowSel());
    QCOMPARE(actual.col(), expected.col());
    for (int r = 0; r < expected.rows(); ++r) {
        for (int c = 0; c < expected.cols() + 1; ++c) {
            QCOMPARE(actual.textMatrix(r, c), expected.textMatrix(r, c));
            QCOMPARE(actual.cellAlignment(r, c), expected.cellAlignment(r, c));
            QCOMPARE(actual.cellFontBold(r, c), expected.cellFontBold(r, c));
            QCOMPARE(actual.cellPicture(r, c).cacheKey(), expected.cellPicture(r, c).cacheKey());
        }
    }
}

// A batch of the table's rows, made on a thread of its own: the batch needs
// no grid.
void fillOnThread(FlexGrid::RowBatch& batch, const BatchTable& table, int turn) {
    std::thread worker(
        [&] { table.rows([&](std::initializer_list<FlexGrid::NewCell> cells) { batch.add(cells); }, turn); });
    worker.join();
}

// The rows of the fit comparison (see fitFromBatches): six columns, the
// first hidden, with the texts the fit treats apart (ASCII, beyond ASCII and
// a tab, measured exactly; bold; empty), and each column's widest text in
// another batch.
struct FitTable {
    static constexpr int kRows = 3000;
    static constexpr int kCols = 6;
    struct Cell {
        QString text;
        bool bold = false;
    };
    QList<QList<Cell>> rows;

    FitTable() {
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.append(make(i));
    }
    static QList<Cell> make(int i) {
        QList<Cell> c(kCols);
        c[0].text = i == 2500 ? QStringLiteral("the hidden column's widest text") : QStringLiteral("h%1").arg(i);
        c[1].text = i == 1700 ? QStringLiteral("12345678901234567890") : QString::number(qint64(i) * 7919 % 100003);
        if (i == 1234)
            c[2].text = QString(45, u'W');
        else if (i == 77)
            c[2].text = QStringLiteral("tab\there");
        else if (i % 41 != 0)
            c[2].text = QStringLiteral("name-%1.r%2").arg(i).arg(i % 13);
        if (i == 1400)
            c[3].text = QString(30, QChar(0xC9)) + QStringLiteral(" \u2014 \u4e2d\u6587");
        else
            c[3].text = i % 37 == 0 ? QStringLiteral("caf\u00e9-%1").arg(i) : QStringLiteral("x%1").arg(i);
        if (i == 700)
            c[4].text = QString(32, u'M');
        else if (i == 2600)
            c[4] = {QString(30, u'm'), true};
        else
            c[4] = {QStringLiteral("date-%1").arg(i % 400), i % 5 == 0};
        if (i == 0)
            c[5].text = QStringLiteral("Wide first row text!");
        else if (i % 3 < 2)
            c[5].text = i % 3 ? QStringLiteral("oToToToToT") : QStringLiteral("ToToToToTo");
        return c;
    }
    template <typename Add> void add(Add add, int i) const {
        const QList<Cell>& c = rows[i];
        add({{c[0].text, {}, c[0].bold},
             {c[1].text, {}, c[1].bold},
             {c[2].text, {}, c[2].bold},
             {c[3].text, {}, c[3].bold},
             {c[4].text, {}, c[4].bold},
             {c[5].text, {}, c[5].bold}});
    }
};

// The fitted width of every column, 0 for a hidden one.
QList<int> fittedWidths(FlexGrid& grid) {
    grid.refresh();
    QList<int> out;
    for (int c = 0; c < grid.cols(); ++c)
        out << (grid.isColumnHidden(c) ? 0 : grid.columnWidth(c));
    return out;
}

// Rows for the comparison of RowBatch::addLatin1 with add (see
// addLatin1AsAdd): each cell's Latin-1 text and format, and how many of
// the cells have a text (the others only a format) or a format (the
// others only a text).
struct LatinCell {
    QByteArray text;
    std::optional<FlexGrid::Alignment> alignment;
    bool bold = false;
    int picture = -1; // of the case's pictures; -1: none
};
struct LatinRow {
    QList<LatinCell> cells;
    int texts = -1;   // -1: every cell's
    int formats = -1; // -1: every cell's
};

// Printable ASCII of length n, narrow and wide characters mixed at random.
QByteArray randomAscii(QRandomGenerator& rng, int n) {
    QByteArray out(n, ' ');
    for (char& c : out)
        c = char(0x20 + rng.bounded(0x5F));
    return out;
}

// Calls f with the items (at most 8) as an initializer list.
template <typename T, typename F> void asList(const QList<T>& items, F f) {
    QVERIFY(items.size() <= 8);
    auto call = [&]<size_t... I>(std::index_sequence<I...>) {
        f(std::initializer_list<T>{items[I]...});
    };
    [&]<size_t... N>(std::index_sequence<N...>) {
        ((items.size() == qsizetype(N) ? call(std::make_index_sequence<N>()) : void()), ...);
    }
    (std::make_index_sequence<9>());
}

QList<LatinRow> latinRows(const QString& kind) {
    QRandomGenerator rng(20261215);
    QList<LatinRow> rows;
    constexpr auto left = FlexGrid::AlignLeftCenter;
    if (kind == u"ascii"_s || kind == u"ascii in parts"_s) {
        // Every length the copy treats apart (below 4, below 8, whole words
        // and a part word), in every column, the widest texts anywhere.
        for (int i = 0; i < 600; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c) {
                const int n = int(rng.bounded(c == 2 ? 48 : 4 + 3 * c));
                row.cells.append({randomAscii(rng, n), left, c == 4 && i % 3 == 0, c == 1 ? i % 2 : -1});
            }
            rows.append(row);
        }
    } else if (kind == u"repeated texts"_s) {
        // Short texts again and again, in either font, some of them alike
        // but for their length or their middle.
        QList<QByteArray> pool;
        for (int n = 1; n <= 18; ++n) {
            pool << QByteArray(n, 'W') << QByteArray(n, 'i') << randomAscii(rng, n);
            QByteArray middle(n, 'i');
            middle[n / 2] = 'W';
            pool << middle;
        }
        // Many texts of the same length that begin (or end) alike: first,
        // while the columns' widest are narrow, so that they are estimated.
        for (int i = 0; i < 1500; ++i) {
            const int n = 9 + i % 8;
            const QByteArray rest = randomAscii(rng, 4);
            rows.append({{{"", left},
                          {"", left},
                          {QByteArray(n - 4, 'i') + rest, left},
                          {rest + QByteArray(n - 4, 'W'), left},
                          {QByteArray(n - 4, 'i') + rest, left, true}}});
        }
        for (int i = 0; i < 400; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c)
                row.cells.append({pool[rng.bounded(int(pool.size()))], left, c >= 5 && rng.bounded(2)});
            rows.append(row);
        }
    } else if (kind == u"beyond ascii"_s) {
        for (int i = 0; i < 200; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c) {
                QByteArray text = randomAscii(rng, int(rng.bounded(2 + 3 * c)));
                if (i % 7 == 3 && c == (i / 7) % 8)
                    text.insert(text.size() / 2, i % 2 ? "\xE9t\xE9" : "\xFF");
                row.cells.append({text, left, c == 5 && i % 4 == 0, c == 1 ? 0 : -1});
            }
            rows.append(row);
        }
    } else if (kind == u"empty cells"_s) {
        const QByteArray some = "some text";
        const std::optional<FlexGrid::Alignment> general;
        auto row = [](std::initializer_list<LatinCell> cells) { return LatinRow{QList<LatinCell>(cells)}; };
        rows.append(row({{some, general}, {"", general}, {"", left}, {some, general}}));   // empty between
        rows.append(row({{some, general}, {"x", general}, {"", general}, {"", general}})); // trailing empty ones: none
        rows.append(row({{some, general}, {"", left}, {"", general, true}, {"", left}}));  // trailing formatted ones
        rows.append(row({{"", general}, {"", general}, {"", general}}));                   // no cell at all
        rows.append(row({}));                                                              // none given
        rows.append(row({{"", general, false, 0}, {"", general}}));                        // a picture alone
        rows.append(row({{"", general, false, 2}, {"a", general}}));                       // a null picture is none
        for (int i = 0; i < 100; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c)
                row.cells.append({rng.bounded(3) ? QByteArray() : randomAscii(rng, int(rng.bounded(12))),
                                  rng.bounded(2) ? std::optional(left) : std::nullopt});
            rows.append(row);
        }
    } else if (kind == u"long texts"_s) {
        for (int i = 0; i < 30; ++i) {
            const int n = i == 7 ? 9000 : i % 5 == 0 ? 300 : 40; // 9000: beyond a slab's block
            rows.append({{{"1", left}, {"", std::nullopt, false, 0}, {randomAscii(rng, n), left}, {"12345", left}}});
        }
    } else if (kind == u"bold and pictures"_s) {
        for (int i = 0; i < 120; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c)
                row.cells.append({randomAscii(rng, int(rng.bounded(20))), std::nullopt, (i + c) % 3 == 0,
                                  (i + c) % 4 == 0 ? (i + c) % 3 : -1});
            rows.append(row);
        }
    } else if (kind == u"control characters"_s) {
        for (int i = 0; i < 60; ++i) {
            LatinRow row;
            for (int c = 0; c < 6; ++c) {
                QByteArray text = randomAscii(rng, 1 + int(rng.bounded(16)));
                if ((i + c) % 9 == 0)
                    text[int(rng.bounded(int(text.size())))] = i % 2 ? '\t' : '\x01';
                row.cells.append({text, left, c == 3});
            }
            rows.append(row);
        }
    } else if (kind == u"texts and formats apart"_s) {
        for (int i = 0; i < 80; ++i) {
            LatinRow row;
            for (int c = 0; c < 8; ++c)
                row.cells.append(
                    {randomAscii(rng, int(rng.bounded(10))), FlexGrid::AlignRightCenter, c == 2, c == 1 ? 1 : -1});
            if (i % 2)
                row.texts = int(rng.bounded(9)); // the other cells only formatted
            else
                row.formats = int(rng.bounded(9)); // the other cells only written
            rows.append(row);
        }
    }
    return rows;
}
} // namespace

class TstFlexGrid : public QObject {
    Q_OBJECT

private slots:
    // A new grid starts like a new FlexGrid: 2 x 2, one fixed row and one
    // fixed column, the first data cell current.
    void newGrid() {
        FlexGrid grid;
        QCOMPARE(grid.rows(), 2);
        QCOMPARE(grid.cols(), 2);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.fixedCols(), 1);
        QCOMPARE(grid.row(), 1);
        QCOMPARE(grid.col(), 1);
        QCOMPARE(grid.model()->rowCount(), 1);
    }

    // A cell's tool tip shows its text as it stands: markup in a server's
    // text is never drawn as markup.
    void toolTipIsText() {
        FlexGrid grid;
        grid.setRows(2);
        grid.setCols(2);
        const QString text = QStringLiteral("<b>boss</b><img src=\"x.png\"> & more");
        grid.setTextMatrix(1, 1, text);
        const QString tip = grid.model()->index(0, 1).data(Qt::ToolTipRole).toString();
        QTextDocument shown;
        shown.setHtml(tip); // as a tip that looks like markup is drawn
        QCOMPARE(shown.toPlainText(), text);
        QCOMPARE(grid.model()->index(0, 1).data(Qt::DisplayRole).toString(), text);
        QVERIFY(grid.model()->index(0, 0).data(Qt::ToolTipRole).isNull()); // an empty cell has none
    }

    void browserSetUp() {
        FlexGrid grid;
        grid.resize(800, 300); // room for the given widths (a narrower grid fits them to its frame)
        addEntry(grid, entry(1), QIcon());
        setUpBrowser(grid);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(grid.cols(), 8);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.fixedCols(), 0);
        QCOMPARE(grid.row(), 0);
        QCOMPARE(grid.col(), 7);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(grid.textMatrix(0, c), kBrowserHeaders[c]);
            QCOMPARE(grid.cellFontBold(0, c), c >= 2);
        }
        grid.refresh();
        const QAbstractItemModel* model = grid.model();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 8);
        QVERIFY(!grid.selectionModel()->currentIndex().isValid());
        QVERIFY(!grid.horizontalHeader()->isHidden());
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("File Name"));
        QVERIFY(isBold(model->headerData(7, Qt::Horizontal, Qt::FontRole)));
        QVERIFY(!isBold(model->headerData(1, Qt::Horizontal, Qt::FontRole)));
        QCOMPARE(Qt::Alignment(model->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt()),
                 Qt::AlignLeft | Qt::AlignVCenter);
        // Widths are twips; a width of 0 hides the column.
        QVERIFY(grid.isColumnHidden(0));
        QVERIFY(grid.isColumnHidden(3));
        QCOMPARE(grid.columnWidth(1), 20);
        QCOMPARE(grid.columnWidth(2), 433);
        QCOMPARE(grid.colWidth(2), 6500);
        QCOMPARE(grid.colWidth(0), 0);
    }

    // Writing cells in any order, with texts growing, shrinking and emptied,
    // never disturbs the other cells of the row or their formats.
    void cellStore_data() {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2") << 2u;
        QTest::newRow("seed 3") << 77u;
    }
    void cellStore() {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        FlexGrid grid;
        grid.setCols(5);
        grid.setRows(6);
        const QIcon pictures[] = {QIcon(), solidIcon(Qt::red), solidIcon(Qt::blue)};
        QString text[6][5];
        int alignment[6][5];
        bool bold[6][5] = {};
        int picture[6][5] = {};
        for (auto& row : alignment)
            std::fill(std::begin(row), std::end(row), int(FlexGrid::AlignGeneral));
        for (int step = 0; step < 600; ++step) {
            const int r = random.bounded(6);
            const int c = random.bounded(5);
            switch (random.bounded(4)) {
            case 0: {
                const int length = random.bounded(3) == 0 ? 0 : random.bounded(1, 14);
                QString value;
                for (int i = 0; i < length; ++i)
                    value += QChar(u'a' + random.bounded(26));
                if (random.bounded(10) == 0)
                    value = QStringLiteral("ü€\u00e9");
                grid.setTextMatrix(r, c, value);
                text[r][c] = value;
                break;
            }
            case 1:
                alignment[r][c] = random.bounded(10);
                grid.setCellAlignment(r, c, FlexGrid::Alignment(alignment[r][c]));
                break;
            case 2:
                bold[r][c] = random.bounded(2) == 1;
                grid.setCellFontBold(r, c, bold[r][c]);
                break;
            case 3:
                picture[r][c] = random.bounded(3);
                grid.setCellPicture(r, c, pictures[picture[r][c]]);
                break;
            }
            for (int rr = 0; rr < 6; ++rr) {
                for (int cc = 0; cc < 5; ++cc) {
                    QCOMPARE(grid.textMatrix(rr, cc), text[rr][cc]);
                    QCOMPARE(int(grid.cellAlignment(rr, cc)), alignment[rr][cc]);
                    QCOMPARE(grid.cellFontBold(rr, cc), bold[rr][cc]);
                    QCOMPARE(grid.cellPicture(rr, cc).cacheKey(), pictures[picture[rr][cc]].cacheKey());
                }
            }
        }
    }

    void outOfRange_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("negative row") << -1 << 0;
        QTest::newRow("negative column") << 0 << -1;
        QTest::newRow("row past the end") << 3 << 0;
        QTest::newRow("column past the end") << 0 << 4;
    }
    void outOfRange() {
        QFETCH(int, row);
        QFETCH(int, col);
        FlexGrid grid;
        grid.setRows(3);
        grid.setCols(4);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c)
                grid.setTextMatrix(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
        }
        grid.setTextMatrix(row, col, QStringLiteral("x"));
        grid.setCellFontBold(row, col, true);
        if (row < 0 || row >= 3)
            grid.setRowHeight(row, 0);
        QCOMPARE(grid.textMatrix(row, col), QString());
        QVERIFY(!grid.cellFontBold(row, col));
        QCOMPARE(grid.rows(), 3);
        QCOMPARE(grid.cols(), 4);
        for (int r = 0; r < 3; ++r) {
            QVERIFY(grid.rowHeight(r) > 0);
            for (int c = 0; c < 4; ++c)
                QCOMPARE(grid.textMatrix(r, c), QStringLiteral("%1,%2").arg(r).arg(c));
        }
        const int current = grid.row();
        grid.setRow(row < 0 || row >= 3 ? row : current);
        QCOMPARE(grid.row(), current);
    }

    void addItem_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("three fields") << "a\tb\tc" << QStringList{"a", "b", "c"};
        QTest::newRow("one field") << "a" << QStringList{"a", "", ""};
        QTest::newRow("empty middle") << "a\t\tc" << QStringList{"a", "", "c"};
        QTest::newRow("extra fields dropped") << "a\tb\tc\td" << QStringList{"a", "b", "c"};
        QTest::newRow("empty item") << "" << QStringList{"", "", ""};
        QTest::newRow("tabs only") << "\t\t" << QStringList{"", "", ""};
        QTest::newRow("blanks kept") << " a \t b" << QStringList{" a ", " b", ""};
    }
    void addItem() {
        QFETCH(QString, item);
        QFETCH(QStringList, cells);
        FlexGrid grid;
        grid.setCols(3);
        grid.setRows(1);
        grid.setTextMatrix(0, 0, QStringLiteral("H"));
        grid.addItem(QStringLiteral("first"));
        grid.addItem(item);
        QCOMPARE(grid.rows(), 3);
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("H"));
        QCOMPARE(grid.textMatrix(1, 0), QStringLiteral("first"));
        for (int c = 0; c < 3; ++c)
            QCOMPARE(grid.textMatrix(2, c), cells[c]);
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 2);
        QCOMPARE(grid.model()->index(1, 0).data().toString(), cells[0]);
    }

    // A row added before an existing one pushes it down, in the store and in
    // the view.
    void addItemAtIndex() {
        FlexGrid grid;
        fillColumn(grid, {QStringLiteral("a"), QStringLiteral("c")});
        grid.refresh();
        grid.addItem(QStringLiteral("b"), 2);
        grid.addItem(QStringLiteral("z"), 99);
        QCOMPARE(column(grid, 0), (QStringList{"a", "b", "c", "z"}));
        grid.refresh();
        QCOMPARE(shown(grid, 0), (QStringList{"a", "b", "c", "z"}));
        grid.removeItem(2);
        grid.removeItem(0); // the header stays
        QCOMPARE(column(grid, 0), (QStringList{"a", "c", "z"}));
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("Key"));
        grid.refresh();
        QCOMPARE(shown(grid, 0), (QStringList{"a", "c", "z"}));
    }

    // The listing's way of writing rows; the view shows them with their
    // pictures and alignment, the last row written current.
    void listingRows() {
        FlexGrid grid;
        setUpBrowser(grid);
        const QIcon folder = solidIcon(Qt::yellow);
        const QIcon file = solidIcon(Qt::gray);
        for (int i = 0; i < 3; ++i)
            addEntry(grid, entry(i), i == 0 ? folder : file);
        QCOMPARE(grid.rows(), 4);
        QCOMPARE(grid.row(), 3);
        grid.refresh();
        const QAbstractItemModel* model = grid.model();
        QCOMPARE(model->rowCount(), 3);
        for (int v = 0; v < 3; ++v) {
            for (int c = 0; c < 8; ++c)
                QCOMPARE(model->index(v, c).data().toString(), grid.textMatrix(v + 1, c));
            QCOMPARE(Qt::Alignment(model->index(v, 2).data(Qt::TextAlignmentRole).toInt()),
                     Qt::AlignLeft | Qt::AlignVCenter);
            QVERIFY(!isBold(model->index(v, 2).data(Qt::FontRole)));
        }
        QCOMPARE(model->index(0, 1).data(Qt::DecorationRole).value<QIcon>().cacheKey(), folder.cacheKey());
        QCOMPARE(model->index(2, 1).data(Qt::DecorationRole).value<QIcon>().cacheKey(), file.cacheKey());
        QCOMPARE(grid.cellPicture(2, 1).cacheKey(), file.cacheKey());
        QCOMPARE(grid.selectionModel()->currentIndex().row(), 2);
        QVERIFY(grid.selectionModel()->isRowSelected(2, {}));
    }

    // A row appended in one step reads and shows as the same row written cell
    // by cell; the current cell stays, and the view catches up in one step.
    void appendRow() {
        FlexGrid byCells, appended;
        for (FlexGrid* g : {&byCells, &appended}) {
            setUpBrowser(*g);
            g->setColAlignment(1, FlexGrid::AlignCenterCenter);
            g->refresh();
        }
        const QIcon folder = solidIcon(Qt::yellow);
        const QIcon file = solidIcon(Qt::gray);
        QSignalSpy inserted(appended.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&appended, &FlexGrid::rowColChange);
        const int current = appended.row();
        constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
        for (int i = 0; i < 3; ++i) {
            const QStringList c = entry(i);
            const QIcon& picture = i == 0 ? folder : file;
            addEntry(byCells, c, picture);
            QCOMPARE(appended.appendRow({{c[0], left},
                                         {{}, {}, false, &picture},
                                         {c[2], left},
                                         {c[3], left},
                                         {c[4], left},
                                         {c[5], left},
                                         {c[6], left},
                                         {c[7], left}}),
                     i + 1);
        }
        // Bold, an own "general" alignment, a picture beside text, and no
        // cells past the third.
        byCells.setRows(5);
        byCells.setTextMatrix(4, 0, QStringLiteral("x"));
        byCells.setCellFontBold(4, 0, true);
        byCells.setCellAlignment(4, 1, FlexGrid::AlignGeneral);
        byCells.setTextMatrix(4, 2, QStringLiteral("12"));
        byCells.setCellPicture(4, 2, folder);
        QCOMPARE(appended.appendRow({{u"x", {}, true}, {{}, FlexGrid::AlignGeneral}, {u"12", {}, false, &folder}}), 4);

        QCOMPARE(appended.row(), current);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(appended.rows(), byCells.rows());
        for (int r = 1; r < byCells.rows(); ++r) {
            for (int c = 0; c < 8; ++c) {
                QCOMPARE(appended.textMatrix(r, c), byCells.textMatrix(r, c));
                QCOMPARE(appended.cellAlignment(r, c), byCells.cellAlignment(r, c));
                QCOMPARE(appended.cellFontBold(r, c), byCells.cellFontBold(r, c));
                QCOMPARE(appended.cellPicture(r, c).cacheKey(), byCells.cellPicture(r, c).cacheKey());
            }
        }
        QCOMPARE(appended.cellAlignment(1, 1), FlexGrid::AlignCenterCenter); // the column's

        QCOMPARE(appended.model()->rowCount(), 0);
        QTRY_COMPARE(appended.model()->rowCount(), 4);
        QCOMPARE(inserted.count(), 1);
        byCells.refresh();
        for (int v = 0; v < 4; ++v) {
            for (int c = 0; c < 8; ++c) {
                const QModelIndex a = appended.model()->index(v, c);
                const QModelIndex b = byCells.model()->index(v, c);
                QCOMPARE(a.data().toString(), b.data().toString());
                QCOMPARE(a.data(Qt::TextAlignmentRole), b.data(Qt::TextAlignmentRole));
                QCOMPARE(isBold(a.data(Qt::FontRole)), isBold(b.data(Qt::FontRole)));
                QCOMPARE(a.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                         b.data(Qt::DecorationRole).value<QIcon>().cacheKey());
            }
        }
    }

    // Cells past the last column are dropped; a grid without rows gets its
    // first current row, as when it grows.
    void appendRowEdges() {
        FlexGrid grid;
        grid.setRows(0);
        grid.setCols(2);
        QCOMPARE(grid.row(), -1);
        QCOMPARE(grid.appendRow({{u"a"}, {u"b"}, {u"c"}}), 0);
        QCOMPARE(grid.row(), 0);
        QCOMPARE(grid.textMatrix(0, 1), QStringLiteral("b"));
        QCOMPARE(grid.textMatrix(0, 2), QString());
        QCOMPARE(grid.cols(), 2);
        QCOMPARE(grid.appendRow({}), 1);
        QCOMPARE(grid.rows(), 2);
        QCOMPARE(grid.textMatrix(1, 0), QString());
    }

    // Rows made in a batch on another thread and added a slice at a time
    // read exactly as the same rows appended one by one, and the batch,
    // cleared, takes the next rows: a grid with a header row, one without
    // rows (so without a current row), and one with fewer columns than the
    // rows have cells.
    void appendRowsAsAppendRow_data() {
        QTest::addColumn<int>("startRows");
        QTest::addColumn<int>("columns");
        QTest::newRow("header row, eight columns") << 1 << 8;
        QTest::newRow("no rows, no current row") << 0 << 8;
        QTest::newRow("three columns: cells cut") << 1 << 3;
    }
    void appendRowsAsAppendRow() {
        QFETCH(int, startRows);
        QFETCH(int, columns);
        const BatchTable table;
        FlexGrid one, batched;
        for (FlexGrid* g : {&one, &batched}) {
            g->setCols(columns);
            g->setRows(startRows);
            g->setFixedRows(startRows);
            g->setColAlignment(1, FlexGrid::AlignCenterCenter);
            g->refresh();
        }
        QCOMPARE(batched.row(), startRows ? 0 : -1);
        QSignalSpy inserted(batched.model(), &QAbstractItemModel::rowsInserted);
        FlexGrid::RowBatch batch;
        for (int pass = 0; pass < 2; ++pass) {
            int last = -1;
            table.rows([&](std::initializer_list<FlexGrid::NewCell> cells) { last = one.appendRow(cells); }, pass);
            batch.clear();
            QVERIFY(batch.empty());
            fillOnThread(batch, table, pass);
            const int size = batch.size();
            QVERIFY(size > 3000);
            const int first = batched.rows();
            const std::pair<int, int> slices[] = {{0, 5}, {5, 5}, {5, 17}, {17, size - 1}};
            for (const auto& [from, to] : slices)
                QCOMPARE(batched.appendRows(batch, from, to), from == to ? -1 : first + to - 1);
            QCOMPARE(batched.appendRows(batch, size - 1), last);
            compareGrids(batched, one);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(batched.model()->rowCount(), 0);
        QTRY_COMPARE(batched.model()->rowCount(), batched.rows() - startRows);
        QCOMPARE(inserted.count(), 1);
        one.refresh();
        for (int v : {0, 1, 7, 16, batched.model()->rowCount() - 1}) {
            for (int c = 0; c < columns; ++c) {
                const QModelIndex a = batched.model()->index(v, c);
                const QModelIndex b = one.model()->index(v, c);
                QCOMPARE(a.data().toString(), b.data().toString());
                QCOMPARE(a.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                         b.data(Qt::DecorationRole).value<QIcon>().cacheKey());
            }
        }
        // Cells cut at the last column stay gone when columns are added.
        for (FlexGrid* g : {&one, &batched})
            g->setCols(columns + 6);
        compareGrids(batched, one);
    }

    // Nothing to add adds nothing; a moved batch keeps its rows; a picture the
    // grid has no room for is left out as appendRow leaves it out.
    void appendRowsEdges() {
        FlexGrid grid;
        grid.setRows(0);
        grid.setCols(2);
        FlexGrid::RowBatch batch;
        QCOMPARE(grid.appendRows(batch), -1);
        QCOMPARE(grid.rows(), 0);
        QCOMPARE(grid.row(), -1);
        batch.add({{u"a"}, {u"b"}});
        batch.add({{u"c"}});
        QCOMPARE(grid.appendRows(batch, 2), -1);
        QCOMPARE(grid.appendRows(batch, 1, 1), -1);
        QCOMPARE(grid.appendRows(batch, 3, 9), -1);
        QCOMPARE(grid.rows(), 0);
        QCOMPARE(grid.row(), -1);

        FlexGrid::RowBatch moved(std::move(batch));
        QCOMPARE(moved.size(), 2);
        QCOMPARE(grid.appendRows(moved, -4, 99), 1);
        QCOMPARE(grid.row(), 0);
        QCOMPARE(grid.textMatrix(0, 1), QStringLiteral("b"));
        QCOMPARE(grid.textMatrix(1, 0), QStringLiteral("c"));
        batch = std::move(moved);
        batch.clear();
        QCOMPARE(grid.appendRows(batch), -1);

        // A grid keeps at most 2047 different pictures; a cell whose picture
        // finds no room has none (and, empty, is no cell at all).
        FlexGrid one, batched;
        QList<QIcon> icons;
        for (int i = 0; i < 2047; ++i)
            icons.append(solidIcon(Qt::GlobalColor(Qt::black + i % 12)));
        for (FlexGrid* g : {&one, &batched}) {
            g->setRows(1);
            g->setCols(3);
            for (const QIcon& icon : icons)
                g->setCellPicture(0, 0, icon);
        }
        const QIcon extra = solidIcon(Qt::red);
        const char* const full = "FlexGrid: more than 2047 different pictures; picture not set";
        QTest::ignoreMessage(QtWarningMsg, full);
        one.appendRow({{u"p"}, {{}, {}, false, &icons[5]}, {{}, {}, false, &extra}});
        batch.add({{u"p"}, {{}, {}, false, &icons[5]}, {{}, {}, false, &extra}});
        QTest::ignoreMessage(QtWarningMsg, full);
        QCOMPARE(batched.appendRows(batch), 1);
        QVERIFY(batched.cellPicture(1, 2).isNull());
        QCOMPARE(batched.cellPicture(1, 1).cacheKey(), icons[5].cacheKey());
        compareGrids(batched, one);
    }

    // A grid takes a batch's rows as they are, so rows and batch share
    // memory: whichever goes first, the other reads right (the sanitizer
    // build watches the memory), a row added twice is a copy the second
    // time, and pictures numbered otherwise by the grid are put right.
    void batchRowsSharedWithTheGrid_data() {
        QTest::addColumn<QString>("order");
        QTest::newRow("batch goes first") << QStringLiteral("batch");
        QTest::newRow("grid goes first") << QStringLiteral("grid");
        QTest::newRow("added to two grids") << QStringLiteral("twice");
        QTest::newRow("grid numbers its pictures otherwise") << QStringLiteral("pictures");
    }
    void batchRowsSharedWithTheGrid() {
        QFETCH(QString, order);
        const QIcon up = solidIcon(Qt::blue), folder = solidIcon(Qt::yellow), file = solidIcon(Qt::gray),
                    other = solidIcon(Qt::red);
        auto startGrid = [&](FlexGrid& g) {
            g.setCols(4);
            g.setRows(2);
            g.setFixedRows(1);
            // As a listing below the root starts: the ".." row shows its picture first.
            g.setCellPicture(1, 0, order == QLatin1String("pictures") ? other : up);
            g.setTextMatrix(1, 1, QStringLiteral(".."));
        };
        auto rows = [&](auto add, int turn) {
            for (int i = 0; i < 2000; ++i) {
                const QByteArray name = "entry-" + QByteArray::number(turn) + "-" + QByteArray::number(i);
                add({{{}, {}, false, i % 2 ? &folder : &file},
                     {QLatin1StringView(name)},
                     {i % 7 ? QAnyStringView(u"caf\u00e9") : QAnyStringView(u"plain"), FlexGrid::AlignRightCenter},
                     {QLatin1StringView(i % 3 ? "x" : ""), std::nullopt, i % 5 == 0}});
            }
        };
        FlexGrid expected;
        startGrid(expected);
        rows([&](std::initializer_list<FlexGrid::NewCell> cells) { expected.appendRow(cells); }, 0);
        auto batch = std::make_unique<FlexGrid::RowBatch>();
        auto grid = std::make_unique<FlexGrid>();
        startGrid(*grid);
        std::thread worker([&] {
            batch->seedPictures({&up, &folder, &file});
            rows([&](std::initializer_list<FlexGrid::NewCell> cells) { batch->add(cells); }, 0);
        });
        worker.join();
        QCOMPARE(grid->appendRows(*batch, 0, 700), 701);
        QCOMPARE(grid->appendRows(*batch, 700), expected.rows() - 1);
        // Another batch filled now must not get memory the rows still use.
        auto fillAnother = [&] {
            FlexGrid::RowBatch another;
            std::thread filler(
                [&] { rows([&](std::initializer_list<FlexGrid::NewCell> cells) { another.add(cells); }, 2); });
            filler.join();
        };
        if (order == QLatin1String("batch")) {
            batch.reset();
            fillAnother();
            compareGrids(*grid, expected);
            grid->clear();
        } else if (order == QLatin1String("grid")) {
            grid.reset();
            // The batch's memory, some of it the gone grid's, is used again.
            batch->clear();
            worker = std::thread([&] {
                batch->seedPictures({&up, &folder, &file});
                rows([&](std::initializer_list<FlexGrid::NewCell> cells) { batch->add(cells); }, 1);
            });
            worker.join();
            FlexGrid again, plain;
            startGrid(again);
            startGrid(plain);
            rows([&](std::initializer_list<FlexGrid::NewCell> cells) { plain.appendRow(cells); }, 1);
            again.appendRows(*batch);
            batch.reset();
            compareGrids(again, plain);
        } else if (order == QLatin1String("twice")) {
            FlexGrid second;
            startGrid(second);
            second.appendRows(*batch);
            batch.reset();
            fillAnother();
            compareGrids(second, expected);
            grid.reset();
            fillAnother();
            compareGrids(second, expected);
        } else {
            batch.reset();
            compareGrids(*grid, expected);
        }
    }

    // Many appended rows, then every way of changing them: cells rewritten
    // longer, shorter and formatted, rows removed, sorted, dropped by
    // shrinking and the grid filled again. The contents always match a plain
    // copy kept aside (the sanitizer build watches the memory).
    void appendedRowsChangeAndGo_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cellSize");
        QTest::newRow("a few short rows") << 3 << 4;
        QTest::newRow("thousands of rows") << 6000 << 20;
        QTest::newRow("rows of huge cells") << 40 << 5000;
    }
    void appendedRowsChangeAndGo() {
        QFETCH(int, count);
        QFETCH(int, cellSize);
        FlexGrid grid;
        grid.setRows(1);
        grid.setFixedRows(1);
        grid.setCols(3);
        QList<QStringList> kept;
        // Rows come as UTF-16 and as Latin-1 bytes (as a listing's do), some
        // with a character beyond ASCII; a refill takes the storage the
        // dropped rows leave.
        auto fill = [&] {
            for (int i = 0; i < count; ++i) {
                const QString n = QString::number(i).rightJustified(6, u'0');
                const QChar letter = i % 5 == 4 ? QChar(0xE9) : QChar(u'a' + i % 26);
                const QStringList row{n, QString(cellSize, letter), n + QStringLiteral("-x")};
                if (i % 2) {
                    const QByteArray bytes[3] = {row[0].toLatin1(), row[1].toLatin1(), row[2].toLatin1()};
                    grid.appendRow({{QLatin1StringView(bytes[0])},
                                    {QLatin1StringView(bytes[1]), FlexGrid::AlignCenterCenter},
                                    {QLatin1StringView(bytes[2]), {}, true}});
                } else {
                    grid.appendRow({{row[0]}, {row[1], FlexGrid::AlignCenterCenter}, {row[2], {}, true}});
                }
                kept.append(row);
            }
        };
        auto check = [&] {
            QCOMPARE(grid.rows(), 1 + int(kept.size()));
            for (int r = 0; r < kept.size(); ++r)
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(grid.textMatrix(r + 1, c), kept[r][c]);
        };
        fill();
        check();
        for (int r = 0; r < kept.size(); r += 3) {
            kept[r][0] += QStringLiteral(" longer");
            grid.setTextMatrix(r + 1, 0, kept[r][0]);
            kept[r][2] = QStringLiteral("y");
            grid.setTextMatrix(r + 1, 2, kept[r][2]);
            grid.setCellFontBold(r + 1, 2, false);
            grid.setCellAlignment(r + 1, 0, FlexGrid::AlignRightTop);
        }
        check();
        QCOMPARE(grid.cellAlignment(1, 0), FlexGrid::AlignRightTop);
        QCOMPARE(grid.cellAlignment(2, 1), FlexGrid::AlignCenterCenter);
        QVERIFY(grid.cellFontBold(2, 2));
        for (int r = int(kept.size()) - 1; r >= 0; r -= 2) {
            grid.removeItem(r + 1);
            kept.removeAt(r);
        }
        check();
        grid.setRow(1);
        grid.setCol(0);
        grid.sort(FlexGrid::SortStringDescending);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const QStringList& a, const QStringList& b) { return a[0] > b[0]; });
        check();
        grid.setRows(1 + int(kept.size()) / 2);
        kept.resize(kept.size() / 2);
        check();
        fill();
        check();
        grid.setRows(1);
        kept.clear();
        fill();
        check();
    }

    // Rows dropped by shrinking come back empty and unformatted.
    void shrinkAndGrow() {
        FlexGrid grid;
        setUpBrowser(grid);
        for (int i = 0; i < 5; ++i)
            addEntry(grid, entry(i), solidIcon(Qt::red));
        grid.setCellBackColor(5, 2, Qt::green);
        grid.setRowHeight(4, 0);
        grid.setRows(3);
        QCOMPARE(grid.rows(), 3);
        QCOMPARE(grid.row(), 2);
        QCOMPARE(grid.textMatrix(2, 2), entry(1)[2]);
        grid.setRows(6);
        for (int r = 3; r < 6; ++r) {
            QVERIFY(grid.rowHeight(r) > 0);
            QVERIFY(grid.cellPicture(r, 1).isNull());
            QVERIFY(!grid.cellBackColor(r, 2).isValid());
            for (int c = 0; c < 8; ++c)
                QCOMPARE(grid.textMatrix(r, c), QString());
        }
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 5);
        QCOMPARE(grid.model()->index(3, 2).data().toString(), QString());
    }

    // Columns dropped by shrinking lose their cells.
    void shrinkColumns() {
        FlexGrid grid;
        grid.setRows(2);
        grid.setCols(4);
        grid.setTextMatrix(1, 3, QStringLiteral("gone"));
        grid.setCellFontBold(1, 2, true);
        grid.setCol(3);
        grid.setCols(2);
        QCOMPARE(grid.col(), 1);
        grid.setCols(4);
        QCOMPARE(grid.textMatrix(1, 3), QString());
        QVERIFY(!grid.cellFontBold(1, 2));
    }

    void hiddenRows_data() {
        QTest::addColumn<QList<int>>("hidden");
        QTest::newRow("none") << QList<int>{};
        QTest::newRow("first") << QList<int>{1};
        QTest::newRow("last") << QList<int>{6};
        QTest::newRow("every other") << QList<int>{2, 4, 6};
        QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void hiddenRows() {
        QFETCH(QList<int>, hidden);
        FlexGrid grid;
        fillColumn(grid, {"r1", "r2", "r3", "r4", "r5", "r6"});
        grid.refresh();
        for (int r : hidden)
            grid.setRowHeight(r, 0);
        QStringList expected;
        for (int r = 1; r <= 6; ++r) {
            QCOMPARE(grid.rowHeight(r) == 0, hidden.contains(r));
            QCOMPARE(grid.textMatrix(r, 0), QStringLiteral("r%1").arg(r)); // contents stay
            if (!hidden.contains(r))
                expected << QStringLiteral("r%1").arg(r);
        }
        grid.refresh();
        QCOMPARE(shown(grid, 0), expected);
        // Rows added while others are hidden are shown after them.
        grid.addItem(QStringLiteral("r7"));
        grid.refresh();
        QCOMPARE(shown(grid, 0), expected + QStringList{"r7"});
        for (int r = 1; r <= 6; ++r)
            grid.setRowHeight(r, 240);
        for (int r = 1; r <= 6; ++r)
            QCOMPARE(grid.rowHeight(r), 240);
        grid.refresh();
        QCOMPARE(shown(grid, 0), (QStringList{"r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
    }

    // A current row that is hidden stays the current row, with no row of the
    // view current; once shown it is current in the view again.
    void hiddenCurrentRow() {
        FlexGrid grid;
        fillColumn(grid, {"a", "b", "c"});
        grid.setRow(2);
        grid.setRowHeight(2, 0);
        grid.refresh();
        QCOMPARE(grid.row(), 2);
        QVERIFY(!grid.selectionModel()->currentIndex().isValid());
        grid.setRowHeight(2, -1);
        grid.refresh();
        QCOMPARE(grid.selectionModel()->currentIndex().row(), 1);
    }

    void currentRowByCall() {
        FlexGrid grid;
        setUpBrowser(grid);
        for (int i = 0; i < 4; ++i)
            addEntry(grid, entry(i), QIcon());
        QSignalSpy moves(&grid, &FlexGrid::rowColChange);
        grid.setCol(2);
        grid.setRow(2);
        QCOMPARE(grid.row(), 2);
        QCOMPARE(grid.text(), entry(1)[2]);
        grid.refresh();
        QCOMPARE(grid.selectionModel()->currentIndex().row(), 1);
        QVERIFY(grid.selectionModel()->isRowSelected(1, {}));
        QCOMPARE(moves.count(), 2);
        grid.setRow(2); // no move
        QCOMPARE(moves.count(), 2);

        // The header row as the current row: nothing is current in the view.
        grid.setRow(0);
        grid.refresh();
        QCOMPARE(grid.row(), 0);
        QCOMPARE(grid.text(), QStringLiteral("File Name"));
        QVERIFY(!grid.selectionModel()->currentIndex().isValid());
        QVERIFY(!grid.selectionModel()->hasSelection());

        grid.setRow(5);
        grid.setRow(-1);
        QCOMPARE(grid.row(), 0);
        grid.setCol(8);
        QCOMPARE(grid.col(), 2);
    }

    void currentRowByMouseAndKeys() {
        FlexGrid grid;
        grid.resize(640, 480);
        setUpBrowser(grid);
        for (int i = 0; i < 10; ++i)
            addEntry(grid, entry(i), QIcon());
        grid.setRow(0);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.refresh();
        QSignalSpy moves(&grid, &FlexGrid::rowColChange);
        QSignalSpy ups(&grid, &FlexGrid::mouseUp);
        QSignalSpy doubles(&grid, &FlexGrid::rowDoubleClicked);
        const auto cellCenter = [&](int row, int col) {
            return grid.visualRect(grid.model()->index(row - 1, col)).center();
        };

        // A left click makes the row current.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCenter(4, 2));
        QCOMPARE(grid.row(), 4);
        QCOMPARE(grid.col(), 2);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.last().at(0).toInt(), 4);
        QCOMPARE(grid.selectionModel()->currentIndex().row(), 3);
        QCOMPARE(ups.count(), 1);
        QCOMPARE(ups.last().at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        const QPoint inGrid = grid.viewport()->mapTo(&grid, cellCenter(4, 2));
        QCOMPARE(ups.last().at(2).toInt(), inGrid.x() * 15);
        QCOMPARE(ups.last().at(3).toInt(), inGrid.y() * 15);

        // The right button leaves the current row alone.
        QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCenter(6, 4));
        QCOMPARE(grid.row(), 4);
        QCOMPARE(grid.mouseRow(), 6);
        QCOMPARE(grid.mouseCol(), 4);
        QCOMPARE(ups.last().at(0).value<Qt::MouseButton>(), Qt::RightButton);

        // A click on the header is row 0 under the mouse, not a new current row.
        QHeaderView* header = grid.horizontalHeader();
        const QPoint headerPoint(header->sectionViewportPosition(5) + header->sectionSize(5) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint);
        QCOMPARE(grid.row(), 4);
        QCOMPARE(grid.mouseRow(), 0);
        QCOMPARE(grid.mouseCol(), 5);
        QCOMPARE(ups.count(), 3);

        // Below the last row there is no cell.
        const QPoint below(cellCenter(10, 2).x(), grid.visualRect(grid.model()->index(9, 2)).bottom() + 20);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(grid.row(), 4);
        QCOMPARE(grid.mouseRow(), -1);

        // Shift stretches the selection and keeps the current row.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCenter(8, 2));
        QCOMPARE(grid.row(), 4);
        QCOMPARE(grid.rowSel(), 8);

        // A double click makes the row current and reports it.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCenter(7, 2));
        QCOMPARE(grid.row(), 7);
        QVERIFY(!doubles.isEmpty());
        QCOMPARE(doubles.last().at(0).toInt(), 7);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, headerPoint);
        QCOMPARE(doubles.last().at(0).toInt(), 7);

        // Keys move the current row, never into the header.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.row(), 8);
        QCOMPARE(grid.rowSel(), 8);
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(grid.row(), 1);
        QCOMPARE(grid.col(), 2);
    }

    // The browser's reset after a listing: only the header row is left, and
    // a new row starts without anything of the old ones.
    void resetToHeader() {
        FlexGrid grid;
        setUpBrowser(grid);
        for (int i = 0; i < 50; ++i)
            addEntry(grid, entry(i), solidIcon(Qt::red));
        grid.setCellFontBold(3, 2, true);
        grid.setCellBackColor(2, 2, Qt::blue);
        grid.setRowHeight(5, 0);
        grid.setColWidth(4, 1500);
        grid.refresh();
        setUpBrowser(grid);
        QCOMPARE(grid.rows(), 1);
        QCOMPARE(grid.row(), 0);
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 0);
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("File Name"));
        QCOMPARE(grid.colWidth(4), 1000);
        for (int i = 0; i < 6; ++i)
            grid.setRows(grid.rows() + 1);
        for (int r = 1; r < 7; ++r) {
            QVERIFY(grid.rowHeight(r) > 0);
            QVERIFY(!grid.cellFontBold(r, 2));
            QVERIFY(grid.cellPicture(r, 1).isNull());
            QVERIFY(!grid.cellBackColor(r, 2).isValid());
            QCOMPARE(grid.textMatrix(r, 2), QString());
        }
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 6);
    }

    // clear() empties every cell, the header's too, and keeps the shape.
    void clearKeepsShape() {
        FlexGrid grid;
        setUpBrowser(grid);
        addEntry(grid, entry(1), solidIcon(Qt::red));
        grid.setColAlignment(4, FlexGrid::AlignRightTop);
        grid.clear();
        QCOMPARE(grid.rows(), 2);
        QCOMPARE(grid.cols(), 8);
        QCOMPARE(grid.colWidth(2), 6500);
        QCOMPARE(grid.colAlignment(4), FlexGrid::AlignRightTop);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 8; ++c) {
                QCOMPARE(grid.textMatrix(r, c), QString());
                QVERIFY(!grid.cellFontBold(r, c));
                QVERIFY(grid.cellPicture(r, c).isNull());
                QCOMPARE(grid.cellAlignment(r, c), grid.colAlignment(c));
            }
        }
        grid.refresh();
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QString());
        QVERIFY(!isBold(grid.model()->headerData(2, Qt::Horizontal, Qt::FontRole)));
    }

    void sort_data() {
        QTest::addColumn<FlexGrid::SortMode>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("sorted");
        const QStringList mixed = {"10", "9", "b", "A", "", "100", "-2.5"};
        QTest::newRow("generic ascending")
            << FlexGrid::SortGenericAscending << mixed << QStringList{"", "-2.5", "9", "10", "100", "A", "b"};
        QTest::newRow("generic descending")
            << FlexGrid::SortGenericDescending << mixed << QStringList{"b", "A", "100", "10", "9", "-2.5", ""};
        QTest::newRow("generic, numbers with blanks")
            << FlexGrid::SortGenericAscending << QStringList{" 20", "3 ", "100"} << QStringList{"3 ", " 20", "100"};
        QTest::newRow("numeric ascending") << FlexGrid::SortNumericAscending << QStringList{"10", "9", "x", "2.5"}
                                           << QStringList{"x", "2.5", "9", "10"};
        QTest::newRow("numeric descending") << FlexGrid::SortNumericDescending << QStringList{"10", "9", "x", "2.5"}
                                            << QStringList{"10", "9", "2.5", "x"};
        QTest::newRow("string ascending") << FlexGrid::SortStringAscending << QStringList{"b", "B", "a", "A", "10", "9"}
                                          << QStringList{"10", "9", "A", "B", "a", "b"};
        QTest::newRow("string, no case, ties keep order")
            << FlexGrid::SortStringNoCaseAscending << QStringList{"b", "B", "a", "A"}
            << QStringList{"a", "A", "b", "B"};
        QTest::newRow("string descending, no case")
            << FlexGrid::SortStringNoCaseDescending << QStringList{"b", "B", "a", "A"}
            << QStringList{"b", "B", "a", "A"};
        QTest::newRow("none") << FlexGrid::SortNone << QStringList{"b", "a"} << QStringList{"b", "a"};
    }
    // With the current row the same as rowSel every data row is sorted, whole
    // rows move, and the header stays on top.
    void sort() {
        QFETCH(FlexGrid::SortMode, mode);
        QFETCH(QStringList, values);
        QFETCH(QStringList, sorted);
        FlexGrid grid;
        fillColumn(grid, values);
        grid.setRow(0);
        grid.setCol(0);
        grid.sort(mode);
        QCOMPARE(column(grid, 0), sorted);
        QCOMPARE(grid.textMatrix(0, 0), QStringLiteral("Key"));
        for (int r = 1; r < grid.rows(); ++r)
            QCOMPARE(grid.textMatrix(r, 0), values[grid.textMatrix(r, 1).toInt()]);
        QCOMPARE(grid.row(), 0);
        grid.refresh();
        QCOMPARE(shown(grid, 0), sorted);
    }

    // row..rowSel limits the rows; col..colSel gives the keys, left first.
    void sortRangeAndKeys() {
        FlexGrid grid;
        fillColumn(grid, {"e", "d", "c", "b", "a"});
        grid.setRow(2);
        grid.setCol(0);
        grid.setRowSel(4);
        grid.sort(FlexGrid::SortGenericAscending);
        QCOMPARE(column(grid, 0), (QStringList{"e", "b", "c", "d", "a"}));
        QCOMPARE(grid.row(), 2);

        FlexGrid keys;
        keys.setCols(3);
        keys.setRows(1);
        keys.addItem(QStringLiteral("x\t2\tfirst"));
        keys.addItem(QStringLiteral("y\t1\tsecond"));
        keys.addItem(QStringLiteral("x\t1\tthird"));
        keys.setRow(1);
        keys.setCol(0);
        keys.setColSel(1);
        keys.sort(FlexGrid::SortGenericAscending);
        QCOMPARE(column(keys, 2), (QStringList{"third", "first", "second"}));
    }

    // Hidden rows travel with their contents.
    void sortMovesHiddenRows() {
        FlexGrid grid;
        fillColumn(grid, {"c", "a", "d", "b"});
        grid.setRowHeight(1, 0); // "c"
        grid.refresh();
        grid.setRow(0);
        grid.setCol(0);
        grid.sort(FlexGrid::SortGenericAscending);
        QCOMPARE(column(grid, 0), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(grid.rowHeight(3), 0);
        QVERIFY(grid.rowHeight(1) > 0);
        grid.refresh();
        QCOMPARE(shown(grid, 0), (QStringList{"a", "b", "d"}));
    }

    // Heights and cell colours belong to their rows: a sort carries them
    // along, in the store and in what the view paints.
    void sortCarriesHeightsAndColours() {
        FlexGrid grid;
        fillColumn(grid, {"c", "a", "d", "b"});
        grid.setRowHeight(1, 240);                      // "c"
        grid.setRowHeight(3, 0);                        // "d"
        grid.setCellBackColor(1, 1, QColor(Qt::blue));  // "c"
        grid.setCellForeColor(1, 2, QColor(Qt::white)); // "c"
        grid.setCellBackColor(3, 0, QColor(Qt::red));   // "d"
        grid.setCellBackColor(4, 1, QColor(Qt::green)); // "b"
        grid.refresh();
        grid.setRow(0);
        grid.setCol(0);
        grid.sort(FlexGrid::SortGenericDescending);
        QCOMPARE(column(grid, 0), (QStringList{"d", "c", "b", "a"}));
        QCOMPARE(grid.rowHeight(1), 0);
        QCOMPARE(grid.rowHeight(2), 240);
        QCOMPARE(grid.cellBackColor(1, 0), QColor(Qt::red));
        QCOMPARE(grid.cellBackColor(2, 1), QColor(Qt::blue));
        QCOMPARE(grid.cellForeColor(2, 2), QColor(Qt::white));
        QCOMPARE(grid.cellBackColor(3, 1), QColor(Qt::green));
        QVERIFY(!grid.cellBackColor(4, 1).isValid());
        QVERIFY(!grid.cellBackColor(3, 0).isValid());
        grid.refresh();
        // The view leaves out "d" and paints "c" and "b" with their colours.
        QCOMPARE(shown(grid, 0), (QStringList{"c", "b", "a"}));
        const QAbstractItemModel* model = grid.model();
        QCOMPARE(model->index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::blue));
        QCOMPARE(model->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::green));
        QVERIFY(!model->index(2, 1).data(Qt::BackgroundRole).isValid());
    }

    void fillStyle_data() {
        QTest::addColumn<FlexGrid::FillStyle>("style");
        QTest::newRow("single") << FlexGrid::FillSingle;
        QTest::newRow("repeat") << FlexGrid::FillRepeat;
    }
    // Current-cell writes reach the selected range only with FillRepeat.
    void fillStyle() {
        QFETCH(FlexGrid::FillStyle, style);
        FlexGrid grid;
        grid.setRows(6);
        grid.setCols(4);
        grid.setRow(1);
        grid.setCol(1);
        grid.setRowSel(3);
        grid.setColSel(2);
        grid.setFillStyle(style);
        grid.setCellBackColor(Qt::red);
        grid.setCellForeColor(Qt::white);
        grid.setText(QStringLiteral("x"));
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 4; ++c) {
                const bool inRange =
                    style == FlexGrid::FillRepeat ? r >= 1 && r <= 3 && c >= 1 && c <= 2 : r == 1 && c == 1;
                QCOMPARE(grid.cellBackColor(r, c), inRange ? QColor(Qt::red) : QColor());
                QCOMPARE(grid.cellForeColor(r, c), inRange ? QColor(Qt::white) : QColor());
                QCOMPARE(grid.textMatrix(r, c), inRange ? QStringLiteral("x") : QString());
            }
        }
        grid.refresh();
        const QModelIndex cell = grid.model()->index(0, 1); // row 1
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
        grid.setCellBackColor(QColor());
        QVERIFY(!grid.cellBackColor(1, 1).isValid());
    }

    void alignment_data() {
        QTest::addColumn<FlexGrid::Alignment>("alignment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("left top") << FlexGrid::AlignLeftTop << "x" << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("left centre") << FlexGrid::AlignLeftCenter << "x" << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("centre centre") << FlexGrid::AlignCenterCenter << "x" << int(Qt::AlignCenter);
        QTest::newRow("right top") << FlexGrid::AlignRightTop << "12" << int(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("right bottom") << FlexGrid::AlignRightBottom << "x" << int(Qt::AlignRight | Qt::AlignBottom);
        QTest::newRow("general, number") << FlexGrid::AlignGeneral << "4096" << int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("general, text") << FlexGrid::AlignGeneral << "4096 MB" << int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // A cell's own alignment wins over its column's; the column's applies
    // to the cells that have none.
    void alignment() {
        QFETCH(FlexGrid::Alignment, alignment);
        QFETCH(QString, text);
        QFETCH(int, expected);
        FlexGrid grid;
        grid.setRows(3);
        grid.setCols(2);
        grid.setTextMatrix(1, 1, text);
        grid.setTextMatrix(2, 1, text);
        grid.setCellAlignment(1, 1, alignment);
        grid.setColAlignment(1, FlexGrid::AlignCenterBottom);
        grid.refresh();
        QCOMPARE(grid.cellAlignment(1, 1), alignment);
        QCOMPARE(grid.cellAlignment(2, 1), FlexGrid::AlignCenterBottom);
        QCOMPARE(grid.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), expected);
        QCOMPARE(grid.model()->index(1, 1).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignHCenter | Qt::AlignBottom));
        grid.setColAlignment(1, alignment);
        grid.refresh();
        QCOMPARE(grid.model()->index(1, 1).data(Qt::TextAlignmentRole).toInt(), expected);
    }

    void colWidth_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("300") << 300 << 20;
        QTest::newRow("1150") << 1150 << 77;
        QTest::newRow("6500") << 6500 << 433;
        QTest::newRow("7 rounds to 0 but shows") << 7 << 1;
        QTest::newRow("0 hides") << 0 << 0;
    }
    void colWidth() {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        FlexGrid grid;
        grid.setCols(3);
        grid.setColWidth(1, twips);
        grid.refresh();
        QCOMPARE(grid.colWidth(1), twips);
        QCOMPARE(grid.isColumnHidden(1), pixels == 0);
        if (pixels)
            QCOMPARE(grid.columnWidth(1), pixels);
        // Widths survive a change of shape.
        grid.setFixedRows(0);
        grid.refresh();
        QCOMPARE(grid.isColumnHidden(1), pixels == 0);
        QCOMPARE(grid.colWidth(1), twips);
    }

    // Given widths a few pixels wider than the frame give way where the texts
    // leave room, so no scroll bar hides the last column; texts that really
    // are wider keep the widths as given and bring the bar.
    void columnsFitTheFrame_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text"); // of the widest column's cells
        QTest::addColumn<bool>("fits");
        QTest::newRow("short texts") << 3 << QStringLiteral("alice@10.0.0.12") << true;
        QTest::newRow("short texts, rows enough for the vertical bar") << 60 << QStringLiteral("bob@10.0.0.31") << true;
        QTest::newRow("a text wider than the frame") << 3 << QString(120, QLatin1Char('W')) << false;
    }
    void columnsFitTheFrame() {
        QFETCH(int, rows);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        // The online users grid: 600 pixels for 9100 twips of columns.
        FlexGrid grid;
        grid.resize(600, 329);
        grid.setCols(6);
        grid.setFixedCols(1);
        const int widths[] = {0, 900, 1800, 4400, 1000, 1000};
        const char* headers[] = {"N°", "PID", "Name", "Ident/IP", "Online", "Idle"};
        for (int c = 0; c < 6; ++c) {
            grid.setColWidth(c, widths[c]);
            grid.setTextMatrix(0, c, QString::fromUtf8(headers[c]));
            grid.setCellFontBold(0, c, true);
        }
        grid.setRows(1);
        for (int r = 0; r < rows; ++r)
            grid.appendRow({{QString::number(r + 1)}, {QString::number(21000 + r)}, {QStringLiteral("alice")}, {text},
                            {QStringLiteral("0:42:10")}, {QStringLiteral("0:03")}});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.refresh();
        QCoreApplication::processEvents();
        int total = 0;
        for (int c = 1; c < 6; ++c)
            total += grid.columnWidth(c);
        QCOMPARE(grid.verticalScrollBar()->isVisible(), rows > 20);
        QCOMPARE(total <= grid.viewport()->width(), fits);
        QCOMPARE(grid.horizontalScrollBar()->maximum() > 0, !fits);
        if (fits) {
            QVERIFY(grid.columnWidth(3) >= QFontMetrics(grid.font()).horizontalAdvance(text));
            QCOMPARE(grid.columnWidth(5), 67); // the other columns as given
        } else {
            QCOMPARE(grid.columnWidth(3), 293);
        }
    }

    // A width the operator drags is what the grid reports.
    void userResizedColumn() {
        FlexGrid grid;
        grid.setCols(3);
        grid.setColWidth(2, 1500);
        grid.refresh();
        grid.horizontalHeader()->resizeSection(2, 40);
        QCOMPARE(grid.colWidth(2), 600);
        grid.setFixedRows(0); // a reset keeps it
        grid.refresh();
        QCOMPARE(grid.columnWidth(2), 40);
    }

    // One picture is stored once however many cells show it; header cells
    // show theirs in the header.
    void pictures() {
        FlexGrid grid;
        grid.setCols(3);
        grid.setRows(4);
        const QIcon folder = solidIcon(Qt::yellow);
        for (int r = 0; r < 4; ++r)
            grid.setCellPicture(r, 1, folder);
        grid.setCellPicture(2, 1, QIcon());
        grid.refresh();
        QCOMPARE(grid.cellPicture(1, 1).cacheKey(), folder.cacheKey());
        QVERIFY(grid.cellPicture(2, 1).isNull());
        QVERIFY(!grid.model()->index(1, 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(grid.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().cacheKey(),
                 folder.cacheKey());
    }

    // Bold data cells show bold; the header's boldness is its own.
    void boldCells() {
        FlexGrid grid;
        grid.setRows(3);
        grid.setCols(2);
        grid.setTextMatrix(0, 0, QStringLiteral("N°"));
        grid.setCellFontBold(0, 0, true);
        grid.setCellFontBold(2, 1, true);
        grid.refresh();
        QVERIFY(isBold(grid.model()->headerData(0, Qt::Horizontal, Qt::FontRole)));
        QVERIFY(!isBold(grid.model()->headerData(1, Qt::Horizontal, Qt::FontRole)));
        QVERIFY(isBold(grid.model()->index(1, 1).data(Qt::FontRole)));
        QVERIFY(!isBold(grid.model()->index(0, 1).data(Qt::FontRole)));
        grid.setCellFontBold(2, 1, false);
        grid.refresh();
        QVERIFY(!isBold(grid.model()->index(1, 1).data(Qt::FontRole)));
    }

    // Changes reach the view on the next event-loop pass, in one batch; with
    // redraw off they wait until it is on again.
    void batchedUpdates() {
        FlexGrid grid;
        fillColumn(grid, {});
        grid.refresh();
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 100; ++i)
            grid.addItem(QString::number(i));
        QCOMPARE(grid.model()->rowCount(), 0);
        QTRY_COMPARE(grid.model()->rowCount(), 100);
        QCOMPARE(inserted.count(), 1);

        grid.setRedraw(false);
        for (int i = 0; i < 50; ++i)
            grid.addItem(QString::number(i));
        QCoreApplication::processEvents();
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 100);
        QCOMPARE(grid.rows(), 151); // reads see the store at once
        grid.setRedraw(true);
        QCOMPARE(grid.model()->rowCount(), 150);
        QCOMPARE(inserted.count(), 2);
    }

    // Rows appended with redraw off reach the view ahead of its catch-up
    // when they are thousands, and the view then ends as the catch-up alone
    // leaves it; nothing is told while rows are hidden or the view is to be
    // started afresh.
    void viewToldAhead_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("toldAhead");
        QTest::newRow("thousands of rows") << 6000 << QString() << 6000;
        QTest::newRow("a few rows") << 300 << QString() << 0;
        QTest::newRow("a hidden row") << 6000 << u"hide"_s << 0;
        QTest::newRow("columns added") << 6000 << u"columns"_s << 0;
        QTest::newRow("a row removed") << 6000 << u"remove"_s << 0;
    }
    void viewToldAhead() {
        QFETCH(int, rows);
        QFETCH(QString, change);
        QFETCH(int, toldAhead);
        FlexGrid told, plain;
        for (FlexGrid* g : {&told, &plain}) {
            g->setCols(3);
            g->setRows(1);
            g->setFixedRows(1);
            g->refresh();
            g->setRedraw(false);
            for (int i = 0; i < rows; ++i)
                g->appendRow({{QString::number(i)}, {QLatin1StringView("name")}, {QString::number(i * 7)}});
            if (change == u"hide")
                g->setRowHeight(rows / 2, 0);
            else if (change == u"columns")
                g->setCols(4);
            else if (change == u"remove")
                g->removeItem(2);
        }
        QSignalSpy inserted(told.model(), &QAbstractItemModel::rowsInserted);
        told.tellViewOfAppendedRows();
        QCOMPARE(told.model()->rowCount(), toldAhead);
        QCOMPARE(inserted.count(), toldAhead ? 1 : 0);
        // Too few more to be worth a notice of their own.
        told.appendRow({{QStringLiteral("last")}});
        told.tellViewOfAppendedRows();
        QCOMPARE(told.model()->rowCount(), toldAhead);

        plain.appendRow({{QStringLiteral("last")}});
        told.setRedraw(true);
        plain.setRedraw(true);
        QCOMPARE(told.model()->rowCount(), plain.model()->rowCount());
        QCOMPARE(told.model()->columnCount(), plain.model()->columnCount());
        const int last = plain.model()->rowCount() - 1;
        for (int v : {0, 1, last / 2, last - 1, last})
            for (int c = 0; c < plain.model()->columnCount(); ++c)
                QCOMPARE(told.model()->index(v, c).data().toString(), plain.model()->index(v, c).data().toString());
        QCOMPARE(told.model()->index(last, 0).data().toString(), QStringLiteral("last"));
    }

    // topRow scrolls; colIsVisible and colPos follow the scrolled view.
    void scrolling() {
        FlexGrid grid;
        grid.resize(300, 200);
        fillColumn(grid, {});
        for (int i = 0; i < 200; ++i)
            grid.addItem(QString::number(i));
        // Texts that need the whole width, so the columns stay wider than
        // the grid and it scrolls.
        for (int c = 0; c < 3; ++c) {
            grid.setColWidth(c, 3000);
            grid.setTextMatrix(0, c, QString(40, QLatin1Char('W')));
        }
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setTopRow(120);
        QCOMPARE(grid.topRow(), 120);
        QCOMPARE(grid.textMatrix(grid.topRow(), 0), QStringLiteral("119"));
        QVERIFY(grid.colIsVisible(0));
        QVERIFY(!grid.colIsVisible(2));
        QCOMPARE(grid.colPos(1) - grid.colPos(0), 3000);
    }

    // A directory of 100,000 entries, written the way the listing writes it.
    void largeListing() {
        FlexGrid grid;
        setUpBrowser(grid);
        const QIcon folder = solidIcon(Qt::yellow);
        const QIcon file = solidIcon(Qt::gray);
        constexpr int kEntries = 100000;
        for (int i = 0; i < kEntries; ++i) {
            const QStringList cells = entry(i);
            addEntry(grid, cells, cells[0] == QLatin1String("1") ? folder : file);
            if (i % 1000 == 999)
                QCoreApplication::processEvents();
        }
        QCOMPARE(grid.rows(), kEntries + 1);
        QCOMPARE(grid.row(), kEntries);
        for (int i : {0, 1, 4242, 65535, 65536, kEntries - 1}) {
            const QStringList cells = entry(i);
            for (int c = 0; c < 8; ++c)
                QCOMPARE(grid.textMatrix(i + 1, c), cells[c]);
            QCOMPARE(grid.cellPicture(i + 1, 1).cacheKey(),
                     (cells[0] == QLatin1String("1") ? folder : file).cacheKey());
        }
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), kEntries);
        QCOMPARE(grid.selectionModel()->currentIndex().row(), kEntries - 1);

        // A header click's sort: descending by name.
        grid.setCol(2);
        grid.setRow(0);
        grid.sort(FlexGrid::SortGenericDescending);
        QCOMPARE(grid.textMatrix(1, 2), entry(kEntries - 1)[2]);
        QCOMPARE(grid.textMatrix(kEntries, 2), entry(0)[2]);
        QCOMPARE(grid.textMatrix(1, 3), entry(kEntries - 1)[3]);

        setUpBrowser(grid);
        QCOMPARE(grid.rows(), 1);
        grid.refresh();
        QCOMPARE(grid.model()->rowCount(), 0);
    }

    // A long grid's columns are fitted from parts read on several threads:
    // the width is that of the widest text wherever it lies (first, middle
    // or last part), not narrower than its measured width, and the same as
    // a grid holding only the widest texts. Every part is full of texts
    // nearly as wide, so each part's own few candidates differ. Column 1
    // holds text beyond ASCII (measured exactly, not estimated).
    void fitColumnsAcrossParts_data() {
        QTest::addColumn<int>("asciiAt");
        QTest::addColumn<int>("wideAt");
        constexpr int kRows = 75000; // three parts where three threads run
        QTest::newRow("first part, last part") << 5 << kRows - 3;
        QTest::newRow("middle part, first part") << kRows / 2 << 1;
        QTest::newRow("last part, middle part") << kRows - 1 << kRows / 2 + 17;
        QTest::newRow("part boundaries") << kRows / 3 << 2 * kRows / 3;
    }
    void fitColumnsAcrossParts() {
        QFETCH(int, asciiAt);
        QFETCH(int, wideAt);
        constexpr int kRows = 75000;
        const QString widestAscii = QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.nfo");
        const QString widestWide =
            QStringLiteral("\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9"
                           "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9"
                           "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9 \u2014 \u4e2d\u6587");
        // Texts nearly as wide: one letter short of the widest, many of
        // them in every part.
        auto asciiText = [&](int i) {
            if (i == asciiAt)
                return widestAscii;
            if (i % 50 == 0)
                return QString(widestAscii).replace(0, 1, QLatin1Char('M')).left(widestAscii.size() - 1);
            return QStringLiteral("file-%1.txt").arg(i);
        };
        auto wideText = [&](int i) {
            if (i == wideAt)
                return widestWide;
            if (i % 40 == 0)
                return widestWide.left(widestWide.size() - 3);
            return QStringLiteral("caf\u00e9-%1").arg(i);
        };
        auto fitted = [](FlexGrid& grid, const QList<QPair<QString, QString>>& rows) {
            grid.setCols(2);
            grid.setFixedCols(0);
            grid.setRows(1);
            grid.setTextMatrix(0, 0, QStringLiteral("Name"));
            grid.setTextMatrix(0, 1, QStringLiteral("Other"));
            for (const auto& [a, b] : rows)
                grid.appendRow({{a}, {b}});
            for (int c = 0; c < 2; ++c)
                grid.setColWidth(c, FlexGrid::kTwipsPerPixel); // one pixel: the fit decides
            grid.fitColumnsToText();
            grid.refresh();
            return QPair<int, int>(grid.columnWidth(0), grid.columnWidth(1));
        };
        QList<QPair<QString, QString>> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            rows.append({asciiText(i), wideText(i)});

        FlexGrid grid;
        const QPair<int, int> whole = fitted(grid, rows);
        const QFontMetrics metrics(grid.font());
        QVERIFY2(whole.first >= metrics.horizontalAdvance(widestAscii),
                 qPrintable(QStringLiteral("%1 < %2").arg(whole.first).arg(metrics.horizontalAdvance(widestAscii))));
        QVERIFY2(whole.second >= metrics.horizontalAdvance(widestWide),
                 qPrintable(QStringLiteral("%1 < %2").arg(whole.second).arg(metrics.horizontalAdvance(widestWide))));

        // The widest texts alone give the same widths.
        FlexGrid few;
        QCOMPARE(fitted(few, {{widestAscii, widestWide}}), whole);

        // The same rows in reverse order are split into other parts.
        std::reverse(rows.begin(), rows.end());
        FlexGrid reversed;
        QCOMPARE(fitted(reversed, rows), whole);
    }

    // Rows added a batch at a time with the facts of their fit, worked out
    // on another thread, fit the columns exactly as wide as the same rows
    // added one by one and read by the fit: batches cut at odd places,
    // parts of a batch added whole or cut by the ranges added. Every change
    // between batches that can alter a fit makes the grid read its rows
    // again; formats that can't, rows added without facts and a fit between
    // batches don't.
    void fitFromBatches_data() {
        QTest::addColumn<QList<int>>("cuts"); // batch i holds rows [cuts[i], cuts[i + 1])
        QTest::addColumn<int>("partEvery");   // the batch's parts end every so many rows (0: one part)
        QTest::addColumn<int>("rangeEvery");  // appendRows adds so many rows at a time (0: the batch)
        QTest::addColumn<QString>("change");  // made to both grids after the second batch
        QTest::addColumn<bool>("known");      // the fit needs to read no row at the end
        const QList<int> odd{0, 1, 1500, 1501, 2222, 2999, FitTable::kRows};
        QTest::newRow("one batch") << QList<int>{0, FitTable::kRows} << 0 << 0 << u"none"_s << true;
        QTest::newRow("batches cut at odd places") << odd << 0 << 0 << u"none"_s << true;
        QTest::newRow("parts added whole") << odd << 37 << 37 << u"none"_s << true;
        QTest::newRow("ranges that cut the part") << odd << 0 << 101 << u"none"_s << true;
        QTest::newRow("parts and ranges apart") << odd << 50 << 75 << u"none"_s << true;
        QTest::newRow("fit between batches") << odd << 0 << 0 << u"fit"_s << true;
        QTest::newRow("row added by appendRow") << odd << 0 << 0 << u"appendRow"_s << true;
        QTest::newRow("batch without facts") << odd << 0 << 0 << u"no facts"_s << true;
        QTest::newRow("rule of another grid") << odd << 0 << 0 << u"other rule"_s << true;
        QTest::newRow("formats that change no width") << odd << 0 << 0 << u"formats"_s << true;
        QTest::newRow("text of an earlier row") << odd << 0 << 0 << u"text"_s << false;
        QTest::newRow("bold of an earlier row") << odd << 0 << 0 << u"bold"_s << false;
        QTest::newRow("row removed") << odd << 0 << 0 << u"remove"_s << false;
        QTest::newRow("rows sorted") << odd << 0 << 0 << u"sort"_s << false;
        QTest::newRow("font changed") << odd << 0 << 0 << u"font"_s << false;
        QTest::newRow("column hidden") << odd << 0 << 0 << u"hide"_s << false;
        QTest::newRow("column shown") << odd << 0 << 0 << u"show"_s << false;
        // The grid then knows its rows again, but the batches were laid out by the old rule.
        QTest::newRow("font changed, then fitted") << odd << 0 << 0 << u"font, fit"_s << false;
        QTest::newRow("column hidden, then fitted") << odd << 0 << 0 << u"hide, fit"_s << false;
        QTest::newRow("fixed rows") << odd << 0 << 0 << u"fixed rows"_s << false;
        QTest::newRow("rows dropped") << odd << 0 << 0 << u"drop"_s << false;
    }
    void fitFromBatches() {
        QFETCH(QList<int>, cuts);
        QFETCH(int, partEvery);
        QFETCH(int, rangeEvery);
        QFETCH(QString, change);
        QFETCH(bool, known);
        const FitTable table;
        const QIcon picture = solidIcon(Qt::yellow);
        // As the browser's listing: the header fitted at the set-up, then a
        // ".." row.
        auto setUp = [](FlexGrid& g) {
            g.setCols(FitTable::kCols);
            g.setRows(1);
            g.setFixedRows(1);
            g.setFixedCols(0);
            for (int c = 0; c < FitTable::kCols; ++c) {
                g.setTextMatrix(0, c, QStringLiteral("Header %1").arg(c));
                g.setColWidth(c, c == 0 ? 0 : FlexGrid::kTwipsPerPixel); // one pixel: the fit decides
            }
            g.fitColumnsToText();
            g.setRows(2);
            g.setTextMatrix(1, 2, QStringLiteral(".."));
        };
        FlexGrid batched, plain, other;
        for (FlexGrid* g : {&batched, &plain, &other})
            setUp(*g);
        const FlexGrid::FitRule rule = (change == u"other rule"_s ? other : batched).fitRule();
        QVERIFY(!rule.isNull());

        auto makeStep = [&](FlexGrid& g, const QString& change) {
            if (change == u"fit"_s) {
                g.fitColumnsToText();
            } else if (change == u"appendRow"_s) {
                g.appendRow({{}, {u"98765432109876543210987"}});
            } else if (change == u"no facts"_s) {
                const QString wide(50, u'Q');
                const std::initializer_list<FlexGrid::NewCell> cells = {{u"a"}, {u"b"}, {wide}};
                if (&g == &plain) {
                    g.appendRow(cells);
                } else {
                    FlexGrid::RowBatch bare;
                    bare.add(cells);
                    g.appendRows(bare);
                }
            } else if (change == u"formats"_s) {
                g.setCellAlignment(5, 2, FlexGrid::AlignRightTop);
                g.setCellPicture(6, 1, picture);
                g.setCellBackColor(7, 3, QColor(Qt::red));
                g.setCellFontBold(8, 4, false);
                g.setRowHeight(9, 0);
            } else if (change == u"text"_s) {
                g.setTextMatrix(12, 2, QString(60, u'W'));
            } else if (change == u"bold"_s) {
                g.setCellFontBold(702, 4, true); // the column's widest text
            } else if (change == u"remove"_s) {
                g.removeItem(1236); // the column's widest text
            } else if (change == u"sort"_s) {
                g.setRow(0);
                g.setCol(2);
                g.sort(FlexGrid::SortStringNoCaseAscending);
            } else if (change == u"font"_s) {
                QFont font = g.font();
                font.setPointSize(font.pointSize() + 4);
                g.setFont(font);
            } else if (change == u"hide"_s) {
                g.setColWidth(4, 0);
            } else if (change == u"show"_s) {
                g.setColWidth(0, FlexGrid::kTwipsPerPixel);
            } else if (change == u"fixed rows"_s) {
                g.setFixedRows(3); // the first entry, widest of its column, is then bold
            } else if (change == u"drop"_s) {
                g.setRows(g.rows() - 200); // some columns' widest texts go
            }
        };
        auto makeChange = [&](FlexGrid& g) {
            const QStringList steps = change.split(u", "_s);
            for (const QString& step : steps)
                makeStep(g, step);
        };

        FlexGrid::RowBatch batch;
        for (qsizetype b = 0; b + 1 < cuts.size(); ++b) {
            const int from = cuts[b], to = cuts[b + 1];
            batch.clear();
            batch.setFitRule(rule);
            std::thread worker([&] {
                for (int i = from; i < to; ++i) {
                    table.add([&](std::initializer_list<FlexGrid::NewCell> cells) { batch.add(cells); }, i);
                    if (partEvery && (i - from + 1) % partEvery == 0)
                        batch.endPart();
                }
            });
            worker.join();
            const int size = to - from;
            const int step = rangeEvery ? rangeEvery : size;
            for (int at = 0; at < size; at += step)
                batched.appendRows(batch, at, std::min(size, at + step));
            for (int i = from; i < to; ++i)
                table.add([&](std::initializer_list<FlexGrid::NewCell> cells) { plain.appendRow(cells); }, i);
            if (b == 1) {
                makeChange(batched);
                makeChange(plain);
            }
        }
        QCOMPARE(batched.rows(), plain.rows());
        QCOMPARE(batched.fittedRows() == batched.rows(), known);

        batched.fitColumnsToText();
        plain.fitColumnsToText();
        QCOMPARE(batched.fittedRows(), batched.rows());
        const QList<int> widths = fittedWidths(plain);
        QCOMPARE(fittedWidths(batched), widths);
        for (int c = 1; c < FitTable::kCols; ++c)
            QVERIFY2(widths[c] > 1 || (change.startsWith(u"hide"_s) && c == 4), qPrintable(QString::number(c)));
    }

    // A row added by addLatin1 is the row add() makes of the same cells:
    // texts, alignments, boldness and pictures, and the facts the batch
    // keeps for the fit (a grid fitted from them has the widths of one that
    // read its rows), whatever the texts hold.
    void addLatin1AsAdd_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("partEvery"); // the batches' parts end every so many rows (0: one part)
        for (const QString& kind :
             {u"ascii"_s, u"repeated texts"_s, u"beyond ascii"_s, u"empty cells"_s, u"long texts"_s,
              u"bold and pictures"_s, u"control characters"_s, u"texts and formats apart"_s})
            QTest::newRow(qPrintable(kind)) << kind << 0;
        QTest::newRow("ascii in parts") << u"ascii in parts"_s << 37;
    }
    void addLatin1AsAdd() {
        QFETCH(QString, kind);
        QFETCH(int, partEvery);
        const QList<LatinRow> rows = latinRows(kind);
        QVERIFY(!rows.isEmpty());
        const QIcon folder = solidIcon(Qt::yellow), file = solidIcon(Qt::gray), none;
        const QIcon* pictures[] = {&folder, &file, &none};
        // The browser's grid: a hidden first column, the header fitted at the set-up.
        auto setUp = [](FlexGrid& g) {
            g.setCols(8);
            g.setRows(1);
            g.setFixedRows(1);
            g.setFixedCols(0);
            for (int c = 0; c < 8; ++c) {
                g.setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
                g.setColWidth(c, c == 0 ? 0 : FlexGrid::kTwipsPerPixel);
            }
            g.fitColumnsToText();
        };
        FlexGrid lean, added, plain;
        for (FlexGrid* g : {&lean, &added, &plain})
            setUp(*g);
        FlexGrid::RowBatch leanBatch, addedBatch;
        leanBatch.seedPictures({&folder});
        addedBatch.seedPictures({&folder});
        leanBatch.setFitRule(lean.fitRule());
        addedBatch.setFitRule(added.fitRule());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const LatinRow& row = rows[r];
            const int count = int(row.cells.size());
            const int texts = row.texts < 0 ? count : row.texts;
            const int formats = row.formats < 0 ? count : row.formats;
            QList<FlexGrid::NewCell> cells, formatted;
            QList<QLatin1StringView> written;
            for (int c = 0; c < count; ++c) {
                const LatinCell& cell = row.cells[c];
                const QIcon* picture = cell.picture < 0 ? nullptr : pictures[cell.picture];
                const QLatin1StringView text = c < texts ? QLatin1StringView(cell.text) : QLatin1StringView();
                cells.append(c < formats ? FlexGrid::NewCell{text, cell.alignment, cell.bold, picture}
                                         : FlexGrid::NewCell{text});
                if (c < formats)
                    formatted.append({{}, cell.alignment, cell.bold, picture});
                if (c < texts)
                    written.append(text);
            }
            asList(cells, [&](std::initializer_list<FlexGrid::NewCell> l) { addedBatch.add(l); });
            asList(cells, [&](std::initializer_list<FlexGrid::NewCell> l) { plain.appendRow(l); });
            FlexGrid::RowBatch::Formats f;
            asList(formatted, [&](std::initializer_list<FlexGrid::NewCell> l) { f = leanBatch.formats(l); });
            asList(written, [&](std::initializer_list<QLatin1StringView> l) { leanBatch.addLatin1(f, l); });
            if (partEvery && (r + 1) % partEvery == 0) {
                leanBatch.endPart();
                addedBatch.endPart();
            }
        }
        QCOMPARE(leanBatch.size(), addedBatch.size());
        QVERIFY(leanBatch.sameAs(addedBatch));
        QCOMPARE(lean.appendRows(leanBatch), plain.rows() - 1);
        QCOMPARE(added.appendRows(addedBatch), plain.rows() - 1);
        compareGrids(lean, added);
        compareGrids(lean, plain);
        // Both batches' facts were taken: the fit reads no row of either.
        QCOMPARE(lean.fittedRows(), lean.rows());
        QCOMPARE(added.fittedRows(), added.rows());
        for (FlexGrid* g : {&lean, &added, &plain})
            g->fitColumnsToText();
        const QList<int> widths = fittedWidths(plain);
        QCOMPARE(fittedWidths(lean), widths);
        QCOMPARE(fittedWidths(added), widths);
    }
};

QTEST_MAIN(TstFlexGrid)
#include "tst_flexgrid.moc"
