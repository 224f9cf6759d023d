#pragma once
// The misc site commands page: the site's informational SITE commands (help,
// version, rules, time, welcome text, login log, last users, system log),
// new directories and nuke lists, the dupe check, the one-liners and the
// site's messages. Every command goes through the public command call, so
// its reply shows only in the log pane; the page reads no reply. The buttons
// that send one command (with or without one box's text) are the rows of
// one table, kCommandButtons in frmmiscsitefunctions.cpp.

#include "shell/page.h"

#include <map>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tb {

class frmMiscSiteFunctions : public Page {
    Q_OBJECT
public:
    frmMiscSiteFunctions();

    // Commands without an argument.
    QGroupBox* fraMiscSiteCommands = nullptr;
    QPushButton* cmdMiscSiteCommands_LoginLog = nullptr;
    QPushButton* cmdMiscSiteCommands_Version = nullptr;
    QPushButton* cmdMiscSiteCommands_LastUsers = nullptr;
    QPushButton* cmdMiscSiteCommands_SiteRules = nullptr;
    QPushButton* cmdMiscSiteCommands_SiteHelp = nullptr;
    QPushButton* cmdMiscSiteCommands_Welcome = nullptr;
    QPushButton* cmdMiscSiteCommands_SiteTime = nullptr;

    // The system log.
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtSysLogDays = nullptr;
    QLineEdit* txtSysLogSearchString = nullptr;
    QPushButton* cmdMiscSiteCommands_SyslogLog = nullptr;

    QGroupBox* fraOneLiner = nullptr;
    QLineEdit* txtOneLiner = nullptr;
    QPushButton* cmdAddOneLiner = nullptr;
    QPushButton* cmdListOneLiners = nullptr;

    QGroupBox* fraDupechecker = nullptr;
    QLineEdit* txtDupecheckRelease = nullptr;
    QPushButton* cmdDupeCheck_Search_Dir = nullptr;
    QPushButton* cmdDupeCheck_Dupecheck = nullptr;
    QPushButton* cmdDupeCheck_Undupe = nullptr;

    QGroupBox* fraNewDirsNukes = nullptr;
    QLineEdit* txtNewDirectoriesNukesAmount = nullptr;
    QPushButton* cmdNewDirectories = nullptr;
    QPushButton* cmdListNukes = nullptr;
    QPushButton* cmdListUNNukes = nullptr;

    QGroupBox* fraMessageCommands = nullptr;
    QRadioButton* optMsgCommandsUsername = nullptr;
    QComboBox* cboMsgCommandsUsername = nullptr;
    QRadioButton* optMsgCommandsGroup = nullptr;
    QComboBox* cboMsgCommandsGroup = nullptr;
    QRadioButton* optMsgCommandsAllUsers = nullptr;
    QLineEdit* txtSendMessage = nullptr;
    QPushButton* cmdSendMessage = nullptr;
    QPushButton* cmdViewMessages = nullptr;

    // The title labels by element: 0, 4, 7 and 8.
    std::map<int, QLabel*> lblTitle;

    void cmdMiscSiteCommands_SiteHelp_Click();
    void cmdMiscSiteCommands_Version_Click();
    void cmdMiscSiteCommands_SiteRules_Click();
    void cmdMiscSiteCommands_SiteTime_Click();
    void cmdMiscSiteCommands_Welcome_Click();
    void cmdMiscSiteCommands_LoginLog_Click();
    void cmdMiscSiteCommands_LastUsers_Click();
    void cmdMiscSiteCommands_SyslogLog_Click();
    void cmdViewMessages_Click();
    void cmdListOneLiners_Click();
    void cmdAddOneLiner_Click();
    void cmdNewDirectories_Click();
    void cmdListNukes_Click();
    void cmdListUNNukes_Click();
    void cmdDupeCheck_Search_Dir_Click();
    void cmdDupeCheck_Dupecheck_Click();
    void cmdDupeCheck_Undupe_Click();
    void cmdSendMessage_Click();
    void optMsgCommandsUsername_Click();
    void optMsgCommandsGroup_Click();
    void optMsgCommandsAllUsers_Click();

private:
    // The procedure of a plain command button (SiteHelp, SiteVers, ...,
    // AddOneLiner, SiteNewDirs, ..., SiteListUNDupe): its row of the page's
    // table of buttons (frmmiscsitefunctions.cpp) says what it sends.
    void SendCommandOf(QPushButton* frmMiscSiteFunctions::*button);
    void SiteSysLog();
    void SiteMSGSend();
};

frmMiscSiteFunctions& MiscSiteFunctionsPage();

} // namespace tb
