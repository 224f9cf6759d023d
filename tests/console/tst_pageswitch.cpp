// The page switch: one page on screen afterwards, the window state, place,
// size and open group carried over, the pointer back to normal, the log
// pane's look, the caption, the password boxes and each page's set-up with
// and without a session.

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "shell/frmoptions.h"
#include "shell/pageswitch.h"
#include "siteops/registration.h"
#include "sites/frmsitemanagement.h"
#include "sites/registration.h"
#include "tests/shell/shellfixture.h"
#include "tests/sites/sessionfixture.h"
#include "users/registration.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <memory>

using tb::Page;
using tb::PageId;
using tbtest::PagesOnScreen;
using tbtest::ShowOnly;

using ShowProcedure = void (*)(Page&);
Q_DECLARE_METATYPE(ShowProcedure)

namespace {

struct Switch {
    const char* name;
    ShowProcedure show;
    PageId page;
};

const Switch kSwitches[] = {
    {"ShowSiteManager", &tb::ShowSiteManager, PageId::SiteManagement},
    {"ShowFileSystemBrowser", &tb::ShowFileSystemBrowser, PageId::FileSystemBrowser},
    {"ShowAddUser", &tb::ShowAddUser, PageId::AddUser},
    {"ShowEditUser", &tb::ShowEditUser, PageId::EditUser},
    {"ShowMiscUserCommands", &tb::ShowMiscUserCommands, PageId::MiscUserFunctions},
    {"ShowGroupManagement", &tb::ShowGroupManagement, PageId::GroupManagement},
    {"ShowOnlineSiteFunctions", &tb::ShowOnlineSiteFunctions, PageId::OnlineSiteFunctions},
    {"ShowMiscSiteFunctions", &tb::ShowMiscSiteFunctions, PageId::MiscSiteFunctions},
    {"ShowSiteRequests", &tb::ShowSiteRequests, PageId::SiteRequests},
    {"ShowIRC", &tb::ShowIRC, PageId::IRC},
    {"ShowOptions", &tb::ShowOptions, PageId::Options},
    {"ShowAbout", &tb::ShowAbout, PageId::About},
    {"ShowSiteStatistics", &tb::ShowSiteStatistics, PageId::SiteStatistics},
    {"ShowTrialManagement", &tb::ShowTrialManagement, PageId::TrialManagement},
};

void addSwitchColumns() {
    QTest::addColumn<ShowProcedure>("show");
    QTest::addColumn<int>("target");
}

void addEverySwitch() {
    addSwitchColumns();
    for (const Switch& s : kSwitches)
        QTest::newRow(s.name) << s.show << int(s.page);
}

// The procedures that the set-up steps call on other subsystems.
const QStringList kSetUpCalls = {
    "GetSites",
    "FillAuthTypes",
    "FillSiteTypes",
    "ClearAllEditUSerInputFields",
    "FillUsers",
    "FillPublicGroupsList",
    "TabStrip1_Click",
    "FillGroupsCombo",
    "FillGroupsComboAllUsers",
    "FillFlagsCombo",
    "FillGroupFieldCombo",
    "FillExistingGroupsListbox",
    "CreateFlexGridGroups",
    "GetListOnlineUsersPID",
    "CreateFlexGridUsers",
    "GetSiteRequests",
    "CreateFlexGridRequests",
    "FillPublicGroupsListTrial",
    "GetFindIndexInFontCombo",
};

// A control of a page by its name. The pages of other subsystems that are
// not built yet get a stand-in of that kind.
template <typename W> W* control(PageId id, const char* name) {
    Page& page = tb::GetPage(id);
    if (auto* found = page.findChild<QWidget*>(QLatin1String(name)))
        return qobject_cast<W*>(found);
    auto* w = new W(page.contentFrame());
    w->setObjectName(QLatin1String(name));
    return w;
}

const QByteArray kTwoSites = "[SITES]\nNR_OF_SITES=2\n"
                             "[SITE1]\nSITENAME=Gen One\nQORVEX2=0\n"
                             "[SITE2]\nSITENAME=Gen Two\nQORVEX2=1\n";

} // namespace

class TstPageSwitch : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::TempHome> m_home;
    std::unique_ptr<tbtest::ScriptedInteraction> m_ui;

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        m_home = std::make_unique<tbtest::TempHome>();
        m_home->write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        m_home->write(QStringLiteral("INI/Tollbrook_Sites.ini"), kTwoSites);
        m_ui = std::make_unique<tbtest::ScriptedInteraction>();
        gLogEnabled = true;
    }
    void init() {
        tbtest::ResetPages();
        gCurrentSiteName.clear();
    }
    void cleanupTestCase() {
        tbtest::ResetPages();
        m_ui.reset();
        m_home.reset();
    }

    // Each switch leaves its page, and only it, on screen: from the welcome
    // page, and when the page being left is not the one on screen (a login
    // or logout started on a third page).
    void exactlyOnePageOnScreen_data() { addEverySwitch(); }
    void exactlyOnePageOnScreen() {
        QFETCH(ShowProcedure, show);
        QFETCH(int, target);
        Page& main = tb::GetPage(PageId::MainNew);
        Page& shown = tb::GetPage(PageId(target));
        ShowOnly(main);
        show(main);
        QCOMPARE(PagesOnScreen(), QStringList{shown.formName()});
        // Again, handing over a hidden page while the welcome page is on screen.
        ShowOnly(main);
        Page& hidden = tb::GetPage(target == int(PageId::About) ? PageId::IRC : PageId::About);
        show(hidden);
        QCOMPARE(PagesOnScreen(), QStringList{shown.formName()});
        // The page on screen itself handed over as hidden elsewhere: it stays.
        show(target == int(PageId::IRC) ? tb::GetPage(PageId::About) : tb::GetPage(PageId::IRC));
        QCOMPARE(PagesOnScreen(), QStringList{shown.formName()});
    }

    // F5 on a third page logs in (browser in place of the site manager);
    // F12 on a third page logs out (site manager in place of the browser).
    void loginAndLogoutFromAThirdPage_data() {
        addSwitchColumns();
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("third");
        QTest::newRow("login") << &tb::ShowFileSystemBrowser << int(PageId::FileSystemBrowser)
                               << int(PageId::SiteManagement) << int(PageId::Options);
        QTest::newRow("logout") << &tb::ShowSiteManager << int(PageId::SiteManagement)
                                << int(PageId::FileSystemBrowser) << int(PageId::About);
    }
    void loginAndLogoutFromAThirdPage() {
        QFETCH(ShowProcedure, show);
        QFETCH(int, target);
        QFETCH(int, from);
        QFETCH(int, third);
        Page& onScreen = tb::GetPage(PageId(third));
        ShowOnly(onScreen);
        onScreen.setGeometry(70, 60, 900, 650);
        tb::InstallOutlookBar(onScreen).setCurrentGroupIndex(5);
        show(tb::GetPage(PageId(from)));
        Page& shown = tb::GetPage(PageId(target));
        QCOMPARE(PagesOnScreen(), QStringList{shown.formName()});
        // What the user saw travels on: place, size and open group.
        QCOMPARE(shown.pos(), QPoint(70, 60));
        QCOMPARE(shown.size(), QSize(900, 650));
        QCOMPARE(tb::OutlookBarOf(shown)->currentGroupIndex(), 5);
    }

    // Window state, place and size, by the states of the two pages.
    void windowStateAndPlace_data() {
        QTest::addColumn<bool>("fromMaximised");
        QTest::addColumn<bool>("targetMaximised");
        QTest::newRow("neither maximised") << false << false;
        QTest::newRow("page left maximised") << true << false;
        QTest::newRow("page shown maximised") << false << true;
        QTest::newRow("both maximised") << true << true;
    }
    void windowStateAndPlace() {
        QFETCH(bool, fromMaximised);
        QFETCH(bool, targetMaximised);
        for (const Switch& s : kSwitches) {
            tbtest::ResetPages();
            Page& from = tb::GetPage(s.page == PageId::About ? PageId::IRC : PageId::About);
            Page& target = tb::GetPage(s.page);
            ShowOnly(from);
            from.setGeometry(33, 44, 800, 600);
            target.setGeometry(5, 6, 1000, 690);
            if (fromMaximised)
                from.setWindowState(Qt::WindowMaximized);
            if (targetMaximised)
                target.setWindowState(Qt::WindowMaximized);
            s.show(from);
            QVERIFY2(target.isVisible(), s.name);
            QCOMPARE(target.windowState().testFlag(Qt::WindowMaximized), fromMaximised || targetMaximised);
            if (!fromMaximised && !targetMaximised) {
                QCOMPARE(target.pos(), QPoint(33, 44));
                QCOMPARE(target.size(), QSize(800, 600));
            } else {
                // A maximised page keeps its own place and size to return to.
                QCOMPARE(target.normalGeometry(), QRect(5, 6, 1000, 690));
            }
        }
    }

    // The hourglass shows during the switch and is gone after it, also when
    // the caller had put it up.
    void pointerRestored_data() { addEverySwitch(); }
    void pointerRestored() {
        QFETCH(ShowProcedure, show);
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        show(main);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        show(tb::GetPage(PageId::MainNew));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The open group of the bar travels with the user.
    void openGroupTravels() {
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        tb::InstallOutlookBar(main).setCurrentGroupIndex(3);
        tb::ShowAbout(main);
        QCOMPARE(tb::OutlookBarOf(tb::GetPage(PageId::About))->currentGroup()->key(), QStringLiteral("SF"));
        tb::InstallOutlookBar(tb::GetPage(PageId::About)).setCurrentGroupIndex(6);
        tb::ShowIRC(tb::GetPage(PageId::About));
        QCOMPARE(tb::OutlookBarOf(tb::GetPage(PageId::IRC))->currentGroupIndex(), 6);
    }

    // The page shown gets the stored log look, and its pane ends with its
    // last line in view; an empty pane is not scrolled.
    void logPane_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << 0;
        QTest::newRow("a screenful") << 10;
        QTest::newRow("many lines") << 400;
    }
    void logPane() {
        QFETCH(int, lines);
        ClearWholeLog();
        for (int i = 0; i < lines; ++i)
            AddToLog(QStringLiteral("line %1\r\n").arg(i));
        gLogBackColor = 0x00336699; // red 0x99, green 0x66, blue 0x33
        gLogForeColor = 0x0000FFFF; // yellow
        const QStringList families = QFontDatabase::families();
        QVERIFY(!families.isEmpty());
        gLogFontName = families.back();
        gLogFontSize = QStringLiteral("11");
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        Page& about = tb::GetPage(PageId::About);
        about.txtLog->verticalScrollBar()->setValue(0);
        tb::ShowAbout(main);
        QPlainTextEdit* pane = about.txtLog;
        QCOMPARE(pane->palette().color(QPalette::Base), QColor(0x99, 0x66, 0x33));
        QCOMPARE(pane->palette().color(QPalette::Text), QColor(0xff, 0xff, 0x00));
        QCOMPARE(pane->font().family(), families.back());
        QCOMPARE(pane->font().pointSizeF(), 11.0);
        QScrollBar* bar = pane->verticalScrollBar();
        if (lines < 20) {
            QCOMPARE(bar->value(), 0);
        } else {
            QVERIFY(bar->maximum() > 0);
            QCOMPARE(bar->value(), bar->maximum());
        }
        ClearWholeLog();
    }

    // With a site chosen, the page shown names it in its connected-to label
    // and caption; without one, the label is empty and the caption stays.
    void caption_data() {
        QTest::addColumn<QString>("site");
        QTest::newRow("no site") << "";
        QTest::newRow("site with blanks and brackets") << "My [Site] (1)";
    }
    void caption() {
        QFETCH(QString, site);
        gCurrentSiteName = site;
        // The label and caption tell of a site once its session is open.
        SetSessionState(site.isEmpty() ? tb::SessionState::None : tb::SessionState::Open);
        const auto noSession = qScopeGuard([] { SetSessionState(tb::SessionState::None); });
        Page& irc = tb::GetPage(PageId::IRC);
        irc.setWindowTitle(QStringLiteral("banner caption"));
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        tb::ShowIRC(main);
        if (site.isEmpty()) {
            QCOMPARE(irc.lblConnectedTo->text(), QString());
            QCOMPARE(irc.windowTitle(), QStringLiteral("banner caption"));
        } else {
            QCOMPARE(irc.lblConnectedTo->text(), QStringLiteral("Connected to: ") + site);
            QCOMPARE(irc.windowTitle(), QStringLiteral("Tollbrook v1.0.0 [Connected to: ") + site + "]");
        }
    }

    // The password boxes show their text or stars by the option.
    void passwordBoxes_data() {
        addSwitchColumns();
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("showText");
        for (bool on : {false, true}) {
            const char* option = on ? " shown" : " hidden";
            QTest::addRow("site manager%s", option)
                << &tb::ShowSiteManager << int(PageId::SiteManagement) << "txtPassword" << on;
            QTest::addRow("add user%s", option)
                << &tb::ShowAddUser << int(PageId::AddUser) << "txtPassword" << on;
            QTest::addRow("edit user%s", option)
                << &tb::ShowEditUser << int(PageId::EditUser) << "txtEditUserPassword" << on;
        }
    }
    void passwordBoxes() {
        QFETCH(ShowProcedure, show);
        QFETCH(int, target);
        QFETCH(QString, box);
        QFETCH(bool, showText);
        QLineEdit* password = control<QLineEdit>(PageId(target), box.toLatin1().constData());
        password->setEchoMode(showText ? QLineEdit::Password : QLineEdit::Normal);
        gShowPasswordOnSelect = showText;
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        show(main);
        QCOMPARE(password->echoMode(), showText ? QLineEdit::Normal : QLineEdit::Password);
    }

    // The site manager comes back with its lists refilled, its boxes as
    // they were and its choices kept: the list shows the current site, the
    // TLS method and site type what was chosen. A list entry shown but never
    // chosen (not the current site) is not shown again.
    void siteManagerRefilled() {
        tb::frmSiteManagement& sm = tb::SiteManagementPage();
        sm.GetSites();
        tbtest::ChooseByKeys(sm.cboSites, QStringLiteral("Gen Two"));
        sm.cboAuth->setCurrentIndex(1);
        sm.cboSiteType->setCurrentIndex(0);
        sm.txtIP->setText(QStringLiteral("10.1.2.3"));
        const int auth = sm.cboAuth->count();
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        tb::ShowSiteManager(main);
        QCOMPARE(sm.cboSites->count(), 2);
        QCOMPARE(sm.cboSites->currentText(), QStringLiteral("Gen Two"));
        QCOMPARE(sm.cboAuth->count(), auth);
        QCOMPARE(sm.cboAuth->currentIndex(), 1);
        QCOMPARE(sm.cboSiteType->currentIndex(), 0);
        QCOMPARE(sm.txtIP->text(), QStringLiteral("10.1.2.3"));

        gCurrentSiteName.clear();
        sm.cboSites->setCurrentIndex(0);
        tb::ShowSiteManager(main);
        QCOMPARE(sm.cboSites->currentIndex(), -1);
    }

    // The options page shows the stored look on its sample and chooses the
    // stored font and size.
    void optionsPageLook() {
        gLogBackColor = 0x00102030;
        gLogForeColor = 0x00F0E0D0;
        gLogFontSize = QStringLiteral("10");
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        Page& options = tb::GetPage(PageId::Options);
        auto* fonts = options.findChild<QComboBox*>(QStringLiteral("fp"));
        QVERIFY(fonts && fonts->count() > 0);
        gLogFontName = fonts->itemText(fonts->count() - 1).toLower();
        tb::ShowOptions(main);
        auto* sample = options.findChild<QLabel*>(QStringLiteral("lblCurrentLook"));
        QVERIFY(sample);
        QCOMPARE(sample->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
        QCOMPARE(sample->palette().color(QPalette::WindowText), QColor(0xd0, 0xe0, 0xf0));
        QCOMPARE(fonts->currentIndex(), fonts->count() - 1);
        QCOMPARE(options.findChild<QComboBox*>(QStringLiteral("cboFontSize"))->currentText(),
                 QStringLiteral("10"));
        // A font the picker does not list is drawn in its stand-in, which
        // the picker shows.
        gLogFontName = QStringLiteral("No Such Font Anywhere");
        tb::ShowAbout(options);
        tb::ShowOptions(tb::GetPage(PageId::About));
        QVERIFY(fonts->currentIndex() >= 0);
        QCOMPARE(fonts->currentText(), tb::LogFont().family());
    }

    // The controls that follow the chosen site's server generation, with or
    // without a session.
    void generationSwitches_data() {
        QTest::addColumn<QString>("site");
        QTest::newRow("generation 1") << "Gen One";
        QTest::newRow("generation 2") << "Gen Two";
        QTest::newRow("no site") << "";
    }
    void generationSwitches() {
        QFETCH(QString, site);
        const bool gen2 = site == QLatin1String("Gen Two");
        auto* groupAdmin = control<QCheckBox>(PageId::EditUser, "chkGroupAdmin");
        QList<QWidget*> slotControls, expiry;
        for (const char* name : {"lblEditUserGroupSlots", "lblEditUserLeechSlots"})
            slotControls.append(control<QLabel>(PageId::EditUser, name));
        for (const char* name : {"txtEditUserGroupSlots", "txtEditUserLeechSlots"})
            slotControls.append(control<QLineEdit>(PageId::EditUser, name));
        expiry.append(control<QLabel>(PageId::EditUser, "lblExpiresAt"));
        expiry.append(control<QLineEdit>(PageId::EditUser, "txtExpiresAt"));
        QList<QWidget*> groupControls;
        for (const char* name :
             {"cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3", "cboGrpChangeFields", "cboUserName"})
            groupControls.append(control<QComboBox>(PageId::GroupManagement, name));
        for (const char* name : {"cmdGROUP", "cmdGroupChange", "cmdChangeGadmin"})
            groupControls.append(control<QPushButton>(PageId::GroupManagement, name));
        QWidget* groupInfo = control<QComboBox>(PageId::GroupManagement, "cboGroupInfo");
        QList<QWidget*> months{control<QPushButton>(PageId::SiteStatistics, "cmdGroupMonthUp"),
                               control<QPushButton>(PageId::SiteStatistics, "cmdGroupMonthDown")};
        QList<QWidget*> units{control<QRadioButton>(PageId::MiscUserFunctions, "chkMegaBytes"),
                              control<QRadioButton>(PageId::MiscUserFunctions, "chkGigaBytes")};
        for (QWidget* w : units)
            w->setEnabled(false);
        gCurrentSiteName = site;

        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        tb::ShowEditUser(main);
        QCOMPARE(groupAdmin->isEnabled(), !gen2);
        for (QWidget* w : slotControls)
            QCOMPARE(w->isVisible(), !gen2);
        for (QWidget* w : expiry)
            QCOMPARE(w->isVisible(), gen2);
        tb::ShowGroupManagement(tb::GetPage(PageId::EditUser));
        for (QWidget* w : groupControls)
            QCOMPARE(w->isEnabled(), gen2);
        QVERIFY(groupInfo->isEnabled());
        tb::ShowSiteStatistics(tb::GetPage(PageId::GroupManagement));
        for (QWidget* w : months)
            QCOMPARE(w->isEnabled(), gen2);
        // Without a session the unit buttons stay as they were.
        tb::ShowMiscUserCommands(tb::GetPage(PageId::SiteStatistics));
        for (QWidget* w : units)
            QVERIFY(!w->isEnabled());
    }

    // The set-up of each page, with and without a session: which operations
    // of the other subsystems it runs, in order, and that it leaves pane
    // logging on. Operations of pages not built yet run as placeholders.
    void setUp_data() {
        addSwitchColumns();
        QTest::addColumn<bool>("session");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("boxes");
        const QStringList siteManager{"GetSites", "FillAuthTypes", "FillSiteTypes"};
        for (bool session : {false, true}) {
            const char* how = session ? " with session" : " without session";
            auto row = [&](const char* name, ShowProcedure show, PageId page, const QStringList& calls,
                           int boxes = 0) {
                QTest::addRow("%s%s", name, how) << show << int(page) << session << calls << boxes;
            };
            row("site manager", &tb::ShowSiteManager, PageId::SiteManagement, siteManager);
            row("browser", &tb::ShowFileSystemBrowser, PageId::FileSystemBrowser, {});
            row("add user", &tb::ShowAddUser, PageId::AddUser,
                session ? QStringList{"ClearAllEditUSerInputFields", "FillGroupsCombo"}
                        : QStringList{"ClearAllEditUSerInputFields"});
            row("edit user", &tb::ShowEditUser, PageId::EditUser,
                session ? QStringList{"FillUsers", "FillPublicGroupsList", "ClearAllEditUSerInputFields",
                                      "TabStrip1_Click"}
                        : QStringList{"ClearAllEditUSerInputFields", "TabStrip1_Click"},
                session ? 1 : 0); // the fixture's login may not list the site's users
            row("misc user", &tb::ShowMiscUserCommands, PageId::MiscUserFunctions,
                session ? QStringList{"ClearAllEditUSerInputFields", "FillUsers", "FillUsers",
                                      "FillGroupsCombo", "FillFlagsCombo"}
                        : QStringList{"ClearAllEditUSerInputFields"},
                session ? 2 : 0); // both user lists: refused for the fixture's login
            row("group manager", &tb::ShowGroupManagement, PageId::GroupManagement,
                // The grid's fill starts by emptying the grid.
                session ? QStringList{"FillExistingGroupsListbox", "CreateFlexGridGroups", "FillGroupsCombo",
                                      "FillGroupsCombo", "FillGroupsCombo", "FillGroupsCombo",
                                      "FillGroupFieldCombo", "FillGroupsCombo", "FillUsers"}
                        : QStringList{"CreateFlexGridGroups"},
                session ? 1 : 0); // FillUsers into cboUserName: refused for the fixture's login
            row("online users", &tb::ShowOnlineSiteFunctions, PageId::OnlineSiteFunctions,
                session ? QStringList{"GetListOnlineUsersPID", "CreateFlexGridUsers"}
                        : QStringList{"CreateFlexGridUsers"},
                session ? 1 : 0); // the fixture's login may not list who is online
            row("misc site", &tb::ShowMiscSiteFunctions, PageId::MiscSiteFunctions,
                session ? QStringList{"FillGroupsCombo", "FillUsers"} : QStringList{},
                session ? 1 : 0); // the user list: refused for the fixture's login
            row("requests", &tb::ShowSiteRequests, PageId::SiteRequests,
                session ? QStringList{"GetSiteRequests", "CreateFlexGridRequests"}
                        : QStringList{"CreateFlexGridRequests"});
            row("irc", &tb::ShowIRC, PageId::IRC, {});
            row("options", &tb::ShowOptions, PageId::Options, {"GetFindIndexInFontCombo"});
            row("about", &tb::ShowAbout, PageId::About, {});
            row("statistics", &tb::ShowSiteStatistics, PageId::SiteStatistics, {});
            row("trial", &tb::ShowTrialManagement, PageId::TrialManagement,
                // FillGroupsComboAllUsers traces under the name "FillGroupsCombo".
                session ? QStringList{"CreateFlexGridUsers", "FillGroupsCombo", "FillPublicGroupsListTrial"}
                        : QStringList{"CreateFlexGridUsers"});
        }
    }
    void setUp() {
        QFETCH(ShowProcedure, show);
        QFETCH(int, target);
        QFETCH(bool, session);
        QFETCH(QStringList, calls);
        QFETCH(int, boxes);
        tbtest::SessionFixture fx;
        fx.home->write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        if (session) {
            QVERIFY(fx.startEmulator());
            fx.connectPlain(QStringLiteral("Live"));
            QVERIFY(FTPS1().Connected());
        }
        const QString history = tb::LogPanes::instance().historyText();
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        tbtest::Trace trace(*fx.home);
        show(main);
        const QStringList names = trace.names();
        QVERIFY(!names.isEmpty());
        for (const Switch& s : kSwitches)
            if (s.page == PageId(target))
                QCOMPARE(names.front(), QString::fromLatin1(s.name));
        QCOMPARE(trace.namesOf(kSetUpCalls), calls);
        QCOMPARE(PagesOnScreen(), QStringList{tb::GetPage(PageId(target)).formName()});
        QVERIFY(gLogEnabled);
        QCOMPARE(FTPS1().Connected(), session);
        QCOMPARE(fx.ui->messages.size(), boxes);
        // Whatever the fillers send, they send privately.
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
    }
};

QTEST_MAIN(TstPageSwitch)
#include "tst_pageswitch.moc"
