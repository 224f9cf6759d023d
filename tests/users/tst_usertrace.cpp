// With debug mode on, every action of the user and group pages writes the
// trace lines of the procedures it runs, the reply parsers, the mask
// completion and the buttons' own click handlers included.

#include "core/trace.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/users/userfixture.h"
#include "users/frmedituser.h"
#include "users/frmgroupmanagement.h"
#include "users/registration.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using tb::PageId;
using tbtest::UserFixture;

namespace {

// Casts the page registered for EditUser to its concrete type; the rows below only use it after
// that page has been built by the registered user pages.
tb::frmEditUser& editPage() {
    return static_cast<tb::frmEditUser&>(tb::GetPage(PageId::EditUser));
}
tb::frmGroupManagement& groupPage() {
    return static_cast<tb::frmGroupManagement&>(tb::GetPage(PageId::GroupManagement));
}

// The procedure names of the debug files in the program folder, in order.
QStringList traced(const QString& home) {
    // Collects, from every debug_*.log file in the folder, the text after the first " - " of each
    // line; a line "x - GetUserDetails" gives "GetUserDetails".
    QStringList names;
    const QDir dir(home);
    // Files are read in name order, so the names of several logs follow each other in that order;
    // a file that cannot be opened is skipped rather than failing the row.
    for (const QString& name : dir.entryList({u"debug_*.log"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Lines are split on CRLF and empty ones dropped, so a trailing line break adds no empty
        // name.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts))
            names << line.section(u" - "_s, 1);
    }
    return names;
}

// Whether the names hold the wanted ones in this order (others between).
bool inOrder(const QStringList& names, const QStringList& wanted) {
    // Looks for each wanted name after the place of the one before, so others may stand between
    // them. With names {A, B, C, B}, wanted {B, B} finds 1, then 3, and holds; wanted {C, A} finds
    // 2, then no A after it, and fails.
    qsizetype at = 0;
    for (const QString& name : wanted) {
        at = names.indexOf(name, at);
        if (at < 0)
            return false;
        // Moving past the match lets a name wanted twice, such as ParseUsers, require two separate
        // lines.
        ++at;
    }
    return true;
}

void clickSelected(QListWidget* list, QPushButton* button) {
    // Selecting row 0 gives the list a current, selected item, without which MovePublicToPrivate
    // does nothing and traces nothing past its own name.
    list->setCurrentRow(0);
    QTest::mouseClick(button, Qt::LeftButton);
}

using Action = std::function<void(UserFixture&)>;

// The page actions by name; each runs with tracing on.
const QMap<QString, Action>& actions() {
    // Built once, on the first call. The before and action columns of the data rows must match
    // these keys exactly, since value() of an unknown key gives an empty function.
    static const QMap<QString, Action> all = {
        {u"show the edit page"_s, [](UserFixture&) { tb::ShowEditUser(tb::GetPage(PageId::MainNew)); }},
        {u"get a user's details"_s,
         [](UserFixture&) {
             tb::frmEditUser& p = editPage();
             p.cboEditUsername->setEditText(u"alice"_s);
             QTest::mouseClick(p.cmdEditUserGetInfo, Qt::LeftButton);
         }},
        {u"add a public group"_s,
         [](UserFixture&) { clickSelected(editPage().lstAvailablePublicGroups, editPage().cmdAddPublicGroup); }},
        {u"remove a public group"_s,
         [](UserFixture&) {
             clickSelected(editPage().lstAvailablePublicGroupsMemberOf, editPage().cmdRemovePublicGroup);
         }},
        {u"add a private group"_s,
         [](UserFixture&) {
             // Tab 1 is the private tab; TabStrip1_Click shows the private lists and buttons only
             // there.
             editPage().TabStrip1->setCurrentIndex(1);
             clickSelected(editPage().lstAvailablePrivateGroups, editPage().cmdAddPrivateGroup);
         }},
        {u"remove a private group"_s,
         [](UserFixture&) {
             editPage().TabStrip1->setCurrentIndex(1);
             // No details were fetched for this row, so the member-of list is given a row of its
             // own to move.
             editPage().lstAvailablePrivateGroupsMemberOf->addItem(u"Secret"_s);
             clickSelected(editPage().lstAvailablePrivateGroupsMemberOf, editPage().cmdRemovePrivateGroup);
         }},
        {u"complete a typed mask"_s,
         [](UserFixture&) {
             // Box 3 holds no fetched mask, so "10.1" differs from its record and CheckEditUserIPs
             // completes it.
             editPage().txtEditUserIP[3]->setText(u"10.1"_s);
             editPage().CheckEditUserIPs();
         }},
        {u"show the group page"_s,
         [](UserFixture&) { tb::ShowGroupManagement(tb::GetPage(PageId::MainNew)); }},
        {u"add a group"_s, [](UserFixture&) { QTest::mouseClick(groupPage().cmdAddNewGroup, Qt::LeftButton); }},
        {u"rename a group"_s, [](UserFixture&) { QTest::mouseClick(groupPage().cmdRenameGroup, Qt::LeftButton); }},
        {u"change a group's description"_s,
         [](UserFixture&) { QTest::mouseClick(groupPage().cmdChangeGroupInfo, Qt::LeftButton); }},
        {u"delete a group"_s,
         [](UserFixture&) { QTest::mouseClick(groupPage().cmdDeleteSelectedGroup, Qt::LeftButton); }},
        {u"group info"_s, [](UserFixture&) { QTest::mouseClick(groupPage().cmdGINFO, Qt::LeftButton); }},
        {u"extra group info"_s, [](UserFixture&) { QTest::mouseClick(groupPage().cmdGROUP, Qt::LeftButton); }},
        {u"change the group admin"_s,
         [](UserFixture&) { QTest::mouseClick(groupPage().cmdChangeGadmin, Qt::LeftButton); }},
        {u"change group values"_s,
         [](UserFixture&) { QTest::mouseClick(groupPage().cmdGroupChange, Qt::LeftButton); }},
    };
    // The map lives for the whole test run and is shared by all rows.
    return all;
}

} // namespace

class TstUserTrace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Registers the site, site-op and user page libraries once for all rows.
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    // Each row starts from freshly reset pages, so lists filled by one row do not feed the next.
    void init() { tbtest::ResetPages(); }
    // Turns tracing off even when a QVERIFY ended the row before the explicit reset below.
    void cleanup() { gTraceOn = false; }

    void traceLines_data() {
        // Each row gives the setup action, the traced action, and the names that must appear in
        // that order among the traced lines.
        QTest::addColumn<QString>("before"); // an action run without tracing first, or empty
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("lines");
        // Showing the edit page must trace ParseUsers at least twice.
        QTest::newRow("edit page shown") << u""_s << u"show the edit page"_s
                                         << QStringList{u"ParseUsers"_s, u"ParseUsers"_s};
        QTest::newRow("details fetched")
            << u"show the edit page"_s << u"get a user's details"_s
            << QStringList{u"cmdEditUserGetInfo_Click"_s, u"GetUserDetails"_s, u"ParseUserInfo"_s,
                           u"ParseUserInfoFlags"_s, u"ParseUserInfoGroups"_s, u"ParseUserInfoGroups"_s};
        QTest::newRow("public group in") << u"show the edit page"_s << u"add a public group"_s
                                         << QStringList{u"cmdAddPublicGroup_Click"_s, u"MovePublicToPrivate"_s};
        // The remove needs a filled member-of list, which only a fetch gives; the fetch itself
        // needs the page shown first (see the test body).
        QTest::newRow("public group out")
            << u"get a user's details"_s << u"remove a public group"_s
            << QStringList{u"cmdRemovePublicGroup_Click"_s, u"MovePublicToPrivate"_s};
        QTest::newRow("private group in") << u"show the edit page"_s << u"add a private group"_s
                                          << QStringList{u"cmdAddPrivateGroup_Click"_s, u"MovePublicToPrivate"_s};
        QTest::newRow("private group out")
            << u"show the edit page"_s << u"remove a private group"_s
            << QStringList{u"cmdRemovePrivateGroup_Click"_s, u"MovePublicToPrivate"_s};
        QTest::newRow("mask completed") << u"show the edit page"_s << u"complete a typed mask"_s
                                        << QStringList{u"CheckEditUserIPs"_s, u"SetFullIP"_s};
        // No setup: showing the group page is itself the traced action.
        QTest::newRow("group page shown") << u""_s << u"show the group page"_s << QStringList{u"ParseGroups"_s};
        QTest::newRow("add group") << u"show the group page"_s << u"add a group"_s
                                   << QStringList{u"cmdAddNewGroup_Click"_s, u"AddNewGroup"_s, u"RefreshScreen"_s};
        QTest::newRow("rename group") << u"show the group page"_s << u"rename a group"_s
                                      << QStringList{u"cmdRenameGroup_Click"_s, u"RenameGroup"_s, u"RefreshScreen"_s};
        QTest::newRow("change description")
            << u"show the group page"_s << u"change a group's description"_s
            << QStringList{u"cmdChangeGroupInfo_Click"_s, u"ChangeGroupInfo"_s, u"RefreshScreen"_s};
        QTest::newRow("delete group") << u"show the group page"_s << u"delete a group"_s
                                      << QStringList{u"cmdDeleteSelectedGroup_Click"_s, u"DeleteGroup"_s,
                                                     u"RefreshScreen"_s};
        QTest::newRow("GINFO") << u"show the group page"_s << u"group info"_s
                               << QStringList{u"cmdGINFO_Click"_s, u"GetGroupInfo"_s};
        QTest::newRow("GROUP") << u"show the group page"_s << u"extra group info"_s
                               << QStringList{u"cmdGROUP_Click"_s, u"GetGroupInfo1"_s};
        QTest::newRow("CHGADMIN") << u"show the group page"_s << u"change the group admin"_s
                                  << QStringList{u"cmdChangeGadmin_Click"_s, u"ChangeGadmin"_s};
        QTest::newRow("GRPCHANGE") << u"show the group page"_s << u"change group values"_s
                                   << QStringList{u"cmdGroupChange_Click"_s, u"GroupChange"_s};
    }
    void traceLines() {
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QStringList, lines);
        // A new fixture for each row gives a new program folder, so the debug files of one row
        // never reach another.
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.generation = 2; // the group page's generation-2 buttons enabled
        // The last argument is not "0", so connect stores it under QORVEX2 in the site record
        // before connecting.
        QVERIFY(fx.connect(o, u"siteop"_s, u"s3cret"_s, u"1"_s));
        tbtest::ShowOnly(tb::GetPage(PageId::MainNew));
        if (!before.isEmpty()) {
            // A fetch only works on a shown edit page, so that row's setup shows the page first.
            if (before == u"get a user's details"_s)
                actions().value(u"show the edit page"_s)(fx);
            actions().value(before)(fx);
        }
        // The connect and the setup ran untraced; no debug file may exist yet, else their lines
        // would count as the action's.
        QVERIFY(traced(fx.home->path()).isEmpty());
        // Only the action runs with tracing on; it is switched off as soon as the action returns.
        gTraceOn = true;
        actions().value(action)(fx);
        gTraceOn = false;
        const QStringList names = traced(fx.home->path());
        // On failure the message lists every name that was traced, in order.
        QVERIFY2(inOrder(names, lines), qPrintable(names.join(u", "_s)));
    }
};

QTEST_MAIN(TstUserTrace)
#include "tst_usertrace.moc"
