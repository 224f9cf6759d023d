#pragma once
// The request board page: the site's requests ("SITE REQUESTS"), a new
// request, and wiping or filling the request in the current row.

#include "shell/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {
class FlexGrid;

class frmSiteRequests : public Page {
    Q_OBJECT
public:
    frmSiteRequests();

    // Empties the grid to its header row, which is the current row afterwards.
    void CreateFlexGridRequests();
    // Fetches the list privately and fills the grid; nothing without a
    // session. A reply that can't be read leaves the header row only, with a box.
    void GetSiteRequests();

    void cmdAddRequest_Click();
    void cmdParseRequest_Click();
    void cmdWipeRequest_Click();
    void cmdReqfilled_Click();
    void cmdSiteRequests_UpdateList_Click();

    FlexGrid* lvwSiteRequests = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtAddRequest = nullptr;
    QPushButton* cmdAddRequest = nullptr;
    QPushButton* cmdParseRequest = nullptr;
    QPushButton* cmdWipeRequest = nullptr;
    QPushButton* cmdReqfilled = nullptr;
    QPushButton* cmdSiteRequests_UpdateList = nullptr;

private:
    void AddRequest();
    void WipeRequest();
    void PerformRequestFill();
    // Sends "SITE <word> " and the number the site gave the request of the
    // current row (column 0); a box and nothing sent when that is no whole number.
    void sendForCurrentRow(const char* word);
};

// The page, made on first use; null when it was made as a bare frame
// (a console whose start-up did not register this folder's pages).
frmSiteRequests* SiteRequestsPage();

} // namespace tb

// The grid reset other pages call by name.
void CreateFlexGridRequests();
