// Every command's outcome is a fact the pages act on, against the Qorvex
// emulator: a page fill whose command was not sent (the session busy, the
// logon the control made first refused) or whose reply was cut keeps what
// the page showed and tells the operator once; the group manager shows its
// success boxes only after the site accepted; an export cut short leaves no
// file that looks complete; the command line keeps what never went out off
// its list.

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "siteops/frmmiscsitefunctions.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "siteops/frmsitestatistics.h"
#include "shell/pageswitch.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/users/miscuserpage.h"
#include "tests/users/userfixture.h"
#include "users/frmedituser.h"
#include "users/frmgroupmanagement.h"
#include "users/frmmiscuserfunctions.h"
#include "users/frmtrialmanagement.h"
#include "users/registration.h"
#include "users/userlists.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;
using tbtest::Entries;

namespace {

template <typename T> T& page(PageId id) {
    return static_cast<T&>(tb::GetPage(id));
}

QString gridText(const tb::FlexGrid* g) {
    QStringList rows;
    for (int r = 0; r < g->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->cols(); ++c)
            cells << g->textMatrix(r, c);
        rows << cells.join(u'|');
    }
    return rows.join(u'\n');
}

// A page fill as the operator or the page switch starts it, what it shows,
// its first command and the title of its error boxes.
enum Fill {
    OnlineUsers,
    Requests,
    Users,
    DeletedUsers,
    GroupLists,
    GroupGrid,
    TrialLoad,
    GetDetails,
    Statistics,
    MiscCommand
};

struct FillCase {
    QString command; // its first command line
    QString title;   // of the box that tells the operator
};

FillCase fillCase(Fill fill) {
    switch (fill) {
    case OnlineUsers: return {u"SITE SWHO"_s, u"ParseOnlineUsersForList"_s};
    case Requests: return {u"SITE REQUESTS"_s, u"ParseSiteRequests"_s};
    case Users: return {u"SITE USERS"_s, u"Error performing SITE USERS command"_s};
    case DeletedUsers: return {u"SITE USERS DELETED"_s, u"Error performing SITE USERS command"_s};
    case GroupLists: return {u"SITE GROUPS"_s, u"FillGroupsCombo"_s};
    case GroupGrid: return {u"SITE GROUPS"_s, u"FillExistingGroupsListbox"_s};
    case TrialLoad: return {u"SITE USERS"_s, u"ParseUsersForList"_s};
    case GetDetails: return {u"SITE USER alice"_s, u"GetUserDetails"_s};
    case Statistics: return {u"SITE WKUP 10"_s, u"Warning"_s};
    case MiscCommand: return {u"SITE HELP"_s, u"Warning"_s};
    }
    return {};
}

void runFill(Fill fill) {
    switch (fill) {
    case OnlineUsers: page<tb::frmOnlineSiteFunctions>(PageId::OnlineSiteFunctions).GetListOnlineUsersPID(); break;
    case Requests: page<tb::frmSiteRequests>(PageId::SiteRequests).GetSiteRequests(); break;
    case Users: FillUsers(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cboMiscUserCmdUsername); break;
    case DeletedUsers:
        FillDeletedUsers(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cboOldUserName);
        break;
    case GroupLists:
        FillGroupsCombo(page<tb::frmGroupManagement>(PageId::GroupManagement).cboGroupInfo, nullptr);
        break;
    case GroupGrid: page<tb::frmGroupManagement>(PageId::GroupManagement).FillExistingGroupsListbox(); break;
    case TrialLoad: {
        auto& p = page<tb::frmTrialManagement>(PageId::TrialManagement);
        if (p.cboListPublicUserGroups->findText(u"*** All Users ***"_s) < 0)
            p.cboListPublicUserGroups->addItem(u"*** All Users ***"_s);
        p.cboListPublicUserGroups->setCurrentIndex(p.cboListPublicUserGroups->findText(u"*** All Users ***"_s));
        p.GetUsersForGroup();
        break;
    }
    case GetDetails: {
        auto& p = page<tb::frmEditUser>(PageId::EditUser);
        if (p.cboEditUsername->findText(u"alice"_s) < 0)
            p.cboEditUsername->addItem(u"alice"_s);
        p.cboEditUsername->setCurrentIndex(p.cboEditUsername->findText(u"alice"_s));
        QTest::mouseClick(p.cmdEditUserGetInfo, Qt::LeftButton);
        break;
    }
    case Statistics: {
        auto& p = page<tb::frmSiteStatistics>(PageId::SiteStatistics);
        p.txtEntries->setText(u"10"_s);
        QTest::mouseClick(p.cmdWeekUL, Qt::LeftButton);
        break;
    }
    case MiscCommand:
        QTest::mouseClick(page<tb::frmMiscSiteFunctions>(PageId::MiscSiteFunctions).cmdMiscSiteCommands_SiteHelp,
                          Qt::LeftButton);
        break;
    }
}

// What the fill's page shows (empty for pages that show replies in the log pane only).
QString shown(Fill fill) {
    switch (fill) {
    case OnlineUsers:
        return gridText(page<tb::frmOnlineSiteFunctions>(PageId::OnlineSiteFunctions).lvwOnlineSiteFunctions);
    case Requests: return gridText(page<tb::frmSiteRequests>(PageId::SiteRequests).lvwSiteRequests);
    case Users:
        return Entries(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cboMiscUserCmdUsername).join(u',');
    case DeletedUsers:
        return Entries(page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions).cboOldUserName).join(u',');
    case GroupLists: return Entries(page<tb::frmGroupManagement>(PageId::GroupManagement).cboGroupInfo).join(u',');
    case GroupGrid: return gridText(page<tb::frmGroupManagement>(PageId::GroupManagement).lvwExistingGroups);
    case TrialLoad: return gridText(page<tb::frmTrialManagement>(PageId::TrialManagement).lvwUserList);
    case GetDetails: {
        auto& p = page<tb::frmEditUser>(PageId::EditUser);
        return QStringList{p.txtEditUserRatio->text(), p.txtEditUserMaxLogins->text(), p.txtEditUserTagline->text(),
                           p.txtEditUserIP[0]->text(), Entries(p.lstAvailablePublicGroupsMemberOf).join(u',')}
            .join(u'|');
    }
    case Statistics:
    case MiscCommand: return {};
    }
    return {};
}

enum Condition { Busy, LogonRefused, Cut };

} // namespace

class TstOutcomes : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::UserFixture> fx;

    void connectAgain() {
        fx->choose(u"Site"_s, 3);
        ConnectToSite(gCurrentSiteName);
    }

    // The reply to the command that starts with prefix is cut after the site
    // applied it.
    static QJsonObject cutAt(const QString& prefix) { return {{u"drop_mid_reply"_s, QJsonArray{prefix}}}; }

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        fx = std::make_unique<tbtest::UserFixture>();
        tbtest::QorvexEmulator::Options o;
        o.fixture = {{u"requests"_s, QJsonArray{QJsonObject{{u"user"_s, u"alice"_s}, {u"text"_s, u"Some.Release"_s}}}}};
        QVERIFY(fx->connect(o));
    }
    void cleanupTestCase() { fx.reset(); }
    void init() {
        tbtest::ResetConsole();
        // Plain user info, as for a login without the colour flag.
        fx->emulator.setSwitches({{u"colour"_s, u"flag"_s}});
        if (!SiteConnected())
            connectAgain();
        QVERIFY(SiteConnected());
        fx->ui->messages.clear();
    }

    // Each fill, first answered so that its page shows something, then not
    // sent or cut: the page shows the same, one box says why, and nothing
    // of it reached the site unless it was sent.
    void fillKeepsWhatItShowed_data() {
        QTest::addColumn<int>("fill");
        QTest::addColumn<int>("condition");
        const std::pair<const char*, Fill> fills[] = {
            {"online users", OnlineUsers},   {"requests", Requests},      {"user list", Users},
            {"deleted users", DeletedUsers}, {"group lists", GroupLists}, {"group grid", GroupGrid},
            {"trial load", TrialLoad},       {"get details", GetDetails}, {"statistics", Statistics},
            {"misc command", MiscCommand},
        };
        const std::pair<const char*, Condition> conditions[] = {
            {"session busy", Busy}, {"logon refused", LogonRefused}, {"reply cut", Cut}};
        for (const auto& [fillName, fill] : fills)
            for (const auto& [conditionName, condition] : conditions)
                QTest::addRow("%s, %s", fillName, conditionName) << int(fill) << int(condition);
    }
    void fillKeepsWhatItShowed() {
        QFETCH(int, fill);
        QFETCH(int, condition);
        const Fill f = Fill(fill);
        const FillCase c = fillCase(f);
        runFill(f);
        QVERIFY2(fx->ui->messages.isEmpty(), qPrintable(fx->ui->messages.value(0).text));
        const QString before = shown(f);
        if (f != Statistics && f != MiscCommand)
            QVERIFY2(!before.isEmpty(), "the answered fill shows something");
        QCoreApplication::processEvents(); // a new action
        const qsizetype mark = fx->mark();

        QString why;
        switch (Condition(condition)) {
        case Busy: {
            // The fill starts while another command waits for its reply;
            // then that command is ended.
            fx->emulator.setSwitches({{u"silent"_s, QJsonArray{u"SITE VERS"_s}}});
            const auto hook = QObject::connect(&FTPS1(), &tb::FtpsControl::PITrail, &FTPS1(),
                                               [f](tb::FtpsControl::PITrailDirection d, const QString& line) {
                                                   if (d == tb::FtpsControl::PISent && line == u"SITE VERS"_s)
                                                       QTimer::singleShot(0, [f] {
                                                           runFill(f);
                                                           FTPS1().Abort();
                                                       });
                                               });
            const tb::CommandResult outer = SendPrivateCommand(u"SITE VERS"_s);
            QObject::disconnect(hook);
            QCOMPARE(outer.outcome, tb::Outcome::Cut);
            why = u"Another operation is in progress; nothing was sent."_s;
            QTRY_VERIFY(fx->sentSince(mark).contains(u"SITE VERS"_s));
            QCOMPARE(fx->sentSince(mark), QStringList{u"SITE VERS"_s});
            break;
        }
        case LogonRefused:
            // The site closed the idle session, and refuses the logon the
            // control makes before the fill's command.
            fx->emulator.setSwitches({{u"close_idle"_s, true}});
            QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
            fx->emulator.setSwitches({{u"refuse_login"_s, true}});
            fx->ui->messages.clear();
            runFill(f);
            why = u"Logging on to the site again failed: 530 Login incorrect."_s;
            QVERIFY(!fx->sentSince(mark).contains(c.command));
            break;
        case Cut:
            fx->emulator.setSwitches(cutAt(c.command));
            runFill(f);
            break;
        }

        QCOMPARE(shown(f), before);
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages.front().title, c.title);
        if (condition == Cut)
            QVERIFY2(fx->ui->messages.front().text.startsWith(u"No whole reply came to: "_s + c.command + u"\r\n"_s),
                     qPrintable(fx->ui->messages.front().text));
        else
            QCOMPARE(fx->ui->messages.front().text, u"Not sent: "_s + c.command + u"\r\n"_s + why);
        QVERIFY(SiteConnected()); // the operator did not disconnect: the next command logs on again
    }

    // Each fill, first accepted so that its page shows something, then
    // refused (421, 550, 500): the page shows the same, and one box titled as
    // the fill's others gives the server's line; a public command that the
    // page does not read shows its refusal in the log pane only.
    void fillKeepsWhatItShowedWhenRefused_data() {
        QTest::addColumn<int>("fill");
        QTest::addColumn<QString>("refusal");
        const std::pair<const char*, Fill> fills[] = {
            {"online users", OnlineUsers},   {"requests", Requests},      {"user list", Users},
            {"deleted users", DeletedUsers}, {"group lists", GroupLists}, {"group grid", GroupGrid},
            {"trial load", TrialLoad},       {"get details", GetDetails}, {"statistics", Statistics},
            {"misc command", MiscCommand},
        };
        const char* refusals[] = {"421 Service not available, closing control connection.", "550 Permission denied.",
                                  "500 Unknown command."};
        for (const auto& [fillName, fill] : fills)
            for (const char* refusal : refusals)
                QTest::addRow("%s, %.3s", fillName, refusal) << int(fill) << QString::fromLatin1(refusal);
    }
    void fillKeepsWhatItShowedWhenRefused() {
        QFETCH(int, fill);
        QFETCH(QString, refusal);
        const Fill f = Fill(fill);
        const FillCase c = fillCase(f);
        runFill(f);
        QVERIFY2(fx->ui->messages.isEmpty(), qPrintable(fx->ui->messages.value(0).text));
        const QString before = shown(f);
        QCoreApplication::processEvents(); // a new action
        const qsizetype mark = fx->mark();
        fx->emulator.setSwitches(
            {{u"canned"_s, QJsonObject{{c.command, tbtest::Canned({refusal})}}}});
        const qsizetype logBefore = tb::LogPanes::instance().logText().size();

        runFill(f);

        QVERIFY(fx->sentSince(mark).contains(c.command));
        QCOMPARE(shown(f), before);
        if (f == Statistics || f == MiscCommand) {
            QCOMPARE(fx->ui->messages.size(), 0);
            QVERIFY(tb::LogPanes::instance().logText().mid(logBefore).contains(refusal));
        } else {
            QCOMPARE(fx->ui->messages.size(), 1);
            QCOMPARE(fx->ui->messages.front().title, c.title);
            QCOMPARE(fx->ui->messages.front().text, u"The site refused: "_s + c.command + u"\r\n"_s + refusal);
        }
        QVERIFY(SiteConnected()); // a 421 closed the connection: the next command logs on again
    }

    // A credit command cut after the site received it: the box says that the
    // site may have carried it out, so the operator checks before giving again.
    void cutGiveMayHaveBeenCarriedOut() {
        auto& p = page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions);
        tbtest::ShowOnly(p);
        p.chkOnlyDeletedUsers->setChecked(false);
        FillUsers(p.cboMiscUserCmdUsername);
        tbtest::ChooseByKeys(p.cboMiscUserCmdUsername, u"alice"_s);
        tbtest::TypeInto(p.txtMiscUserCmdsAmount, u"10"_s);
        fx->emulator.setSwitches(cutAt(u"SITE GIVE"_s));
        QCoreApplication::processEvents();
        fx->ui->messages.clear();
        tbtest::ClickButton(p.cmdGiveCredits);
        QCOMPARE(fx->ui->messages.size(), 1);
        const QString text = fx->ui->messages.front().text;
        QVERIFY2(text.startsWith(u"No whole reply came to: SITE GIVE alice 10240 "_s), qPrintable(text));
        QVERIFY2(text.contains(u"The site may have carried it out: check on the site before sending it again."_s),
                 qPrintable(text));
    }

    // A command typed while another runs is told, and only commands that
    // went out join the list.
    void commandLineWhileBusy() {
        tb::Page& p = tb::GetPage(PageId::MiscSiteFunctions);
        fx->emulator.setSwitches({{u"silent"_s, QJsonArray{u"SITE VERS"_s}}});
        const QString history = tb::LogPanes::instance().historyText();
        const auto hook = QObject::connect(&FTPS1(), &tb::FtpsControl::PITrail, &FTPS1(),
                                           [&p](tb::FtpsControl::PITrailDirection d, const QString& line) {
                                               if (d == tb::FtpsControl::PISent && line == u"SITE VERS"_s)
                                                   QTimer::singleShot(0, [&p] {
                                                       p.cboSiteCMD1->setEditText(u"who"_s);
                                                       QTest::mouseClick(p.cmdSiteCmdExecute1, Qt::LeftButton);
                                                       FTPS1().Abort();
                                                   });
                                           });
        SendPrivateCommand(u"SITE VERS"_s);
        QObject::disconnect(hook);
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages.front().text,
                 u"Not sent: SITE who\r\nAnother operation is in progress; nothing was sent."_s);
        QCOMPARE(p.cboSiteCMD1->findText(u"who"_s), -1);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QVERIFY(tb::LogPanes::instance().logText().contains(u"Not sent: SITE who\r\n"_s));

        // Once it went out it joins the list.
        fx->emulator.setSwitches({});
        fx->ui->messages.clear();
        QCoreApplication::processEvents();
        p.cboSiteCMD1->setEditText(u"who"_s);
        QTest::mouseClick(p.cmdSiteCmdExecute1, Qt::LeftButton);
        QVERIFY(fx->ui->messages.isEmpty());
        QVERIFY(p.cboSiteCMD1->findText(u"who"_s) >= 0);
    }

    // After F12 every group action says "Not connected to a site." once and
    // sends nothing; no success box.
    void groupActionsAfterDisconnect_data() {
        QTest::addColumn<QString>("button");
        for (const char* name : {"cmdAddNewGroup", "cmdRenameGroup", "cmdChangeGroupInfo", "cmdDeleteSelectedGroup",
                                 "cmdGINFO", "cmdGROUP", "cmdChangeGadmin", "cmdGroupChange"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void groupActionsAfterDisconnect() {
        QFETCH(QString, button);
        auto& p = page<tb::frmGroupManagement>(PageId::GroupManagement);
        FillGroupsCombo(p.cboOldGroupName, nullptr);
        for (QComboBox* box : {p.cboOldGroupName, p.cboGroupInfo, p.cboGroupInfo1, p.cboGroupInfo2, p.cboGroupInfo3})
            if (box->count() == 0)
                box->addItem(u"Users"_s);
        for (QComboBox* box : {p.cboOldGroupName, p.cboGroupInfo, p.cboGroupInfo1, p.cboGroupInfo2, p.cboGroupInfo3})
            box->setCurrentIndex(box->findText(u"Users"_s));
        p.cboUserName->addItem(u"alice"_s);
        p.cboUserName->setCurrentIndex(p.cboUserName->count() - 1);
        FillGroupFieldCombo(p.cboGrpChangeFields);
        p.cboGrpChangeFields->setCurrentIndex(0);
        p.txtGrpChange->setText(u"3"_s);
        p.txtAddNewGroupName->setText(u"NewOne"_s);
        p.txtAddNewGroupInfo->setText(u"new"_s);
        p.txtRenameGroup->setText(u"Renamed"_s);
        p.txtRenameInfo->setText(u"info"_s);
        tbtest::ShowOnly(p);
        QTest::keyClick(&p, Qt::Key_F12);
        QVERIFY(!SiteConnected());
        QCoreApplication::processEvents();
        fx->ui->messages.clear();
        fx->ui->answers.push_back(tb::MsgResult::Yes); // delete asks first
        const qsizetype mark = fx->mark();

        QTest::mouseClick(p.findChild<QPushButton*>(button), Qt::LeftButton);

        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages.front().text, u"Not connected to a site."_s);
        QCOMPARE(fx->sentSince(mark), QStringList{});
        QVERIFY(!FTPS1().Connected());
    }

    // Adding and deleting a group: the success box only after a 2xx reply;
    // a refusal shows the server's words, a cut reply says so.
    void groupSuccessOnlyWhenAccepted_data() {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<QString>("told");
        const QJsonObject refuseAdd{
            {u"canned"_s,
             QJsonObject{{u"SITE GRPADD"_s, tbtest::Canned({u"500 Group exists."_s})}}}};
        const QJsonObject refuseDelete{
            {u"canned"_s,
             QJsonObject{{u"SITE GRPDEL"_s, tbtest::Canned({u"550 Group has members."_s})}}}};
        QTest::newRow("add accepted") << true << QJsonObject{} << u"Group NewOne succesfully added."_s;
        QTest::newRow("add refused") << true << refuseAdd << u"500 Group exists."_s;
        QTest::newRow("add cut") << true << cutAt(u"SITE GRPADD"_s)
                                 << u"No whole reply came to: SITE GRPADD NewOne new"_s;
        QTest::newRow("delete accepted") << false << QJsonObject{} << u"Group trialNew succesfully deleted."_s;
        QTest::newRow("delete refused") << false << refuseDelete << u"550 Group has members."_s;
        QTest::newRow("delete cut") << false << cutAt(u"SITE GRPDEL"_s)
                                    << u"No whole reply came to: SITE GRPDEL trialNew"_s;
    }
    void groupSuccessOnlyWhenAccepted() {
        QFETCH(bool, add);
        QFETCH(QJsonObject, switches);
        QFETCH(QString, told);
        auto& p = page<tb::frmGroupManagement>(PageId::GroupManagement);
        FillGroupsCombo(p.cboOldGroupName, nullptr);
        QVERIFY(p.cboOldGroupName->findText(u"trialNew"_s) >= 0);
        p.cboOldGroupName->setCurrentIndex(p.cboOldGroupName->findText(u"trialNew"_s));
        p.txtAddNewGroupName->setText(u"NewOne"_s);
        p.txtAddNewGroupInfo->setText(u"new"_s);
        fx->emulator.setSwitches(switches);
        fx->ui->answers.push_back(tb::MsgResult::Yes);
        QTest::mouseClick(add ? p.cmdAddNewGroup : p.cmdDeleteSelectedGroup, Qt::LeftButton);
        QStringList texts;
        for (const auto& m : fx->ui->messages)
            if (!m.text.startsWith(u"Are you sure"_s))
                texts << m.text;
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.front().startsWith(told), qPrintable(texts.front()));
        // The site's own group list shows what it holds now (a cut add or
        // delete was carried out before the drop).
        fx->emulator.setSwitches({});
        SendPublicCommand(add ? u"SITE GRPDEL NewOne"_s : u"SITE GRPADD trialNew on trial"_s);
    }

    // The export is cut after the second user: no success box, the box
    // names how many users were written and which were not, the target
    // keeps its earlier content and the written part lies beside it under a
    // name that says it is not complete.
    void exportCutAfterSecondUser_data() {
        QTest::addColumn<bool>("lastSeen");
        QTest::addColumn<QString>("refusal"); // the third user's reply; empty: cut
        for (const char* refusal : {"", "421 Service not available, closing control connection.", "550 No such user."}) {
            QTest::addRow("user list, %s", *refusal ? refusal : "cut") << false << QString::fromLatin1(refusal);
            QTest::addRow("last seen, %s", *refusal ? refusal : "cut") << true << QString::fromLatin1(refusal);
        }
    }
    void exportCutAfterSecondUser() {
        QFETCH(bool, lastSeen);
        QFETCH(QString, refusal);
        auto& p = page<tb::frmMiscUserFunctions>(PageId::MiscUserFunctions);
        p.chkOnlyDeletedUsers->setChecked(false);
        p.cboMiscUserCmdUsername->clear();
        p.cboMiscUserCmdUsername->addItems({u"Bob"_s, u"alice"_s, u"carol"_s, u"plain"_s});
        const QString folder = fx->home->path() + u"/exports"_s;
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + (lastSeen ? u"/Site_lastseen.txt"_s : u"/Site.txt"_s);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("an earlier export\r\n");
        }
        const QString command = lastSeen ? u"SITE SEEN "_s : u"SITE USER "_s;
        if (refusal.isEmpty())
            fx->emulator.setSwitches(cutAt(command + u"carol"_s));
        else
            fx->emulator.setSwitches(
                {{u"canned"_s, QJsonObject{{command + u"carol"_s, tbtest::Canned({refusal})}}}});
        fx->ui->answers.push_back(tb::MsgResult::Yes);
        fx->ui->folders.push_back(folder);
        const qsizetype mark = fx->mark();
        QTest::mouseClick(lastSeen ? p.cmdLastSeenAllUsers : p.cmdCreateUserlist, Qt::LeftButton);

        QCOMPARE(fx->sentSince(mark).filter(command),
                 (QStringList{command + u"Bob"_s, command + u"alice"_s, command + u"carol"_s}));
        QCOMPARE(fx->ui->messages.size(), 2); // the question, then the one box
        const auto& box = fx->ui->messages.back();
        QCOMPARE(box.title, u"Export incomplete"_s);
        QVERIFY2(box.text.contains(u" is not complete: 2 of 4 users were written."_s), qPrintable(box.text));
        QVERIFY2(box.text.contains(u"Not written: carol, plain\r\n"_s), qPrintable(box.text));
        const QString why = refusal.isEmpty() ? u"No whole reply came to: "_s + command + u"carol"_s
                                              : u"The site refused: "_s + command + u"carol\r\n"_s + refusal;
        QVERIFY2(box.text.contains(why), qPrintable(box.text));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("an earlier export\r\n"));
        kept.close();
        QFile part(target + u".incomplete"_s);
        QVERIFY(part.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(part.readAll());
        QVERIFY(text.contains(u"Bob"_s));
        QVERIFY(text.contains(u"alice"_s));
        QVERIFY(text.endsWith(u"Export incomplete: 2 of 4 users written; not written: carol, plain\r\n"_s));
        part.close();
        QCOMPARE(part.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});

        // Whole again, the export replaces the target; the part stays as it
        // was, under the name its box gave.
        fx->emulator.setSwitches({});
        fx->ui->messages.clear();
        fx->ui->answers.push_back(tb::MsgResult::Yes);
        fx->ui->folders.push_back(folder);
        QCoreApplication::processEvents();
        QTest::mouseClick(lastSeen ? p.cmdLastSeenAllUsers : p.cmdCreateUserlist, Qt::LeftButton);
        QCOMPARE(fx->ui->messages.back().title, u"Export succesful"_s);
        QVERIFY(part.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(part.readAll()), text);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(kept.readAll()).contains(u"plain"_s));
    }

    // A page switch while the site refuses every logon: one box, one PASS,
    // nothing more of the switch reaches the site. (Last: the switch leaves
    // the group manager in the state of a page shown.)
    void pageSwitchWithTheSiteGone() {
        fx->emulator.setSwitches({{u"close_idle"_s, true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx->emulator.setSwitches({{u"refuse_login"_s, true}});
        QCoreApplication::processEvents();
        fx->ui->messages.clear();
        const qsizetype mark = fx->mark();

        tb::ShowGroupManagement(tb::GetPage(PageId::MiscSiteFunctions));

        QCOMPARE(fx->sentSince(mark).filter(QRegularExpression(u"^PASS "_s)).size(), 1);
        QCOMPARE(fx->sentSince(mark).filter(QRegularExpression(u"^SITE "_s)), QStringList{});
        QCOMPARE(fx->ui->messages.size(), 1);
        QVERIFY2(fx->ui->messages.front().text.contains(u"530 Login incorrect."_s),
                 qPrintable(fx->ui->messages.front().text));
        QVERIFY(SiteConnected());

        // The site back, the page is filled for the tests that follow.
        fx->emulator.setSwitches({});
        QCoreApplication::processEvents();
        tb::ShowGroupManagement(tb::GetPage(PageId::MiscSiteFunctions));
        QCOMPARE(fx->ui->messages.size(), 1);
    }
};

QTEST_MAIN(TstOutcomes)
#include "tst_outcomes.moc"
