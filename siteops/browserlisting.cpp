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

#include <exception>
#include <iterator>
#include <optional>

using namespace tb;

namespace {

// Whether the session's handlers listen to the control (see RefreshFTPDir).
bool listingEventsConnected = false;

void errorBox(const Error& e, const char* title) {
    MsgBox(e.boxText(), QString::fromLatin1(title), MsgIcon::None);
}

} // namespace

namespace tb {

void ConnectListingEvents() {
    if (listingEventsConnected)
        return;
    listingEventsConnected = true;
    FtpsControl& ftps = FTPS1();
    QObject::connect(&ftps, &FtpsControl::DirList, &ftps, &FTPS1_DirList, Qt::DirectConnection);
}

} // namespace tb

void RefreshFTPDir() {
    TraceHook("RefreshFTPDir");
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    try {
        CreateFlexGridBrowser();
        FtpsControl& ftps = FTPS1();
        ftps.setRemoteFile(QString());
        if (ftps.RemotePath() != QLatin1String("/")) {
            grid->setRows(grid->rows() + 1);
            const int row = grid->rows() - 1;
            grid->setRow(row);
            grid->setTextMatrix(row, 0, QStringLiteral("1"));
            grid->setCellPicture(row, 1, FileSystemBrowserPage().imgSmallIcon(2));
            grid->setCellAlignment(row, 1, FlexGrid::AlignLeftCenter);
            grid->setTextMatrix(row, 2, QStringLiteral(".."));
        }
        // Rows arrive one per entry; the grid is drawn once at the end.
        grid->setRedraw(false);
        struct RedrawGuard {
            FlexGrid* g;
            ~RedrawGuard() { g->setRedraw(true); }
        } redraw{grid};
        const ListingDateScope dates;
        // With the session's handlers connected, the entries come a block at
        // a time instead of one signal each.
        const bool blocks = listingEventsConnected && !ftps.hasDirListSink();
        if (blocks)
            ftps.setDirListSink(&FTPS1_DirListBlock);
        struct SinkGuard {
            FtpsControl& f;
            bool on;
            ~SinkGuard() {
                if (on)
                    f.setDirListSink({});
            }
        } sinkGuard{ftps, blocks};
        ftps.ListDirectoryLong();
    } catch (const Error& e) {
        errorBox(e, "RefreshFTPDir");
    }
    // Dates and permissions are never cut: the widths of the layout are minimums.
    grid->fitColumnsToText();
}

namespace {

// The decimal digits of n, written to the end of buffer.
QStringView decimal(qint64 n, char16_t (&buffer)[24]) {
    char16_t* p = std::end(buffer);
    quint64 u = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        *--p = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = u'-';
    return QStringView(p, std::end(buffer));
}

} // namespace

namespace {

// The pictures of the listing's rows, looked up once per block.
struct ListingPictures {
    QIcon folder, file;
    ListingPictures()
        : folder(FileSystemBrowserPage().imgSmallIcon(1)), file(FileSystemBrowserPage().imgSmallIcon(8)) {}
};

// One listing entry as a row of the browser grid. A line with fewer than
// four fields adds no row; a date that cannot be read leaves the row with
// its first four columns. Either error is told once the row (if any) is there.
void listingRow(FlexGrid* grid, const ListingPictures& pictures, QStringView dirEntry, QStringView fileName, bool isDir,
                qint64 fileSize, QStringView fileTime) {
    try {
        QStringView owner, group, rights;
        OwnerGroupRights(dirEntry, owner, group, rights);
        const bool dir = IsListedDirectory(isDir, fileName);
        // A link shows as listed, with its target: "latest -> archive/2004".
        if (!dirEntry.isEmpty() && dirEntry.front() == u'l') {
            if (const auto link = ParseListFields(dirEntry); link && !link->linkTarget.isEmpty())
                fileName = dirEntry.sliced(link->fileName.data() - dirEntry.data(),
                                           link->linkTarget.data() + link->linkTarget.size() - link->fileName.data());
        }
        char16_t sizeBuffer[24];
        const QStringView size = decimal(fileSize, sizeBuffer);
        std::optional<ListingDateText> date;
        std::exception_ptr dateError;
        try {
            date.emplace(fileTime);
        } catch (const Error&) {
            dateError = std::current_exception();
        }
        const QIcon* picture = dir ? &pictures.folder : &pictures.file;
        const QStringView flag = dir ? u"1" : u"0";
        constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
        const int row = dateError
                            ? grid->appendRow({{flag, left}, {{}, {}, false, picture}, {fileName, left}, {size, left}})
                            : grid->appendRow({{flag, left},
                                               {{}, {}, false, picture},
                                               {fileName, left},
                                               {size, left},
                                               {date->text(), left},
                                               {owner, left},
                                               {group, left},
                                               {rights, left}});
        grid->setRow(row);
        if (dateError)
            std::rethrow_exception(dateError);
    } catch (const Error& e) {
        errorBox(e, "ftps1_DirList");
    }
}

} // namespace

void FTPS1_DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                   const QString& fileTime) {
    listingRow(FileSystemBrowserPage().lvwListing, ListingPictures(), dirEntry, fileName, isDir, fileSize, fileTime);
}

void FTPS1_DirListBlock(std::span<const tb::ListedEntry> entries) {
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    const ListingPictures pictures;
    for (const ListedEntry& e : entries)
        listingRow(grid, pictures, e.dirEntry, e.fileName, e.isDir, e.fileSize, e.fileTime());
}

bool blnIsDir() {
    TraceHook("blnIsDir");
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    const int row = grid->row();
    if (row < grid->fixedRows() || row >= grid->rows())
        return false; // the header row is no entry
    return grid->textMatrix(row, 0).trimmed().toInt() != 0;
}

