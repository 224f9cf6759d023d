// The user and group list fillers against the Qorvex emulator: what each
// page switch puts into its lists, in sorted order, sent privately; the
// refusal of SITE USERS; the trial-group filter; the group grid's reset.

#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "platform/sortedcombo.h"
#include "tests/users/userfixture.h"
#include "users/groups.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"
#include "users/userlists.h"

#include <QComboBox>
#include <QListWidget>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;
using tbtest::Entries;
using tbtest::PageControl;
using tbtest::UserFixture;

namespace {

// Checks that switching to each user or group page fills its combos and lists from the emulated
// site's replies, and tests the list helpers on their own. pageSwitchFills and groupAndTrialPages
// first create controls by page id and name through PageControl, then show pages and compare
// entries and the commands sent. refusal, cannedReplies and manyUsers call FillUsers on one combo
// for a login without rights, canned reply lines, or 700 generated users. filterTrialGroups,
// groupGridReset and sortedCombo work on a bare combo, the group grid and AddSorted. Each
// connected test opens its own UserFixture, and init resets the pages.
QComboBox* combo(PageId id, const char* name) {
    return PageControl<QComboBox>(id, name);
}

QListWidget* list(PageId id, const char* name) {
    return PageControl<QListWidget>(id, name);
}

// The emulator's users sorted without regard to case, so Bob follows alice.
const QStringList kUsers = {u"alice"_s, u"Bob"_s, u"carol"_s, u"plain"_s, u"siteop"_s};
// Sorted without regard to case: trialNew comes before Users because t precedes u.
const QStringList kPublic = {u"SiteOps"_s, u"trialNew"_s, u"Users"_s};
const QStringList kPrivate = {u"admins"_s, u"Secret"_s};
// Each user fill sends this pair in this order.
const QStringList kUserCommands = {u"SITE USERS"_s, u"SITE USERS DELETED"_s};

} // namespace

class TstUserLists : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() { tbtest::ResetPages(); }

    // Each switch fills its lists with exactly the site's entries, sorted,
    // sends only the list commands, privately, and a second switch doubles
    // nothing.
    void pageSwitchFills() {
        UserFixture fx;
        QVERIFY(fx.connect());
        tb::Page& main = tb::GetPage(PageId::MainNew);
        // name labels failures, show switches to the page, commands is the exact ordered list
        // expected, and check compares the filled controls.
        struct Case {
            const char* name;
            void (*show)(tb::Page&);
            QStringList commands;
            std::function<void()> check;
        };
        // misc user expects the user pair twice, matching its two user combos, and edit user
        // expects it once before SITE GROUPS.
        const QList<Case> cases = {
            {"edit user", &tb::ShowEditUser, kUserCommands + QStringList{u"SITE GROUPS"_s},
             [] {
                 QCOMPARE(Entries(combo(PageId::EditUser, "cboEditUsername")), kUsers);
                 // The group lists keep the reply's order.
                 QCOMPARE(Entries(list(PageId::EditUser, "lstAvailablePublicGroups")),
                          (QStringList{u"SiteOps"_s, u"Users"_s, u"trialNew"_s}));
                 QCOMPARE(Entries(list(PageId::EditUser, "lstHiddenAvailablePublicGroups")),
                          (QStringList{u"SiteOps"_s, u"Users"_s, u"trialNew"_s}));
                 QCOMPARE(Entries(list(PageId::EditUser, "lstAvailablePrivateGroups")),
                          (QStringList{u"Secret"_s, u"admins"_s}));
                 QCOMPARE(Entries(list(PageId::EditUser, "lstHiddenAvailablePrivateGroups")),
                          (QStringList{u"Secret"_s, u"admins"_s}));
             }},
            {"add user", &tb::ShowAddUser, {u"SITE GROUPS"_s},
             [] {
                 QCOMPARE(Entries(combo(PageId::AddUser, "cboGroup")), kPublic);
                 QCOMPARE(Entries(combo(PageId::AddUser, "cboPrivateGroup")), kPrivate);
             }},
            {"misc site", &tb::ShowMiscSiteFunctions, QStringList{u"SITE GROUPS"_s} + kUserCommands,
             [] {
                 QCOMPARE(Entries(combo(PageId::MiscSiteFunctions, "cboMsgCommandsGroup")), kPublic);
                 QCOMPARE(Entries(combo(PageId::MiscSiteFunctions, "cboMsgCommandsUsername")), kUsers);
             }},
            {"misc user", &tb::ShowMiscUserCommands, kUserCommands + kUserCommands + QStringList{u"SITE GROUPS"_s},
             [] {
                 QCOMPARE(Entries(combo(PageId::MiscUserFunctions, "cboMiscUserCmdUsername")), kUsers);
                 QCOMPARE(Entries(combo(PageId::MiscUserFunctions, "cboOldUserName")), kUsers);
                 QCOMPARE(Entries(combo(PageId::MiscUserFunctions, "cboListPublicUserGroups")), kPublic);
                 // The private group combos hold fixed pairs: a shown name and its key, e.g.
                 // "Group Lock" with "GLOCK". Both lists must be sorted and stay aligned index by
                 // index.
                 const QStringList names = Entries(combo(PageId::MiscUserFunctions, "cboListPrivateUserGroups"));
                 const QStringList keys =
                     Entries(combo(PageId::MiscUserFunctions, "cboInvisibleListPrivateUserGroups"));
                 QCOMPARE(names, tb::SortedEntries(names));
                 QCOMPARE(names.size(), 17);
                 QCOMPARE(names.mid(0, 6), (QStringList{u"Anonymous"_s, u"Deleted"_s, u"Exempt"_s, u"GAdmin"_s,
                                                        u"Give"_s, u"Group Lock"_s}));
                 // Pairs stay aligned.
                 QCOMPARE(keys.mid(0, 6), (QStringList{u"ANONYMOUS"_s, u"DELETED"_s, u"EXEMPT"_s, u"GADMIN"_s,
                                                       u"GIVE"_s, u"GLOCK"_s}));
                 QCOMPARE(keys, tb::SortedEntries(keys));
             }},
        };
        // The controls exist before the first switch, as on built pages.
        for (const char* name : {"cboEditUsername"})
            combo(PageId::EditUser, name);
        for (const char* name : {"lstAvailablePublicGroups", "lstHiddenAvailablePublicGroups",
                                 "lstAvailablePrivateGroups", "lstHiddenAvailablePrivateGroups"})
            list(PageId::EditUser, name);
        combo(PageId::AddUser, "cboGroup");
        combo(PageId::AddUser, "cboPrivateGroup");
        combo(PageId::MiscSiteFunctions, "cboMsgCommandsGroup");
        combo(PageId::MiscSiteFunctions, "cboMsgCommandsUsername");
        for (const char* name : {"cboMiscUserCmdUsername", "cboOldUserName", "cboListPublicUserGroups",
                                 "cboListPrivateUserGroups", "cboInvisibleListPrivateUserGroups"})
            combo(PageId::MiscUserFunctions, name);

        for (const Case& c : cases) {
            // The second round catches a fill that adds without clearing first: the counts would
            // double.
            for (int round = 0; round < 2; ++round) {
                const QString log = tb::LogPanes::instance().logText();
                const QString history = tb::LogPanes::instance().historyText();
                const qsizetype mark = fx.mark();
                tbtest::ShowOnly(main);
                c.show(main);
                QVERIFY2(fx.sentSince(mark) == c.commands,
                         qPrintable(c.name + u": "_s + fx.sentSince(mark).join(u" | "_s)));
                // A QCOMPARE inside the lambda returns only from the lambda, so the loop goes on.
                // The warning then names the failing case and round.
                c.check();
                if (QTest::currentTestFailed())
                    qWarning("while checking %s, round %d", c.name, round + 1);
                // Both panes are unchanged because the list commands go out privately.
                QCOMPARE(tb::LogPanes::instance().logText(), log);
                QCOMPARE(tb::LogPanes::instance().historyText(), history);
                QVERIFY(gLogEnabled);
            }
        }
        // No case in either round may show a box.
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // The group manager and trial pages: contents only (their own steps
    // send commands of their own).
    void groupAndTrialPages() {
        UserFixture fx;
        QVERIFY(fx.connect());
        const char* groupCombos[] = {"cboGroupInfo", "cboGroupInfo1", "cboGroupInfo2", "cboGroupInfo3",
                                     "cboOldGroupName"};
        for (const char* name : groupCombos)
            combo(PageId::GroupManagement, name);
        combo(PageId::GroupManagement, "cboGrpChangeFields");
        combo(PageId::GroupManagement, "cboUserName");
        combo(PageId::TrialManagement, "cboListPublicUserGroups");
        list(PageId::TrialManagement, "lstAvailablePublicGroups");
        tb::Page& main = tb::GetPage(PageId::MainNew);
        tbtest::ShowOnly(main);
        tb::ShowGroupManagement(main);
        // All five group combos get the same public groups, sorted.
        for (const char* name : groupCombos)
            QCOMPARE(Entries(combo(PageId::GroupManagement, name)), kPublic);
        // A fixed list of field names, sorted.
        QCOMPARE(Entries(combo(PageId::GroupManagement, "cboGrpChangeFields")),
                 (QStringList{u"Allotement Slots"_s, u"Comment"_s, u"Leech Slots"_s, u"Max. Allotement Size"_s,
                              u"Max. Logins"_s, u"Slots"_s}));
        QCOMPARE(Entries(combo(PageId::GroupManagement, "cboUserName")), kUsers);
        // The trial page is shown from the group management page, not from main.
        tb::ShowTrialManagement(tb::GetPage(PageId::GroupManagement));
        QComboBox* trialGroups = combo(PageId::TrialManagement, "cboListPublicUserGroups");
        // The trial filter leaves only trialNew and selects it, while the trial page's list keeps
        // all three public groups in reply order.
        QCOMPARE(Entries(trialGroups), QStringList{u"trialNew"_s});
        QCOMPARE(trialGroups->currentIndex(), 0);
        QCOMPARE(Entries(list(PageId::TrialManagement, "lstAvailablePublicGroups")),
                 (QStringList{u"SiteOps"_s, u"Users"_s, u"trialNew"_s}));
        QVERIFY(gLogEnabled);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A login without the rights for SITE USERS: the box with the reply,
    // nothing more sent, an empty list, and later public commands reach the
    // panes again.
    void refusal() {
        UserFixture fx;
        // The "plain" login lacks the rights for SITE USERS.
        QVERIFY(fx.connect({}, u"plain"_s, u"pw"_s));
        QComboBox* users = combo(PageId::MiscSiteFunctions, "cboMsgCommandsUsername");
        // The stale entry shows that the combo is cleared even when the command is refused.
        users->addItem(u"stale"_s);
        const qsizetype mark = fx.mark();
        FillUsers(users);
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USERS"_s});
        QCOMPARE(users->count(), 0);
        QCOMPARE(fx.ui->messages.size(), 1);
        const tb::MessageRequest& box = fx.ui->messages[0];
        QCOMPARE(box.title, u"Error performing SITE USERS command"_s);
        QCOMPARE(box.icon, tb::MsgIcon::Exclamation);
        QCOMPARE(box.text, u"You need to be siteop and have permissions to execute the SITE USERS command!\r\n"
                           u"SITE USERS\r\n550 You do not have access to this command.\r\n"_s);
        QVERIFY(gLogEnabled);
        const QString before = tb::LogPanes::instance().logText();
        // A later public command reaches the log pane, so logging was turned back on after the
        // refusal.
        SendPublicCommand(u"SITE VERS"_s);
        QVERIFY(tb::LogPanes::instance().logText().size() > before.size());
        QVERIFY(tb::LogPanes::instance().logText().mid(before.size()).contains(u"SITE VERS"_s));
    }

    // Replies the state can't make, through canned lines: an empty name ends
    // each list; refusal text in any case; more than 500 names all listed.
    void cannedReplies_data() {
        // canned maps a command to the reply lines the emulator sends for it.
        QTest::addColumn<QJsonObject>("canned");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("boxes");
        auto lines = [](const QStringList& l) { return QJsonObject{{u"lines"_s, QJsonArray::fromStringList(l)}}; };
        // The active list has bob, a line with no name, then eve: filling stops at the blank name,
        // so eve is dropped. The deleted list still adds zed, giving bob, zed.
        QTest::newRow("empty name ends the active list, deleted ones still come")
            << QJsonObject{{u"SITE USERS DELETED"_s, lines({u"200- zed              UL"_s, u"200 x"_s})},
                           {u"SITE USERS"_s, lines({u"200- bob              UL"_s, u"200-                  UL"_s,
                                                    u"200- eve              UL"_s, u"200 x"_s})}}
            << QStringList{u"bob"_s, u"zed"_s} << 0;
        // A 550 reply in mixed case still counts as a refusal: one box and an empty combo.
        QTest::newRow("refusal in another case")
            << QJsonObject{{u"SITE USERS"_s, lines({u"550 you DO NOT have ACCESS"_s})}} << QStringList{} << 1;
        // A lone final "200" line adds no entries and shows no box.
        QTest::newRow("empty replies") << QJsonObject{{u"SITE USERS"_s, lines({u"200 nothing"_s})}} << QStringList{}
                                       << 0;
    }
    void cannedReplies() {
        QFETCH(QJsonObject, canned);
        QFETCH(QStringList, entries);
        QFETCH(int, boxes);
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = canned;
        QVERIFY(fx.connect(o));
        QComboBox* users = combo(PageId::MiscSiteFunctions, "cboMsgCommandsUsername");
        FillUsers(users);
        QCOMPARE(Entries(users), entries);
        QCOMPARE(fx.ui->messages.size(), boxes);
    }

    // 700 generated users plus the five defaults. "user00700" sorts after "siteop" because u
    // follows s, so it is last.
    void manyUsers() {
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.generatedUsers = 700;
        QVERIFY(fx.connect(o));
        QComboBox* users = combo(PageId::MiscSiteFunctions, "cboMsgCommandsUsername");
        FillUsers(users);
        QCOMPARE(users->count(), 700 + kUsers.size());
        QCOMPARE(users->itemText(users->count() - 1), u"user00700"_s);
    }

    void filterTrialGroups_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("current");
        // Only the first entry containing "trial" in any case is kept, and selected. MyTRIAL beats
        // newtrial, and "*** All Users ***" goes too.
        QTest::newRow("first match only, selected")
            << QStringList{u"Aaa"_s, u"MyTRIAL"_s, u"newtrial"_s, u"*** All Users ***"_s}
            << QStringList{u"MyTRIAL"_s} << 0;
        // With no match the entries are untouched and nothing gets selected.
        QTest::newRow("no match: unchanged") << QStringList{u"Aaa"_s, u"Bbb"_s, u"*** All Users ***"_s}
                                             << QStringList{u"Aaa"_s, u"Bbb"_s, u"*** All Users ***"_s} << -1;
        QTest::newRow("empty combo") << QStringList{} << QStringList{} << -1;
    }
    void filterTrialGroups() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, after);
        QFETCH(int, current);
        QComboBox box;
        box.addItems(entries);
        box.setCurrentIndex(-1);
        FilterTrialGroups(&box);
        QCOMPARE(Entries(&box), after);
        QCOMPARE(box.currentIndex(), current);
        // Called with null as well, and it must return without fault.
        FilterTrialGroups(nullptr);
    }

    void groupGridReset() {
        // Five columns, four rows and a cell text make any part the reset misses visible.
        auto* grid = PageControl<tb::FlexGrid>(PageId::GroupManagement, "lvwExistingGroups");
        grid->setCols(5);
        grid->setRows(4);
        grid->setTextMatrix(2, 1, u"old"_s);
        // The reset leaves one fixed header row of three columns, with one fixed column.
        CreateFlexGridGroups();
        QCOMPARE(grid->rows(), 1);
        QCOMPARE(grid->cols(), 3);
        QCOMPARE(grid->fixedRows(), 1);
        QCOMPARE(grid->fixedCols(), 1);
        const QStringList captions{u"N°"_s, u"Group Name"_s, u"Group Info"_s};
        // The number column gets zero width, and its header alignment differs from the other two.
        const int widths[] = {0, 1150, 2100};
        for (int col = 0; col < 3; ++col) {
            QCOMPARE(grid->textMatrix(0, col), captions[col]);
            QVERIFY(grid->cellFontBold(0, col));
            QCOMPARE(grid->colWidth(col), widths[col]);
            QCOMPARE(grid->cellAlignment(0, col),
                     col == 0 ? tb::FlexGrid::AlignLeftTop : tb::FlexGrid::AlignLeftCenter);
        }
    }

    // The sorted lists: ignoring case, equal texts in the order added, the
    // current entry kept.
    void sortedCombo() {
        // AddSorted ignores case and places equal texts in the order added. The current entry is
        // kept by text: "beta" at index 2 moves to index 4 and stays current.
        QComboBox box;
        tb::AddSorted(&box, QStringList{u"beta"_s, u"Alpha"_s, u"alpha"_s});
        QCOMPARE(Entries(&box), (QStringList{u"Alpha"_s, u"alpha"_s, u"beta"_s}));
        box.setCurrentIndex(2);
        tb::AddSorted(&box, QStringList{u"ALPHA"_s, u"Gamma"_s, u"BETA"_s});
        QCOMPARE(Entries(&box), (QStringList{u"Alpha"_s, u"alpha"_s, u"ALPHA"_s, u"beta"_s, u"BETA"_s, u"Gamma"_s}));
        QCOMPARE(box.currentText(), u"beta"_s);
        // The single-text form returns the insert index. "b" goes after the three alphas (3), "zz"
        // after all seven entries (7), and "ALPHA" after the existing alphas but before b (3).
        QCOMPARE(tb::AddSorted(&box, u"b"_s), 3);
        QCOMPARE(tb::AddSorted(&box, u"zz"_s), 7);
        QCOMPARE(tb::AddSorted(&box, u"ALPHA"_s), 3);
    }
};

// Creates the application object and runs the private slots in declaration order.
QTEST_MAIN(TstUserLists)
#include "tst_userlists.moc"
