// What the pages do once the operator disconnected, and when the connection
// is lost in the middle of a fetch, against the Qorvex emulator: nothing
// reaches the site, the operator is told once, no list reads as empty.

#include "core/logpanes.h"
#include "core/replytext.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmmiscsitefunctions.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "siteops/frmsitestatistics.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/shell/shellfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/frmadduser.h"
#include "users/frmmiscuserfunctions.h"
#include "users/registration.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;

namespace {

// Replies without colour codes: the login asks nothing.
const QJsonObject kPlainReplies{{u"colour"_s, u"never"_s}};

// Looks the page up by id and casts it to the form type without a runtime check, so the type named
// must be the one that id's page really is.
template <typename T> T& page(PageId id) {
    return static_cast<T&>(tb::GetPage(id));
}

// The data rows carry these values as ints and act casts them back, so each row's int must stay a
// value of this enum.
enum Action { ListUsers, DeleteUser, AddUser, Export, Nuke, WhoIsOnline, Request, Statistics, MiscCommand, CommandLine };

// Does one action as an operator would: it fills the fields the action reads, then clicks its
// button. The exception is Nuke, which calls the browser page's menu handler directly.
void act(Action action) {
    switch (action) {
    case ListUsers: QTest::mouseClick(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cmdListUsers, Qt::LeftButton); break;
    case DeleteUser: {
        auto& p = page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions);
        // Appends "plain" and selects the last entry, so the delete always targets that name
        // whatever the combo already held.
        p.cboMiscUserCmdUsername->addItem(u"plain"_s);
        p.cboMiscUserCmdUsername->setCurrentIndex(p.cboMiscUserCmdUsername->count() - 1);
        QTest::mouseClick(p.cmdDeleteUser, Qt::LeftButton);
        break;
    }
    case AddUser: {
        auto& p = page<tb::frmAddUser>(PageId::AddUser);
        p.txtUserName->setText(u"newbie"_s);
        QTest::mouseClick(p.cmdSaveNewUser, Qt::LeftButton);
        break;
    }
    case Export: QTest::mouseClick(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cmdCreateUserlist, Qt::LeftButton); break;
    case Nuke: tb::FileSystemBrowserPage().mnuHiddenMenuNukeDir_Click(); break;
    case WhoIsOnline:
        QTest::mouseClick(page<tb::frmOnlineSiteFunctions>(PageId::OnlineSiteFunctions).cmdOnlSiteFunc_UpdateList,
                          Qt::LeftButton);
        break;
    case Request: {
        auto& p = page<tb::frmSiteRequests>(PageId::SiteRequests);
        p.txtAddRequest->setText(u"some release"_s);
        QTest::mouseClick(p.cmdAddRequest, Qt::LeftButton);
        break;
    }
    case Statistics: QTest::mouseClick(page<tb::frmSiteStatistics>(PageId::SiteStatistics).cmdWeekUL, Qt::LeftButton); break;
    case MiscCommand:
        QTest::mouseClick(page<tb::frmMiscSiteFunctions>(PageId::MiscSiteFunctions).cmdMiscSiteCommands_SiteHelp,
                          Qt::LeftButton);
        break;
    case CommandLine: {
        // Reached through the base tb::Page with no cast, because the command-line combo and its
        // execute button are members of tb::Page.
        tb::Page& p = tb::GetPage(PageId::MiscSiteFunctions);
        p.cboSiteCMD1->setEditText(u"who"_s);
        QTest::mouseClick(p.cmdSiteCmdExecute1, Qt::LeftButton);
        break;
    }
    }
}

} // namespace

class TstSessionTruth : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::SessionFixture> fx;

    void connect() {
        // Rows and tests share one fixture, so an open session is reused. After a row's F12,
        // SiteConnected is false and the next call logs on again.
        if (SiteConnected())
            return;
        fx->choose(u"Truth"_s, 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
    }

private slots:
    // The page libraries are registered before any page is built. The emulator is started and the
    // site saved once for the whole class; the siteop account is the one that may list who is
    // online.
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        fx = std::make_unique<tbtest::SessionFixture>();
        QVERIFY(fx->startEmulator());
        fx->saveSite(u"Truth"_s, u"siteop"_s, u"s3cret"_s); // may list who is online
    }
    void cleanupTestCase() { fx.reset(); }
    // Runs before every row. Restoring plain replies keeps a switch set by dropMidWhoIsOnline from
    // reaching the next test.
    void init() {
        tbtest::ResetConsole();
        fx->ui->messages.clear();
        fx->emulator.setSwitches(kPlainReplies);
    }

    // After F12 each page action that needs a site sends nothing and shows
    // the one message once; the history stays as it was, and no file is
    // written.
    void actionsAfterDisconnect_data() {
        QTest::addColumn<int>("action");
        QTest::newRow("user list") << int(ListUsers);
        QTest::newRow("delete user") << int(DeleteUser);
        QTest::newRow("add user") << int(AddUser);
        QTest::newRow("export") << int(Export);
        QTest::newRow("nuke") << int(Nuke);
        QTest::newRow("who's online") << int(WhoIsOnline);
        QTest::newRow("request") << int(Request);
        QTest::newRow("statistics") << int(Statistics);
        QTest::newRow("misc command") << int(MiscCommand);
        QTest::newRow("command line") << int(CommandLine);
    }
    void actionsAfterDisconnect() {
        QFETCH(int, action);
        connect();
        // The statistics page is shown alone and gets the F12 key, which ends the session; the two
        // checks below confirm it.
        tb::Page& shown = tb::GetPage(PageId::SiteStatistics);
        tbtest::ShowOnly(shown);
        QTest::keyClick(&shown, Qt::Key_F12);
        QVERIFY(!FTPS1().Connected());
        QVERIFY(!SiteConnected());
        // Anything the key queued runs first, so the messages cleared next are all that came
        // before act, and only act's own messages are counted.
        QCoreApplication::processEvents(); // the key's own turn of the loop is over
        fx->ui->messages.clear();
        // Baselines taken after the disconnect and before act: commands sent, history text, and
        // the home folder's files including hidden ones. Each is compared again below.
        const qsizetype sent = fx->emulator.commandLog().size();
        const QString history = tb::LogPanes::instance().historyText();
        const QStringList files = QDir(fx->home->path()).entryList(QDir::Files | QDir::Hidden);

        act(Action(action));

        // An unchanged count means no command reached the emulator.
        QCOMPARE(fx->emulator.commandLog().size(), sent);
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages.front().text, u"Not connected to a site."_s);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QVERIFY(!FTPS1().Connected());
        // The same file list shows that act neither wrote nor removed a file in the home folder.
        QCOMPARE(QDir(fx->home->path()).entryList(QDir::Files | QDir::Hidden), files);
    }

    // A who's-online list whose connection dropped in the middle of the
    // reply says so, on the page's error path, instead of an empty grid.
    void dropMidWhoIsOnline() {
        connect();
        // The emulator cuts the connection partway through its reply to SITE SWHO only, so the
        // client receives a reply that is not whole.
        fx->emulator.setSwitches({{u"colour"_s, u"never"_s}, {u"drop_mid_reply"_s, QJsonArray{u"SITE SWHO"_s}}});
        auto& p = page<tb::frmOnlineSiteFunctions>(PageId::OnlineSiteFunctions);
        QTest::mouseClick(p.cmdOnlSiteFunc_UpdateList, Qt::LeftButton);
        QCOMPARE(fx->ui->messages.size(), 1);
        // The title shows the failure came out on the online-users parsing path, not as an
        // ordinary empty result.
        QCOMPARE(fx->ui->messages.front().title, u"ParseOnlineUsersForList"_s);
        QVERIFY(fx->ui->messages.front().text.startsWith(u"No whole reply came to: SITE SWHO\r\n"_s));
        // Exactly one row here, against more than one below once the reply is whole.
        QCOMPARE(p.lvwOnlineSiteFunctions->rows(), 1);

        // Whole again, the list shows who is online, the session logged on anew.
        fx->emulator.setSwitches(kPlainReplies);
        fx->ui->messages.clear();
        QTest::mouseClick(p.cmdOnlSiteFunc_UpdateList, Qt::LeftButton);
        // On failure this prints the first message's title and text; value(0) yields a default
        // message when the list is empty, so building it never indexes past the end.
        QVERIFY2(fx->ui->messages.isEmpty(), qPrintable(fx->ui->messages.value(0).title + u": "_s +
                                                        fx->ui->messages.value(0).text));
        QVERIFY(p.lvwOnlineSiteFunctions->rows() > 1);
    }
};

// Generates main, which runs every private slot; the .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstSessionTruth)
#include "tst_sessiontruth.moc"
