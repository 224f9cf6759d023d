#pragma once
// The online users page: who is logged in to the site ("SITE SWHO"), and
// kick, kill, account and statistics of the user in the current row.

#include "shell/page.h"

class QPushButton;

namespace tb {
class FlexGrid;

class frmOnlineSiteFunctions : public Page {
    Q_OBJECT
public:
    frmOnlineSiteFunctions();

    // Empties the grid to its header row, which is the current row afterwards.
    void CreateFlexGridUsers();
    // Fetches the list privately and fills the grid, sorted by PID. A refusal
    // or a reply that can't be read leaves the header row only, with a box.
    void GetListOnlineUsersPID();

    void cmdOnlSiteFunc_KickUser_Click();
    void cmdOnlSiteFunc_KillPID_Click();
    void cmdOnlSiteFunc_ShowUser_Click();
    void cmdOnlSiteFunc_UserStats_Click();
    void cmdOnlSiteFunc_UpdateList_Click();

    FlexGrid* lvwOnlineSiteFunctions = nullptr;
    QPushButton* cmdOnlSiteFunc_KickUser = nullptr;
    QPushButton* cmdOnlSiteFunc_KillPID = nullptr;
    QPushButton* cmdOnlSiteFunc_ShowUser = nullptr;
    QPushButton* cmdOnlSiteFunc_UserStats = nullptr;
    QPushButton* cmdOnlSiteFunc_UpdateList = nullptr;

private:
    void KickUSer();
    void KillUSer();
    void ShowUserInfo();
    void ShowUserStats();
    // Sends "SITE <word> " and the text of column col of the current row,
    // publicly; false when it was not answered (header row, refused value,
    // not sent or cut: the operator is told).
    bool sendForCurrentRow(const char* word, int col, const QString& what);
};

// The page, made on first use; null when it was made as a bare frame
// (a console whose start-up did not register this folder's pages).
frmOnlineSiteFunctions* OnlineSiteFunctionsPage();

} // namespace tb

// The grid reset other pages call by name.
void CreateFlexGridOnlineUsers();
