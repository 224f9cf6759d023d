#pragma once
// The file-system browser page: the listing grid of the session's current
// directory and a second command line at the top of its content.

#include "shell/page.h"

#include <QIcon>

class QComboBox;
class QLabel;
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

    FlexGrid* lvwListing = nullptr;
    QLabel* Label17 = nullptr;
    QComboBox* cboSiteCMD = nullptr;
    QPushButton* cmdSiteCmdExecute = nullptr;
};

frmFileSystemBrowser& FileSystemBrowserPage();

} // namespace tb

// The grid resets other pages call by name.
void CreateFlexGridBrowser();
void CreateFlexGridOnlineUsers();
void CreateFlexGridRequests();
