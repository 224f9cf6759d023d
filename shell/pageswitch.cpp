/*
 * Moves the console from one page to another, each public Show procedure differing from the others
 * only in the SetUp it passes to switchPage. switchPage loads the target page, runs its one set-up
 * step at the point the SetUp names, copies window place, open navigation group, tray icon and log
 * look from the page the user sees, then shows the target and hides every other page. The busy
 * pointer is on for the whole switch. ScrollLogToEnd is the shared scroll helper: columns become
 * pixels by the pane's average character width, and lines are clamped to the vertical bar's range.
 */
#include "shell/pageswitch.h"

#include "core/logpanes.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/outlookbar.h"
#include "shell/caption.h"
#include "shell/frmoptions.h"
#include "shell/hourglass.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/trayicon.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>

namespace tb {
namespace {

// A control of a page, reached by its name; null while the page has none.
template <typename W> W* named(Page& page, const char* name) {
    // findChild searches all descendants, not only direct children, and returns the first control
    // of that type and object name.
    return page.findChild<W*>(QLatin1String(name));
}

QComboBox* combo(Page& page, const char* name) {
    return named<QComboBox>(page, name);
}

// The page whose window state, place, size and open group the page shown
// takes over: the page being left while it is on screen; else the page the
// user sees (a login or logout started on a third page), else the page
// being left.
Page& pageSeen(Page& from) {
    if (from.isVisible())
        return from;
    // Pages are tried in PageId order and the first visible one wins; pages not yet loaded are
    // skipped.
    for (int i = 0; i < kPageCount; ++i)
        if (Page* page = ExistingPage(PageId(i)); page && page->isVisible())
            return *page;
    return from;
}

void takeWindowPlace(Page& target, const Page& source) {
    // A target that is already maximized keeps its own state, and a page that is its own source
    // needs nothing.
    if (&target == &source || target.windowState().testFlag(Qt::WindowMaximized))
        return;
    // A maximized source passes on only the state; its position and size are not copied, so the
    // target keeps its own normal geometry for when it is restored.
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
    // Nothing to copy when either page lacks a bar or both share the same one.
    if (!to || !from || to == from)
        return;
    to->setCurrentGroup(from->currentGroup());
    to->setCurrentGroupIndex(from->currentGroupIndex());
}

void moveTrayIcon(Page& target) {
    // The icon is removed, filled from the target and added again, so that it follows the page now
    // shown; the target's taskbar entry is then hidden.
    gTrayIcon.remove();
    gTrayIcon.fill(target);
    gTrayIcon.add();
    HideTaskbarEntry(target);
}

void showPasswords(QLineEdit* box) {
    // A page without that box is passed as null and left alone.
    if (box)
        box->setEchoMode(gShowPasswordOnSelect ? QLineEdit::Normal : QLineEdit::Password);
}

// Leaves exactly one page on screen: the target.
void hideAllBut(Page& target, Page& from) {
    // The page being left is hidden by name first; the loop then hides any other loaded page still
    // visible, except the target.
    if (&from != &target)
        from.hide();
    for (int i = 0; i < kPageCount; ++i)
        if (Page* page = ExistingPage(PageId(i)); page && page != &target && page->isVisible())
            page->hide();
}

// Where in the switch the page's set-up step runs.
enum class SetUpAt { BeforePlace, AfterPlace, AfterLook };

// The steps in which the procedures differ.
struct SetUp {
    // The default used by most pages: the registered set-up runs once the window place has been
    // taken.
    SetUpAt at = SetUpAt::AfterPlace;
    void (*shellStep)(Page& target) = nullptr; // the step of a shell page; else the registered one
    const char* passwordBox = nullptr;         // shows its text or "*" by the option
};

// Runs the fixed steps of every switch in order; only the point of the set-up step, the step
// itself and the password box vary with steps.
void switchPage(const char* procedure, PageId id, Page& from, const SetUp& steps) {
    TraceHook(procedure);
    SetHourglass(true);
    // The scope guard takes the busy pointer down on every way out, including an exception thrown
    // by a set-up step.
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    // Called at three points, but runs only at the one steps.at names, so each switch runs exactly
    // one set-up: the shell step if given, else the page's registered one for id.
    const auto setUpAt = [&](SetUpAt at, Page& target) {
        if (steps.at != at)
            return;
        if (steps.shellStep)
            steps.shellStep(target);
        else
            RunPageSetUp(id, target);
    };

    Page& target = GetPage(id);
    // Installed before the source is chosen and the group copied, so the target has a bar to take
    // the group.
    InstallOutlookBar(target);
    // Chosen before anything is shown or hidden, since pageSeen goes by visibility.
    Page& source = pageSeen(from);
    setUpAt(SetUpAt::BeforePlace, target);
    takeWindowPlace(target, source);
    setUpAt(SetUpAt::AfterPlace, target);
    // The text length in characters is given as the line count; the vertical value is clamped to
    // the bar's maximum, so for a 5000-character log at value 0 the bar moves to min(5000,
    // maximum), normally the bottom.
    ScrollLogToEnd(target.txtLog, 0, int(target.txtLog->toPlainText().size()));
    takeOpenGroup(target, source);
    if (gSysTray)
        moveTrayIcon(target);
    ApplyLogLook(target.txtLog);
    // Runs after ApplyLogLook, so a page that shows the log look (Options) sees the one just
    // applied.
    setUpAt(SetUpAt::AfterLook, target);
    ShowSiteNameInCaption(target);
    if (steps.passwordBox)
        showPasswords(named<QLineEdit>(target, steps.passwordBox));
    // Read before show(), which makes the page visible; only a page that was already on screen is
    // raised.
    const bool onScreen = target.isVisible();
    target.show();
    if (onScreen)
        target.raise();
    target.activateWindow();
    // Hiding comes last, so some page is on screen throughout the switch.
    hideAllBut(target, from);
}

void setUpOptions(Page& t) {
    // Fills the Options page from what the panes really use: the sample label gets the log look,
    // and the font and size boxes are set from LogFont().
    if (QLabel* sample = named<QLabel>(t, "lblCurrentLook"))
        ApplyLogLook(sample);
    // The family and size the panes really use, a stand-in included.
    const QFont used = LogFont();
    if (QComboBox* fonts = combo(t, "fp"))
        fonts->setCurrentIndex(GetFindIndexInFontCombo(used.family()));
    if (QComboBox* sizes = combo(t, "cboFontSize"))
        sizes->setCurrentText(QString::number(used.pointSizeF()));
}

} // namespace

// Columns become pixels: 3 columns at an average width of 7 px add 21 to the horizontal value.
// Lines are added in 64 bits and clamped, so a count as large as INT_MAX cannot overflow and lands
// at the maximum.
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
    // The Site Manager's set-up runs before the window place is taken, and its password box
    // follows the show-password option.
    SetUp s;
    s.at = SetUpAt::BeforePlace;
    s.passwordBox = "txtPassword";
    switchPage("ShowSiteManager", PageId::SiteManagement, from, s);
}

void ShowFileSystemBrowser(Page& from) {
    // The empty SetUp: registered set-up after the place, no password box.
    switchPage("ShowFileSystemBrowser", PageId::FileSystemBrowser, from, {});
}

void ShowAddUser(Page& from) {
    SetUp s;
    s.passwordBox = "txtPassword";
    switchPage("ShowAddUser", PageId::AddUser, from, s);
}

void ShowEditUser(Page& from) {
    SetUp s;
    s.passwordBox = "txtEditUserPassword";
    switchPage("ShowEditUser", PageId::EditUser, from, s);
}

void ShowMiscUserCommands(Page& from) {
    switchPage("ShowMiscUserCommands", PageId::MiscUserFunctions, from, {});
}

void ShowGroupManagement(Page& from) {
    switchPage("ShowGroupManagement", PageId::GroupManagement, from, {});
}

void ShowOnlineSiteFunctions(Page& from) {
    switchPage("ShowOnlineSiteFunctions", PageId::OnlineSiteFunctions, from, {});
}

void ShowMiscSiteFunctions(Page& from) {
    switchPage("ShowMiscSiteFunctions", PageId::MiscSiteFunctions, from, {});
}

void ShowSiteRequests(Page& from) {
    switchPage("ShowSiteRequests", PageId::SiteRequests, from, {});
}

void ShowIRC(Page& from) {
    switchPage("ShowIRC", PageId::IRC, from, {});
}

void ShowOptions(Page& from) {
    // The shell's own setUpOptions replaces the registered set-up and runs after the log look is
    // applied.
    SetUp s;
    s.at = SetUpAt::AfterLook;
    s.shellStep = &setUpOptions;
    switchPage("ShowOptions", PageId::Options, from, s);
}

void ShowAbout(Page& from) {
    switchPage("ShowAbout", PageId::About, from, {});
}

void ShowSiteStatistics(Page& from) {
    switchPage("ShowSiteStatistics", PageId::SiteStatistics, from, {});
}

void ShowTrialManagement(Page& from) {
    switchPage("ShowTrialManagement", PageId::TrialManagement, from, {});
}

} // namespace tb
