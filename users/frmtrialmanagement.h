#pragma once
// The trial management page: the members of a trial group (or all users)
// with their creation date, who added them, their transfers and nukes, loaded
// on request into a grid that the operator filters, sorts and picks users
// from, to delete them or move them from the trial group to another group.

#include "shell/page.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tb {
class FlexGrid;

// One entry of a parsed user list; all empty for a line that gave no user.
struct TrialUser {
    QString name, created, upload, download, nukes, addedBy;
};

class frmTrialManagement : public Page {
    Q_OBJECT
public:
    frmTrialManagement();

    // Empties the grid: seven columns, the bold header row and one empty data row.
    void CreateFlexGridUsers();
    // Loads the members of the group chosen in cboListPublicUserGroups (all
    // users for "*** All Users ***"), sorted by name; nothing when none is chosen.
    void GetUsersForGroup();

    QLabel* Label3 = nullptr;
    QComboBox* cboListPublicUserGroups = nullptr;
    QGroupBox* fraListUserCommands = nullptr;
    QPushButton* cmdGetUsers = nullptr;
    QPushButton* cmdApplyFilter = nullptr;
    QGroupBox* fraFilters = nullptr;
    QLineEdit* txtUploadFrom = nullptr;
    QLineEdit* txtUploadTo = nullptr;
    QLineEdit* txtDownloadFrom = nullptr;
    QLineEdit* txtDownloadTo = nullptr;
    QLineEdit* txtNukesFrom = nullptr;
    QLineEdit* txtNukesTo = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* txtDateAdded = nullptr;
    QRadioButton* optAddedSpecificDate = nullptr;
    QRadioButton* optAdded1Month = nullptr;
    QRadioButton* optAdded2Months = nullptr;
    QLabel* lblTitle = nullptr;
    FlexGrid* lvwUserList = nullptr;
    QLabel* lblPleaseWait = nullptr;
    QGroupBox* fraGroups = nullptr;
    QListWidget* lstAvailablePublicGroups = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* cmdDeluser = nullptr;
    QPushButton* cmdRemoveTrial = nullptr;
    QTimer* Timer1 = nullptr;

    // The last header sort: column and order (1 ascending, 2 descending), 0 before any.
    int SortColumn = 0;
    int SortOrder = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fill the six lists from a SITE USERS or a SITE GINFO reply, looking
    // each user up as its line is read. Throw tb::Error on a reply they
    // cannot read, or that lists more users than the lists hold (before any
    // user is looked up).
    QList<TrialUser> ParseUsersForList(const QString& reply);
    QList<TrialUser> ParseOnlineUsersForList(const QString& reply);
    // The created date, times nuked and added-by of user.name, all three read
    // from one SITE USER reply, fetched once per load.
    void lookUp(TrialUser& user);
    QString GetUserCreated(const QString& info);
    QString GetUserTimesNuked(const QString& info);
    QString GetUserAddedBy(const QString& info);
    void Timer1_Timer();

    // Filters, sorting, selection and actions.
    void ApplyFilter();
    void ShowAllGridRows();
    void FilterResult(const QString& kind, const QString& value, bool from);
    void SortByColumn(int col);
    void lvwUserList_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ClearGridSelection();
    void SelectGridRange();
    void ToggleGridRow();
    void highlightCurrentRow();
    void optAddedMonths_Click(int months);
    void DeleteSelectedUsers();
    void RemoveFromTrial();
    bool isHighlighted(int row) const;
    QList<int> highlightedRows() const;
    int hiddenAmong(const QList<int>& rows) const;
    // The user names of those rows, in that order.
    QStringList namesOf(const QList<int>& rows) const;
    // Whether the actions have users to act on (rows: the highlighted ones);
    // when not, the box "Please select at least 1 user !" and false.
    bool anyUserPicked(const QList<int>& rows) const;
    // The user names of the rows, in row order, each one word (a name that
    // is not says so in a box and is left out).
    QStringList chosenUsers(const QList<int>& rows);

    // The SITE USER replies of the load under way, by user name.
    QHash<QString, QString> m_userInfo;
    // The look-ups of the running load that the site refused, told once.
    QStringList m_refusedLookUps;
};

frmTrialManagement* TrialManagementPage();

} // namespace tb
