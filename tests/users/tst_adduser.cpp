// The add-user page against the Qorvex emulator: what it checks before
// sending, the pasted add line and IP list, the one SITE GADDUSER line, and
// the hand-over to the edit-user page.

#include "core/ftpscontrol.h"
#include "tests/users/userfixture.h"
#include "users/frmadduser.h"
#include "users/frmedituser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using tb::frmAddUser;
using tb::frmEditUser;
using tb::PageId;
using tbtest::Entries;
using tbtest::UserFixture;

namespace {

// Returns the edit-user page that the user page library registers; the tests reach it after Add
// User hands the new name over.
frmEditUser& edit() {
    return *tb::EditUserPage();
}

// Returns the add-user page from the same registry, so each test works on the one page instance
// that persists between tests.
frmAddUser& add() {
    return *tb::AddUserPage();
}

// Connects with the fixture's default site and logon. A false result lets QVERIFY end the test
// before any page is touched.
bool connectTo(UserFixture& fx) {
    return fx.connect();
}

} // namespace

class TstAddUser : public QObject {
    Q_OBJECT

private slots:
    // Registers the site, site-ops and user page libraries once, before any test. AddUserPage and
    // EditUserPage can only return pages after this.
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    // Runs before every test. The page object outlives each test, so its boxes are emptied by
    // hand, and the clipboard is cleared so the clipboard check sees only this test's copy.
    void init() {
        tbtest::ResetPages();
        QGuiApplication::clipboard()->clear();
        for (QLineEdit* b : {add().txtUserName, add().txtPassword, add().txtFullAddString, add().txtIPList})
            b->clear();
        // All ten IP boxes are cleared too, because parseLines fills every one of them.
        for (QLineEdit* ip : add().txtIP)
            ip->clear();
    }

    // Each row leaves exactly one required input bad and names the message the page must show for
    // it; every row's IP sits in a box other than the first.
    void addMessages_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("message");
        QTest::newRow("no user") << u""_s << u"pw"_s << u"Users"_s << u"1.2.3.4"_s << u"Please enter the username."_s;
        QTest::newRow("no password") << u"new"_s << u""_s << u"Users"_s << u"1.2.3.4"_s
                                     << u"Please enter a password."_s;
        QTest::newRow("no group chosen") << u"new"_s << u"pw"_s << u""_s << u"1.2.3.4"_s
                                         << u"Please select a group for the user."_s;
        // The combo's edit text reads "Nope" but no entry is chosen; this must be refused just
        // like an empty group.
        QTest::newRow("a group typed that the list lacks")
            << u"new"_s << u"pw"_s << u"Nope"_s << u"1.2.3.4"_s << u"Please select a group for the user."_s;
        QTest::newRow("no IP") << u"new"_s << u"pw"_s << u"Users"_s << u""_s << u"Please enter at least 1 IP."_s;
        QTest::newRow("user with a blank") << u"new one"_s << u"pw"_s << u"Users"_s << u"1.2.3.4"_s
                                           << u"The user name may not contain blanks or control characters."_s;
    }
    void addMessages() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, group);
        QFETCH(QString, ip);
        QFETCH(QString, message);
        UserFixture fx;
        QVERIFY(connectTo(fx));
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowAddUser(main);
        frmAddUser& p = add();
        // Checks that the page filled its group lists from the site before Save is pressed, so a
        // failure here points at the listing and not at the input checks.
        QCOMPARE(Entries(p.cboGroup), (QStringList{u"SiteOps"_s, u"trialNew"_s, u"Users"_s}));
        QCOMPARE(Entries(p.cboPrivateGroup), (QStringList{u"admins"_s, u"Secret"_s}));
        p.txtUserName->setText(user);
        p.txtPassword->setText(password);
        // For an empty or unknown group, findText gives -1; the name is then set as edit text, so
        // the page sees text with no chosen entry.
        p.cboGroup->setCurrentIndex(p.cboGroup->findText(group));
        if (p.cboGroup->currentIndex() < 0)
            p.cboGroup->setEditText(group);
        // The IP goes into the fourth box, so the "at least 1 IP" check has to look past the first
        // box.
        p.txtIP[3]->setText(ip);
        // mark() records how far the sent-line log has grown; sentSince(mark) then lists only the
        // lines this click sends.
        const qsizetype mark = fx.mark();
        QTest::mouseClick(p.cmdSaveNewUser, Qt::LeftButton);
        // A refused save must send nothing to the site.
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, message);
        QCOMPARE(fx.ui->messages[0].icon, tb::MsgIcon::Exclamation);
        // Both capitalisations of the title are accepted.
        QVERIFY(fx.ui->messages[0].title == u"Insufficient input"_s ||
                fx.ui->messages[0].title == u"Insufficient Input"_s);
    }

    // Both forms of a pasted add line and the IP list spread over the fields.
    void parseLines() {
        UserFixture fx;
        QVERIFY(connectTo(fx));
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowAddUser(main);
        frmAddUser& p = add();
        // Reads all ten IP boxes in order, so a single comparison covers every box.
        auto ips = [&p] {
            QStringList out;
            for (QLineEdit* ip : p.txtIP)
                out.append(ip->text());
            return out;
        };
        p.txtFullAddString->setText(u"site gadduser users joe pw1 1 2. 3.4 5.6. 7.8.9 a.b.c. x@1.2.3.4 h.example.com 9 10"_s);
        QTest::mouseClick(p.cmdParseFullAddString, Qt::LeftButton);
        QCOMPARE(p.cboGroup->currentText(), u"Users"_s);
        QCOMPARE(p.txtUserName->text(), u"joe"_s);
        QCOMPARE(p.txtPassword->text(), u"pw1"_s);
        const QStringList full = {u"*@1.*.*.*"_s, u"*@2.*.*.*"_s, u"*@3.4.*.*"_s, u"*@5.6.*.*"_s,
                                  u"*@7.8.9.*"_s, u"*@a.b.c.*"_s, u"x@1.2.3.4"_s, u"*@h.example.com.*"_s,
                                  u"*@9.*.*.*"_s, u"*@10.*.*.*"_s};
        QCOMPARE(ips(), full);
        // With ten masks, the boxes beyond the first rows must be shown.
        QVERIFY(p.txtIP[8]->isVisible());
        // Parsing again changes nothing; an empty IP list leaves the boxes alone.
        QTest::mouseClick(p.cmdParseFullAddString, Qt::LeftButton);
        QCOMPARE(ips(), full);
        QTest::mouseClick(p.cmdParseIPList, Qt::LeftButton);
        QCOMPARE(ips(), full);
        // An unknown group leaves none chosen.
        p.txtFullAddString->setText(u"SITE GADDUSER Nope joe pw1 1.2.3.4"_s);
        QTest::mouseClick(p.cmdParseFullAddString, Qt::LeftButton);
        QCOMPARE(p.cboGroup->currentIndex(), -1);
        // The plain form: user, password, then masks from IP 0.
        p.txtFullAddString->setText(u"SITE ADDUSER ann pw2 4.4.4.4"_s);
        QTest::mouseClick(p.cmdParseFullAddString, Qt::LeftButton);
        QCOMPARE(p.txtUserName->text(), u"ann"_s);
        QCOMPARE(p.txtPassword->text(), u"pw2"_s);
        QCOMPARE(p.txtIP[0]->text(), u"*@4.4.4.4"_s);
        // Only one mask word was given, so the boxes it does not reach keep their earlier text
        // rather than being cleared.
        QCOMPARE(p.txtIP[1]->text(), u"*@2.*.*.*"_s); // no word reached it
        // Eleven words: the eleventh is dropped.
        p.txtIPList->setText(u"1 2 3 4 5 6 7 8 9 10 11"_s);
        QTest::mouseClick(p.cmdParseIPList, Qt::LeftButton);
        QCOMPARE(ips(), (QStringList{u"*@1.*.*.*"_s, u"*@2.*.*.*"_s, u"*@3.*.*.*"_s, u"*@4.*.*.*"_s,
                                     u"*@5.*.*.*"_s, u"*@6.*.*.*"_s, u"*@7.*.*.*"_s, u"*@8.*.*.*"_s,
                                     u"*@9.*.*.*"_s, u"*@10.*.*.*"_s}));
        // None of these parses may raise a message box.
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // Add User sends one GADDUSER line; the new user can log on, and with
    // AUTO_SWITCH_EDITUSER the edit-user page shows it.
    void addUser() {
        UserFixture fx;
        // The settings file is written before connecting, so the page reads both switches: switch
        // to edit-user after a save, and copy the name to the clipboard.
        fx.home->write(u"INI/Tollbrook_General.ini"_s,
                       "[APPL]\nAUTO_SWITCH_EDITUSER=y\nAUTOCOPY_USERNAME_CLIPBOARD=Y\n");
        QVERIFY(connectTo(fx));
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowAddUser(main);
        frmAddUser& p = add();
        QTest::keyClicks(p.txtUserName, u"newbie"_s);
        QTest::keyClicks(p.txtPassword, u"pw123"_s);
        p.cboGroup->setCurrentIndex(p.cboGroup->findText(u"Users"_s));
        QTest::keyClicks(p.txtIP[0], u"10.1"_s);
        QTest::keyClicks(p.txtIP[9], u"ident@192.168.0.1"_s);
        const qsizetype mark = fx.mark();
        QTest::mouseClick(p.cmdSaveNewUser, Qt::LeftButton);
        // The second line is the edit-user fetch that AUTO_SWITCH_EDITUSER starts for the new
        // name.
        QCOMPARE(fx.sentSince(mark),
                 (QStringList{u"SITE GADDUSER Users newbie pw123 *@10.1.*.* ident@192.168.0.1"_s,
                              u"SITE USER newbie"_s}));
        // The log shows the password as eight asterisks and never as its text.
        QVERIFY(tb::LogPanes::instance().logText().contains(u"SITE GADDUSER Users newbie ******** "_s));
        QVERIFY(!tb::LogPanes::instance().logText().contains(u"pw123"_s));
        // The fields keep their text; the add-user page stays shown.
        QCOMPARE(p.txtUserName->text(), u"newbie"_s);
        QVERIFY(p.isVisible());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"newbie"_s);
        QCOMPARE(edit().cboEditUsername->currentText(), u"newbie"_s);
        QCOMPARE(edit().fetchedUser(), u"newbie"_s);
        QCOMPARE(edit().txtEditUserIP[0]->text(), u"*@10.1.*.*"_s);
        QCOMPARE(edit().txtEditUserIP[1]->text(), u"ident@192.168.0.1"_s);
        // The emulator records the logged-on operator as the user who added the account.
        QCOMPARE(edit().lblEditUserAddedBy->text(), u"siteop"_s);
        QCOMPARE(Entries(edit().lstAvailablePublicGroupsMemberOf), QStringList{u"Users"_s});
        // Logging on over a plain connection with the new credentials proves the emulator holds
        // the account.
        tb::FtpsControl c;
        c.setRemoteHost(u"127.0.0.1"_s);
        c.setRemotePort(fx.emulator.port());
        c.setUser(u"newbie"_s);
        c.setPassword(u"pw123"_s);
        c.setSSLStartMode(tb::FtpsControl::SslNone);
        c.setTimeout(10);
        c.Logon();
        QVERIFY(c.Connected());
        c.Logoff();
        // The same name again: the site refuses it, the page says nothing more.
        QTest::mouseClick(p.cmdSaveNewUser, Qt::LeftButton);
        QVERIFY(tb::LogPanes::instance().logText().contains(u"User newbie already exists."_s));
        QVERIFY(fx.ui->messages.isEmpty());
    }

    void addUserTabOrder() {
        frmAddUser& p = add();
        // The IP boxes are tabbed column by column: the even boxes first, then the odd ones.
        const QList<QWidget*> expected = {p.txtUserName, p.txtPassword, p.cboGroup, p.cboPrivateGroup,
                                          p.txtIP[0], p.txtIP[2], p.txtIP[4], p.txtIP[6], p.txtIP[8],
                                          p.txtIP[1], p.txtIP[3], p.txtIP[5], p.txtIP[7], p.txtIP[9],
                                          p.cmdSaveNewUser, p.txtIPList, p.cmdParseIPList, p.txtFullAddString,
                                          p.cmdParseFullAddString};
        // For each pair, the focus chain is walked from the earlier widget, skipping widgets that
        // take no tab focus, until the next tab stop is found.
        for (int i = 1; i < expected.size(); ++i) {
            QWidget* next = expected[i - 1]->nextInFocusChain();
            while (next && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            // Editable combos hand the focus chain to their line edit.
            if (next && next->parentWidget() == expected[i - 1])
                for (next = next->nextInFocusChain(); next && !(next->focusPolicy() & Qt::TabFocus);)
                    next = next->nextInFocusChain();
            // Either the expected widget itself or a child of it counts; the message names both
            // ends of any wrong hop.
            QVERIFY2(next == expected[i] || (next && next->parentWidget() == expected[i]),
                     qPrintable(expected[i - 1]->objectName() + u" -> "_s + (next ? next->objectName() : u"none"_s)));
        }
    }
};

// Creates the application object that the widgets need, and runs every private slot as a test.
QTEST_MAIN(TstAddUser)
#include "tst_adduser.moc"
