#pragma once
// The group manager page: the site's groups in a grid, and the commands that
// add, rename, describe, delete and show a group, make a user its group
// administrator and change one of its settings (the last three on
// generation-2 sites only).

#include "shell/page.h"

#include <QStringList>

#include <optional>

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

    // The site's groups into the grid, sorted by name, when the site accepted
    // SITE GROUPS; otherwise the grid keeps what it showed and the operator
    // is told once. A reply of more than 500 groups leaves the header row
    // alone, quietly. Returns the names it listed; none when it read no list.
    std::optional<QStringList> FillExistingGroupsListbox();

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
    // An add or a delete that the site accepted, to be judged by the group
    // list read afterwards.
    struct PendingGroupChange {
        QString group;
        bool adding = true;
        std::optional<QStringList> before; // the groups the site listed right before it
        QString reply;
    };

    // The change the site accepted; none when nothing was sent or the site
    // did not accept it.
    std::optional<PendingGroupChange> AddNewGroup();
    void RenameGroup();
    void ChangeGroupInfo();
    std::optional<PendingGroupChange> DeleteGroup();
    void GetGroupInfo();
    void GetGroupInfo1();
    void ChangeGadmin();
    void GroupChange();
    // Fills the grid and the page's lists again; returns what the grid's
    // fill listed.
    std::optional<QStringList> RefreshScreen();

    // Reads the groups right before a change into before (left empty when
    // the list is too long for the page to read); false when SITE GROUPS was
    // not accepted (the operator was told): the change is not sent.
    bool groupsBeforeChange(std::optional<QStringList>* before, const QString& title);
    // Tells how the change ended, by the list the refresh read (listed): the
    // success box when it shows the group added or gone, otherwise the
    // server's lines; nothing when there is no change.
    void tellGroupChange(const std::optional<PendingGroupChange>& change, const std::optional<QStringList>& listed);
};

} // namespace tb
