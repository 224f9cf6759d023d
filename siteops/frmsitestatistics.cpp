/*
 * Builds the statistics page and turns each button press into one SITE command line sent to the
 * site. The constructor lays out the entry-count box and sixteen buttons from a single table that
 * also binds each button to its field and its click handler. Each click handler traces itself and
 * calls a command method named after the command. Fifteen of the commands go through
 * sendWithCount, which checks the connection and the typed count before sending; the traffic
 * command sends its bare word.
 */
#include "siteops/frmsitestatistics.h"

#include "core/inputcheck.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/pagesend.h"
#include "shell/pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tb {
namespace {

// Every button has the same size, so the grid positions below depend only on column and row.
constexpr int kButtonWidth = 170;
constexpr int kButtonHeight = 25;

// Left edge of column c and top of row r (rows counted from 1).
int columnX(int c) {
    // Each column is one button wide plus an 8-pixel gap. For example, column 3 starts at 8 + 3 *
    // 178 = 542.
    return 8 + c * (kButtonWidth + 8);
}
int rowY(int r) {
    // Rows are 34 pixels apart, starting at 40. Row 6 is pushed down a further 22 pixels to make
    // room for the group title. For example, row 5 is at 176 and row 6 is at 40 + 170 + 22 = 232.
    return 40 + (r - 1) * 34 + (r == 6 ? 22 : 0);
}

} // namespace

frmSiteStatistics::frmSiteStatistics()
    : Page(QStringLiteral("frmSiteStatistics"), QStringLiteral("fraSiteStatistics"), true) {
    QWidget* f = contentFrame();
    // The label's mnemonic reaches the count box through the buddy set below. The count box starts
    // at 10, so a click sends a count even if the operator never types one.
    Label20 = Place<QLabel>(f, "Label20", 8, 10, 60, 18);
    Label20->setText(QStringLiteral("E&ntries"));
    txtEntries = Place<QLineEdit>(f, "txtEntries", 72, 8, 50, 21);
    txtEntries->setText(QStringLiteral("10"));
    Label20->setBuddy(txtEntries);

    // Each entry holds a pointer to the member that receives the button, and the handler its click
    // is connected to. One loop can therefore create, store and wire every button.
    struct ButtonInfo {
        QPushButton* frmSiteStatistics::*member;
        const char* name;
        const char* caption;
        int row;
        int column;
        void (frmSiteStatistics::*click)();
    };
    const ButtonInfo buttons[] = {
        {&frmSiteStatistics::cmdWeekUL, "cmdWeekUL", "&Weekly Upload", 1, 0, &frmSiteStatistics::cmdWeekUL_Click},
        {&frmSiteStatistics::cmdWeekDL, "cmdWeekDL", "W&eekly Download", 1, 1, &frmSiteStatistics::cmdWeekDL_Click},
        {&frmSiteStatistics::cmdWeekGlobalUL, "cmdWeekGlobalUL", "Weekly &G-Upload", 1, 2,
         &frmSiteStatistics::cmdWeekGlobalUL_Click},
        {&frmSiteStatistics::cmdWeekGlobalDL, "cmdWeekGlobalDL", "Weekly G-Down&load", 1, 3,
         &frmSiteStatistics::cmdWeekGlobalDL_Click},
        {&frmSiteStatistics::cmdTodayUL, "cmdTodayUL", "&Today Upload", 2, 0, &frmSiteStatistics::cmdTodayUL_Click},
        {&frmSiteStatistics::cmdTodayDL, "cmdTodayDL", "T&oday Download", 2, 1, &frmSiteStatistics::cmdTodayDL_Click},
        {&frmSiteStatistics::cmdAllTimeUL, "cmdAllTimeUL", "&Alltime Upload", 3, 0,
         &frmSiteStatistics::cmdAllTimeUL_Click},
        {&frmSiteStatistics::cmdAllTimeDL, "cmdAllTimeDL", "A&lltime Download", 3, 1,
         &frmSiteStatistics::cmdAllTimeDL_Click},
        {&frmSiteStatistics::cmdAllTimeGlobalUL, "cmdAllTimeGlobalUL", "All&time G-Upload", 3, 2,
         &frmSiteStatistics::cmdAllTimeGlobalUL_Click},
        {&frmSiteStatistics::cmdAllTimeGlobaDL, "cmdAllTimeGlobaDL", "All&time G-Download", 3, 3,
         &frmSiteStatistics::cmdAllTimeGlobaDL_Click},
        {&frmSiteStatistics::cmdMonthUL, "cmdMonthUL", "&Monthly Upload", 4, 0, &frmSiteStatistics::cmdMonthUL_Click},
        {&frmSiteStatistics::cmdMonthDL, "cmdMonthDL", "Mo&nthly Download", 4, 1,
         &frmSiteStatistics::cmdMonthDL_Click},
        {&frmSiteStatistics::cmdSiteTraffic, "cmdSiteTraffic", "Current Site Traffic", 5, 0,
         &frmSiteStatistics::cmdSiteTraffic_Click},
        {&frmSiteStatistics::cmdNukeTop, "cmdNukeTop", "Show Nuke Top", 5, 1, &frmSiteStatistics::cmdNukeTop_Click},
        {&frmSiteStatistics::cmdGroupMonthUp, "cmdGroupMonthUp", "&Monthly Group Upload", 6, 0,
         &frmSiteStatistics::cmdGroupMonthUp_Click},
        {&frmSiteStatistics::cmdGroupMonthDown, "cmdGroupMonthDown", "&Monthly Group Download", 6, 1,
         &frmSiteStatistics::cmdGroupMonthDown_Click},
    };
    for (const ButtonInfo& b : buttons) {
        auto* button = Place<QPushButton>(f, b.name, columnX(b.column), rowY(b.row), kButtonWidth, kButtonHeight);
        button->setText(QString::fromLatin1(b.caption));
        // This stores the button in its named field. That must happen before the tooltip lines
        // below use cmdGroupMonthUp and cmdGroupMonthDown.
        this->*b.member = button;
        connect(button, &QPushButton::clicked, this, b.click);
    }
    const QString onlyV2 = QStringLiteral("Only available in Qorvex v2.xx");
    cmdGroupMonthUp->setToolTip(onlyV2);
    cmdGroupMonthDown->setToolTip(onlyV2);

    // The title sits 22 pixels above row 6, which is 210, inside the gap rowY leaves. Row 5's
    // buttons end at 201.
    QLabel* title = Place<QLabel>(f, "lblTitle", 8, rowY(6) - 22, 400, 18);
    title->setText(QStringLiteral("Extra Group Statistics (Only Qorvex v2.0)"));
    title->setProperty("Index", 9);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The title is kept under key 9 of the map, matching its Index property.
    lblTitle[9] = title;
}

void frmSiteStatistics::sendWithCount(const char* procedure, const char* word) {
    TraceHook(procedure);
    // If there is no connection, nothing is sent and the count is not looked at.
    if (!CheckSiteConnected())
        return;
    const QString count = txtEntries->text();
    if (count.isEmpty()) {
        MsgBox(QStringLiteral("Please enter a number of entries first. "), QStringLiteral("Insufficient Input"),
               MsgIcon::Information);
        return;
    }
    // A count that CheckFreeText rejects sends nothing. Otherwise the count is sent exactly as
    // typed, untrimmed. For example, "SITE WKUP" and "10" become "SITE WKUP 10".
    if (!CheckFreeText(count, QStringLiteral("The number of entries")))
        return;
    SendShowingHourglass(QString::fromLatin1(word) + QLatin1Char(' ') + count);
}

// ---- click handlers ---------------------------------------------------------

void frmSiteStatistics::cmdWeekUL_Click() {
    // Every handler traces its own name, and the command it calls traces again through
    // sendWithCount. One click therefore leaves two trace entries.
    TraceHook("cmdWeekUL_Click");
    SiteWKUP();
}
void frmSiteStatistics::cmdWeekDL_Click() {
    TraceHook("cmdWeekDL_Click");
    SiteWKDN();
}
void frmSiteStatistics::cmdWeekGlobalUL_Click() {
    TraceHook("cmdWeekGlobalUL_Click");
    SiteGPWK();
}
void frmSiteStatistics::cmdWeekGlobalDL_Click() {
    TraceHook("cmdWeekGlobalDL_Click");
    SiteGPWD();
}
void frmSiteStatistics::cmdTodayUL_Click() {
    TraceHook("cmdTodayUL_Click");
    SiteDAYUP();
}
void frmSiteStatistics::cmdTodayDL_Click() {
    TraceHook("cmdTodayDL_Click");
    SiteDAYDN();
}
void frmSiteStatistics::cmdAllTimeUL_Click() {
    TraceHook("cmdAllTimeUL_Click");
    SiteALUP();
}
void frmSiteStatistics::cmdAllTimeDL_Click() {
    TraceHook("cmdAllTimeDL_Click");
    SiteALDN();
}
void frmSiteStatistics::cmdAllTimeGlobalUL_Click() {
    TraceHook("cmdAllTimeGlobalUL_Click");
    SiteGPAL();
}
void frmSiteStatistics::cmdAllTimeGlobaDL_Click() {
    TraceHook("cmdAllTimeGlobaDL_Click");
    SiteGPAD();
}
void frmSiteStatistics::cmdMonthUL_Click() {
    TraceHook("cmdMonthUL_Click");
    SiteMONTHUP();
}
void frmSiteStatistics::cmdMonthDL_Click() {
    TraceHook("cmdMonthDL_Click");
    SiteMONTHDN();
}
void frmSiteStatistics::cmdSiteTraffic_Click() {
    TraceHook("cmdSiteTraffic_Click");
    SiteTraffic();
}
void frmSiteStatistics::cmdNukeTop_Click() {
    TraceHook("cmdNukeTop_Click");
    ShowNukeTop();
}
void frmSiteStatistics::cmdGroupMonthUp_Click() {
    TraceHook("cmdGroupMonthUp_Click");
    SiteMONTHGroupUP();
}
void frmSiteStatistics::cmdGroupMonthDown_Click() {
    TraceHook("cmdGroupMonthDown_Click");
    SiteMONTHGroupDOWN();
}

// ---- the commands -----------------------------------------------------------

void frmSiteStatistics::SiteWKUP() {
    // Each command passes its own name for tracing and box titles, together with the SITE word the
    // site expects.
    sendWithCount("SiteWKUP", "SITE WKUP");
}
void frmSiteStatistics::SiteWKDN() {
    sendWithCount("SiteWKDN", "SITE WKDN");
}
void frmSiteStatistics::SiteGPWK() {
    sendWithCount("SiteGPWK", "SITE GPWK");
}
void frmSiteStatistics::SiteGPWD() {
    sendWithCount("SiteGPWD", "SITE GPWD");
}
void frmSiteStatistics::SiteDAYUP() {
    sendWithCount("SiteDAYUP", "SITE DAYUP");
}
void frmSiteStatistics::SiteDAYDN() {
    sendWithCount("SiteDAYDN", "SITE DAYDN");
}
void frmSiteStatistics::SiteALUP() {
    sendWithCount("SiteALUP", "SITE ALUP");
}
void frmSiteStatistics::SiteALDN() {
    sendWithCount("SiteALDN", "SITE ALDN");
}
void frmSiteStatistics::SiteGPAL() {
    sendWithCount("SiteGPAL", "SITE GPAL");
}
void frmSiteStatistics::SiteGPAD() {
    sendWithCount("SiteGPAD", "SITE GPAD");
}
void frmSiteStatistics::SiteMONTHUP() {
    sendWithCount("SiteMONTHUP", "SITE MONTHUP");
}
void frmSiteStatistics::SiteMONTHDN() {
    sendWithCount("SiteMONTHDN", "SITE MONTHDN");
}
void frmSiteStatistics::ShowNukeTop() {
    sendWithCount("ShowNukeTop", "SITE NUKETOP");
}
void frmSiteStatistics::SiteMONTHGroupUP() {
    // The site word is GPMONTHUP, not the method's name. The group-down command likewise sends
    // GPMONTHDN.
    sendWithCount("SiteMONTHGroupUP", "SITE GPMONTHUP");
}
void frmSiteStatistics::SiteMONTHGroupDOWN() {
    sendWithCount("SiteMONTHGroupDOWN", "SITE GPMONTHDN");
}

void frmSiteStatistics::SiteTraffic() {
    // The traffic command never reads txtEntries, so an empty or rejected count does not stop it.
    TraceHook("SiteTraffic");
    SendShowingHourglass(QStringLiteral("SITE TRAFFIC"));
}

frmSiteStatistics& SiteStatisticsPage() {
    // The cast assumes that whatever GetPage returns for this id is a frmSiteStatistics.
    return static_cast<frmSiteStatistics&>(GetPage(PageId::SiteStatistics));
}

} // namespace tb
