// The frame every page shares: F5 and F12 anywhere on a page, the log
// pane's menu, the exit sequence, the caption texts, the title bar.

#include "core/ini.h"
#include "core/logpanes.h"
#include "core/trace.h"
#include "shell/caption.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

using tb::Page;
using tb::PageId;
using tbtest::SessionFixture;

namespace {

// Counts the key presses that reach a widget after the page has seen them.
class KeyCounter : public QObject {
public:
    explicit KeyCounter(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~KeyCounter() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

int warnings(const tbtest::ScriptedInteraction& ui, const QString& text) {
    int n = 0;
    for (const tb::MessageRequest& m : ui.messages)
        if (m.text == text)
            ++n;
    return n;
}

void pressRight(QPlainTextEdit* pane) {
    QTest::mousePress(pane->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QTest::mouseRelease(pane->viewport(), Qt::RightButton, {}, QPoint(20, 10));
}

} // namespace

class TstPageFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() {
        tbtest::ResetConsole();
        gTraceOn = false;
        gLogEnabled = true;
        gTraceLogging = QStringLiteral("False");
        gCurrentSiteName.clear();
    }
    void cleanup() {
        if (IsLoggingFileOpen())
            CloseLoggingFile();
    }

    // F5 and F12 act once per press on any page, whatever control has the
    // key, with any shift state; the control still gets the key.
    void functionKeysOnEveryPage() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Site A"));
        Page& options = tb::GetPage(PageId::Options);
        Page& about = tb::GetPage(PageId::About);
        options.show();
        const QString noSite = QStringLiteral("Please select a site to connect first. ");
        const QString stillConnected =
            QStringLiteral("You are still connected to a site. Disconnect first !");

        // No site chosen: one warning, nothing else, and the box gets F5.
        KeyCounter box(options.cboSiteCMD1);
        QTest::keyClick(options.cboSiteCMD1, Qt::Key_F5);
        QCOMPARE(warnings(*fx.ui, noSite), 1);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(box.presses, 1);
        QVERIFY(!FTPS1().Connected());

        // A key held down repeats; only the press acts.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(options.txtLog, &repeat);
        QCOMPARE(fx.ui->messages.size(), 1);

        // Ctrl+F5 on the log pane connects to the chosen site.
        fx.choose(QStringLiteral("Site A"), 3);
        QTest::keyClick(options.txtLog, Qt::Key_F5, Qt::ControlModifier);
        QVERIFY2(FTPS1().Connected(),
                 qPrintable(fx.ui->messages.isEmpty() ? QString() : fx.ui->messages.back().text));
        QCOMPARE(fx.ui->messages.size(), 1);
        QVERIFY(fx.emulator.commandLog().contains(QStringLiteral("USER plain")));

        // Once connected, Shift+F5 on another page warns once.
        about.show();
        QTest::keyClick(about.txtExecutedCommands, Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(warnings(*fx.ui, stillConnected), 1);

        // Closing a page ends the program without a logoff.
        tbtest::ScriptedInteraction& ui = *fx.ui;
        about.close();
        QCOMPARE(ui.endRequests, 1);
        QVERIFY(FTPS1().Connected());
        QVERIFY(!fx.emulator.commandLog().contains(QStringLiteral("QUIT")));

        // Shift+F12 on the statistics page's frame disconnects.
        Page& statistics = tb::GetPage(PageId::SiteStatistics);
        statistics.show();
        QTest::keyClick(&statistics, Qt::Key_F12, Qt::ShiftModifier);
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(gCurrentSiteName, QString());
        // QUIT goes out, and nothing waits for the site to answer it.
        QTRY_VERIFY(fx.emulator.commandLog().contains(QStringLiteral("QUIT")));
        QCOMPARE(warnings(*fx.ui, stillConnected), 1);
    }

    // The log pane's menu: a right press opens it over a disabled, frozen
    // pane; each entry does its work; the pane is usable again afterwards.
    void logMenu_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("pickFolder");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("traced"); // the handler's line in the debug file
        QTest::newRow("closed") << -1 << false << "nothing"
                                << "";
        QTest::newRow("Copy") << 0 << false << "copied"
                              << "";
        QTest::newRow("Clear Log") << 2 << false << "cleared"
                                   << "mnuLogWindowClear_Click";
        QTest::newRow("Export Log") << 4 << true << "exported"
                                    << "mnuLogWindowExportLog_Click";
        QTest::newRow("Export Log, folder cancelled") << 4 << false << "nothing"
                                                      << "mnuLogWindowExportLog_Click";
    }
    void logMenu() {
        QFETCH(int, choice);
        QFETCH(bool, pickFolder);
        QFETCH(QString, outcome);
        QFETCH(QString, traced);
        tbtest::TempHome home;
        tbtest::ScriptedInteraction ui;
        QTemporaryDir folder;
        tb::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(5, 23, 7)); });
        const QList<Page*> pages = tb::AllPages();
        Page& page = tb::GetPage(PageId::TrialManagement);
        page.show();
        ClearLog();
        AddToLog(QStringLiteral("220 Qorvex ready\r\n"));
        AddExecutedCommands(QStringLiteral("SITE WHO"));
        const QString logBefore = tb::LogPanes::instance().logText();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTextCursor selection(page.txtLog->document());
        selection.movePosition(QTextCursor::End);
        selection.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        page.txtLog->setTextCursor(selection);

        // A left press opens nothing.
        QTest::mousePress(page.txtLog->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseRelease(page.txtLog->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(ui.menus.isEmpty());
        page.txtLog->setTextCursor(selection);

        bool frozen = false;
        ui.onPopupMenu = [&](const QStringList&) {
            frozen = !page.txtLog->isEnabled() && !page.txtLog->updatesEnabled();
        };
        ui.menuChoices.push_back(choice);
        ui.folders.push_back(pickFolder ? folder.path() : QString());
        gTraceOn = true;
        pressRight(page.txtLog);
        gTraceOn = false;
        const QString trace = QString::fromUtf8(home.read(QStringLiteral("debug_12_2026.log")));
        for (const char* handler :
             {"mnuLogWindowCopy_Click", "mnuLogWindowClear_Click", "mnuLogWindowExportLog_Click"})
            QCOMPARE(trace.contains(QLatin1String(" - ") + QLatin1String(handler)),
                     traced == QLatin1String(handler));

        QCOMPARE(ui.menus.size(), 1);
        QCOMPARE(ui.menus.front(), QStringList({"Copy", "-", "Clear Log", "-", "Export Log"}));
        QVERIFY(frozen);
        QVERIFY(page.txtLog->isEnabled());
        QVERIFY(page.txtLog->updatesEnabled());

        const QString exportName = QStringLiteral("Tollbrook_20261213_05_23_07.txt");
        const QString exported = folder.path() + QLatin1Char('/') + exportName;
        QCOMPARE(QApplication::clipboard()->text(), outcome == QLatin1String("copied")
                                                        ? QStringLiteral("220 Qorvex ready")
                                                        : QStringLiteral("before"));
        QCOMPARE(tb::LogPanes::instance().logText(),
                 outcome == QLatin1String("cleared") ? QString() : logBefore);
        for (Page* p : pages) {
            QCOMPARE(p->txtLog->toPlainText().isEmpty(), outcome == QLatin1String("cleared"));
            QVERIFY(
                p->txtExecutedCommands->toPlainText().endsWith(QStringLiteral("SITE WHO"))); // history stays
        }
        QCOMPARE(QFile::exists(exported), outcome == QLatin1String("exported"));
        if (choice == 4)
            QCOMPARE(ui.folderTitles,
                     QStringList{QStringLiteral("Select a location where to save the log file (") +
                                 exportName + QStringLiteral(")")});
        if (outcome == QLatin1String("exported")) {
            QFile file(exported);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), logBefore.toLatin1()); // CR LF line ends, no header
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.messages.front().title, QStringLiteral("Export succesful"));
        } else {
            QVERIFY(ui.messages.isEmpty());
        }
    }

    // Closed by its exit picture or by the system, a page runs the exit
    // sequence once: the log file is closed only for "Y" or an empty value.
    void exitSequence_data() {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<bool>("byExitPicture");
        QTest::addColumn<bool>("logClosed");
        QTest::newRow("Y, exit picture") << QByteArray("[APPL]\nTRACE_LOGGING=Y\n") << true << true;
        QTest::newRow("Y, closed") << QByteArray("[APPL]\nTRACE_LOGGING=Y\n") << false << true;
        QTest::newRow("empty") << QByteArray("[APPL]\nTRACE_LOGGING=\n") << false << true;
        QTest::newRow("key missing") << QByteArray("[APPL]\nDEBUG=N\n") << true << true;
        QTest::newRow("no settings file") << QByteArray() << false << true;
        QTest::newRow("N") << QByteArray("[APPL]\nTRACE_LOGGING=N\n") << true << false;
        QTest::newRow("y") << QByteArray("[APPL]\nTRACE_LOGGING=y\n") << false << false;
    }
    void exitSequence() {
        QFETCH(QByteArray, general);
        QFETCH(bool, byExitPicture);
        QFETCH(bool, logClosed);
        tbtest::TempHome home;
        tbtest::ScriptedInteraction ui;
        if (!general.isNull())
            home.write(QStringLiteral("INI/Tollbrook_General.ini"), general);
        OpenLoggingFile();
        QVERIFY(IsLoggingFileOpen());
        QStringList unloaded;
        tb::SetPageUnloadHandler([&](Page& p) {
            unloaded.append(p.objectName());
            QCOMPARE(ui.endRequests, 0); // the page is unloaded before the program ends
        });
        Page& page = tb::GetPage(PageId::MiscUserFunctions);
        page.show();
        if (byExitPicture) {
            QTest::mouseClick(page.imgExitWindow, Qt::LeftButton);
        } else {
            QVERIFY(page.close());
        }
        QCOMPARE(ui.endRequests, 1);
        QCOMPARE(unloaded, QStringList{QStringLiteral("frmMiscUserFunctions")});
        QVERIFY(!page.isVisible());
        QCOMPARE(IsLoggingFileOpen(), !logClosed);
        QVERIFY(ui.messages.isEmpty());
    }

    // The title label shows the version from the page's load on; the
    // connected-to label and the caption follow the chosen site once its
    // session is open.
    void captions_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no site") << ""
                                 << ""
                                 << "Tollbrook v1.0";
        QTest::newRow("site") << "Site A"
                              << "Connected to: Site A"
                              << "Tollbrook v1.0.0 [Connected to: Site A]";
        QTest::newRow("blanks and brackets") << " My [Site] (2) "
                                             << "Connected to:  My [Site] (2) "
                                             << "Tollbrook v1.0.0 [Connected to:  My [Site] (2) ]";
    }
    void captions() {
        QFETCH(QString, site);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        for (Page* page : tb::AllPages()) {
            QCOMPARE(page->lblWindowTitle->text(), QStringLiteral("v1.0"));
            QVERIFY(page->keyPreview);
        }
        ClearLog(); // the start banner, as after start-up, login and logout
        Page& page = tb::GetPage(PageId::MiscSiteFunctions);
        const auto noSession = qScopeGuard([] { SetSessionState(tb::SessionState::None); });
        gCurrentSiteName = site;
        // Chosen but not connected: nothing tells of the site.
        tb::ShowSiteNameInCaption(page);
        QCOMPARE(page.lblConnectedTo->text(), QString());
        SetSessionState(tb::SessionState::Open);
        tb::ShowSiteNameInCaption(page);
        QCOMPARE(page.lblConnectedTo->text(), label);
        QCOMPARE(page.windowTitle(), caption);

        // The site fields reset: the label empties, the caption stays until
        // the next log reset writes the banner again.
        gCurrentSiteName.clear();
        tb::ShowSiteNameInCaption(page);
        QCOMPARE(page.lblConnectedTo->text(), QString());
        QCOMPARE(page.windowTitle(), caption);
        ClearLog();
        QCOMPARE(page.windowTitle(), QStringLiteral("Tollbrook v1.0"));
    }

    // A press with any button on the title label moves the window with the
    // mouse; the two pictures minimise and exit.
    void titleBar_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void titleBar() {
        QFETCH(Qt::MouseButton, button);
        tbtest::ScriptedInteraction ui;
        Page& page = tb::GetPage(PageId::EditUser);
        QVERIFY(page.windowFlags().testFlag(Qt::FramelessWindowHint)); // Skin Mode
        page.move(100, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QPoint start = page.pos();
        QTest::mousePress(page.lblWindowTitle, button, {}, QPoint(10, 10));
        QTest::mouseMove(page.lblWindowTitle, QPoint(60, 40));
        QTest::mouseRelease(page.lblWindowTitle, button, {}, QPoint(60, 40));
        QCOMPARE(page.pos(), start + QPoint(50, 30));
        QTest::mouseMove(page.lblWindowTitle, QPoint(90, 15));
        QCOMPARE(page.pos(), start + QPoint(50, 30)); // released: it stays

        QTest::mouseClick(page.imgMinimizeWindow, Qt::LeftButton);
        QVERIFY(page.windowState().testFlag(Qt::WindowMinimized));
        QCOMPARE(ui.endRequests, 0);
        page.setWindowState(Qt::WindowNoState);
    }
};

QTEST_MAIN(TstPageFrame)
#include "tst_pageframe.moc"
