// The command line of every page and the second one of the browser and
// add-user pages, against the Qorvex emulator.

#include "core/logpanes.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using tb::Page;
using tb::PageId;

namespace {

// Lists every item text of the box in order, so a test can compare a box's whole history at once.
QStringList entries(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}

// The first box is the page's cboSiteCMD1 field; the second is asked for only on the browser and
// add-user pages in these tests.
QComboBox* commandBox(Page& page, bool second) {
    return second ? page.secondCommandBox() : page.cboSiteCMD1;
}

QPushButton* executeButton(Page& page, bool second) {
    return second ? page.secondCommandButton() : page.cmdSiteCmdExecute1;
}

} // namespace

// One emulator session serves every test function, made and connected once in initTestCase; each
// check notes the command log's size before an action to see only what that action sent.
class TstCommandLine : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::SessionFixture> fx;

    // The commands the site received since the given count.
    QStringList receivedSince(qsizetype count) const { return fx->emulator.commandLog().mid(count); }

private slots:
    void initTestCase() {
        // The page libraries are registered before the fixture is made, so the pages the tests
        // fetch can be built.
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        fx = std::make_unique<tbtest::SessionFixture>();
        QVERIFY(fx->startEmulator());
        fx->saveSite(QStringLiteral("Cmd"));
        fx->choose(QStringLiteral("Cmd"), 3);
        // The site is saved and chosen before ConnectToSite reads gCurrentSiteName; if no session
        // opens, the check below ends the whole test case.
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
    }
    void cleanupTestCase() { fx.reset(); }
    // Runs before each test function and each data row, so console state from one row does not
    // carry into the next.
    void init() { tbtest::ResetConsole(); }

    // What is typed and what the site receives: "SITE " goes in front unless
    // the text begins with SITE in any letter case; nothing is trimmed.
    void sendsTypedText_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        const int requests = int(PageId::SiteRequests);
        // An empty text sends nothing; the test then checks that the history and the box stay
        // untouched.
        QTest::newRow("empty") << requests << false << ""
                               << "";
        QTest::newRow("who") << requests << false << "who"
                             << "SITE who";
        QTest::newRow("site who") << requests << false << "site who"
                                  << "site who";
        QTest::newRow("SITE who") << requests << false << "SITE who"
                                  << "SITE who";
        QTest::newRow("Site Who") << int(PageId::About) << false << "Site Who"
                                  << "Site Who";
        // Nothing is trimmed: a leading blank means the text does not begin with SITE, so the
        // prefix goes in front with two blanks after it.
        QTest::newRow("leading blank") << requests << false << " site who"
                                       << "SITE  site who";
        QTest::newRow("SIT") << requests << false << "SIT"
                             << "SITE SIT";
        QTest::newRow("SITE alone") << requests << false << "SITE"
                                    << "SITE";
        // Beginning with SITE is enough, even with no blank after it: SITEWHO goes as typed.
        QTest::newRow("SITEWHO") << requests << false << "SITEWHO"
                                 << "SITEWHO";
        QTest::newRow("statistics page") << int(PageId::SiteStatistics) << false << "who"
                                         << "SITE who";
        QTest::newRow("browser, second box") << int(PageId::FileSystemBrowser) << true << "who"
                                             << "SITE who";
        QTest::newRow("add user, second box") << int(PageId::AddUser) << true << "help"
                                              << "SITE help";
        QTest::newRow("add user, second box empty") << int(PageId::AddUser) << true << ""
                                                    << "";
    }
    // Types the row's text into a cleared box and clicks Execute, then checks the emulator, both
    // log panes and the box's list.
    void sendsTypedText() {
        QFETCH(int, page);
        QFETCH(bool, second);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Page& p = tb::GetPage(PageId(page));
        QComboBox* box = commandBox(p, second);
        QVERIFY(box);
        box->clear();
        box->setEditText(typed);
        // Logging is turned off before the click so that the check after it proves the click turns
        // it back on.
        gLogEnabled = false;
        const qsizetype before = fx->emulator.commandLog().size();
        const QString historyBefore = tb::LogPanes::instance().historyText();

        executeButton(p, second)->click();

        QVERIFY(gLogEnabled); // on, even when nothing is sent
        QCOMPARE(box->currentText(), typed);
        QVERIFY(!QApplication::overrideCursor());
        // With nothing sent, the site, the history pane and the box's list must all be unchanged.
        if (sent.isEmpty()) {
            QCOMPARE(receivedSince(before), QStringList());
            QCOMPARE(tb::LogPanes::instance().historyText(), historyBefore);
            QCOMPARE(box->count(), 0);
            return;
        }
        QCOMPARE(receivedSince(before), QStringList{sent});
        // The history pane gains exactly the sent line with its CR LF, appended to what it held.
        QCOMPARE(tb::LogPanes::instance().historyText(), historyBefore + sent + QStringLiteral("\r\n"));
        QVERIFY(tb::LogPanes::instance().logText().contains(sent +
                                                            QStringLiteral("\r\n"))); // the trail in the pane
        QCOMPARE(entries(box), QStringList{typed}); // as typed, without the added prefix
    }

    // Each box keeps the texts sent from it once, in the order first sent,
    // comparing exactly; the boxes of a page keep separate lists.
    void historyWithoutDuplicates() {
        Page& page = tb::GetPage(PageId::AddUser);
        QComboBox* first = page.cboSiteCMD1;
        QComboBox* second = page.secondCommandBox();
        first->clear();
        second->clear();
        // Seven sends, four kept: repeats of who and site who are dropped, while "who " with its
        // trailing blank is new and SITE who differs by case.
        const QStringList typed = {"who", "site who", "who", "SITE who", "site who", "who ", "who"};
        for (const QString& text : typed) {
            first->setEditText(text);
            page.cmdSiteCmdExecute1->click();
        }
        QCOMPARE(entries(first), QStringList({"who", "site who", "SITE who", "who "}));
        QCOMPARE(second->count(), 0);

        // A text picked from the list and sent again adds nothing.
        first->setCurrentIndex(1);
        page.cmdSiteCmdExecute1->click();
        QCOMPARE(first->count(), 4);

        // The second box's list starts empty and grows on its own; the first box keeps its four.
        second->setEditText(QStringLiteral("help"));
        page.secondCommandButton()->click();
        QCOMPARE(entries(second), QStringList{"help"});
        QCOMPARE(first->count(), 4);
    }

    // Enter presses the page's Execute button, also while typing in the
    // second box, so the first box's text is sent; the second box sends
    // only through its own button.
    void enterPressesTheDefaultButton_data() {
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("first box filled") << "idle" << QStringList{"SITE idle"};
        QTest::newRow("first box empty") << "" << QStringList();
    }
    void enterPressesTheDefaultButton() {
        QFETCH(QString, firstText);
        QFETCH(QStringList, received);
        Page& page = tb::GetPage(PageId::FileSystemBrowser);
        page.show();
        page.activateWindow();
        // The page must be the active window for the key clicks below to reach the focused box.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.cboSiteCMD1->clear();
        page.cboSiteCMD1->setEditText(firstText);
        QComboBox* second = page.secondCommandBox();
        second->clear();
        second->clearEditText();
        second->setFocus();
        const qsizetype before = fx->emulator.commandLog().size();
        QTest::keyClicks(second, QStringLiteral("groups"));
        QTest::keyClick(second, Qt::Key_Return);
        // The typed text stays in the second box and is neither sent nor added to its list.
        QCOMPARE(second->currentText(), QStringLiteral("groups"));
        QCOMPARE(receivedSince(before), received);
        QCOMPARE(second->count(), 0);
        // The first box gains its one entry only when a text was sent, which received.size()
        // counts as 1 or 0.
        QCOMPARE(page.cboSiteCMD1->count(), received.size());
    }

    // Enter on a focused check box or option button does not toggle it: it
    // presses the default button, Execute. A focused push button is pressed.
    void enterOnFocusedButtons_data() {
        QTest::addColumn<QString>("kind"); // what has the focus
        QTest::addColumn<QStringList>("received");
        QTest::newRow("check box") << u"check box"_s << QStringList{u"SITE idle"_s};
        QTest::newRow("option button") << u"option button"_s << QStringList{u"SITE idle"_s};
        QTest::newRow("push button") << u"push button"_s << QStringList();
    }
    void enterOnFocusedButtons() {
        QFETCH(QString, kind);
        QFETCH(QStringList, received);
        Page& page = tb::GetPage(PageId::Options);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.cboSiteCMD1->clear();
        page.cboSiteCMD1->setEditText(u"idle"_s);

        QAbstractButton* focused = nullptr;
        std::unique_ptr<QAbstractButton> made;
        if (kind == QLatin1String("check box")) {
            // The check box is the Options page's own; the other two kinds are made for this test
            // and deleted with made.
            focused = page.contentFrame()->findChild<QCheckBox*>(u"chkSoundEffects"_s);
        } else if (kind == QLatin1String("option button")) {
            made = std::make_unique<QRadioButton>(u"Option"_s, page.contentFrame());
            // Taken out of auto-exclusion so its checked state depends on no other option button
            // in the frame.
            made->setAutoExclusive(false);
            focused = made.get();
        } else {
            made = std::make_unique<QPushButton>(u"Other"_s, page.contentFrame());
            focused = made.get();
        }
        QVERIFY(focused);
        focused->show();
        focused->setFocus();
        // Focus may arrive after the call, so the comparison is retried until the focused button
        // is the page's focus widget.
        QTRY_COMPARE(page.focusWidget(), focused);
        // Kept to show that Enter leaves the check box or option button as it was.
        const bool checked = focused->isChecked();
        int clicks = 0;
        connect(focused, &QAbstractButton::clicked, this, [&] { ++clicks; });
        const qsizetype before = fx->emulator.commandLog().size();
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(focused->isChecked(), checked);
        QCOMPARE(receivedSince(before), received);
        // Only the push button is clicked by Enter; the other two leave the press to Execute,
        // which sends the first box's idle.
        QCOMPARE(clicks, kind == QLatin1String("push button") ? 1 : 0);
        QVERIFY(page.cmdSiteCmdExecute1->isDefault());
    }
};

// Creates the application the widgets need and runs the private slots; the moc include serves the
// Q_OBJECT class in this file.
QTEST_MAIN(TstCommandLine)
#include "tst_commandline.moc"
