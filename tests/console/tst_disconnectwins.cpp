// A disconnect wins, against the Qorvex emulator: F12 pressed while a
// command, the login's colour check or listing, or an edit-user Update
// waits for the site ends it at once; nothing more reaches the site, the
// anti-idle keep-alive sends no NOOP, and the caption and the log pane say
// that no site is connected. And what the screen shows while a logon runs,
// after a logon that failed or timed out, and after Add New on the site
// manager while connected.

#include "core/ini.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "shell/antiidle.h"
#include "shell/pageswitch.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/registration.h"
#include "sites/frmsitemanagement.h"
#include "sites/registration.h"
#include "tests/users/userfixture.h"
#include "users/frmedituser.h"
#include "users/registration.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;

namespace {

template <typename T> T& page(PageId id) {
    return static_cast<T&>(tb::GetPage(id));
}

// Runs act once, from the event loop, as soon as the control has sent a line
// that starts with prefix (ignoring case) and the site has received it (the
// site held no more such lines before):
// inside the wait for its reply, as a key the operator presses then.
class WhenSent {
public:
    WhenSent(const tbtest::QorvexEmulator& site, const QString& prefix, std::function<void()> act) {
        const auto received = [&site, prefix] {
            qsizetype n = 0;
            for (const QString& line : site.commandLog())
                n += line.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 0;
            return n;
        };
        m_before = received();
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, received, act] {
            if (received() <= m_before)
                return;
            m_poll.stop();
            m_done = true;
            act();
        });
        m_hook = QObject::connect(&FTPS1(), &tb::FtpsControl::PITrail, &FTPS1(),
                                  [this, prefix](tb::FtpsControl::PITrailDirection d, const QString& line) {
                                      if (m_poll.isActive() || m_done || d != tb::FtpsControl::PISent ||
                                          !line.startsWith(prefix, Qt::CaseInsensitive))
                                          return;
                                      m_poll.start();
                                  });
    }
    ~WhenSent() { QObject::disconnect(m_hook); }
    bool done() const { return m_done; }

private:
    QMetaObject::Connection m_hook;
    QTimer m_poll;
    qsizetype m_before = 0; // such lines the site had received before
    bool m_done = false;
};

QString mainCaption() {
    return tb::GetPage(PageId::MainNew).windowTitle();
}

enum Running { CommandLine, OnlineUsers, Update, ColourCheck, Listing };

} // namespace

class TstDisconnectWins : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::UserFixture> fx;

    void connectTo(const QString& site) {
        fx->choose(site, 3);
        ConnectToSite(gCurrentSiteName);
    }

    // The anti-idle keep-alive is on, its count reached.
    static void antiIdleOn() {
        QVERIFY(WriteINI(u"APPL"_s, u"ANTI_IDLE"_s, u"Y"_s, tb::IniPath(tb::kGeneralIni)));
        gAntiIdle = true;
        gAntiIdleMinutes = 0;
    }

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        fx = std::make_unique<tbtest::UserFixture>();
        tbtest::QorvexEmulator::Options o;
        o.users = tbtest::SiteUsers();
        o.users.insert(u"painter"_s, tbtest::User(u"p"_s, u"135"_s, u"Users"_s));
        QVERIFY(fx->connect(o));
        fx->saveSite(u"Colour"_s, u"painter"_s, u"p"_s);
        DisconnectFromSite();
    }
    void cleanupTestCase() { fx.reset(); }
    void init() {
        tbtest::ResetConsole();
        fx->emulator.setSwitches({});
        if (SiteConnected())
            DisconnectFromSite();
        FTPS1().setTimeout(10);
        gAntiIdle = false;
        tb::CheckTimerAntiIdle(false);
        fx->ui->messages.clear();
    }
    void cleanup() { gAntiIdle = false; }

    // F12 while something waits for the site's reply: the disconnect ends
    // it; nothing more goes out (no NOOP either, no QUIT behind the waiting
    // command), no box, the log says "Logged out ...", the caption names no
    // site, the site manager is shown, and no "Connected to Site ..." line
    // of a login that was abandoned.
    void f12EndsWhatRuns_data() {
        QTest::addColumn<int>("running");
        QTest::addColumn<QString>("slow"); // the line the site is slow to answer
        QTest::newRow("command line SITE WHO") << int(CommandLine) << u"SITE WHO"_s;
        QTest::newRow("who is online SITE SWHO") << int(OnlineUsers) << u"SITE SWHO"_s;
        QTest::newRow("edit-user Update") << int(Update) << u"SITE CHANGE alice ratio"_s;
        QTest::newRow("login's colour check") << int(ColourCheck) << u"SITE USER siteop"_s;
        QTest::newRow("login's listing") << int(Listing) << u"LIST"_s;
    }
    void f12EndsWhatRuns() {
        QFETCH(int, running);
        QFETCH(QString, slow);
        const bool login = running == ColourCheck || running == Listing;
        if (login)
            fx->choose(u"Site"_s, 3); // F5 logs on to it
        else
            connectTo(u"Site"_s);
        QVERIFY(login || SiteConnected());
        antiIdleOn();
        tb::Page& shown = tb::GetPage(running == Update ? PageId::EditUser : PageId::OnlineSiteFunctions);
        auto& edit = page<tb::frmEditUser>(PageId::EditUser);
        if (running == Update) {
            // An account the page can read (a coloured reply holds none to update).
            fx->emulator.setSwitches({{u"colour"_s, u"flag"_s}});
            edit.cboEditUsername->addItem(u"alice"_s);
            edit.cboEditUsername->setCurrentIndex(edit.cboEditUsername->findText(u"alice"_s));
            QTest::mouseClick(edit.cmdEditUserGetInfo, Qt::LeftButton);
            edit.txtEditUserRatio->setText(u"7"_s);
            edit.txtEditUserMaxLogins->setText(u"9"_s);
        }
        tbtest::ShowOnly(shown);
        QCoreApplication::processEvents();
        fx->ui->messages.clear();
        fx->emulator.setSwitches({{u"delay"_s, QJsonObject{{slow, 600}}}});
        const qsizetype mark = fx->mark();

        WhenSent f12(fx->emulator, slow, [&shown] { QTest::keyClick(&shown, Qt::Key_F12); });
        switch (Running(running)) {
        case CommandLine:
            shown.cboSiteCMD1->setEditText(u"who"_s);
            QTest::mouseClick(shown.cmdSiteCmdExecute1, Qt::LeftButton);
            break;
        case OnlineUsers:
            QTest::mouseClick(page<tb::frmOnlineSiteFunctions>(PageId::OnlineSiteFunctions).cmdOnlSiteFunc_UpdateList,
                              Qt::LeftButton);
            break;
        case Update: QTest::mouseClick(edit.cmdEditUserUpdate, Qt::LeftButton); break;
        case ColourCheck:
        case Listing: QTest::keyClick(&shown, Qt::Key_F5); break;
        }
        QVERIFY(f12.done());

        QVERIFY(!FTPS1().Connected());
        QVERIFY(!FTPS1().Busy());
        QVERIFY(!SiteConnected());
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        if (running != Update) // the page's own report of an unfinished Update is its own
            QVERIFY2(fx->ui->messages.isEmpty(),
                     qPrintable(fx->ui->messages.value(0).title + u": "_s + fx->ui->messages.value(0).text));
        const QString log = tb::LogPanes::instance().logText();
        QVERIFY2(log.endsWith(u"Logged out ...\r\n"_s), qPrintable(log));
        QVERIFY(!log.contains(u"Connected to Site"_s));
        QVERIFY2(!mainCaption().contains(u"onnect"_s), qPrintable(mainCaption()));
        QVERIFY(tb::SiteManagementPage().isVisible());
        QCOMPARE(tb::SiteManagementPage().lblConnectedTo->text(), QString());
        QCOMPARE(tb::FileSystemBrowserPage().lvwListing->rows(), 1);

        // The keep-alive's turn comes: nothing is sent.
        tb::TimerAntiIdle300_Timer();
        tb::SendAntiIdle();
        // The next login is the next thing the site hears.
        fx->emulator.setSwitches({});
        connectTo(u"Site"_s);
        QVERIFY(SiteConnected());
        const QStringList sent = fx->sentSince(mark);
        qsizetype at = 0;
        while (at < sent.size() && !sent[at].startsWith(slow, Qt::CaseInsensitive))
            ++at;
        QVERIFY2(at < sent.size(), qPrintable(sent.join(u", "_s)));
        QCOMPARE(sent.value(at + 1), u"USER siteop"_s);
        QVERIFY(!sent.contains(u"NOOP"_s));
        QVERIFY(!sent.contains(u"QUIT"_s));
        if (running == Update)
            QVERIFY(!sent.join(u'\n').contains(u"num_logins"_s)); // the Update's next change never went out
        DisconnectFromSite();
    }

    // Connect pressed right after F12 starts the new login: while the
    // command that F12 ended is still returning, and while the old session's
    // QUIT is not answered. No "Disconnect first" box, and the new session
    // is open and named in the caption.
    void connectRightAfterF12_data() {
        QTest::addColumn<bool>("duringQuit");
        QTest::addColumn<bool>("otherChosen"); // another site, of another TLS method, chosen as the login waits
        QTest::newRow("during a command") << false << false;
        QTest::newRow("during a command, another site chosen") << false << true;
        QTest::newRow("during an unanswered QUIT") << true << false;
    }
    void connectRightAfterF12() {
        QFETCH(bool, duringQuit);
        QFETCH(bool, otherChosen);
        connectTo(u"Site"_s);
        QVERIFY(SiteConnected());
        tb::Page& shown = tb::GetPage(PageId::OnlineSiteFunctions);
        tbtest::ShowOnly(shown);
        QCoreApplication::processEvents();
        fx->ui->messages.clear();
        const qsizetype mark = fx->mark();
        if (duringQuit) {
            fx->emulator.setSwitches({{u"silent"_s, QJsonArray{u"QUIT"_s}}});
            // Connect once the site has QUIT: the time-out would still be running.
            WhenSent quit(fx->emulator, u"QUIT"_s, [this] { connectTo(u"Site"_s); });
            QTest::keyClick(&shown, Qt::Key_F12);
            QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 20000);
        } else {
            fx->emulator.setSwitches({{u"delay"_s, QJsonObject{{u"SITE WHO"_s, 600}}}});
            WhenSent f12(fx->emulator, u"SITE WHO"_s, [&shown, otherChosen, this] {
                QTest::keyClick(&shown, Qt::Key_F12);
                connectTo(u"Site"_s);
                if (otherChosen)
                    fx->choose(u"Colour"_s, 1);
            });
            shown.cboSiteCMD1->setEditText(u"who"_s);
            QTest::mouseClick(shown.cmdSiteCmdExecute1, Qt::LeftButton);
            QVERIFY(f12.done());
        }
        QTRY_VERIFY_WITH_TIMEOUT(SiteConnected(), 20000);
        QVERIFY(FTPS1().Connected());
        QVERIFY2(fx->ui->messages.isEmpty(),
                 qPrintable(fx->ui->messages.value(0).title + u": "_s + fx->ui->messages.value(0).text));
        QVERIFY2(mainCaption().contains(u"[Connected to: Site]"_s), qPrintable(mainCaption()));
        const QStringList sent = fx->sentSince(mark);
        const qsizetype login = sent.lastIndexOf(u"USER siteop"_s);
        QVERIFY2(login > 0, qPrintable(sent.join(u", "_s)));
        const QString before = duringQuit ? u"QUIT"_s : u"SITE WHO"_s;
        qsizetype at = 0;
        while (at < sent.size() && !sent[at].startsWith(before, Qt::CaseInsensitive))
            ++at;
        QVERIFY2(at < login, qPrintable(sent.join(u", "_s)));
        fx->emulator.setSwitches({});
        QCOMPARE(SendPrivateCommand(u"NOOP"_s).code, 200);
        DisconnectFromSite();
    }

    // While the logon runs, F5 and a page action both say that the session
    // is still connecting to the site; F12 then ends the logon with no box.
    void whileConnecting() {
        tb::Page& shown = tb::GetPage(PageId::MiscSiteFunctions);
        tbtest::ShowOnly(shown);
        fx->emulator.setSwitches({{u"delay"_s, QJsonObject{{u"PASS"_s, 600}}}});
        QStringList captions;
        WhenSent during(fx->emulator, u"PASS"_s, [&] {
            captions << mainCaption();
            QTest::keyClick(&shown, Qt::Key_F5);
            shown.cboSiteCMD1->setEditText(u"who"_s);
            QTest::mouseClick(shown.cmdSiteCmdExecute1, Qt::LeftButton);
            QTest::keyClick(&shown, Qt::Key_F12);
        });
        const qsizetype mark = fx->mark();
        connectTo(u"Site"_s);
        QVERIFY(during.done());
        QCOMPARE(captions, QStringList{u"Tollbrook v1.0.0 [Connecting to: Site]"_s});
        const QString connecting =
            u"Still connecting to Site; wait until the logon is done, or press F12 to stop it."_s;
        QCOMPARE(fx->ui->messages.size(), 2);
        for (const auto& m : fx->ui->messages) {
            QCOMPARE(m.text, connecting);
            QCOMPARE(m.title, u"Warning"_s);
        }
        QVERIFY(!FTPS1().Connected());
        QVERIFY(!SiteConnected());
        QVERIFY(!tb::LogPanes::instance().logText().contains(u"Connected to Site"_s));
        QVERIFY(!mainCaption().contains(u"onnect"_s));
        QVERIFY(!fx->sentSince(mark).contains(u"SITE who"_s));
    }

    // A logon that times out: the box, and the same words in the log pane.
    void logonTimeOutLogged() {
        FTPS1().setTimeout(1);
        fx->emulator.setSwitches({{u"silent"_s, QJsonArray{u"USER"_s}}});
        connectTo(u"Site"_s);
        QVERIFY(!SiteConnected());
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages.front().title, u"DoLogin"_s);
        QVERIFY(fx->ui->messages.front().text.startsWith(u"Error: 20104 "_s));
        QVERIFY(tb::LogPanes::instance().logText().contains(fx->ui->messages.front().text + u"\r\n"_s));
        QVERIFY(!mainCaption().contains(u"onnect"_s));
    }

    // The colour flag is cleared, and logging on again is refused: the login
    // ends without a session, and nothing says "Connected".
    void colourLogonAgainRefused() {
        fx->emulator.setSwitches({{u"colour"_s, u"flag"_s}});
        // Switched as the command goes out, so the site refuses whatever
        // logon comes after it (a poll of the site's log could come late).
        bool refused = false;
        const auto hook = QObject::connect(
            &FTPS1(), &tb::FtpsControl::PITrail, &FTPS1(),
            [this, &refused](tb::FtpsControl::PITrailDirection d, const QString& line) {
                if (refused || d != tb::FtpsControl::PISent || !line.startsWith(u"SITE CHANGE painter"_s))
                    return;
                refused = true;
                fx->emulator.setSwitches({{u"colour"_s, u"flag"_s}, {u"refuse_login"_s, true}});
            });
        const auto unhook = qScopeGuard([hook] { QObject::disconnect(hook); });
        antiIdleOn();
        connectTo(u"Colour"_s);
        QVERIFY(refused);
        QVERIFY(!FTPS1().Connected());
        QVERIFY(!SiteConnected());
        QStringList titles;
        for (const auto& m : fx->ui->messages)
            titles << m.title;
        QCOMPARE(titles, (QStringList{u"Flag +5 (COLOR) is not supported"_s, u"RefreshFTPDir"_s}));
        QVERIFY(fx->ui->messages.back().text.contains(u"530"_s));
        const QString log = tb::LogPanes::instance().logText();
        QVERIFY(!log.contains(u"Connected to Site"_s));
        QVERIFY(log.contains(u"Not connected: the logon to Colour ended without a session.\r\n"_s));
        QVERIFY2(!mainCaption().contains(u"onnect"_s), qPrintable(mainCaption()));
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        QVERIFY(!tb::FileSystemBrowserPage().isVisible());
        // Nothing is sent by itself now; F5 may log on again.
        fx->ui->messages.clear();
        QCOMPARE(SendPublicCommand(u"SITE WHO"_s).outcome, tb::Outcome::NotSent);
        fx->emulator.setSwitches({});
        ConnectToSite(gCurrentSiteName);
        QVERIFY(SiteConnected());
    }

    // Add New while connected empties the editor only: the caption still
    // names the session's site and the browser keeps its listing, as its
    // commands still go there, until the operator disconnects.
    void addNewWhileConnected() {
        connectTo(u"Site"_s);
        QVERIFY(SiteConnected());
        tb::frmSiteManagement& manager = tb::SiteManagementPage();
        const QString caption = mainCaption();
        QCOMPARE(caption, u"Tollbrook v1.0.0 [Connected to: Site]"_s);
        const int rows = tb::FileSystemBrowserPage().lvwListing->rows();
        QVERIFY(rows > 1);
        tb::ShowSiteManager(tb::FileSystemBrowserPage());
        QVERIFY(manager.isVisible());
        QTest::mouseClick(manager.cmdAddNew, Qt::LeftButton);
        QCOMPARE(manager.txtSiteName->text(), QString());
        QCOMPARE(manager.txtIP->text(), QString());
        QCOMPARE(gCurrentSiteName, u"Site"_s);
        QCOMPARE(mainCaption(), caption);
        QCOMPARE(tb::FileSystemBrowserPage().lvwListing->rows(), rows);
        // The next page shown names the site the commands go to.
        tb::ShowFileSystemBrowser(manager);
        QCOMPARE(tb::FileSystemBrowserPage().windowTitle(), caption);
        QCOMPARE(tb::FileSystemBrowserPage().lblConnectedTo->text(), u"Connected to: Site"_s);
        QCOMPARE(tb::FileSystemBrowserPage().lvwListing->rows(), rows);
        QVERIFY(SendPublicCommand(u"SITE WHO"_s).answered());

        DisconnectFromSite();
        QVERIFY(!mainCaption().contains(u"onnect"_s));
        QCOMPARE(gCurrentSiteName, QString());
        // Without a session Add New forgets the site as before.
        manager.cboSites->setCurrentIndex(manager.cboSites->findText(u"Site"_s));
        manager.GetSiteSettings();
        QCOMPARE(gCurrentSiteName, u"Site"_s);
        QTest::mouseClick(manager.cmdAddNew, Qt::LeftButton);
        QCOMPARE(gCurrentSiteName, QString());
    }
};

QTEST_MAIN(TstDisconnectWins)
#include "tst_disconnectwins.moc"
