// The group manager page against the Qorvex emulator: the grid the page
// switch fills, every group command as the server logged it and read back
// through SITE GROUPS, the checks before sending, the generation-2 controls,
// the one retry of a locked group list and a list of more than 500 groups.

#include "core/logpanes.h"
#include "platform/flexgrid.h"
#include "tests/users/userfixture.h"
#include "users/frmgroupmanagement.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;
using tbtest::Entries;
using tbtest::UserFixture;

namespace {

// Looks up the registered group management page and downcasts it. The assert only catches a page
// of another type in debug builds, so callers rely on initTestCase having registered the user
// pages.
tb::frmGroupManagement& page() {
    auto* p = qobject_cast<tb::frmGroupManagement*>(&tb::GetPage(PageId::GroupManagement));
    Q_ASSERT(p);
    return *p;
}

// Selects an entry the way a user would, with Home and then Down presses until the current index
// reaches the entry's index, so the box's key-driven signals fire. If the text is missing,
// QVERIFY2 fails the test and returns from this helper only, so the caller goes on with the box
// unchanged.
void chooseByKeys(QComboBox* box, const QString& text) {
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
}

// Clears the box and then types key by key, so the edit signals fire as they would for an
// operator. Passing an empty QString just leaves the box empty.
void typeInto(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
}

// Column 1 and column 0 of every data row.
QStringList gridRows(const tb::FlexGrid* g) {
    // Each entry reads name#number#description, for example "ALPHA#2#first  of all". Row 0 is the
    // header and is skipped.
    QStringList out;
    for (int r = 1; r < g->rows(); ++r)
        out.append(g->textMatrix(r, 1) + u'#' + g->textMatrix(r, 0) + u'#' + g->textMatrix(r, 2));
    return out;
}

// Builds one canned reply for the emulator. The "times" key is added only when times is zero or
// more, so the default of -1 leaves it out. For example, cannedLines({"550 Not for you."}, 1)
// gives {"lines": ["550 Not for you."], "times": 1}.
QJsonObject cannedLines(const QStringList& lines, int times = -1) {
    QJsonObject o{{u"lines"_s, QJsonArray::fromStringList(lines)}};
    if (times >= 0)
        o.insert(u"times"_s, times);
    return o;
}

// One full refresh of the page sends SITE GROUPS six times, as pageSwitchFillsGrid counts. Tests
// compare sent commands against this list.
const QStringList kSixGroups(6, u"SITE GROUPS"_s);

} // namespace

// Drives the group management page through its widgets against the emulator and checks what the
// emulator received, what the log pane shows and which message boxes were raised.
class TstGroupManager : public QObject {
    Q_OBJECT

private:
    // Connected, the group manager shown through the page switch.
    bool open(UserFixture& fx, int generation = 1, tbtest::QorvexEmulator::Options o = {}) {
        // Generation 2 also changes the fourth connect argument. A failed connect returns false
        // before any page is shown, and page visibility after the switch is the result.
        o.generation = generation;
        if (!fx.connect(o, u"siteop"_s, u"s3cret"_s, generation == 2 ? u"1"_s : u"0"_s))
            return false;
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowGroupManagement(main);
        return page().isVisible();
    }

private slots:
    // Runs once for the whole run: registers the page libraries so that GetPage can find the main
    // and group management pages.
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    // Runs before every test function and every data row. Resetting the console and the pages
    // keeps one case's widgets and log from leaking into the next.
    void init() {
        tbtest::ResetConsole();
        tbtest::ResetPages();
    }

    // Two group lines, ZETA before ALPHA: the grid sorts by name and keeps
    // the reply's running numbers.
    void pageSwitchFillsGrid() {
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = {{u"SITE GROUPS"_s, cannedLines({u"200- Groups of this site:"_s,
                                                      u"200- (  3) ZETA               last one"_s,
                                                      u"200- (  1) ALPHA              first  of all "_s,
                                                      u"200-  *Hidden          private"_s, u"200 ok"_s})}};
        // A mark of 0 counts every command since the connect, so the commands sent by the page
        // switch itself are included.
        const qsizetype mark = 0;
        QVERIFY(open(fx, 1, o));
        tb::FlexGrid* g = page().lvwExistingGroups;
        // Rows are sorted by name, but column 0 keeps the position in the reply: ZETA came first
        // (1) and ALPHA second (2). Only the trailing blank of "first  of all " is removed, the
        // inner double blank stays, and the "*Hidden" line has no "(n)" field, so it gives no row.
        QCOMPARE(gridRows(g), (QStringList{u"ALPHA#2#first  of all"_s, u"ZETA#1#last one"_s}));
        // Column 0 holds the reply position but has zero width, so it is never shown.
        QCOMPARE(g->colWidth(0), 0);
        QVERIFY(!g->cellFontBold(1, 1));
        QCOMPARE(g->cellAlignment(1, 0), tb::FlexGrid::AlignLeftTop);
        QCOMPARE(g->cellAlignment(1, 1), tb::FlexGrid::AlignLeftCenter);
        // The grid's own list, then one per group list, and the user list.
        QCOMPARE(fx.sentSince(mark).filter(u"SITE GROUPS"_s).size(), 6);
        QCOMPARE(Entries(page().cboGroupInfo), (QStringList{u"ALPHA"_s, u"ZETA"_s}));
        QVERIFY(fx.ui->messages.isEmpty());
        QVERIFY(gLogEnabled);

        // Without a session (the operator disconnected) the switch only
        // empties the grid.
        DisconnectFromSite();
        // After the disconnect, the same page switch runs again without a session.
        tb::ShowGroupManagement(tb::GetPage(PageId::MainNew));
        // Only the header row is left. The group combo keeps ALPHA and ZETA, because only the grid
        // is emptied.
        QCOMPARE(g->rows(), 1);
        QCOMPARE(Entries(page().cboGroupInfo), (QStringList{u"ALPHA"_s, u"ZETA"_s}));
    }

    // A name column that starts with a tab or ends with a no-break space (of
    // a Latin-1 reply): the grid and the group lists name the group alike,
    // with only the blanks at its ends removed.
    void whiteSpaceAroundNames() {
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = {{u"SITE GROUPS"_s,
                     cannedLines({u"200- Groups of this site:"_s, u"200- (  1) \tTabbed            tab in front"_s,
                                  u"200- (  2) Trail\u00a0             no-break space after"_s,
                                  u"200- (  3) Plain              plain one"_s, u"200 ok"_s})}};
        // The switches are set after connecting, so only the fill that the page switch triggers
        // gets the SITE GROUPS reply in Latin-1.
        QVERIFY(fx.connect(o));
        fx.emulator.setSwitches(
            QJsonObject{{u"colour"_s, u"flag"_s}, {u"latin1_replies"_s, QJsonArray{u"SITE GROUPS"_s}}});
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowGroupManagement(main);
        QVERIFY(page().isVisible());
        const tb::FlexGrid* g = page().lvwExistingGroups;
        QStringList inGrid;
        for (int r = 1; r < g->rows(); ++r)
            inGrid.append(g->textMatrix(r, 1));
        QStringList inList = Entries(page().cboGroupInfo);
        // Both lists are sorted before comparing, so the check ignores the order each control uses
        // and looks only at the names.
        inGrid.sort();
        inList.sort();
        // The tab in front and the no-break space after survive in both controls, so only ordinary
        // blanks count as the ends to trim.
        QCOMPARE(inGrid, (QStringList{u"\tTabbed"_s, u"Plain"_s, u"Trail\u00a0"_s}));
        QCOMPARE(inList, inGrid);
        // The descriptions after them are read as before.
        QVERIFY(gridRows(g).contains(u"Trail\u00a0#2#no-break space after"_s));
    }

    // Each command as the server received it, in the log pane, and what the
    // refresh afterwards reads back.
    void commands_data() {
        // Each row gives the generation to connect with, the page action, the exact commands the
        // server must receive, the grid names after the refresh, and the information box text
        // (empty meaning no information box).
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("gridAfter"); // group names; empty: not checked
        QTest::addColumn<QString>("box");

        const QStringList refresh = kSixGroups;
        // An add or a delete reads the list right before it, to judge it by.
        const QStringList before{u"SITE GROUPS"_s};
        // The expected grid order shows a case-insensitive sort: trialNew falls between SiteOps
        // and Users.
        QTest::newRow("add") << 1 << u"add"_s
                             << (before + QStringList{u"SITE GRPADD Fresh brand new group"_s} + refresh)
                             << QStringList{u"Fresh"_s, u"SiteOps"_s, u"trialNew"_s, u"Users"_s}
                             << u"Group Fresh succesfully added."_s;
        // A rename sends no read-before, only the command followed by the six-command refresh.
        QTest::newRow("rename") << 1 << u"rename"_s << (QStringList{u"SITE GRPREN Users Members"_s} + refresh)
                                << QStringList{u"Members"_s, u"SiteOps"_s, u"trialNew"_s} << QString();
        // An empty new name still goes out, with a trailing blank. The list read back still holds
        // Users, so nothing was renamed.
        QTest::newRow("rename to nothing") << 1 << u"rename empty"_s
                                           << (QStringList{u"SITE GRPREN Users "_s} + refresh)
                                           << QStringList{u"SiteOps"_s, u"trialNew"_s, u"Users"_s} << QString();
        // An empty gridAfter means the names are not checked, because a description change leaves
        // them as they were.
        QTest::newRow("describe") << 1 << u"describe"_s
                                  << (QStringList{u"SITE GRPNFO Users all of them"_s} + refresh) << QStringList{}
                                  << QString();
        QTest::newRow("describe with nothing") << 1 << u"describe empty"_s
                                               << (QStringList{u"SITE GRPNFO Users "_s} + refresh) << QStringList{}
                                               << QString();
        QTest::newRow("delete, yes") << 1 << u"delete yes"_s
                                     << (before + QStringList{u"SITE GRPDEL trialNew"_s} + refresh)
                                     << QStringList{u"SiteOps"_s, u"Users"_s}
                                     << u"Group trialNew succesfully deleted."_s;
        // When the confirmation is answered No, no GRPDEL is sent, but the refresh still is.
        QTest::newRow("delete, no") << 1 << u"delete no"_s << refresh
                                    << QStringList{u"SiteOps"_s, u"trialNew"_s, u"Users"_s} << QString();
        // GINFO, GRP, CHGADMIN and GRPCHANGE send exactly one command and no refresh, so the
        // leftover text in the rename box must survive.
        QTest::newRow("group info") << 1 << u"ginfo"_s << QStringList{u"SITE GINFO Users"_s} << QStringList{}
                                    << QString();
        QTest::newRow("extra group info") << 2 << u"grp"_s << QStringList{u"SITE GRP Users"_s} << QStringList{}
                                          << QString();
        QTest::newRow("group admin") << 2 << u"gadmin"_s << QStringList{u"SITE CHGADMIN alice Users"_s}
                                     << QStringList{} << QString();
        QTest::newRow("setting") << 2 << u"change"_s << QStringList{u"SITE GRPCHANGE SiteOps comment a b"_s}
                                 << QStringList{} << QString();
    }
    // A user name the site's list leaves in doubt is never made a group's
    // admin: the box says why, nothing is sent.
    void groupAdminNameInDoubt() {
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = {{u"SITE USERS"_s, cannedLines({u"200- abcdefghijklmnopqUL:     0MB DL:     0MB Users"_s,
                                                     u"200 TOTAL USERS: 1"_s})}};
        QVERIFY(open(fx, 2, o));
        tb::frmGroupManagement& p = page();
        const QString cut = u"abcdefghijklmnopqUL:"_s;
        QVERIFY(Entries(p.cboUserName).contains(cut));
        chooseByKeys(p.cboGroupInfo3, u"Users"_s);
        chooseByKeys(p.cboUserName, cut);
        const qsizetype mark = fx.mark();
        // Clicking with that entry chosen must send nothing at all and raise exactly one box
        // titled "User name in doubt".
        QTest::mouseClick(p.cmdChangeGadmin, Qt::LeftButton);
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.first().title, u"User name in doubt"_s);
    }

    void commands() {
        QFETCH(int, generation);
        QFETCH(QString, action);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, gridAfter);
        QFETCH(QString, box);
        UserFixture fx;
        QVERIFY(open(fx, generation));
        tb::frmGroupManagement& p = page();
        // Text typed before the action shows whether a refresh ran: a refresh clears the rename
        // box, and the commands without a refresh leave it alone.
        typeInto(p.txtRenameGroup, u"leftover"_s);
        QPushButton* button = nullptr;
        if (action == u"add"_s) {
            typeInto(p.txtAddNewGroupName, u"Fresh"_s);
            typeInto(p.txtAddNewGroupInfo, u"brand new group"_s);
            button = p.cmdAddNewGroup;
        } else if (action.startsWith(u"rename"_s)) {
            chooseByKeys(p.cboOldGroupName, u"Users"_s);
            typeInto(p.txtRenameGroup, action == u"rename"_s ? u"Members"_s : QString());
            button = p.cmdRenameGroup;
        } else if (action.startsWith(u"describe"_s)) {
            chooseByKeys(p.cboOldGroupName, u"Users"_s);
            typeInto(p.txtRenameInfo, action == u"describe"_s ? u"all of them"_s : QString());
            button = p.cmdChangeGroupInfo;
        } else if (action.startsWith(u"delete"_s)) {
            chooseByKeys(p.cboOldGroupName, u"trialNew"_s);
            // The queued answer is what the fixture returns to the delete confirmation box.
            fx.ui->answers.push_back(action == u"delete yes"_s ? tb::MsgResult::Yes : tb::MsgResult::No);
            button = p.cmdDeleteSelectedGroup;
        } else if (action == u"ginfo"_s) {
            chooseByKeys(p.cboGroupInfo, u"Users"_s);
            button = p.cmdGINFO;
        } else if (action == u"grp"_s) {
            chooseByKeys(p.cboGroupInfo1, u"Users"_s);
            button = p.cmdGROUP;
        } else if (action == u"gadmin"_s) {
            chooseByKeys(p.cboGroupInfo3, u"Users"_s);
            chooseByKeys(p.cboUserName, u"alice"_s);
            button = p.cmdChangeGadmin;
        } else if (action == u"change"_s) {
            chooseByKeys(p.cboGroupInfo2, u"SiteOps"_s);
            chooseByKeys(p.cboGrpChangeFields, u"Comment"_s);
            typeInto(p.txtGrpChange, u"a b"_s);
            button = p.cmdGroupChange;
        }
        QVERIFY(button);
        // The log text is taken before the click, so only what this click adds is checked below.
        const QString logBefore = tb::LogPanes::instance().logText();
        const qsizetype mark = fx.mark();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(fx.sentSince(mark), sent);
        // The command itself is public, the refresh private.
        const QString logged = tb::LogPanes::instance().logText().mid(logBefore.size());
        // The negative lookahead keeps every line that is not exactly "SITE GROUPS", leaving only
        // the command itself.
        const QStringList commands = QStringList(sent).filter(QRegularExpression(u"^(?!SITE GROUPS$)"_s));
        if (!commands.isEmpty())
            QVERIFY2(logged.contains(commands.first()), qPrintable(logged));
        // Neither the read-before nor the refresh may show up in the log pane.
        QVERIFY(!logged.contains(u"SITE GROUPS"_s));
        if (!gridAfter.isEmpty()) {
            QStringList names;
            for (int r = 1; r < p.lvwExistingGroups->rows(); ++r)
                names.append(p.lvwExistingGroups->textMatrix(r, 1));
            QCOMPARE(names, gridAfter);
            QCOMPARE(Entries(p.cboOldGroupName), gridAfter);
        }
        // Every row with a refresh ends with SITE GROUPS, and no other row does.
        const bool refreshed = sent.endsWith(u"SITE GROUPS"_s);
        if (refreshed) {
            // After a refresh, all five group combos are left with nothing selected, so a later
            // action cannot reuse a stale choice.
            for (QComboBox* c : {p.cboGroupInfo, p.cboGroupInfo1, p.cboGroupInfo2, p.cboGroupInfo3, p.cboOldGroupName})
                QCOMPARE(c->currentIndex(), -1);
            QVERIFY(p.txtRenameGroup->text().isEmpty());
        } else {
            QCOMPARE(p.txtRenameGroup->text(), u"leftover"_s);
        }
        const QList<tb::MessageRequest> boxes = fx.ui->messages;
        // The confirmation box always comes first for the delete rows, whatever the answer was.
        if (action.startsWith(u"delete"_s)) {
            QVERIFY(!boxes.isEmpty());
            QCOMPARE(boxes[0].text, u"Are you sure to delete trialNew ?"_s);
            QCOMPARE(boxes[0].title, u"Tollbrook"_s);
            QCOMPARE(boxes[0].icon, tb::MsgIcon::Question);
            QCOMPARE(boxes[0].buttons, tb::MsgButtons::YesNo);
        }
        // Only information boxes are compared, formatted as "text / title". That leaves out the
        // delete question, which is raised with the Question icon.
        QStringList infos;
        for (const tb::MessageRequest& m : boxes)
            if (m.icon == tb::MsgIcon::Information)
                infos.append(m.text + u" / "_s + m.title);
        QCOMPARE(infos, box.isEmpty() ? QStringList{} : QStringList{box + u" / Tollbrook"_s});
        // The wait cursor must be removed again once the click handler returns.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // "succesfully added" and "succesfully deleted" only when the list read
    // afterwards shows the group there or gone, and it was not so before;
    // otherwise the server's lines, whatever their code.
    void changeJudgedByTheList_data() {
        // Each row gives the action, the group name, extra emulator switches, the expected box
        // text, and whether that box should count as a success.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QJsonObject>("switches");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("success");
        // The server answers with code 200, but Users was already in the read-before list, so the
        // server's own line is shown as a warning.
        QTest::newRow("add of a group that exists")
            << u"add"_s << u"Users"_s << QJsonObject{} << u"200 Group Users already exists."_s
            << false;
        // The canned 200 reply means the emulator does not actually create Fresh, so the list read
        // afterwards lacks it and the reply is shown as a warning.
        QTest::newRow("add answered 200, the list without it")
            << u"add"_s << u"Fresh"_s
            << QJsonObject{{u"canned"_s, QJsonObject{{u"SITE GRPADD"_s, cannedLines({u"200 Group Fresh added."_s})}}}}
            << u"200 Group Fresh added."_s << false;
        QTest::newRow("add of a new group") << u"add"_s << u"Fresh"_s << QJsonObject{}
                                            << u"Group Fresh succesfully added."_s << true;
        // The group is deleted through a private command before the click, so the read-before list
        // no longer has trialNew.
        QTest::newRow("delete of a group already gone")
            << u"delete gone"_s << u"trialNew"_s << QJsonObject{} << u"200 Group trialNew does not exist."_s
            << false;
        QTest::newRow("delete answered 200, the list still with it")
            << u"delete"_s << u"trialNew"_s
            << QJsonObject{{u"canned"_s,
                            QJsonObject{{u"SITE GRPDEL"_s, cannedLines({u"200 Group trialNew deleted."_s})}}}}
            << u"200 Group trialNew deleted."_s << false;
    }
    void changeJudgedByTheList() {
        QFETCH(QString, action);
        QFETCH(QString, group);
        QFETCH(QJsonObject, switches);
        QFETCH(QString, told);
        QFETCH(bool, success);
        UserFixture fx;
        QVERIFY(open(fx));
        tb::frmGroupManagement& p = page();
        // The add button is the default and is replaced for the delete rows.
        QPushButton* button = p.cmdAddNewGroup;
        if (action == u"add"_s) {
            typeInto(p.txtAddNewGroupName, group);
            typeInto(p.txtAddNewGroupInfo, u"some"_s);
        } else {
            chooseByKeys(p.cboOldGroupName, group);
            if (action == u"delete gone"_s) // another operator deletes it meanwhile
                QVERIFY(SendPrivateCommand(u"SITE GRPDEL "_s + group).accepted());
            fx.ui->answers.push_back(tb::MsgResult::Yes);
            button = p.cmdDeleteSelectedGroup;
        }
        // The colour switch is added to every row's own switches before they are applied.
        switches.insert(u"colour"_s, u"flag"_s);
        fx.emulator.setSwitches(switches);
        // Boxes raised while opening are dropped, so only this click's boxes are counted.
        fx.ui->messages.clear();
        const qsizetype mark = fx.mark();
        QTest::mouseClick(button, Qt::LeftButton);
        const QString command = action == u"add"_s ? u"SITE GRPADD "_s + group + u" some"_s : u"SITE GRPDEL "_s + group;
        // A failed add or delete sends the same sequence as a successful one: the read-before, the
        // command, then the full refresh.
        QCOMPARE(fx.sentSince(mark), (QStringList{u"SITE GROUPS"_s, command} + kSixGroups));
        QList<tb::MessageRequest> boxes = fx.ui->messages;
        // The first box for a delete is the confirmation question, so it is removed before
        // checking the single result box.
        if (action != u"add"_s)
            boxes.removeFirst(); // the question
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, told);
        QCOMPARE(boxes[0].title, u"Tollbrook"_s);
        // Success is shown with the Information icon and any other outcome with Exclamation, even
        // when the server replied with code 200.
        QCOMPARE(boxes[0].icon, success ? tb::MsgIcon::Information : tb::MsgIcon::Exclamation);
    }

    // A refused SITE GROUPS leaves the grid as it was, with the server's line
    // told once.
    void gridFillRefused() {
        UserFixture fx;
        QVERIFY(open(fx));
        tb::FlexGrid* g = page().lvwExistingGroups;
        const QStringList shown = gridRows(g);
        // The emulator's default list has three groups, which the refused fill must leave in
        // place.
        QCOMPARE(shown.size(), 3);
        fx.emulator.setSwitches(QJsonObject{
            {u"colour"_s, u"flag"_s},
            {u"canned"_s, QJsonObject{{u"SITE GROUPS"_s, cannedLines({u"550 Not for you."_s}, 1)}}}});
        fx.ui->messages.clear();
        const qsizetype mark = fx.mark();
        // Calling the fill directly sends a single SITE GROUPS, unlike the page switch, which
        // sends six.
        page().FillExistingGroupsListbox();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE GROUPS"_s});
        QCOMPARE(gridRows(g), shown);
        QCOMPARE(fx.ui->messages.size(), 1);
        // The box text joins a fixed prefix, the command and the server's line with a CRLF in
        // between.
        QCOMPARE(fx.ui->messages[0].text, u"The site refused: SITE GROUPS\r\n550 Not for you."_s);
    }

    // The setting keyword goes out for the chosen entry, and reads back.
    void settingKeywords_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keyword");
        // The first column is the entry text as shown in the field combo, and the second is the
        // keyword that must go out in GRPCHANGE.
        QTest::newRow("allotment slots") << u"Allotement Slots"_s << u"allot_slots"_s;
        QTest::newRow("comment") << u"Comment"_s << u"comment"_s;
        QTest::newRow("leech slots") << u"Leech Slots"_s << u"leech_slots"_s;
        QTest::newRow("max allotment") << u"Max. Allotement Size"_s << u"max_allot_size"_s;
        QTest::newRow("max logins") << u"Max. Logins"_s << u"max_logins"_s;
        QTest::newRow("slots") << u"Slots"_s << u"slots"_s;
    }
    void settingKeywords() {
        QFETCH(QString, field);
        QFETCH(QString, keyword);
        UserFixture fx;
        QVERIFY(open(fx, 2));
        tb::frmGroupManagement& p = page();
        chooseByKeys(p.cboGroupInfo2, u"Users"_s);
        chooseByKeys(p.cboGrpChangeFields, field);
        typeInto(p.txtGrpChange, u"17"_s);
        const qsizetype mark = fx.mark();
        QTest::mouseClick(p.cmdGroupChange, Qt::LeftButton);
        // The command reads "SITE GRPCHANGE <group> <keyword> <value>", and the value is sent as
        // typed.
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE GRPCHANGE Users "_s + keyword + u" 17"_s});
        chooseByKeys(p.cboGroupInfo1, u"Users"_s);
        QTest::mouseClick(p.cmdGROUP, Qt::LeftButton);
        // The GRP output in the log pane shows the keyword followed by ": 17", which confirms that
        // the server stored the value under that keyword.
        QVERIFY(tb::LogPanes::instance().logText().contains(u" "_s + keyword + u": 17"_s));
    }

    // Missing or unsafe input: the box, nothing sent but the refresh of the
    // four commands that always refresh.
    void checks_data() {
        QTest::addColumn<QString>("button");
        // Each step is control=value. A combo is chosen by its entry text through chooseByKeys,
        // and any other control is typed into as a line edit.
        QTest::addColumn<QStringList>("setup"); // control=value, a combo chosen by its entry
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // Several expected texts end in a blank, and the comparison in checks is exact, so that
        // blank is part of what is checked.
        QTest::newRow("add without name") << u"cmdAddNewGroup"_s << QStringList{u"txtAddNewGroupInfo=x"_s}
                                          << u"Please enter a groupname first."_s << u"Missing Information"_s;
        QTest::newRow("add without info") << u"cmdAddNewGroup"_s << QStringList{u"txtAddNewGroupName=x"_s}
                                          << u"Please enter the groupinfo first."_s << u"Missing Information"_s;
        QTest::newRow("add a name of two words")
            << u"cmdAddNewGroup"_s << QStringList{u"txtAddNewGroupName=a b"_s, u"txtAddNewGroupInfo=x"_s}
            << u"The group name may not contain blanks or control characters."_s << u"Insufficient Input"_s;
        QTest::newRow("rename without group") << u"cmdRenameGroup"_s << QStringList{u"txtRenameGroup=x"_s}
                                              << u"Please select a group first. "_s << u"Insufficient Input"_s;
        QTest::newRow("rename to two words")
            << u"cmdRenameGroup"_s << QStringList{u"cboOldGroupName=Users"_s, u"txtRenameGroup=a b"_s}
            << u"The new group name may not contain blanks or control characters."_s << u"Insufficient Input"_s;
        QTest::newRow("describe without group") << u"cmdChangeGroupInfo"_s << QStringList{}
                                                << u"Please select a group first. "_s << u"Insufficient Input"_s;
        QTest::newRow("delete without group") << u"cmdDeleteSelectedGroup"_s << QStringList{}
                                              << u"Please select a group first. "_s << u"Insufficient Input"_s;
        QTest::newRow("ginfo without group") << u"cmdGINFO"_s << QStringList{} << u"Please select a group first. "_s
                                             << u"Insufficient Input"_s;
        QTest::newRow("grp without group") << u"cmdGROUP"_s << QStringList{} << u"Please select a group first. "_s
                                           << u"Insufficient Input"_s;
        QTest::newRow("gadmin without group") << u"cmdChangeGadmin"_s << QStringList{u"cboUserName=alice"_s}
                                              << u"Please select a group first. "_s << u"Insufficient Input"_s;
        QTest::newRow("gadmin without user") << u"cmdChangeGadmin"_s << QStringList{u"cboGroupInfo3=Users"_s}
                                             << u"Please select an existing user first. "_s << u"Insufficient Input"_s;
        QTest::newRow("change without group")
            << u"cmdGroupChange"_s << QStringList{u"cboGrpChangeFields=Slots"_s, u"txtGrpChange=1"_s}
            << u"Please select a group first. "_s << u"Insufficient Input"_s;
        QTest::newRow("change without field")
            << u"cmdGroupChange"_s << QStringList{u"cboGroupInfo2=Users"_s, u"txtGrpChange=1"_s}
            << u"Please select a field first. "_s << u"Insufficient Input"_s;
        QTest::newRow("change without value")
            << u"cmdGroupChange"_s << QStringList{u"cboGroupInfo2=Users"_s, u"cboGrpChangeFields=Slots"_s}
            << u"Please enter a value first. "_s << u"Insufficient Input"_s;
    }
    void checks() {
        QFETCH(QString, button);
        QFETCH(QStringList, setup);
        QFETCH(QString, text);
        QFETCH(QString, title);
        UserFixture fx;
        QVERIFY(open(fx, 2));
        tb::frmGroupManagement& p = page();
        // Every line edit is cleared first, so text left over from opening the page cannot satisfy
        // a check.
        for (QLineEdit* box : p.findChildren<QLineEdit*>())
            box->clear();
        for (const QString& step : setup) {
            // The name is the text before the first '=', and the value is everything after it, so
            // a value may itself contain '='.
            const QString name = step.section(u'=', 0, 0);
            const QString value = step.section(u'=', 1);
            QWidget* w = p.findChild<QWidget*>(name);
            QVERIFY2(w, qPrintable(name));
            if (auto* box = qobject_cast<QComboBox*>(w))
                chooseByKeys(box, value);
            else
                typeInto(qobject_cast<QLineEdit*>(w), value);
        }
        auto* b = p.findChild<QPushButton*>(button);
        QVERIFY(b);
        const qsizetype mark = fx.mark();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, text);
        QCOMPARE(fx.ui->messages[0].title, title);
        // These four buttons send the six-command refresh even when a check stops them. The other
        // buttons send nothing. Even a refused add sends no read-before.
        const bool refreshes = button == u"cmdAddNewGroup"_s || button == u"cmdRenameGroup"_s ||
                               button == u"cmdChangeGroupInfo"_s || button == u"cmdDeleteSelectedGroup"_s;
        QCOMPARE(fx.sentSince(mark), refreshes ? kSixGroups : QStringList{});
    }

    void generationOneControls() {
        // Each generation gets its own fixture and its own connection, so controls enabled in one
        // pass cannot carry into the other.
        for (int generation : {1, 2}) {
            UserFixture fx;
            QVERIFY(open(fx, generation));
            tb::frmGroupManagement& p = page();
            for (QWidget* w : std::initializer_list<QWidget*>{p.cboGroupInfo1, p.cboGroupInfo2, p.cboGroupInfo3,
                                                              p.cboGrpChangeFields, p.cboUserName, p.cmdGROUP,
                                                              p.cmdGroupChange, p.cmdChangeGadmin})
                QCOMPARE(w->isEnabled(), generation == 2);
            // The value box stays enabled in both generations. The tooltips and the title below
            // are also the same for both.
            QVERIFY(p.txtGrpChange->isEnabled());
            QCOMPARE(p.cmdGroupChange->toolTip(), u"Only available in Qorvex v2.xx"_s);
            QCOMPARE(p.cmdGINFO->toolTip(), u"SITE GINFO command"_s);
            QCOMPARE(p.cmdAddNewGroup->toolTip(), u"SITE GRPADD command"_s);
            QCOMPARE(p.lblTitle->text(), u"Extra Group Info/Group Change (Only Qorvex v2.0)"_s);
        }
    }

    // A server without the generation-2 commands answers them as unknown.
    void generationOneServer() {
        UserFixture fx;
        QVERIFY(open(fx, 1));
        // The command goes straight to a generation-1 emulator, with no page involved.
        const QString reply = SendPublicCommand(u"SITE GRPCHANGE Users slots 3"_s).reply;
        QVERIFY2(reply.contains(u"500 Unknown SITE command."_s), qPrintable(reply));
    }

    // A locked list is read once more, never twice, whatever the second
    // reply says; a list of 501 groups leaves the header alone, quietly.
    void grpListReplies_data() {
        // Each row gives the canned SITE GROUPS reply, how many SITE GROUPS the emulator receives
        // in total, and the grid names after opening.
        QTest::addColumn<QJsonObject>("canned");
        QTest::addColumn<int>("groupCommands");
        QTest::addColumn<QStringList>("grid");
        const QString head = u"200- Groups of this site:"_s;
        // Times is 1, so the retry gets the default list. That makes seven reads (the six plus one
        // retry), and the grid shows the three default groups, not OLD.
        QTest::newRow("lock notice, in lower case: one retry")
            << QJsonObject{{u"SITE GROUPS"_s,
                            cannedLines({head, u"200- (  1) OLD                x"_s, u"200 failed to lock"_s}, 1)}}
            << 7 << QStringList{u"SiteOps"_s, u"trialNew"_s, u"Users"_s};
        // Times is 2, so the retry also ends with the changed notice. It is still not read a third
        // time, and the grid keeps SECOND from the retried reply.
        QTest::newRow("changed notice twice: still one retry")
            << QJsonObject{{u"SITE GROUPS"_s,
                            cannedLines({head, u"200- (  1) SECOND             x"_s,
                                         u"200 Group list SUCCESSFULLY CHANGED"_s},
                                        2)}}
            << 7 << QStringList{u"SECOND"_s};
        QStringList many{head};
        // The number is right-aligned in three columns and the name is zero-padded to four digits,
        // so the first line is "200- (  1) G0001 d".
        for (int i = 1; i <= 501; ++i)
            many.append(u"200- (%1) G%2 d"_s.arg(i, 3).arg(i, 4, 10, QLatin1Char('0')));
        many.append(u"200 ok"_s);
        // Six reads with no retry, and the grid is left with only its header row. No box is
        // raised, as grpListReplies checks.
        QTest::newRow("501 groups") << QJsonObject{{u"SITE GROUPS"_s, cannedLines(many, 1)}} << 6 << QStringList{};
        // The first reply is read before the retry check: one the grid cannot
        // hold ends the fill, with no second SITE GROUPS.
        QStringList manyLocked = many;
        // Only the closing line changes to the lock notice. The list is still too long, so the
        // fill ends before any retry.
        manyLocked.last() = u"200 Failed to lock the group file."_s;
        QTest::newRow("501 groups and a lock notice: no retry")
            << QJsonObject{{u"SITE GROUPS"_s, cannedLines(manyLocked, 1)}} << 6 << QStringList{};
        // The first line lacks a closing parenthesis and the second has an extra blank before "(",
        // so only Kept is parsed as a group.
        QStringList lines{head, u"200- ( 1 broken line"_s, u"200-  (  2) not at the start"_s,
                          u"200- (  3) Kept               d"_s, u"200 ok"_s};
        QTest::newRow("lines that are not groups")
            << QJsonObject{{u"SITE GROUPS"_s, cannedLines(lines, 1)}} << 6 << QStringList{u"Kept"_s};
    }
    void grpListReplies() {
        QFETCH(QJsonObject, canned);
        QFETCH(int, groupCommands);
        QFETCH(QStringList, grid);
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = canned;
        QVERIFY(open(fx, 1, o));
        // The count comes from the emulator's own log, so it covers the retry that the page makes
        // by itself.
        QCOMPARE(fx.emulator.commandLog().filter(u"SITE GROUPS"_s).size(), groupCommands);
        QStringList names;
        for (int r = 1; r < page().lvwExistingGroups->rows(); ++r)
            names.append(page().lvwExistingGroups->textMatrix(r, 1));
        QCOMPARE(names, grid);
        // No row may raise a box: a retry, an oversized list or skipped lines are all handled
        // without telling the operator.
        QVERIFY(fx.ui->messages.isEmpty());
    }

    void parser() {
        // The echoed command line is skipped. The long name is cut to its first 18 characters, and
        // the description starts one column after that, so the 'N' at position 19 is in neither
        // field.
        const tb::GroupList l = tb::ParseGroupsForList(
            u"SITE GROUPS\r\n200- (  1) A_VERY_LONG_GROUP_NAME_X rest\r\n200- (  2) short\r\n200- (3)x\r\n"_s);
        // "(3)x" lacks the padded number field, so it gives no entry.
        QCOMPARE(l.names, (QStringList{u"A_VERY_LONG_GROUP_"_s, u"short"_s}));
        // A group with nothing after its name gets a null description, not an empty string.
        QCOMPARE(l.descriptions, (QStringList{u"AME_X rest"_s, QString()}));
        QVERIFY(tb::ParseGroupsForList(u""_s).names.isEmpty());
    }
};

// Creates the application object that the widgets need and runs every private slot in declaration
// order, with each _data slot feeding its test.
QTEST_MAIN(TstGroupManager)
#include "tst_groupmanager.moc"
