#pragma once
// The session's directory listing into the browser grid: the listing of the
// current directory, the FTPS control's listing events and the one report of
// what a listing's entries could not show.

#include <QString>

#include <memory>
#include <span>

namespace tb {
class FlexGrid;
class ListedLineStage;
struct ListedEntry;
struct ListedLine;
// The browser grid's columns, in order. A row of the grid holds "1" in
// BrowserDirFlag for a folder and "0" for a file.
enum BrowserColumn : int {
    BrowserDirFlag,
    BrowserPicture,
    BrowserName,
    BrowserSize,
    BrowserDate,
    BrowserOwner,
    BrowserGroup,
    BrowserPermissions,
    BrowserColumnCount
};
// Connects the control's listing event to FTPS1_DirList (and its lost
// folder to FTPS1_SessionFolderLost); once, at start.
void ConnectListingEvents();
// The grid was emptied because the control logged on again and could not
// take the session back to the folder it showed; the next RefreshFTPDir
// (made by itself once no operation runs, or by the action that found it)
// lists the folder the session is in.
bool ShownFolderLost();
class Error;
// For the control's error saying that the session could not go back to its
// folder (FtpsFolderLost): tells it once in the action, as a command not
// sent (command: the line that was not), and gives true; false for any other.
bool TellFolderLost(const Error& e, const QString& command);
// What RefreshFTPDir hands the control to lay out the rows of grid on its
// listing threads (see FtpsControl::setListedLineStage); made for a listing
// of the present day, with the grid's fonts and columns as they are now.
std::shared_ptr<ListedLineStage> BrowserRowsStage(FlexGrid* grid);

// While one of these is open, what the listing's entries cannot show (a date
// that cannot be read, a line that is not an entry) is gathered instead of
// told entry by entry, and the outermost one tells it in one message as it
// closes: how many entries of each kind, and the first such line. Without
// one, each entry's trouble is told at once, in its own box. RefreshFTPDir
// opens one for its listing: a listing of thousands of unreadable dates
// must not raise thousands of boxes. User-interface thread only.
class ListingReport {
public:
    ListingReport();
    ~ListingReport();
    ListingReport(const ListingReport&) = delete;
    ListingReport& operator=(const ListingReport&) = delete;
};
} // namespace tb

// Lists the session's current directory into the browser grid.
void RefreshFTPDir();
// The folder the session is in: the server's PWD while connected; with the
// connection closed, the folder the control's next logon returns to, not
// the one that logon lands in. Throws as RemotePath does.
QString SessionPath();
// The control could not take the session back to its folder: empties the
// grid and lists the session's folder once the action is over.
void FTPS1_SessionFolderLost(const QString& folder);
// Handlers of the FTPS control's listing event.
void FTPS1_DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                   const QString& fileTime);
// FTPS1_DirList for a block of entries, as RefreshFTPDir has them delivered:
// the same rows and the same messages, in the same order.
void FTPS1_DirListBlock(std::span<const tb::ListedEntry> entries);
// The same for entries as the control received them (ASCII kept 8-bit).
void FTPS1_DirListLines(std::span<const tb::ListedLine> entries);
// The current row of the browser grid is a directory (false on the header row).
bool blnIsDir();
