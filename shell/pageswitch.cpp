#include "shell/pageswitch.h"

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/outlookbar.h"
#include "shell/caption.h"
#include "shell/frmoptions.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/trayicon.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/sitepages.h"
#include "sites/frmsitemanagement.h"
#include "sites/session.h"
#include "users/groups.h"
#include "users/userlists.h"
#include "users/userpages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <initializer_list>

namespace tb {
namespace {

// A control of a page, reached by its name; null while the page has none.
template <typename W> W* named(Page& page, const char* name) {
    return page.findChild<W*>(QLatin1String(name));
}

QComboBox* combo(Page& page, const char* name) {
    return named<QComboBox>(page, name);
}

void setEnabled(Page& page, std::initializer_list<const char*> names, bool on) {
    for (const char* name : names)
        if (QWidget* w = named<QWidget>(page, name))
            w->setEnabled(on);
}

void setShown(Page& page, std::initializer_list<const char*> names, bool on) {
    for (const char* name : names)
        if (QWidget* w = named<QWidget>(page, name))
            w->setVisible(on);
}

bool sessionOpen() {
    return FTPS1().Connected();
}

bool generation2() {
    return IsSiteQorvexVersion2(gCurrentSiteName);
}

// Puts the widget second in its page's tab order.
void placeSecondInTabOrder(Page& page, QWidget* widget) {
    QWidget* first = page.nextInFocusChain();
    while (first && first != &page && (first == widget || !(first->focusPolicy() & Qt::TabFocus)))
        first = first->nextInFocusChain();
    if (first && first != &page && first != widget)
        QWidget::setTabOrder(first, widget);
}

// The page whose window state, place, size and open group the page shown
// takes over: the page being left while it is on screen; else the page the
// user sees (a login or logout started on a third page), else the page
// being left.
Page& pageSeen(Page& from) {
    if (from.isVisible())
        return from;
    for (int i = 0; i < kPageCount; ++i)
        if (Page* page = ExistingPage(PageId(i)); page && page->isVisible())
            return *page;
    return from;
}

void takeWindowPlace(Page& target, const Page& source) {
    if (&target == &source || target.windowState().testFlag(Qt::WindowMaximized))
        return;
    if (source.windowState().testFlag(Qt::WindowMaximized)) {
        target.setWindowState(Qt::WindowMaximized);
        return;
    }
    target.move(source.pos());
    target.resize(source.size());
}

void takeOpenGroup(Page& target, const Page& source) {
    OutlookBar* to = OutlookBarOf(target);
    const OutlookBar* from = OutlookBarOf(source);
    if (!to || !from || to == from)
        return;
    to->setCurrentGroup(from->currentGroup());
    to->setCurrentGroupIndex(from->currentGroupIndex());
}

void moveTrayIcon(Page& target) {
    gTrayIcon.remove();
    gTrayIcon.fill(target);
    gTrayIcon.add();
    HideTaskbarEntry(target);
}

void showPasswords(QLineEdit* box) {
    if (box)
        box->setEchoMode(gShowPasswordOnSelect ? QLineEdit::Normal : QLineEdit::Password);
}

// Leaves exactly one page on screen: the target.
void hideAllBut(Page& target, Page& from) {
    if (&from != &target)
        from.hide();
    for (int i = 0; i < kPageCount; ++i)
        if (Page* page = ExistingPage(PageId(i)); page && page != &target && page->isVisible())
            page->hide();
}

// The steps in which the procedures differ.
struct SetUp {
    void (*beforePlace)(Page& target) = nullptr; // before the window place is taken over
    void (*afterPlace)(Page& target) = nullptr;  // after it
    void (*afterLook)(Page& target) = nullptr;   // after the log pane's look
    const char* passwordBox = nullptr;           // shows its text or "*" by the option
};

void switchPage(const char* procedure, PageId id, Page& from, const SetUp& steps) {
    TraceHook(procedure);
    SetHourglass(true);
    struct CursorGuard {
        ~CursorGuard() { SetHourglass(false); }
    } cursorGuard;

    Page& target = GetPage(id);
    InstallOutlookBar(target);
    Page& source = pageSeen(from);
    if (steps.beforePlace)
        steps.beforePlace(target);
    takeWindowPlace(target, source);
    if (steps.afterPlace)
        steps.afterPlace(target);
    ScrollLogToEnd(target.txtLog, 0, int(target.txtLog->toPlainText().size()));
    takeOpenGroup(target, source);
    if (gSysTray)
        moveTrayIcon(target);
    ApplyLogLook(target.txtLog);
    if (steps.afterLook)
        steps.afterLook(target);
    ShowSiteNameInCaption(target);
    if (steps.passwordBox)
        showPasswords(named<QLineEdit>(target, steps.passwordBox));
    const bool onScreen = target.isVisible();
    target.show();
    if (onScreen)
        target.raise();
    target.activateWindow();
    hideAllBut(target, from);
}

// ---- the set-up steps of the pages ------------------------------------------

void setUpSiteManager(Page&) {
    frmSiteManagement& page = SiteManagementPage();
    page.GetSites();
    FillAuthTypes(page.cboAuth);
    FillSiteTypes(page.cboSiteType);
}

void setUpAddUser(Page& t) {
    ClearAllEditUSerInputFields();
    if (sessionOpen())
        FillGroupsCombo(combo(t, "cboGroup"), combo(t, "cboPrivateGroup"));
}

void setUpEditUser(Page& t) {
    if (sessionOpen()) {
        FillUsers(combo(t, "cboEditUsername"));
        FillPublicGroupsList();
    }
    ClearAllEditUSerInputFields();
    const bool gen2 = generation2();
    setEnabled(t, {"chkGroupAdmin"}, !gen2);
    setShown(
        t,
        {"lblEditUserGroupSlots", "txtEditUserGroupSlots", "lblEditUserLeechSlots", "txtEditUserLeechSlots"},
        !gen2);
    setShown(t, {"lblExpiresAt", "txtExpiresAt"}, gen2);
    if (QWidget* strip = named<QWidget>(t, "TabStrip1"))
        placeSecondInTabOrder(t, strip);
    EditUserTabStrip1_Click();
}

void setUpMiscUserCommands(Page& t) {
    ClearAllEditUSerInputFields();
    if (!sessionOpen())
        return;
    setEnabled(t, {"chkMegaBytes", "chkGigaBytes"}, generation2());
    FillUsers(combo(t, "cboMiscUserCmdUsername"));
    FillUsers(combo(t, "cboOldUserName"));
    FillGroupsCombo(combo(t, "cboListPublicUserGroups"), nullptr);
    FillFlagsCombo(combo(t, "cboListPrivateUserGroups"), combo(t, "cboInvisibleListPrivateUserGroups"));
}

void setUpGroupManagement(Page& t) {
    if (sessionOpen()) {
        gLogEnabled = false;
        struct LogGuard {
            ~LogGuard() { gLogEnabled = true; }
        } logGuard;
        FillExistingGroupsListbox();
        for (const char* name : {"cboGroupInfo", "cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3"})
            FillGroupsCombo(combo(t, name), nullptr);
        FillGroupFieldCombo(combo(t, "cboGrpChangeFields"));
        FillGroupsCombo(combo(t, "cboOldGroupName"), nullptr);
        FillUsers(combo(t, "cboUserName"));
    } else {
        CreateFlexGridGroups();
    }
    setEnabled(t,
               {"cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3", "cboGrpChangeFields", "cboUserName",
                "cmdGROUP", "cmdGroupChange", "cmdChangeGadmin"},
               generation2());
}

void setUpOnlineSiteFunctions(Page&) {
    if (sessionOpen())
        GetListOnlineUsersPID();
    else
        CreateFlexGridOnlineUsers();
}

void setUpMiscSiteFunctions(Page& t) {
    if (!sessionOpen())
        return;
    FillGroupsCombo(combo(t, "cboMsgCommandsGroup"), nullptr);
    FillUsers(combo(t, "cboMsgCommandsUsername"));
}

void setUpSiteRequests(Page&) {
    if (sessionOpen())
        GetSiteRequests();
    else
        CreateFlexGridRequests();
}

void setUpOptions(Page& t) {
    if (QLabel* sample = named<QLabel>(t, "lblCurrentLook"))
        ApplyLogLook(sample);
    if (QComboBox* fonts = combo(t, "fp"))
        fonts->setCurrentIndex(GetFindIndexInFontCombo(gLogFontName));
    if (QComboBox* sizes = combo(t, "cboFontSize"))
        sizes->setCurrentText(gLogFontSize);
}

void setUpSiteStatistics(Page& t) {
    setEnabled(t, {"cmdGroupMonthUp", "cmdGroupMonthDown"}, generation2());
}

void setUpTrialManagement(Page& t) {
    CreateFlexGridTrialUsers();
    if (!sessionOpen())
        return;
    QComboBox* groups = combo(t, "cboListPublicUserGroups");
    FillGroupsComboAllUsers(groups, nullptr);
    FilterTrialGroups(groups);
    FillPublicGroupsListTrial();
}

} // namespace

void ScrollLogToEnd(QPlainTextEdit* pane, int columns, int lines) {
    if (!pane)
        return;
    if (columns != 0) {
        QScrollBar* bar = pane->horizontalScrollBar();
        bar->setValue(bar->value() + columns * pane->fontMetrics().averageCharWidth());
    }
    if (lines != 0) {
        QScrollBar* bar = pane->verticalScrollBar();
        bar->setValue(
            int(qBound(qint64(bar->minimum()), qint64(bar->value()) + lines, qint64(bar->maximum()))));
    }
}

void ShowSiteManager(Page& from) {
    SetUp s;
    s.beforePlace = &setUpSiteManager;
    s.passwordBox = "txtPassword";
    switchPage("ShowSiteManager", PageId::SiteManagement, from, s);
}

void ShowFileSystemBrowser(Page& from) {
    switchPage("ShowFileSystemBrowser", PageId::FileSystemBrowser, from, {});
}

void ShowAddUser(Page& from) {
    SetUp s;
    s.afterPlace = &setUpAddUser;
    s.passwordBox = "txtPassword";
    switchPage("ShowAddUser", PageId::AddUser, from, s);
}

void ShowEditUser(Page& from) {
    SetUp s;
    s.afterPlace = &setUpEditUser;
    s.passwordBox = "txtEditUserPassword";
    switchPage("ShowEditUser", PageId::EditUser, from, s);
}

void ShowMiscUserCommands(Page& from) {
    SetUp s;
    s.afterPlace = &setUpMiscUserCommands;
    switchPage("ShowMiscUserCommands", PageId::MiscUserFunctions, from, s);
}

void ShowGroupManagement(Page& from) {
    SetUp s;
    s.afterPlace = &setUpGroupManagement;
    switchPage("ShowGroupManagement", PageId::GroupManagement, from, s);
}

void ShowOnlineSiteFunctions(Page& from) {
    SetUp s;
    s.afterPlace = &setUpOnlineSiteFunctions;
    switchPage("ShowOnlineSiteFunctions", PageId::OnlineSiteFunctions, from, s);
}

void ShowMiscSiteFunctions(Page& from) {
    SetUp s;
    s.afterPlace = &setUpMiscSiteFunctions;
    switchPage("ShowMiscSiteFunctions", PageId::MiscSiteFunctions, from, s);
}

void ShowSiteRequests(Page& from) {
    SetUp s;
    s.afterPlace = &setUpSiteRequests;
    switchPage("ShowSiteRequests", PageId::SiteRequests, from, s);
}

void ShowIRC(Page& from) {
    switchPage("ShowIRC", PageId::IRC, from, {});
}

void ShowOptions(Page& from) {
    SetUp s;
    s.afterLook = &setUpOptions;
    switchPage("ShowOptions", PageId::Options, from, s);
}

void ShowAbout(Page& from) {
    switchPage("ShowAbout", PageId::About, from, {});
}

void ShowSiteStatistics(Page& from) {
    SetUp s;
    s.afterPlace = &setUpSiteStatistics;
    switchPage("ShowSiteStatistics", PageId::SiteStatistics, from, s);
}

void ShowTrialManagement(Page& from) {
    SetUp s;
    s.afterPlace = &setUpTrialManagement;
    switchPage("ShowTrialManagement", PageId::TrialManagement, from, s);
}

} // namespace tb
