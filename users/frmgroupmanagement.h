#pragma once
// The group manager page: the site's groups in a grid, and the commands that
// add, rename, describe, delete and show a group, make a user its group
// administrator and change one of its settings (the last three on
// generation-2 sites only).

#include "shell/page.h"

#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {
class FlexGrid;

// The groups of a SITE GROUPS reply as the grid shows them: names and
// descriptions, entry k of both for the k-th public group line.
struct GroupList {
    QStringList names;
    QStringList descriptions;
};

// Reads every line from line 1 on that begins "200- (" and holds ") ": the
// name is the 19 characters from the blank after the first ") ", blanks
// removed at both ends as the group lists read it (PublicGroupName);
// the description the rest of the line after the name and one blank,
// trimmed. Other lines are skipped. Throws tb::Error when the reply holds
// more than 500 such lines.
GroupList ParseGroupsForList(QStringView reply);

class frmGroupManagement : public Page {
    Q_OBJECT
public:
    frmGroupManagement();

    // The site's groups into the grid, sorted by name. Never shows a message:
    // a failure leaves the grid as far as it got.
    void FillExistingGroupsListbox();

    QGroupBox* fraChangeExistingGroups = nullptr;
    FlexGrid* lvwExistingGroups = nullptr;
    QGroupBox* fraChangeGroup = nullptr;
    QComboBox* cboOldGroupName = nullptr;
    QLineEdit* txtRenameGroup = nullptr;
    QPushButton* cmdRenameGroup = nullptr;
    QLineEdit* txtRenameInfo = nullptr;
    QPushButton* cmdChangeGroupInfo = nullptr;
    QPushButton* cmdDeleteSelectedGroup = nullptr;
    QGroupBox* Frame3 = nullptr;
    QComboBox* cboGroupInfo3 = nullptr;
    QComboBox* cboUserName = nullptr;
    QPushButton* cmdChangeGadmin = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* cboGroupInfo1 = nullptr;
    QPushButton* cmdGROUP = nullptr;
    QGroupBox* fraGinfo = nullptr;
    QComboBox* cboGroupInfo = nullptr;
    QPushButton* cmdGINFO = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* cboGroupInfo2 = nullptr;
    QComboBox* cboGrpChangeFields = nullptr;
    QLineEdit* txtGrpChange = nullptr;
    QPushButton* cmdGroupChange = nullptr;
    QGroupBox* fraAddNewGroup = nullptr;
    QLineEdit* txtAddNewGroupName = nullptr;
    QLineEdit* txtAddNewGroupInfo = nullptr;
    QPushButton* cmdAddNewGroup = nullptr;
    QLabel* lblTitle = nullptr;

private:
    void cmdAddNewGroup_Click();
    void cmdRenameGroup_Click();
    void cmdChangeGroupInfo_Click();
    void cmdDeleteSelectedGroup_Click();
    void cmdGINFO_Click();
    void cmdGROUP_Click();
    void cmdChangeGadmin_Click();
    void cmdGroupChange_Click();
    void AddNewGroup();
    void RenameGroup();
    void ChangeGroupInfo();
    void DeleteGroup();
    void GetGroupInfo();
    void GetGroupInfo1();
    void ChangeGadmin();
    void GroupChange();
    void RefreshScreen();
};

} // namespace tb
