#pragma once
// The add-user page: a new user of the connected site from a name, a
// password, a group and up to ten IP masks, sent as one SITE GADDUSER;
// a pasted add command line or IP list can be spread over the fields.

#include "shell/page.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tb {

class frmAddUser : public Page {
    Q_OBJECT
public:
    frmAddUser();

    void cmdSaveNewUser_Click();
    void cmdParseFullAddString_Click();
    void cmdParseIPList_Click();
    void imgPassGenerator_Click();

    // True when the fields may be sent; else a box says what is missing.
    bool DoControleInput();
    // Completes the masks of all ten IP boxes.
    void CheckIPs();
    // "SITE GADDUSER <group> <user> <password> <mask> ...".
    QString ConstructSiteCommand() const;
    void ParseFullAddString();
    void ParseIPList();
    // The position of the group in cboGroup (ignoring case), or -1.
    int SetGroup(const QString& group) const;

    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QToolButton* imgPassGenerator = nullptr;
    QComboBox* cboGroup = nullptr;
    QComboBox* cboPrivateGroup = nullptr;
    std::array<QLineEdit*, 10> txtIP{}; // txtIP0 .. txtIP9
    QPushButton* cmdSaveNewUser = nullptr;
    QGroupBox* fraParseSingleLineParams = nullptr;
    QLineEdit* txtFullAddString = nullptr;
    QPushButton* cmdParseFullAddString = nullptr;
    QLineEdit* txtIPList = nullptr;
    QPushButton* cmdParseIPList = nullptr;
};

frmAddUser* AddUserPage();

} // namespace tb
