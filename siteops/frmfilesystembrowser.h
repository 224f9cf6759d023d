#pragma once
// The file-system browser page: the listing grid of the session's current
// directory and a second command line at the top of its content. The
// operator walks the tree by double-click, reads a release's .nfo or .diz in
// the text viewer, sorts by a header click and acts on the selected entry
// (the grid's current row) from the right-button menu: nuke, unnuke, wipe,
// delete, rescan. While the header row is current nothing is selected, and a
// double-click or a menu command does nothing; the parent-directory row "..",
// a listed row "." for the directory itself, the same names with blanks
// around them and a name of blanks only are not targets of a menu command
// either (a box says so).

#include "shell/page.h"

#include <QIcon>
#include <QString>

#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tb {
class FlexGrid;

class frmFileSystemBrowser : public Page {
    Q_OBJECT
public:
    frmFileSystemBrowser();

    // Empties the listing grid: eight columns and the header row only, which
    // is the current row afterwards.
    void CreateFlexGridBrowser();
    // The pictures of the listing: 1 directory, 2 parent directory, 8 file.
    QIcon imgSmallIcon(int index) const;

    // Handlers of the grid's events.
    void lvwListing_DblClick();
    void lvwListing_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Header click: sorts the data rows by column c, ascending, or
    // descending right after an ascending sort of the same column.
    void SortByColumn(int c);

    // The menu commands, on the selected entry; each ends with a new listing.
    void NukeSelectedDir();
    void UnNukeSelectedDir();
    // Asks first (yes/no, No by default); a No sends nothing and lists nothing.
    void WipeSelectedDir();
    // On a file, asks first as a wipe does; on a folder, sends at once.
    void DeleteDirectory();
    // Only for a name ending in .sfv (any case); otherwise a warning, and
    // neither a command nor a new listing.
    void RescanSFV();
    // Downloads the file (relative to the current remote directory) into
    // tmp.nfo in the program folder and shows its text in the viewer.
    // Failures go to the log pane; an empty file opens no viewer.
    void DoRetrieve(const QString& fileName);

    void mnuHiddenMenuNukeDir_Click();
    void mnuHiddenMenuUnNukeDir_Click();
    void mnuHiddenSiteWipeDir_Click();
    void mnuHiddenDeleteDir_Click();
    void mnuHiddenRescanSFV_Click();

    // The last header sort: column and order (1 ascending, 2 descending);
    // both 0 until the first. A new listing keeps them.
    int SortColumn = 0;
    int SortOrder = 0;

    FlexGrid* lvwListing = nullptr;
    // The right-button menu, shown through the popup seam.
    QMenu* mnuPopUpMenu = nullptr;
    QAction* mnuHiddenMenuNukeDir = nullptr;
    QAction* mnuHiddenMenuUnNukeDir = nullptr;
    QAction* mnuHiddenSiteWipeDir = nullptr;
    QAction* mnuHiddenDeleteDir = nullptr;
    QAction* mnuHiddenRescanSFV = nullptr;
    QLabel* Label17 = nullptr;
    QComboBox* cboSiteCMD = nullptr;
    QPushButton* cmdSiteCmdExecute = nullptr;

private:
    // The name in column 2 of the current row, which becomes the current
    // column; none while the header row is current, and none, with a box,
    // for a name checkEntryName refuses.
    std::optional<QString> selectedName();
    // True when a command may name name; false, with a box, for ".." and "."
    // (also with blanks or other white space around them) and a name of
    // white space only.
    bool checkEntryName(const QString& name);
    // Sends a command on the selected entry with the hourglass up, then
    // lists the directory again.
    void sendAndRefresh(const QString& command);
};

frmFileSystemBrowser& FileSystemBrowserPage();

} // namespace tb

// The grid reset other pages call by name.
void CreateFlexGridBrowser();
