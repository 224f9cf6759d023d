#include "siteops/browserlisting.h"

#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "core/listing.h"
#include "core/listparser.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "siteops/frmfilesystembrowser.h"

#include <QIcon>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace tb;

namespace {

// Whether the session's handlers listen to the control (see RefreshFTPDir).
bool listingEventsConnected = false;
// The grid was emptied because the session is no longer in the folder it
// showed; the next listing clears it.
bool shownFolderLost = false;

// Lists the session's folder once no operation runs, unless a listing came
// first or the session was closed meanwhile.
void listLostFolderWhenIdle() {
    if (!shownFolderLost || !SiteConnected())
        return;
    if (FTPS1().Busy()) {
        QTimer::singleShot(100, &listLostFolderWhenIdle);
        return;
    }
    RefreshFTPDir();
}

void errorBox(const Error& e, const char* title) {
    MsgBox(e.boxText(), QString::fromLatin1(title), MsgIcon::None);
}

// What the entries of the listing under way could not show, gathered while
// a ListingReport is open. User-interface thread only.
struct ListingTroubles {
    struct Kind {
        int count = 0;
        QString firstLine;
        QString firstError;
    };
    int reportsOpen = 0;
    Kind dates; // the row is there, without its date and the columns after it
    Kind lines; // the line is not an entry: no row
};

ListingTroubles& troubles() {
    static ListingTroubles t;
    return t;
}

bool gathering() {
    return troubles().reportsOpen > 0;
}

// What an entry could not show (line: the listing line; rowAdded: its row
// is in the grid, with the columns that could be read): told at once, or
// noted for the open ListingReport.
void tellTrouble(const Error& e, const QString& line, bool rowAdded) {
    if (!gathering()) {
        errorBox(e, "ftps1_DirList");
        return;
    }
    ListingTroubles::Kind& kind = rowAdded ? troubles().dates : troubles().lines;
    if (kind.count++ == 0) {
        kind.firstLine = line;
        kind.firstError = e.boxText();
    }
}

// One kind of trouble for the listing's message: the count, what it means
// and the first line, shortened so that an over-long name cannot push the
// rest off the screen.
QString troubleText(const ListingTroubles::Kind& kind, const QString& one, const QString& many) {
    constexpr qsizetype kShownLine = 200;
    const QString line =
        kind.firstLine.size() > kShownLine ? kind.firstLine.left(kShownLine) + QStringLiteral("...") : kind.firstLine;
    return (kind.count == 1 ? one : many.arg(kind.count)) + QStringLiteral(" The first:\r\n") + line +
           QStringLiteral("\r\n(") + kind.firstError + QLatin1Char(')');
}

} // namespace

namespace tb {

ListingReport::ListingReport() {
    ++troubles().reportsOpen;
}

ListingReport::~ListingReport() {
    ListingTroubles& t = troubles();
    if (--t.reportsOpen > 0)
        return;
    const ListingTroubles::Kind dates = std::exchange(t.dates, {});
    const ListingTroubles::Kind lines = std::exchange(t.lines, {});
    QStringList parts;
    if (dates.count > 0)
        parts << troubleText(dates,
                             QStringLiteral("1 entry of this listing has a date that cannot be read: its row shows "
                                            "no date, owner, group or permissions."),
                             QStringLiteral("%1 entries of this listing have a date that cannot be read: their rows "
                                            "show no date, owner, group or permissions."));
    if (lines.count > 0)
        parts << troubleText(lines, QStringLiteral("1 line of this listing is not an entry and has no row."),
                             QStringLiteral("%1 lines of this listing are not entries and have no row."));
    if (parts.isEmpty())
        return;
    try {
        MsgBox(parts.join(QStringLiteral("\r\n\r\n")), QStringLiteral("ftps1_DirList"), MsgIcon::Exclamation);
    } catch (...) {
        // a destructor lets nothing out; the rows are in the grid all the same
    }
}

void ConnectListingEvents() {
    if (listingEventsConnected)
        return;
    listingEventsConnected = true;
    FtpsControl& ftps = FTPS1();
    QObject::connect(&ftps, &FtpsControl::DirList, &ftps, &FTPS1_DirList, Qt::DirectConnection);
    QObject::connect(&ftps, &FtpsControl::SessionFolderLost, &ftps, &FTPS1_SessionFolderLost, Qt::DirectConnection);
}

bool ShownFolderLost() {
    return shownFolderLost;
}

bool TellFolderLost(const Error& e, const QString& command) {
    if (e.number() != FtpsErrorNumber(FtpsFolderLost))
        return false;
    CommandResult r;
    r.outcome = Outcome::NotSent;
    r.command = command;
    r.why = e.description();
    TellNotAnswered(r);
    return true;
}

} // namespace tb

namespace {

// The eight decimal digits of v < 10^8, leading zeros included, as the
// characters of a word whose lowest byte is the first: split in two halves
// of four digits, then each in two of two, then in single digits, all the
// lanes of the word at once.
quint64 eightDigits(quint32 v) {
    const quint64 fours = v / 10000 | quint64(v % 10000) << 32;
    const quint64 high2 = ((fours * 10486) >> 20) & Q_UINT64_C(0x0000007F0000007F); // each lane / 100
    const quint64 twos = high2 | (fours - 100 * high2) << 16;
    const quint64 high1 = ((twos * 103) >> 10) & Q_UINT64_C(0x000F000F000F000F); // each lane / 10
    return (high1 | (twos - 10 * high1) << 8) + Q_UINT64_C(0x3030303030303030);
}

// The decimal digits of n, written to the end of buffer.
QLatin1StringView decimal(qint64 n, char (&buffer)[24]) {
    constexpr quint64 kLimit = Q_UINT64_C(10000000000000000); // 10^16
    if (n >= 0 && quint64(n) < kLimit) {
        // Sixteen digits in one store: the cells' copy reads the text a
        // word at a time, which a store per character would hold up.
        const quint64 u = quint64(n);
        const quint64 high = qToLittleEndian(eightDigits(quint32(u / 100000000)));
        const quint64 low = qToLittleEndian(eightDigits(quint32(u % 100000000)));
#ifdef __SSE2__
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 8), _mm_set_epi64x(qint64(low), qint64(high)));
#else
        const quint64 both[2] = {high, low};
        std::memcpy(buffer + 8, both, sizeof both);
#endif
        static constexpr quint64 kPowers[17] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                kLimit};
        // The number of digits from the number of bits (0 has one, as 1 has).
        const quint64 odd = u | 1;
        const int t = ((64 - std::countl_zero(odd)) * 1233) >> 12;
        const int digits = t + 1 - int(odd < kPowers[t]);
        return QLatin1StringView(std::end(buffer) - digits, digits);
    }
    char* p = std::end(buffer);
    quint64 u = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = '-';
    return QLatin1StringView(p, std::end(buffer) - p);
}

// The pictures of the listing's rows, looked up once per block.
struct ListingPictures {
    QIcon folder, file;
    ListingPictures()
        : folder(FileSystemBrowserPage().imgSmallIcon(1)), file(FileSystemBrowserPage().imgSmallIcon(8)) {}
};

// The picture of the ".." row, which a listing of a folder other than the root starts with.
QIcon upPicture() {
    return FileSystemBrowserPage().imgSmallIcon(2);
}

// Where the rows of a block stand: the last row added that is not made the
// current row yet. Rows of a block become current once, at its end, or
// before anything is told, so a message shows with the row before it current.
struct PendingRow {
    FlexGrid* grid;
    int row = -1;
    void settle() {
        if (row >= 0)
            grid->setRow(std::exchange(row, -1));
    }
};

// Rows going straight into the grid, each trouble told (or noted) at once.
struct GridRows {
    PendingRow pending;
    void add(std::initializer_list<FlexGrid::NewCell> cells) { pending.row = pending.grid->appendRow(cells); }
    template <typename View> void tell(const Error& e, View line, bool rowAdded) {
        if (!gathering())
            pending.settle();
        tellTrouble(e, line.toString(), rowAdded);
    }
};

// Rows laid out for the grid away from it (on a listing thread), with the
// messages to tell between them.
struct PreparedRows : ListedLineStage::Prepared {
    struct Message {
        int afterRows; // told once this many of the rows are in the grid
        Error error;
        QString line;
        bool rowAdded;
    };
    FlexGrid::RowBatch rows;
    std::vector<Message> messages;
    // The formats of an entry's whole row (see listingRow), of a file and
    // of a folder, worked out for rows once they have their pictures.
    FlexGrid::RowBatch::Formats fileRow, folderRow;
    void add(std::initializer_list<FlexGrid::NewCell> cells) { rows.add(cells); }
    // An entry's whole row whose texts are all Latin-1.
    void addListed(bool dir, std::initializer_list<QLatin1StringView> texts) {
        rows.addLatin1(dir ? folderRow : fileRow, texts);
    }
    template <typename View> void tell(const Error& e, View line, bool rowAdded) {
        messages.push_back({rows.size(), e, line.toString(), rowAdded});
        // The rows before and after go to the grid apart, each with its facts.
        rows.endPart();
    }
};

// The name column of an entry: a link shows as listed, with its target
// ("latest -> archive/2004").
QStringView shownName(QStringView dirEntry, QStringView fileName) {
    if (!dirEntry.isEmpty() && dirEntry.front() == u'l') {
        if (const auto link = ParseListFields(dirEntry); link && !link->linkTarget.isEmpty())
            return dirEntry.sliced(link->fileName.data() - dirEntry.data(),
                                   link->linkTarget.data() + link->linkTarget.size() - link->fileName.data());
    }
    return fileName;
}

// One listing entry as a row of the browser grid, added to out. A line with
// fewer than four fields adds no row; a date that cannot be read leaves the
// row with its first four columns. Either error is told once the row (if
// any) is there. knownDate, when not null, is the date text of fileTime,
// worked out before; fields, when not null, are where the parser found
// dirEntry's fields.
template <typename Out, typename View>
void listingRow(Out& out, const ListingPictures& pictures, View dirEntry, View fileName, View shown, bool isDir,
                qint64 fileSize, QStringView fileTime, QLatin1StringView knownDate = {},
                const ListSpans* fields = nullptr) {
    bool rowAdded = false;
    try {
        View owner, group, rights;
        if (fields && fields->spacedFields) { // where OwnerGroupRights would find them
            TraceHook("GetOwnerGroupRights");
            rights = dirEntry.sliced(fields->permissions.begin, fields->permissions.size);
            owner = dirEntry.sliced(fields->owner.begin, fields->owner.size);
            group = dirEntry.sliced(fields->group.begin, fields->group.size);
        } else {
            OwnerGroupRights(dirEntry, owner, group, rights);
        }
        const bool dir = IsListedDirectory(isDir, fileName);
        char sizeBuffer[24];
        const QLatin1StringView size = decimal(fileSize, sizeBuffer);
        std::optional<ListingDateText> date;
        std::exception_ptr dateError;
        if (knownDate.isNull()) {
            try {
                date.emplace(fileTime);
            } catch (const Error&) {
                dateError = std::current_exception();
            }
        } else {
            TraceHook("ParseDate");
        }
        const QIcon* picture = dir ? &pictures.folder : &pictures.file;
        const QLatin1StringView flag = dir ? QLatin1StringView("1") : QLatin1StringView("0");
        constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
        if constexpr (std::is_same_v<View, QLatin1StringView> && requires { &Out::addListed; }) {
            // The usual row, every text 8-bit: added with the formats worked out before.
            if (!date && !dateError) {
                out.addListed(dir, {flag, QLatin1StringView(), shown, size, knownDate, owner, group, rights});
                return;
            }
        }
        rowAdded = true;
        if (dateError)
            out.add({{flag, left}, {{}, {}, false, picture}, {shown, left}, {size, left}});
        else
            out.add({{flag, left},
                     {{}, {}, false, picture},
                     {shown, left},
                     {size, left},
                     {date ? QAnyStringView(date->text()) : QAnyStringView(knownDate), left},
                     {owner, left},
                     {group, left},
                     {rights, left}});
        if (dateError)
            std::rethrow_exception(dateError);
    } catch (const Error& e) {
        out.tell(e, dirEntry, rowAdded);
    }
}

// The row of an entry as received, added to out. dates, when not null, has
// the usual dates worked out.
template <typename Out>
void listedLineRow(Out& out, const ListingPictures& pictures, ListingDates* dates, const ListedLine& e) {
    const ListSpans& f = e.fields;
    e.line.visit([&](auto text) {
        using View = decltype(text);
        if constexpr (std::is_same_v<View, QStringView> || std::is_same_v<View, QLatin1StringView>) {
            const View name = text.sliced(f.fileName.begin, f.fileName.size);
            // A link shows as listed, with its target.
            const View shown =
                !text.isEmpty() && text.front() == u'l' && f.linkTarget.size > 0
                    ? text.sliced(f.fileName.begin, f.linkTarget.begin + f.linkTarget.size - f.fileName.begin)
                    : name;
            // The usual "Mar  7 12:34" is looked up by month and day;
            // "Mar  7  2004" is written with its year.
            QLatin1StringView knownDate;
            char yearDate[11];
            if constexpr (std::is_same_v<View, QLatin1StringView>) {
                if (dates && f.time[2].size > 0)
                    knownDate = dates->text(text.sliced(f.time[0].begin, f.time[0].size),
                                            text.sliced(f.time[1].begin, f.time[1].size),
                                            text.sliced(f.time[2].begin, f.time[2].size), yearDate);
            }
            listingRow(out, pictures, text, name, shown, f.isDir, f.fileSize,
                       knownDate.isNull() ? e.fileTime() : QStringView(), knownDate, &f);
        } else { // the control hands on no UTF-8
            const QString line = text.toString();
            const QStringView name = QStringView(line).sliced(f.fileName.begin, f.fileName.size);
            listingRow(out, pictures, QStringView(line), name, shownName(line, name), f.isDir, f.fileSize,
                       e.fileTime());
        }
    });
}

// The browser's rows laid out on the control's listing threads, block by
// block, and added to the grid here with the messages between them, in
// listing order.
class BrowserRows final : public ListedLineStage {
public:
    explicit BrowserRows(FlexGrid* grid) : m_grid(grid), m_fitRule(grid->fitRule()), m_day(ListingDateScope::day()) {
        m_dates.workOutAll();
    }

    std::unique_ptr<Prepared> newPrepared() const override {
        auto rows = std::make_unique<PreparedRows>();
        seed(*rows);
        return rows;
    }
    bool reuse(Prepared& spare) const override {
        auto* rows = dynamic_cast<PreparedRows*>(&spare);
        if (!rows)
            return false;
        rows->rows.clear();
        rows->messages.clear();
        seed(*rows);
        return true;
    }

    void prepare(std::span<const ListedLine> entries, Prepared& out) const override {
        // Dates without a year are read against the listing's day here too.
        const ListingDateScope day(m_day);
        auto& rows = static_cast<PreparedRows&>(out);
        for (const ListedLine& e : entries)
            listedLineRow(rows, m_pictures, &m_dates, e);
    }

    void take(Prepared& prepared) override {
        auto& rows = static_cast<PreparedRows&>(prepared);
        int from = 0;
        auto addUpTo = [&](int to) {
            if (to > from && m_grid)
                m_grid->setRow(m_grid->appendRows(rows.rows, from, to));
            from = to;
        };
        if (gathering()) { // told at the listing's end: the rows go in at once
            addUpTo(rows.rows.size());
            for (const PreparedRows::Message& m : rows.messages)
                tellTrouble(m.error, m.line, m.rowAdded);
            return;
        }
        for (const PreparedRows::Message& m : rows.messages) {
            addUpTo(m.afterRows);
            tellTrouble(m.error, m.line, m.rowAdded);
        }
        addUpTo(rows.rows.size());
    }

    // While the control waits, the grid's view learns of the rows so far:
    // its catch-up at the listing's end then has little left to do.
    void idle() override {
        if (m_grid)
            m_grid->tellViewOfAppendedRows();
    }

private:
    // The pictures in the order the grid numbers them: the ".." row's
    // first, as it comes first (or not at all). The grid then takes the rows
    // as they were laid out. Their fit facts are worked out by the grid's
    // rule, so the columns are fitted to the listing without reading it again.
    void seed(PreparedRows& rows) const {
        rows.rows.seedPictures({&m_up, &m_pictures.folder, &m_pictures.file});
        rows.rows.setFitRule(m_fitRule);
        // As listingRow lays out an entry's whole row.
        constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
        for (const bool dir : {false, true})
            (dir ? rows.folderRow : rows.fileRow) =
                rows.rows.formats({{{}, left},
                                   {{}, {}, false, dir ? &m_pictures.folder : &m_pictures.file},
                                   {{}, left},
                                   {{}, left},
                                   {{}, left},
                                   {{}, left},
                                   {{}, left},
                                   {{}, left}});
    }

    QPointer<FlexGrid> m_grid;
    const FlexGrid::FitRule m_fitRule;
    const QIcon m_up = upPicture();
    const ListingPictures m_pictures;
    const QDate m_day;
    // Every usual date is worked out before the listing: the threads only read.
    mutable ListingDates m_dates;
};

} // namespace

std::shared_ptr<ListedLineStage> tb::BrowserRowsStage(FlexGrid* grid) {
    return std::make_shared<BrowserRows>(grid);
}

void FTPS1_DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                   const QString& fileTime) {
    GridRows out{{FileSystemBrowserPage().lvwListing}};
    listingRow(out, ListingPictures(), QStringView(dirEntry), QStringView(fileName), shownName(dirEntry, fileName),
               isDir, fileSize, QStringView(fileTime));
    out.pending.settle();
}

void FTPS1_DirListBlock(std::span<const tb::ListedEntry> entries) {
    GridRows out{{FileSystemBrowserPage().lvwListing}};
    const ListingPictures pictures;
    for (const ListedEntry& e : entries)
        listingRow(out, pictures, e.dirEntry, e.fileName, shownName(e.dirEntry, e.fileName), e.isDir, e.fileSize,
                   e.fileTime());
    out.pending.settle();
}

void FTPS1_DirListLines(std::span<const tb::ListedLine> entries) {
    GridRows out{{FileSystemBrowserPage().lvwListing}};
    const ListingPictures pictures;
    ListingDates dates;
    for (const ListedLine& e : entries)
        listedLineRow(out, pictures, &dates, e);
    out.pending.settle();
}

void FTPS1_SessionFolderLost(const QString&) {
    // What the grid shows is not where the session is: nothing of it may
    // be taken for an entry there. Listed again once the action that found
    // it is over (the browser's own actions list at once).
    CreateFlexGridBrowser();
    shownFolderLost = true;
    QTimer::singleShot(0, &listLostFolderWhenIdle);
}

QString SessionPath() {
    FtpsControl& ftps = FTPS1();
    const QString path = ftps.RemotePath();
    return path.isEmpty() ? ftps.SessionFolder() : path;
}

void RefreshFTPDir() {
    TraceHook("RefreshFTPDir");
    // Closed last: its one message comes once the rows are drawn.
    const ListingReport report;
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    try {
        FtpsControl& ftps = FTPS1();
        // Asked before the grid is emptied: a session busy with another
        // operation (or a connection lost) leaves the listing that is shown.
        const QString path = SessionPath();
        shownFolderLost = false;
        CreateFlexGridBrowser();
        ftps.setRemoteFile(QString());
        if (path != QLatin1String("/")) {
            grid->setRows(grid->rows() + 1);
            const int row = grid->rows() - 1;
            grid->setRow(row);
            grid->setTextMatrix(row, BrowserDirFlag, QStringLiteral("1"));
            grid->setCellPicture(row, BrowserPicture, upPicture());
            grid->setCellAlignment(row, BrowserPicture, FlexGrid::AlignLeftCenter);
            grid->setTextMatrix(row, BrowserName, QStringLiteral(".."));
        }
        // Rows arrive a block at a time (or one per entry when another
        // consumer has the control's blocks); the grid is drawn once at the end.
        grid->setRedraw(false);
        const auto redraw = qScopeGuard([grid] { grid->setRedraw(true); });
        const ListingDateScope day;
        // With the session's handlers connected, the entries come a block at
        // a time as received, instead of one signal each.
        // Their rows are laid out on the control's listing threads, but
        // while the trace is on, where every step is traced here as it runs.
        const bool blocks =
            listingEventsConnected && !ftps.hasDirListSink() && !ftps.hasListedLineSink() && !ftps.hasListedLineStage();
        if (blocks && gTraceOn)
            ftps.setListedLineSink(&FTPS1_DirListLines);
        else if (blocks)
            ftps.setListedLineStage(BrowserRowsStage(grid));
        const auto sink = qScopeGuard([&ftps, blocks] {
            if (blocks) {
                ftps.setListedLineSink({});
                ftps.setListedLineStage(nullptr);
            }
        });
        ftps.ListDirectoryLong();
        // Dates and permissions are never cut: the widths of the layout are
        // minimums. Fitted while the grid is not drawn, so that the view
        // takes the rows and their widths at once, not the widths a moment later.
        grid->fitColumnsToText();
    } catch (const Error& e) {
        if (e.number() == FtpsErrorNumber(FtpsAborted)) {
            // The operator disconnected: the grid was emptied for it, and
            // nothing more of this action is told.
            QuietRestOfAction();
            return;
        }
        // The session could not go back to the folder shown: told once,
        // then the folder it is in is listed.
        if (TellFolderLost(e, QStringLiteral("LIST"))) {
            static bool listingAgain = false;
            if (!listingAgain) {
                listingAgain = true;
                const auto done = qScopeGuard([] { listingAgain = false; });
                RefreshFTPDir();
            }
            return;
        }
        // Without a session the operator is told once, as for any command.
        if (e.number() != FtpsErrorNumber(FtpsNotConnected) || CheckSiteConnected())
            errorBox(e, "RefreshFTPDir");
        grid->fitColumnsToText(); // the rows listed before the failure
    }
}

bool blnIsDir() {
    TraceHook("blnIsDir");
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    const int row = grid->row();
    if (row < grid->fixedRows() || row >= grid->rows())
        return false; // the header row is no entry
    return grid->textMatrix(row, BrowserDirFlag).trimmed().toInt() != 0;
}
