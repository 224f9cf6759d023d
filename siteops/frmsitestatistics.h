#pragma once
// The statistics page: one button per SITE statistics command of the site
// (upload and download lists of the day, week, month and all time, per user
// and per group, the nuke top list, the current traffic). Each sends its
// command with the typed entry count through the public command call; the
// reply shows only in the log pane.

#include "shell/page.h"

#include <map>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {

class frmSiteStatistics : public Page {
    Q_OBJECT
public:
    frmSiteStatistics();

    QLabel* Label20 = nullptr;
    QLineEdit* txtEntries = nullptr;
    QPushButton* cmdWeekUL = nullptr;
    QPushButton* cmdWeekDL = nullptr;
    QPushButton* cmdWeekGlobalUL = nullptr;
    QPushButton* cmdWeekGlobalDL = nullptr;
    QPushButton* cmdTodayUL = nullptr;
    QPushButton* cmdTodayDL = nullptr;
    QPushButton* cmdAllTimeUL = nullptr;
    QPushButton* cmdAllTimeDL = nullptr;
    QPushButton* cmdAllTimeGlobalUL = nullptr;
    QPushButton* cmdAllTimeGlobaDL = nullptr;
    QPushButton* cmdMonthUL = nullptr;
    QPushButton* cmdMonthDL = nullptr;
    QPushButton* cmdSiteTraffic = nullptr;
    QPushButton* cmdNukeTop = nullptr;
    // Generation 2 only: the page switch enables them for such a site.
    QPushButton* cmdGroupMonthUp = nullptr;
    QPushButton* cmdGroupMonthDown = nullptr;
    // Element 9 of the page's title labels.
    std::map<int, QLabel*> lblTitle;

    void cmdWeekUL_Click();
    void cmdWeekDL_Click();
    void cmdWeekGlobalUL_Click();
    void cmdWeekGlobalDL_Click();
    void cmdTodayUL_Click();
    void cmdTodayDL_Click();
    void cmdAllTimeUL_Click();
    void cmdAllTimeDL_Click();
    void cmdAllTimeGlobalUL_Click();
    void cmdAllTimeGlobaDL_Click();
    void cmdMonthUL_Click();
    void cmdMonthDL_Click();
    void cmdSiteTraffic_Click();
    void cmdNukeTop_Click();
    void cmdGroupMonthUp_Click();
    void cmdGroupMonthDown_Click();

private:
    // The command word, a blank and the entry count as typed; an empty
    // count gets a box and sends nothing.
    void sendWithCount(const char* procedure, const char* word);
    void SiteWKUP();
    void SiteWKDN();
    void SiteGPWK();
    void SiteGPWD();
    void SiteDAYUP();
    void SiteDAYDN();
    void SiteALUP();
    void SiteALDN();
    void SiteGPAL();
    void SiteGPAD();
    void SiteMONTHUP();
    void SiteMONTHDN();
    void SiteTraffic();
    void ShowNukeTop();
    void SiteMONTHGroupUP();
    void SiteMONTHGroupDOWN();
};

frmSiteStatistics& SiteStatisticsPage();

} // namespace tb
