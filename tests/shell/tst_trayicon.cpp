// The tray icon: owned by the page on screen after every switch, its tip,
// its notifications, and the menu's Restore and Exit.

#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "shell/pageswitch.h"
#include "tests/shell/shellfixture.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

using tb::Page;
using tb::PageId;
using tbtest::PagesOnScreen;
using tbtest::ShowOnly;

using ShowProcedure = void (*)(Page&);
Q_DECLARE_METATYPE(ShowProcedure)

namespace {

QAction* menuAction(const char* name) {
    return gTrayIcon.popupMenu()->findChild<QAction*>(QLatin1String(name));
}

} // namespace

class TstTrayIcon : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::TempHome> m_home;
    std::unique_ptr<tbtest::ScriptedInteraction> m_ui;

private slots:
    void initTestCase() {
        m_home = std::make_unique<tbtest::TempHome>();
        m_home->write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        m_home->write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        // The offscreen desktop has no notification area: the icon is kept
        // as state only, and the pages keep their taskbar entries.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }
    void init() {
        m_ui = std::make_unique<tbtest::ScriptedInteraction>();
        tbtest::ResetPages();
    }
    void cleanup() {
        gTrayIcon.popupMenu()->hide();
        m_ui.reset();
    }
    void cleanupTestCase() {
        tbtest::ResetPages();
        m_home.reset();
    }

    // After every switch with the option on, one icon is up and it belongs
    // to the page shown; its tip is the caption that page had before the
    // switch named the site in it.
    void ownedByThePageShown_data() {
        QTest::addColumn<ShowProcedure>("show");
        QTest::addColumn<int>("target");
        QTest::newRow("site manager") << &tb::ShowSiteManager << int(PageId::SiteManagement);
        QTest::newRow("browser") << &tb::ShowFileSystemBrowser << int(PageId::FileSystemBrowser);
        QTest::newRow("add user") << &tb::ShowAddUser << int(PageId::AddUser);
        QTest::newRow("edit user") << &tb::ShowEditUser << int(PageId::EditUser);
        QTest::newRow("misc user") << &tb::ShowMiscUserCommands << int(PageId::MiscUserFunctions);
        QTest::newRow("groups") << &tb::ShowGroupManagement << int(PageId::GroupManagement);
        QTest::newRow("online") << &tb::ShowOnlineSiteFunctions << int(PageId::OnlineSiteFunctions);
        QTest::newRow("misc site") << &tb::ShowMiscSiteFunctions << int(PageId::MiscSiteFunctions);
        QTest::newRow("requests") << &tb::ShowSiteRequests << int(PageId::SiteRequests);
        QTest::newRow("irc") << &tb::ShowIRC << int(PageId::IRC);
        QTest::newRow("options") << &tb::ShowOptions << int(PageId::Options);
        QTest::newRow("about") << &tb::ShowAbout << int(PageId::About);
        QTest::newRow("statistics") << &tb::ShowSiteStatistics << int(PageId::SiteStatistics);
        QTest::newRow("trial") << &tb::ShowTrialManagement << int(PageId::TrialManagement);
    }
    void ownedByThePageShown() {
        QFETCH(ShowProcedure, show);
        QFETCH(int, target);
        gSysTray = true;
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        gTrayIcon.fill(main);
        gTrayIcon.add();
        Page& shown = tb::GetPage(PageId(target));
        shown.setWindowTitle(QStringLiteral("caption before"));
        gCurrentSiteName = QStringLiteral("Chosen");
        SetSessionState(tb::SessionState::Open);
        show(main);
        SetSessionState(tb::SessionState::None);
        gCurrentSiteName.clear();
        QVERIFY(gTrayIcon.isVisible());
        QCOMPARE(gTrayIcon.owner(), &shown);
        QCOMPARE(gTrayIcon.page(), &shown);
        QCOMPARE(gTrayIcon.tip(), QStringLiteral("caption before"));
        QVERIFY(shown.windowTitle().endsWith(QStringLiteral("[Connected to: Chosen]")));
        QCOMPARE(PagesOnScreen(), QStringList{shown.formName()});
        QCOMPARE(gTrayIcon.systemTrayIcon(), nullptr);
        QVERIFY(!shown.windowFlags().testFlag(Qt::Tool)); // the taskbar entry stays
    }

    // Turned on while running, the icon comes with the next switch; turned
    // off, it stays where it is and switches leave it alone.
    void optionChangedWhileRunning() {
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        const int before = gTrayIcon.calls();
        tb::ShowAbout(main);
        QCOMPARE(gTrayIcon.calls(), before); // option off: no tray call at all
        QVERIFY(!gTrayIcon.isVisible());
        gSysTray = true;
        tb::ShowIRC(tb::GetPage(PageId::About));
        QCOMPARE(gTrayIcon.owner(), &tb::GetPage(PageId::IRC));
        gSysTray = false;
        const int up = gTrayIcon.calls();
        tb::ShowOptions(tb::GetPage(PageId::IRC));
        QCOMPARE(gTrayIcon.calls(), up);
        QCOMPARE(gTrayIcon.owner(), &tb::GetPage(PageId::IRC));
        // Unloading any page removes it, whichever page it belongs to.
        tb::Form_Unload(tb::GetPage(PageId::Options));
        QVERIFY(!gTrayIcon.isVisible());
        QCOMPARE(gTrayIcon.calls(), up + 1);
        // With no icon up the removal is still asked for, and does nothing.
        tb::Form_Unload(tb::GetPage(PageId::Options));
        QCOMPARE(gTrayIcon.calls(), up + 2);
        QVERIFY(!gTrayIcon.isVisible());
    }

    // The tip holds at most 64 characters of the caption.
    void tip_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 20;
        QTest::newRow("63") << 63;
        QTest::newRow("64") << 64;
        QTest::newRow("long") << 90;
    }
    void tip() {
        QFETCH(int, length);
        Page& page = tb::GetPage(PageId::About);
        QString caption;
        for (int i = 0; i < length; ++i)
            caption.append(QChar(u'a' + i % 26));
        page.setWindowTitle(caption);
        gTrayIcon.fill(page);
        QCOMPARE(gTrayIcon.tip(), caption.left(64));
        QCOMPARE(gTrayIcon.page(), &page);
        QVERIFY(!gTrayIcon.isVisible()); // filling puts nothing up
    }

    // A left click or double click on the icon maximises the page and
    // brings it forward, showing it again when it was minimised; with the
    // option off nothing happens. Other codes do nothing.
    void leftClick_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("maximisedAfter");
        QTest::newRow("click") << tb::kTrayLeftButtonUp << true << false << true;
        QTest::newRow("double click") << tb::kTrayLeftButtonDoubleClick << true << false << true;
        QTest::newRow("click while minimised") << tb::kTrayLeftButtonUp << true << true << true;
        QTest::newRow("option off") << tb::kTrayLeftButtonUp << false << false << false;
        QTest::newRow("another code") << 513 << true << false << false;
    }
    void leftClick() {
        QFETCH(int, code);
        QFETCH(bool, option);
        QFETCH(bool, minimised);
        QFETCH(bool, maximisedAfter);
        gSysTray = option;
        Page& page = tb::GetPage(PageId::SiteRequests);
        ShowOnly(page);
        if (minimised) {
            page.setWindowState(Qt::WindowMinimized);
            page.hide();
        }
        tb::Form_MouseMove(page, code);
        QCOMPARE(page.windowState().testFlag(Qt::WindowMaximized), maximisedAfter);
        QCOMPARE(page.windowState().testFlag(Qt::WindowMinimized), minimised && !maximisedAfter);
        QCOMPARE(page.isVisible(), !minimised || maximisedAfter);
        QVERIFY(!gTrayIcon.popupMenu()->isVisible());
    }

    // A right click opens the menu "&SysTray": "&Restore GUI", "&Exit".
    void rightClickOpensTheMenu() {
        gSysTray = true;
        Page& page = tb::GetPage(PageId::IRC);
        ShowOnly(page);
        tb::Form_MouseMove(page, tb::kTrayRightButtonUp);
        QMenu* menu = gTrayIcon.popupMenu();
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->objectName(), QStringLiteral("mPopupSys"));
        QCOMPARE(menu->title(), QStringLiteral("&SysTray"));
        QStringList texts;
        for (QAction* a : menu->actions())
            texts.append(a->text());
        QCOMPARE(texts, (QStringList{"&Restore GUI", "&Exit"}));
        QVERIFY(!page.windowState().testFlag(Qt::WindowMaximized));
        menu->hide();
        gSysTray = false;
        tb::Form_MouseMove(page, tb::kTrayRightButtonUp);
        QVERIFY(!menu->isVisible());
    }

    // "&Restore GUI" gives the page of the icon its normal state and shows
    // it; a maximised or minimised page alike.
    void restore_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
    }
    void restore() {
        QFETCH(int, state);
        gSysTray = true;
        Page& page = tb::GetPage(PageId::FileSystemBrowser);
        ShowOnly(page);
        gTrayIcon.fill(page);
        gTrayIcon.add();
        page.setWindowState(Qt::WindowStates(state));
        if (state == Qt::WindowMinimized)
            page.hide();
        tbtest::Trace trace(*m_home);
        menuAction("mPopRestore")->trigger();
        QCOMPARE(page.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
        QVERIFY(page.isVisible());
        QVERIFY(gTrayIcon.isVisible());
        QCOMPARE(trace.names(), QStringList{QStringLiteral("mPopRestore_Click")});
    }

    // "&Exit" takes the icon down and ends the program at once: no page's
    // close step runs, so the log file is left as it is.
    void exitEndsAtOnce() {
        gSysTray = true;
        Page& page = tb::GetPage(PageId::Options);
        ShowOnly(page);
        tb::ShowAbout(page);
        QCOMPARE(gTrayIcon.owner(), &tb::GetPage(PageId::About));
        OpenLoggingFile();
        tbtest::Trace trace(*m_home);
        menuAction("mPopExit")->trigger();
        QVERIFY(!gTrayIcon.isVisible());
        QCOMPARE(m_ui->endRequests, 1);
        QCOMPARE(m_ui->lastExitCode, 0);
        QVERIFY(IsLoggingFileOpen());
        QCOMPARE(trace.names(), QStringList{QStringLiteral("mPopExit_Click")});
        CloseLoggingFile();
    }
};

QTEST_MAIN(TstTrayIcon)
#include "tst_trayicon.moc"
