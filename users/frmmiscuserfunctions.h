#pragma once
// The misc user functions page: user commands that need no form (lists,
// show, statistics, last seen, delete, re-add, purge, credits, rename, the
// total count) and the two text exports of all users of its user list.
//
// Every command goes out as the operator composed it; the replies reach the
// operator through the log pane only, except the total count's, which is
// read into two log lines, and the exports', which go into their files.

#include "shell/page.h"

#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tb {

class frmMiscUserFunctions : public Page {
    Q_OBJECT
public:
    frmMiscUserFunctions();

    // The count lines of a SITE USERS reply: the line that begins
    // "200- SITEOPS" less its first four characters and the line after it
    // less its first three, both trimmed, joined by CR LF. "" when the reply
    // has no such line; only the first line after it when it is the last.
    static QString GetUsersTotal(const QString& reply);

    // The file name of an export for that site: the site name with "/", "\"
    // and ".." made "_", then the ending (".txt", "_lastseen.txt").
    static QString ExportFileName(const QString& siteName, const QString& ending);

    // ---- controls, by the names the console knows them by ----
    // Titles: 0 "Export Functions", 1 "List User Commands", 2 "Rename User",
    // 3 "Re-Add User"; each a child named "lblTitle" with property "Index".
    std::array<QLabel*, 4> lblTitle{};

    QFrame* fraListUserCommands = nullptr;
    QPushButton* cmdListUsers = nullptr;
    QPushButton* cmdListShort = nullptr;
    QRadioButton* optListGroup = nullptr;
    QRadioButton* optListFlags = nullptr;
    QComboBox* cboListPublicUserGroups = nullptr;
    QComboBox* cboListPrivateUserGroups = nullptr;
    QComboBox* cboInvisibleListPrivateUserGroups = nullptr; // never shown
    QPushButton* cmdListSpecial = nullptr;

    QFrame* fraMiscUserCmd = nullptr;
    QCheckBox* chkOnlyDeletedUsers = nullptr;
    QComboBox* cboMiscUserCmdUsername = nullptr;
    QPushButton* cmdShowUser = nullptr;
    QPushButton* cmdUserStats = nullptr;
    QPushButton* cmdDeleteUser = nullptr;
    QPushButton* cmdSeenUser = nullptr;
    QLineEdit* txtMiscUserCmdsAmount = nullptr;
    QRadioButton* chkMegaBytes = nullptr; // an option button despite its prefix
    QRadioButton* chkGigaBytes = nullptr;
    QLineEdit* txtMiscUserCmdsOptMsg = nullptr;
    QPushButton* cmdGiveCredits = nullptr;
    QPushButton* cmdTakeCredits = nullptr;
    QPushButton* cmdPurgeUsers = nullptr;
    QPushButton* cboSiteTotal = nullptr; // a button despite its prefix

    QFrame* fraRenameUser = nullptr;
    QComboBox* cboOldUserName = nullptr;
    QLineEdit* txtNewUserName = nullptr;
    QPushButton* cboRenameUser = nullptr; // a button despite its prefix

    QFrame* fraReaddUser = nullptr;
    QLineEdit* txtReAddUser = nullptr;
    QPushButton* cmdReaddUser = nullptr;

    QFrame* fraReports = nullptr;
    QPushButton* cmdCreateUserlist = nullptr;
    QPushButton* cmdLastSeenAllUsers = nullptr;

    // ---- handlers ----
    void cmdListUsers_Click();
    void cmdListShort_Click();
    void cmdListSpecial_Click();
    void optListGroup_Click();
    void optListFlags_Click();
    void cboListPrivateUserGroups_Click();
    void chkOnlyDeletedUsers_Click();
    void cmdShowUser_Click();
    void cmdUserStats_Click();
    void cmdSeenUser_Click();
    void cmdDeleteUser_Click();
    void cmdGiveCredits_Click();
    void cmdTakeCredits_Click();
    void cmdPurgeUsers_Click();
    void cboSiteTotal_Click();
    void cboRenameUser_Click();
    void cmdReaddUser_Click();
    void cmdCreateUserlist_Click();
    void cmdLastSeenAllUsers_Click();

private:
    void SiteUsers();
    void SiteUser();
    void SiteGinfo();
    void ShowUser(const QString& user);
    void StatsUser(const QString& user);
    void SeenUser(const QString& user);
    void DeleteUser(const QString& user);
    void ReaddUser(const QString& user);
    void GiveUser(const QString& user, const QString& amount, const QString& message, bool megabytes);
    void TakeUser(const QString& user, const QString& amount, const QString& message, bool megabytes);
    void PurgeUsers();
    void RenameUser();
    void GetTotalSiteUsers();
    void CreateUsersList();
    void SeenAllUsers();

    // Give or take: the chosen user, the amount and the optional message,
    // each checked first, then the command; nothing when one is missing or refused.
    using CreditCommand = void (frmMiscUserFunctions::*)(const QString&, const QString&, const QString&, bool);
    void moveCredits(CreditCommand send);
    // The selected user: the chosen entry of the user list, "" when none.
    QString selectedUser() const;
    // The selected user when the site's list shows the name whole; "" when
    // none is chosen, or when the name is in doubt (the operator told why).
    QString wholeSelectedUser() const;
    // The amount box read as the credit commands take it, "" to send nothing.
    QString creditAmount();
    // Refills the user list as the "Only deleted users" box asks.
    void refillUsers();
};

frmMiscUserFunctions& MiscUserFunctionsPage();

} // namespace tb
