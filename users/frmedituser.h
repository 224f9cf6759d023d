#pragma once
// The edit-user page: one account of the connected site as SITE USER
// describes it. The fetch (Get Details) fills every field and records in
// FetchedValues what each showed; the update (Update User) sends one
// command for each field that differs from its record. A change whose
// outcome is unknown (no final reply came) is never sent again blindly:
// the account is read back from the site first.

#include "shell/page.h"

#include <QString>
#include <array>
#include <cstddef>
#include <variant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolButton;

namespace tb {

// One slot of FetchedValues: unset, a text, or a check box's state (0 or 1).
using FetchedValue = std::variant<std::monostate, QString, int>;

// The slots of FetchedValues, by the field whose fetched value each keeps.
// Each holds the field's text unless said otherwise; slot 0 and the slots
// after UvMaxSimUploads up to UvLast are never filled.
enum UserValue : int {
    UvPassword = 1,         // txtEditUserPassword: empty after a fetch, the site shows no password
    UvIp0 = 2,              // txtEditUserIP[k] ("IPk:") in UvIp0 + k, see uvIp
    UvIpLast = 11,          // the slot of txtEditUserIP[9]
    UvRatio = 12,           // txtEditUserRatio, "Ratio:"
    UvMaxLogins = 13,       // txtEditUserMaxLogins, "Max Logins:"
    UvGroupSlots = 14,      // txtEditUserGroupSlots, the first word of "Gadmin/Leech Slots:"
    UvLeechSlots = 15,      // txtEditUserLeechSlots, the second word of that row
    UvIdleTime = 16,        // txtEditUserIdleTime, "Idle time:"
    UvCredits = 17,         // txtEditUserCredits, "Credits:" in megabytes as the site shows them
    UvTagline = 18,         // txtEditUserTagline, "Tagline:"
    UvAddedBy = 19,         // lblEditUserAddedBy, the "Added by" row: shown only, never sent
    UvAllotment = 20,       // txtEditUserAllotment, "Weekly Allotment:" in megabytes
    UvUploadSpeed = 21,     // txtEditUserUL, "Max Upload Speed:"
    UvDownloadSpeed = 22,   // txtEditUserDL, "Max Download Speed:"
    UvFlag0 = 23,           // flagBoxes()[i] in UvFlag0 + i, a state (0 or 1), see uvFlag
    UvFlagLast = 39,        // the slot of the last flag box (chkIdler)
    UvExpires = 40,         // txtExpiresAt, "Expires:"
    UvMaxSimDownloads = 41, // txtMaxSimDownloads, "Max Sim Downloads:"
    UvMaxSimUploads = 42,   // txtMaxSimUploads, "Max Sim Uploads:"
    UvLast = 100,           // the last slot FetchedValues holds
};

// The slot of IP mask k (0 to 9).
constexpr UserValue uvIp(size_t k) {
    return UserValue(UvIp0 + int(k));
}
// The slot of flag box i (0 to 16, in flagBoxes() order).
constexpr UserValue uvFlag(size_t i) {
    return UserValue(UvFlag0 + int(i));
}

class frmEditUser : public Page {
    Q_OBJECT
public:
    frmEditUser();

    // ---- public members other pages call ----
    // Fetches the user named in cboEditUsername, then copies that name to
    // the clipboard when AUTOCOPY_USERNAME_CLIPBOARD is "Y" (any case).
    void cmdEditUserGetInfo_Click();
    // Empties the fields, the member-of and fetched-membership lists and
    // the records; the user name, the simultaneous-transfer boxes, the
    // added-by label, the custom flag and the available lists stay. The
    // page then holds no account (see forgetAccount).
    void ClearAllEditUSerInputFields();
    // Shows the group controls of the selected tab (1 public, 2 private).
    void TabStrip1_Click();
    // A session is open again: reads the account back when an update left
    // it to be read (see readBackPending) and this is the site that holds
    // it; nothing otherwise, nor while a fetch or an update runs. What was
    // read stays on the page until the page has been shown (see
    // clearForPageSwitch).
    void sessionOpened();
    // The clearing of a page switch (to this page, the add-user or the
    // misc-user page): ClearAllEditUSerInputFields, except while the page
    // holds an account read back at a logon that the operator has not seen
    // yet, which stays until the page has been shown, or one still to be
    // read back while no session is open, which stays for the next Connect.
    void clearForPageSwitch();

    // ---- the page's own steps ----
    void GetUserDetails();
    void UpdateUserInfo();
    void cmdEditUserUpdate_Click();
    void imgPassGenerator_Click();
    // Completes the IP masks the operator changed (see the .cpp).
    void CheckEditUserIPs();
    void Form_Resize() override;

    // The four move buttons, each moving between the two lists of its row.
    void cmdAddPublicGroup_Click();
    void cmdRemovePublicGroup_Click();
    void cmdAddPrivateGroup_Click();
    void cmdRemovePrivateGroup_Click();
    // Moves the selected entry of the first list to the end of the second;
    // nothing when none is selected. Lists not owned.
    static void MovePublicToPrivate(QListWidget* from, QListWidget* to);
    // Makes the target a copy of the source's non-empty entries.
    static void CopyListGroups(const QListWidget* source, QListWidget* target);
    // Removes from the available list every entry equal (exactly) to a
    // non-empty entry of the member-of list.
    static void RemoveMemberOfGroupFromGroupList(QListWidget* available, const QListWidget* memberOf);

    // What each field showed after the last fetch, by UserValue.
    const std::array<FetchedValue, UvLast + 1>& FetchedValues() const { return m_fetched; }
    // The user the fields were fetched for; empty after a clearing.
    const QString& fetchedUser() const { return m_fetchedUser; }
    // An update left the account to be read back from the site (a change
    // with no final reply or a refused change, or IP slots and groups
    // changed) and that has not happened yet; until it has, Update sends
    // nothing.
    bool readBackPending() const { return m_readBackPending; }

    // ---- controls ----
    QLabel* lblEditUserName = nullptr;
    QComboBox* cboEditUsername = nullptr;
    QPushButton* cmdEditUserGetInfo = nullptr;
    QPushButton* cmdEditUserUpdate = nullptr;
    QLabel* lblEditUserAddedBy = nullptr;

    QLineEdit* txtEditUserPassword = nullptr;
    QToolButton* imgPassGenerator = nullptr;
    QLineEdit* txtEditUserRatio = nullptr;
    QLineEdit* txtEditUserMaxLogins = nullptr;
    QLabel* lblEditUserGroupSlots = nullptr;
    QLineEdit* txtEditUserGroupSlots = nullptr;
    QLabel* lblEditUserLeechSlots = nullptr;
    QLineEdit* txtEditUserLeechSlots = nullptr;
    QLineEdit* txtEditUserIdleTime = nullptr;
    QLineEdit* txtEditUserCredits = nullptr;
    QLineEdit* txtEditUserTagline = nullptr;
    QLineEdit* txtEditUserAllotment = nullptr;
    QLineEdit* txtEditUserUL = nullptr;
    QLineEdit* txtEditUserDL = nullptr;
    QLabel* lblExpiresAt = nullptr;
    QLineEdit* txtExpiresAt = nullptr;
    QLineEdit* txtMaxSimDownloads = nullptr;
    QLineEdit* txtMaxSimUploads = nullptr;

    QGroupBox* fraEditUserIPs = nullptr;
    std::array<QLineEdit*, 10> txtEditUserIP{}; // txtEditUserIP0 .. txtEditUserIP9

    QGroupBox* fraEditUserFlags = nullptr;
    QCheckBox* chkSiteop = nullptr;
    QCheckBox* chkGroupAdmin = nullptr;
    QCheckBox* chkGroupLock = nullptr;
    QCheckBox* chkExempt = nullptr;
    QCheckBox* chkColor = nullptr;
    QCheckBox* chkDeleted = nullptr;
    QCheckBox* chkUserEdit = nullptr;
    QCheckBox* chkAnonymous = nullptr;
    QCheckBox* chkNuke = nullptr;
    QCheckBox* chkUnnuke = nullptr;
    QCheckBox* chkUndupe = nullptr;
    QCheckBox* chkKick = nullptr;
    QCheckBox* chkKill = nullptr;
    QCheckBox* chkTake = nullptr;
    QCheckBox* chkGive = nullptr;
    QCheckBox* chkUsers = nullptr;
    QCheckBox* chkIdler = nullptr;

    QGroupBox* fraDynFlag = nullptr;
    QRadioButton* optDynFlagPlus = nullptr;
    QRadioButton* optDynFlagMinus = nullptr;
    QLineEdit* txtDynFlag = nullptr;

    QGroupBox* fraEditUserGroups = nullptr;
    QTabBar* TabStrip1 = nullptr;
    QGroupBox* fraAvailablePublicGroups = nullptr;
    QGroupBox* fraAvailablePublicGroupsMemberOf = nullptr;
    QGroupBox* fraAvailablePrivateGroups = nullptr;
    QGroupBox* fraAvailablePrivateGroupsMemberOf = nullptr;
    QListWidget* lstAvailablePublicGroups = nullptr;
    QListWidget* lstAvailablePublicGroupsMemberOf = nullptr;
    QListWidget* lstAvailablePrivateGroups = nullptr;
    QListWidget* lstAvailablePrivateGroupsMemberOf = nullptr;
    QListWidget* lstHiddenAvailablePublicGroups = nullptr;
    QListWidget* lstHiddenAvailablePrivateGroups = nullptr;
    QListWidget* lstOriginalUserPublicGroups = nullptr;
    QListWidget* lstOriginalUserPrivateGroups = nullptr;
    QPushButton* cmdAddPublicGroup = nullptr;
    QPushButton* cmdRemovePublicGroup = nullptr;
    QPushButton* cmdAddPrivateGroup = nullptr;
    QPushButton* cmdRemovePrivateGroup = nullptr;

    // The flag boxes in slot order (UvFlag0 to UvFlagLast) with their letters.
    struct FlagBox {
        QCheckBox* box;
        QChar letter;
    };
    std::array<FlagBox, 17> flagBoxes() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUserRow(QWidget* f);
    void buildValues(QWidget* f);
    void buildIps(QWidget* f);
    void buildFlags(QWidget* f);
    void buildGroups(QWidget* f);
    void alignGroupControls();
    // The fields and records of ClearAllEditUSerInputFields; the account
    // they were fetched for and its read-back stay as they are.
    void clearFields();
    // Get Details and Update User off while a fetch or an update runs;
    // false when one runs already.
    bool startRun();
    void endRun();
    // Empties the fields and records (the available group lists start again
    // from the site's groups), then fills every one from a SITE USER reply.
    // The user name box and the account the page holds are left as they are.
    void showUserInfo(const QString& reply);
    // Reads the fetched account back: every record takes the site's value
    // and every field shows it, but a field whose edit has not reached the
    // site (not sent, or refused) keeps that edit for the next Update.
    // False, with nothing changed, when no 2xx reply came, for a reply
    // holding no account, or in another site's session; true, with nothing
    // left to read back, when the account was read.
    bool readBackAccount();
    // The page holds no account to update: Update asks for Get Details, and
    // nothing is left to read back.
    void forgetAccount();

    std::array<FetchedValue, UvLast + 1> m_fetched{};
    QString m_fetchedUser;
    bool m_running = false;
    bool m_readBackPending = false;
    QString m_readBackSite;       // the site that holds the account to be read back
    bool m_readBackUnseen = false; // read back at a logon, the page not shown since
};

// The page, made on first use. Null while the page switch runs without the
// user pages registered (a bare frame stands in).
frmEditUser* EditUserPage();

} // namespace tb
