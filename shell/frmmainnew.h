#pragma once
// The main window: the start-up page with the welcome frame. It stays
// loaded for the whole run; its log pane is the reference copy of the log.

#include "shell/page.h"

class QLabel;
class QPushButton;

namespace tb {

class frmMainNew : public Page {
    Q_OBJECT
public:
    frmMainNew();

    QLabel* Image1 = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* cmdCheckForUpdate = nullptr;
    QLabel* lblIRC = nullptr;
    QLabel* Label1 = nullptr;
};

frmMainNew& MainWindow();

// The wait notice shown while the console starts.
class frmWait : public QWidget {
    Q_OBJECT
public:
    frmWait();
    QLabel* lblWaitMessage = nullptr;
};

} // namespace tb
