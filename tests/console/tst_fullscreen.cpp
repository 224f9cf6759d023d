// Skin Mode and Window Mode: the skinned page keeps its design geometry,
// the plain window is laid out to its size and coloured like the log pane.
// TB_SCREENSHOT_DIR=<folder> saves two pages in each mode there.

#include "core/logpanes.h"
#include "core/siterecords.h"
#include "platform/flexgrid.h"
#include "shell/caption.h"
#include "shell/fullscreen.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "siteops/registration.h"
#include "tests/support/console.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using tb::Page;
using tb::PageId;

namespace {

constexpr int kTw = 15; // twips per pixel

// The pixel a twips value lands on.
int px(double twips) {
    return int(std::lround(twips / kTw));
}

QMap<QString, QRect> frameGeometry(Page& page) {
    QMap<QString, QRect> g;
    for (QWidget* w : page.findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            g.insert(w->objectName(), w->geometry());
    return g;
}

void screenshot(Page& page, const QString& name) {
    const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(page.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void fillForLooking() {
    ClearLog();
    AddToLog(QStringLiteral("Connecting ...\r\n"));
    AddToLog(QStringLiteral("220 Qorvex FTP server ready\r\nUSER siteop\r\n331 Password required for siteop\r\n"
                            "PASS ********\r\n230 User siteop logged in\r\nSITE WHO\r\n200- 1 user online\r\n"
                            "200 Command successful\r\n"));
    AddExecutedCommands(QString());
    AddExecutedCommands(QStringLiteral("SITE WHO"));
    AddExecutedCommands(QStringLiteral("SITE USERS"));
}

} // namespace

class TstFullScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSiteOpsPages}); }
    void init() { tbtest::ResetConsole(); }

    // Skin Mode: a borderless skinned window; neither a resize nor an
    // activation moves anything.
    void skinModeKeepsTheDesign_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("site manager") << int(PageId::SiteManagement);
        QTest::newRow("browser") << int(PageId::FileSystemBrowser);
    }
    void skinModeKeepsTheDesign() {
        QFETCH(int, page);
        Page& p = tb::GetPage(PageId(page));
        fillForLooking();
        gCurrentSiteName = QStringLiteral("Site A");
        tb::ShowSiteNameInCaption(p);
        gCurrentSiteName.clear();
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QVERIFY(p.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(p.ShapedForm1->transparent());
        QCOMPARE(p.size(), QSize(tb::kSkinWidth, tb::kSkinHeight));
        screenshot(p, QStringLiteral("skin-") + p.objectName());
        const QMap<QString, QRect> before = frameGeometry(p);
        QCOMPARE(before.value(QStringLiteral("lblWindowTitle")), QRect(434, 13, 267, 21));
        QCOMPARE(before.value(QStringLiteral("cboSiteCMD1")), QRect(82, 272, 581, 21));
        p.resize(1280, 900);
        p.Form_Activate();
        p.resize(640, 480);
        QCOMPARE(frameGeometry(p), before);
        QVERIFY(p.imgExitWindow->isVisible());
        QVERIFY(p.hasBackgroundPicture());
    }

    // Window Mode: a plain window; every resize places the frame from the
    // window's size.
    void windowModePlacesTheFrame_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QSize>("size");
        QTest::newRow("requests") << int(PageId::SiteRequests) << "fraSiteRequests" << QSize(1280, 900);
        QTest::newRow("trial page") << int(PageId::TrialManagement) << "fraSiteStatistics" << QSize(1400, 1000);
        QTest::newRow("welcome page") << int(PageId::MainNew) << "fraWelcome" << QSize(1280, 900);
    }
    void windowModePlacesTheFrame() {
        QFETCH(int, page);
        QFETCH(QString, content);
        QFETCH(QSize, size);
        gFullScreen = true;
        Page& p = tb::GetPage(PageId(page));
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QVERIFY(!p.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!p.ShapedForm1->transparent());
        QVERIFY(!p.hasBackgroundPicture());
        QVERIFY(!p.imgExitWindow->isVisible());
        QVERIFY(!p.imgMinimizeWindow->isVisible());
        QVERIFY(!p.lblWindowTitle->isVisible());

        p.resize(size);
        QTRY_COMPARE(p.size(), size);
        const double W = p.frameGeometry().width() * kTw, H = p.frameGeometry().height() * kTw;
        const int innerW = size.width(), innerH = size.height();
        QWidget* frame = p.findChild<QWidget*>(content);
        QVERIFY(frame);

        QCOMPARE(p.PVOutlookBar1->pos(), QPoint(0, 0));
        QCOMPARE(p.txtExecutedCommands->geometry(), QRect(0, px(innerH * kTw - 141 * kTw - 5), 246, 141));
        QCOMPARE(p.txtExecutedCommands->frameShape(), QFrame::Box);
        QCOMPARE(p.lblExecutedCommandLog->geometry(), QRect(0, p.txtExecutedCommands->y() - 19, 246, 19));
        QVERIFY(p.lblExecutedCommandLog->autoFillBackground());
        QCOMPARE(p.PVOutlookBar1->height(), px(p.lblExecutedCommandLog->y() * kTw - 10));
        const int right = px(246 * kTw + 10);
        const int width = px(innerW * kTw - 246 * kTw - 15);
        QCOMPARE(frame->geometry(), QRect(right, 0, width, 345));
        QCOMPARE(p.fraLog->geometry(),
                 QRect(right, px(345 * kTw + 5), width, px(innerH * kTw - p.fraLog->y() * kTw - 5)));
        const double logTop = p.fraLog->y() * kTw, logLeft = p.fraLog->x() * kTw;
        if (!p.cboSiteCMD1) {
            QCOMPARE(p.txtLog->geometry(), QRect(8, 14, px(W - logLeft - 4000), px(H - logTop - 5800)));
            return;
        }
        QCOMPARE(p.txtLog->geometry(), QRect(8, 14, px(W - logLeft - 4000), px(H - logTop - 6200)));
        const int cboTop = px(H - 6250);
        QCOMPARE(p.cboSiteCMD1->y(), cboTop);
        QCOMPARE(p.lblSiteCommand->y(), px(cboTop * kTw + 40));
        QCOMPARE(p.cmdSiteCmdExecute1->pos(), QPoint(px(W - 5210), px(cboTop * kTw - 30)));
        QCOMPARE(p.cboSiteCMD1->geometry(),
                 QRect(82, cboTop, px(p.cmdSiteCmdExecute1->x() * kTw - 82 * kTw - 50), p.cboSiteCMD1->height()));

        // Activation lays the page out again, from its current sizes.
        p.txtExecutedCommands->move(40, 40);
        p.Form_Activate();
        QCOMPARE(p.txtExecutedCommands->pos(), QPoint(0, px(innerH * kTw - 141 * kTw - 5)));
    }

    // Window Mode turned on while a skinned page is on screen: its next
    // resize makes it a plain window, still on screen, laid out.
    void skinTurnedOffOnScreen() {
        Page& p = tb::GetPage(PageId::About);
        p.show();
        QVERIFY(p.windowFlags().testFlag(Qt::FramelessWindowHint));
        gFullScreen = true;
        p.resize(1200, 800);
        QTRY_VERIFY(!p.windowFlags().testFlag(Qt::FramelessWindowHint));
        QTRY_VERIFY(p.isVisible());
        QCOMPARE(p.PVOutlookBar1->pos(), QPoint(0, 0));
        QVERIFY(!p.imgExitWindow->isVisible());
    }

    // A page the tray icon stands for (a tool window, without a taskbar
    // entry) stays one when Window Mode changes its frame.
    void toolWindowStaysTool() {
        Page& p = tb::GetPage(PageId::MiscUserFunctions); // still skinned
        p.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        p.show();
        gFullScreen = true;
        tb::ArrangeFullScreenLayout(&p);
        QTRY_VERIFY(!p.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(p.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QTRY_VERIFY(p.isVisible());
        p.hide();
        p.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    }

    // The welcome page's log pane is 400 twips taller than another page's
    // in the same window.
    void welcomePaneIsTaller() {
        gFullScreen = true;
        Page& welcome = tb::GetPage(PageId::MainNew);
        Page& other = tb::GetPage(PageId::Options);
        for (Page* p : {&welcome, &other}) {
            p->show();
            p->resize(1300, 950);
            QTRY_COMPARE(p->size(), QSize(1300, 950));
        }
        QVERIFY(std::abs((welcome.txtLog->height() - other.txtLog->height()) * kTw - 400) < kTw);
    }

    // A step that fails is skipped and the next one runs: a page too small
    // for its log pane keeps the pane's height and still places the rest;
    // a form unknown to the layout, missing controls, gets what applies.
    void failingStepsAreSkipped() {
        gFullScreen = true;
        Page& p = tb::GetPage(PageId::MiscSiteFunctions);
        p.show();
        p.resize(900, 560);
        QTRY_COMPARE(p.size(), QSize(900, 560));
        QCOMPARE(p.txtLog->height(), 253); // the formula gives less than nothing
        QCOMPARE(p.cboSiteCMD1->y(), px(p.frameGeometry().height() * kTw - 6250));

        QWidget form;
        form.setObjectName(QStringLiteral("frmUnknown"));
        auto* content = new QFrame(&form);
        content->setObjectName(QStringLiteral("fraUnknown"));
        content->setGeometry(300, 40, 500, 300);
        auto* log = new QFrame(&form);
        log->setObjectName(QStringLiteral("fraLog"));
        log->setGeometry(300, 350, 500, 200);
        auto* pane = new QPlainTextEdit(log);
        pane->setObjectName(QStringLiteral("txtLog"));
        pane->setGeometry(8, 14, 400, 100);
        form.resize(1000, 800);
        tb::ArrangeFullScreenLayout(&form);
        QCOMPARE(content->geometry(), QRect(300, 40, 500, 300)); // no row names this form
        QCOMPARE(log->geometry(), QRect(300, 350, 500, px(800 * kTw - 350 * kTw - 5)));
        QCOMPARE(pane->height(), px(form.frameGeometry().height() * kTw - 350 * kTw - 6200));
        QCOMPARE(form.palette().color(QPalette::Window), tb::WinColor(gLogBackColor));
    }

    // The browser's grid takes the window's width, and its columns follow.
    void browserGridFollowsTheWidth() {
        gFullScreen = true;
        Page& p = tb::GetPage(PageId::FileSystemBrowser);
        auto* grid = p.findChild<tb::FlexGrid*>(QStringLiteral("lvwListing"));
        QVERIFY(grid);
        p.show();
        p.resize(1500, 900);
        QTRY_COMPARE(p.size(), QSize(1500, 900));
        const double W = p.frameGeometry().width() * kTw;
        QCOMPARE(grid->width(), px(W - p.fraLog->x() * kTw - 3950));
        const double L = grid->width() * kTw;
        QCOMPARE(grid->colWidth(2), int(std::lround(L / 5 + 3400)));
        QCOMPARE(grid->colWidth(7), int(std::lround(L / 5 - 1200)));
        QCOMPARE(grid->colWidth(0), 0);
        auto* button = p.findChild<QPushButton*>(QStringLiteral("cmdSiteCmdExecute"));
        auto* box = p.findChild<QComboBox*>(QStringLiteral("cboSiteCMD"));
        QCOMPARE(button->x(), px(W - 5210));
        QCOMPARE(box->width(), px(button->x() * kTw - box->x() * kTw - 50));
    }

    // The colours by kind of control; the log pane and text boxes keep theirs.
    void colours() {
        Page& p = tb::GetPage(PageId::Options);
        p.show();
        const QColor paneBack = p.txtLog->palette().color(QPalette::Base);
        auto* label = new QLabel(QStringLiteral("caption"), p.contentFrame());
        auto* box = new QCheckBox(QStringLiteral("box"), p.contentFrame());
        auto* edit = new QLineEdit(p.contentFrame());
        const QColor editBack = edit->palette().color(QPalette::Base);

        gLogBackColor = 0x00336699; // red 0x99, green 0x66, blue 0x33
        gLogForeColor = 0x0000ffff; // yellow
        tb::ApplyFormColors(&p);    // Skin Mode: nothing
        QVERIFY(label->palette().color(QPalette::WindowText) != QColor(0xff, 0xff, 0));

        gFullScreen = true;
        tb::ApplyFormColors(&p);
        const QColor back(0x99, 0x66, 0x33), fore(0xff, 0xff, 0);
        QCOMPARE(p.palette().color(QPalette::Window), back);
        QCOMPARE(p.txtExecutedCommands->palette().color(QPalette::Base), back);
        QCOMPARE(label->palette().color(QPalette::WindowText), fore);
        QCOMPARE(box->palette().color(QPalette::Window), back);
        QCOMPARE(box->palette().color(QPalette::WindowText), fore);
        QCOMPARE(p.contentFrame()->palette().color(QPalette::Window), back);
        QCOMPARE(p.fraLog->palette().color(QPalette::WindowText), fore);
        QCOMPARE(p.PVOutlookBar1->palette().color(QPalette::Window), back);
        QCOMPARE(p.lblExecutedCommandLog->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(edit->palette().color(QPalette::Base), editBack);
        QCOMPARE(p.txtLog->palette().color(QPalette::Base), paneBack);

        tb::FlexGrid* grid = tb::GetPage(PageId::FileSystemBrowser).findChild<tb::FlexGrid*>();
        tb::ApplyFormColors(&tb::GetPage(PageId::FileSystemBrowser));
        QCOMPARE(grid->palette().color(QPalette::Base), back);
        delete label;
        delete box;
        delete edit;
    }

    // For looking at: two pages in Window Mode, in the default colours.
    void windowModeScreenshots() {
        if (qEnvironmentVariable("TB_SCREENSHOT_DIR").isEmpty())
            QSKIP("TB_SCREENSHOT_DIR is not set");
        gFullScreen = true;
        fillForLooking();
        for (PageId id : {PageId::SiteManagement, PageId::AddUser}) {
            Page& p = tb::GetPage(id);
            p.show();
            p.resize(1280, 900);
            QTRY_COMPARE(p.size(), QSize(1280, 900));
            screenshot(p, QStringLiteral("window-") + p.objectName());
        }
    }
};

QTEST_MAIN(TstFullScreen)
#include "tst_fullscreen.moc"
