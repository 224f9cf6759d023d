// Loading the trial page's list against the Qorvex emulator: the commands in
// order, the cells as the operator sees them, the refusal and parser boxes,
// and the loading notice.

#include "core/roundtrip.h"
#include "tests/users/trialfixture.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using tbtest::DataRows;
using tbtest::TrialFixture;
using tbtest::TrialPage;

namespace {

QStringList lookups(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << u"SITE USER "_s + n;
    return out;
}

void chooseByKeys(QComboBox* box, const QString& text) {
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
}

// A SITE GINFO reply with these member lines between its 8 head and 7 tail lines.
QJsonObject ginfoReply(const QStringList& members) {
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines.append(u"200- head %1"_s.arg(i));
    lines += members;
    for (int i = 0; i < 7; ++i)
        lines.append(u"200- tail %1"_s.arg(i));
    lines.append(u"200 Command Successful."_s);
    return tbtest::Canned(lines);
}

// A SITE USERS reply with these user lines after its head line and before its 3 tail lines.
QJsonObject usersReply(const QStringList& users) {
    return tbtest::Canned(QStringList{u"200- Username          Uploaded    Downloaded  Group"_s} + users +
                          QStringList{u"200- ------"_s, u"200- SITEOPS: 1"_s, u"200 TOTAL USERS: 9"_s});
}

// A trial group to list, or only groups without "trial" so that the combo
// offers "*** All Users ***".
QJsonObject groupsFor(const QString& listed) {
    QJsonObject groups{{u"Users"_s, tbtest::Group(u"all"_s)}, {u"Other"_s, tbtest::Group(u"o"_s)}};
    if (!listed.startsWith(u"***"_s))
        groups.insert(listed, tbtest::Group(u"t"_s));
    return groups;
}

} // namespace

class TstTrialUsers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() {
        tbtest::ResetConsole();
        tbtest::ResetPages();
    }

    // The trial group: its list privately, one lookup per member in reply
    // order (created, times nuked and added by read from that one reply),
    // the rows sorted by name with the reply's numbers.
    void loadTrialGroup() {
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        QCOMPARE(p.cboListPublicUserGroups->currentText(), u"Trial"_s);
        const QString log = tb::LogPanes::instance().logText();
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE GINFO Trial"_s} + lookups({u"Zed"_s, u"amy"_s, u"mo"_s}));
        QCOMPARE(DataRows(p.lvwUserList), (QStringList{u"2|amy| 2004-01-15|siteop||55|0"_s,
                                                       u"3|mo|UNKNOWN|siteop|7||0"_s,
                                                       u"1|Zed| 2005-03-02|alice|120||2"_s}));
        QCOMPARE(tb::LogPanes::instance().logText(), log);
        tb::FlexGrid* g = p.lvwUserList;
        QCOMPARE(g->cellAlignment(1, 2), tb::FlexGrid::AlignCenterCenter);
        QCOMPARE(g->cellAlignment(1, 4), tb::FlexGrid::AlignRightTop);
        QVERIFY(!g->cellFontBold(1, 1));
        QVERIFY(g->cellFontBold(0, 1));
        QCOMPARE(g->textMatrix(0, 1), u"User"_s); // no sort marker
        QVERIFY(fx.ui->messages.isEmpty());
        QVERIFY(p.lblPleaseWait->isHidden());
        QVERIFY(!p.Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A loaded list shows every cell whole: the date, the longest name and
    // the headers fit their columns, the layout's widths staying the least.
    void cellsFitColumns() {
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.users = tbtest::TrialUsers();
        o.users.insert(u"longtermtrialuser"_s,
                       tbtest::User(u"l"_s, u"3"_s, u"Trial"_s,
                                    {{u"created"_s, u"12-01-26"_s},
                                     {u"added_by"_s, u"provisioning-desk"_s},
                                     {u"uploaded_mb"_s, 98765}}));
        QVERIFY(fx.open(o));
        fx.load();
        QCOMPARE(tbtest::DataRows(TrialPage().lvwUserList).size(), 4);
        tb::FlexGrid* g = TrialPage().lvwUserList;
        QVERIFY(g->rows() > 1);
        QFont bold = g->font();
        bold.setBold(true);
        const int margins = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
        // Set widths are minimums, unless the grid gave up room their
        // texts leave free to fit its frame.
        int total = 0;
        for (int c = 0; c < g->cols(); ++c)
            total += g->isColumnHidden(c) ? 0 : g->columnWidth(c);
        const bool fitted = total <= g->viewport()->width();
        for (int c = 1; c < g->cols(); ++c) {
            QVERIFY(g->colWidth(c) > 0);
            QVERIFY(fitted || g->columnWidth(c) * 15 >= g->colWidth(c) - 15);
            for (int r = 0; r < g->rows(); ++r) {
                const QString text = g->textMatrix(r, c);
                const int need = QFontMetrics(r == 0 ? bold : g->font()).horizontalAdvance(text) + margins;
                QVERIFY2(need <= g->columnWidth(c),
                         qPrintable(u"row %1 column %2 \"%3\": %4 px in %5"_s.arg(r).arg(c).arg(text).arg(need).arg(
                             g->columnWidth(c))));
            }
        }
    }

    void gridSetUp() {
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::FlexGrid* g = TrialPage().lvwUserList;
        QCOMPARE(g->rows(), 2);
        QCOMPARE(g->cols(), 7);
        QCOMPARE(g->fixedRows(), 1);
        QCOMPARE(g->fixedCols(), 1);
        const QStringList headers{u"N°"_s, u"User"_s, u"Added"_s, u"Added By"_s, u"Upload"_s, u"Download"_s,
                                  u"Nukes"_s};
        const int widths[] = {0, 1300, 1040, 1100, 1000, 1100, 800};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(g->textMatrix(0, c), headers[c]);
            QCOMPARE(g->colWidth(c), widths[c]);
            QVERIFY(g->cellFontBold(0, c));
        }
    }

    // The "Added By" column reads the row "Added by" begins, whether the
    // site writes it after the box or as the box's last row; without it the
    // cell stays empty, also when the user's tagline holds the words.
    void addedByRow_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("rows");
        const QStringList read = {u"2|amy| 2004-01-15|siteop||55|0"_s, u"3|mo|UNKNOWN|siteop|7||0"_s,
                                  u"1|Zed| 2005-03-02|alice|120||2"_s};
        QTest::newRow("after the box") << u"after"_s << read;
        QTest::newRow("boxed row") << u"boxed"_s << read;
        QTest::newRow("missing") << u"none"_s
                                 << QStringList{u"2|amy| 2004-01-15|||55|0"_s, u"3|mo|UNKNOWN||7||0"_s,
                                                u"1|Zed| 2005-03-02||120||2"_s};
    }
    void addedByRow() {
        QFETCH(QString, form);
        QFETCH(QStringList, rows);
        tbtest::QorvexEmulator::Options o;
        o.users = tbtest::TrialUsers();
        QJsonObject zed = o.users.value(u"Zed"_s).toObject();
        zed.insert(u"tagline"_s, u"Added by mallory Created: 01-01-99 Times Nuked: 9"_s);
        o.users.insert(u"Zed"_s, zed);
        TrialFixture fx;
        QVERIFY(fx.open(o));
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"added_by_row"_s, form}});
        fx.load();
        QCOMPARE(DataRows(TrialPage().lvwUserList), rows);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // "*** All Users ***" lists through SITE USERS; a creation date the
    // date reader can't read shows as the server wrote it.
    void loadAllUsers() {
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.groups = QJsonObject{{u"SiteOps"_s, tbtest::Group(u"ops"_s)}, {u"Users"_s, tbtest::Group(u"all"_s)}};
        QVERIFY(fx.open(o));
        tb::frmTrialManagement& p = TrialPage();
        chooseByKeys(p.cboListPublicUserGroups, u"*** All Users ***"_s);
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark),
                 QStringList{u"SITE USERS"_s} +
                     lookups({u"Zed"_s, u"amy"_s, u"bob"_s, u"mo"_s, u"plain"_s, u"siteop"_s}));
        const QStringList rows = DataRows(p.lvwUserList);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0], u"2|amy| 2004-01-15|siteop||55|0"_s);
        QCOMPARE(rows[1], u"3|bob|someday|siteop|||0"_s);
        QCOMPARE(rows[5], u"1|Zed| 2005-03-02|alice|120||2"_s);
    }

    // After the site closed the idle session, the next load logs on again
    // first and fills the grid as without the drop: the lists are read from
    // the command's own reply, never from the lines of the logon.
    void loadAfterIdleDrop_data() {
        QTest::addColumn<QString>("group");
        QTest::newRow("all users") << u"*** All Users ***"_s;
        QTest::newRow("a group") << u"Trial"_s;
    }
    void loadAfterIdleDrop() {
        QFETCH(QString, group);
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.groups = groupsFor(group);
        QVERIFY(fx.open(o));
        tb::frmTrialManagement& p = TrialPage();
        chooseByKeys(p.cboListPublicUserGroups, group);
        fx.load();
        const QStringList before = DataRows(p.lvwUserList);
        QVERIFY(!before.isEmpty());
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"close_idle"_s, true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}});

        const qsizetype mark = fx.mark();
        chooseByKeys(p.cboListPublicUserGroups, group);
        fx.load();
        QCOMPARE(fx.sentSince(mark).value(0), u"USER siteop"_s); // logged on again first
        QCOMPARE(DataRows(p.lvwUserList), before);
        QVERIFY(fx.ui->messages.isEmpty());
        QCOMPARE(gCurrentSiteName, u"Site"_s);
    }

    // Replies the state can't make: marks, long amounts, a line that gives
    // no user, the range counted from the end.
    void cannedLists_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QJsonObject>("canned");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("group marks removed, zero amounts empty")
            << u"Trial"_s
            << QJsonObject{{u"SITE GINFO"_s, ginfoReply({u"200- |*+Zed  |  1|   0|  2|  33|  3|"_s})}}
            << QStringList{u"Zed"_s} << QStringList{u"1|Zed| 2005-03-02|alice||33|2"_s};
        QTest::newRow("a line without a user ends the list")
            << u"Trial"_s
            << QJsonObject{{u"SITE GINFO"_s, ginfoReply({u"200- |mo|1|2|3|4|5|"_s, u"200- nothing here"_s,
                                                         u"200- |amy|1|2|3|4|5|"_s})}}
            << QStringList{u"mo"_s, u"amy"_s} << QStringList{u"1|mo|UNKNOWN|siteop|2|4|0"_s};
        QTest::newRow("group reply too short") << u"Trial"_s
                                               << QJsonObject{{u"SITE GINFO"_s, tbtest::Canned({u"200 short"_s})}}
                                               << QStringList{} << QStringList{u"||||||"_s};
        QTest::newRow("all users: last five characters of an amount")
            << u"*** All Users ***"_s
            << QJsonObject{{u"SITE USERS"_s, usersReply({u"200- +amy             UL: 1234567MB DL:     0MB Trial"_s})}}
            << QStringList{u"amy"_s} << QStringList{u"1|amy| 2004-01-15|siteop|34567||0"_s};
        QTest::newRow("all users: one word ends the list")
            << u"*** All Users ***"_s
            << QJsonObject{{u"SITE USERS"_s, usersReply({u"200- mo  UL:     1MB DL:     2MB"_s, u"200-"_s,
                                                         u"200- amy UL:     1MB DL:     2MB"_s})}}
            << QStringList{u"mo"_s, u"amy"_s} << QStringList{u"1|mo|UNKNOWN|siteop|1|2|0"_s};
        QTest::newRow("a member listed twice is looked up once")
            << u"Trial"_s
            << QJsonObject{{u"SITE GINFO"_s, ginfoReply({u"200- |mo|1|2|3|4|5|"_s, u"200- |Zed|1|0|3|0|5|"_s,
                                                         u"200- |+mo|1|6|3|7|5|"_s})}}
            << QStringList{u"mo"_s, u"Zed"_s}
            << QStringList{u"1|mo|UNKNOWN|siteop|2|4|0"_s, u"3|mo|UNKNOWN|siteop|6|7|0"_s,
                           u"2|Zed| 2005-03-02|alice|||2"_s};
        // As many lines as the table holds (lines that give no user take an
        // entry too): read.
        QStringList members{u"200- |mo|1|2|3|4|5|"_s};
        while (members.size() < 1001)
            members.append(u"200- no member"_s);
        QTest::newRow("group: 1,001 lines") << u"Trial"_s << QJsonObject{{u"SITE GINFO"_s, ginfoReply(members)}}
                                            << QStringList{u"mo"_s} << QStringList{u"1|mo|UNKNOWN|siteop|2|4|0"_s};
        QStringList lines{u"200- mo UL:     1MB DL:     2MB"_s};
        while (lines.size() < 2001)
            lines.append(u"200-"_s);
        QTest::newRow("all users: 2,001 lines")
            << u"*** All Users ***"_s << QJsonObject{{u"SITE USERS"_s, usersReply(lines)}} << QStringList{u"mo"_s}
            << QStringList{u"1|mo|UNKNOWN|siteop|1|2|0"_s};
    }
    void cannedLists() {
        QFETCH(QString, group);
        QFETCH(QJsonObject, canned);
        QFETCH(QStringList, lookedUp);
        QFETCH(QStringList, rows);
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = canned;
        o.groups = groupsFor(group);
        QVERIFY(fx.open(o));
        tb::frmTrialManagement& p = TrialPage();
        chooseByKeys(p.cboListPublicUserGroups, group);
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark).mid(1), lookups(lookedUp));
        QCOMPARE(DataRows(p.lvwUserList), rows);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A reply the parser can't read: the box titled with the parser, the
    // grid at its empty start, the notice and pointer back to idle.
    void parserFailures_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QJsonObject>("canned");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::newRow("group line with too few fields")
            << u"Trial"_s
            << QJsonObject{{u"SITE GINFO"_s, ginfoReply({u"200- |mo|1|2|3|4|5|"_s, u"200- |amy|1|2"_s})}}
            << u"ParseOnlineUsersForList"_s << QStringList{u"mo"_s, u"amy"_s};
        QTest::newRow("all-users line without MB")
            << u"*** All Users ***"_s << QJsonObject{{u"SITE USERS"_s, usersReply({u"200- bob nothing"_s})}}
            << u"ParseUsersForList"_s << QStringList{u"bob"_s};
        // More lines than the table holds: the bound is checked before the
        // first lookup, so nothing but the list goes out. Lines that give no
        // user still take an entry each.
        QStringList members{u"200- |mo|1|2|3|4|5|"_s};
        while (members.size() < 1002)
            members.append(u"200- no member"_s);
        QTest::newRow("group: 1,002 lines")
            << u"Trial"_s << QJsonObject{{u"SITE GINFO"_s, ginfoReply(members)}} << u"ParseOnlineUsersForList"_s
            << QStringList{};
        QStringList lines{u"200- mo UL:     1MB DL:     2MB"_s};
        while (lines.size() < 2002)
            lines.append(u"200-"_s);
        QTest::newRow("all users: 2,002 lines") << u"*** All Users ***"_s
                                                << QJsonObject{{u"SITE USERS"_s, usersReply(lines)}}
                                                << u"ParseUsersForList"_s << QStringList{};
    }
    void parserFailures() {
        QFETCH(QString, group);
        QFETCH(QJsonObject, canned);
        QFETCH(QString, title);
        QFETCH(QStringList, lookedUp);
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        o.canned = canned;
        o.groups = groupsFor(group);
        QVERIFY(fx.open(o));
        tb::frmTrialManagement& p = TrialPage();
        chooseByKeys(p.cboListPublicUserGroups, group);
        const qsizetype mark = fx.mark();
        fx.load();
        QStringList users;
        for (const QString& line : fx.sentSince(mark).mid(1))
            users.append(line.mid(10));
        QCOMPARE(users, lookedUp);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, title);
        QCOMPARE(fx.ui->messages[0].text, u"Subscript out of range"_s);
        QCOMPARE(fx.ui->messages[0].icon, tb::MsgIcon::Critical);
        QCOMPARE(DataRows(p.lvwUserList), QStringList{u"||||||"_s});
        QVERIFY(p.lblPleaseWait->isHidden());
        QVERIFY(!p.Timer1->isActive());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A login without the rights: the warning with the whole reply.
    void refusal() {
        TrialFixture fx;
        QVERIFY(fx.open({}, u"plain"_s, u"pw"_s));
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE GINFO Trial"_s});
        QCOMPARE(fx.ui->messages.size(), 1);
        const tb::MessageRequest& box = fx.ui->messages[0];
        QCOMPARE(box.title, u"Error performing SITE USERS command"_s);
        QCOMPARE(box.icon, tb::MsgIcon::Exclamation);
        QCOMPARE(box.text, u"You need to be siteop and have permissions to execute the SITE GINFO or SITE USERS "
                           u"command!\r\nSITE GINFO Trial\r\n550 You do not have access to this command.\r\n"_s);
        QCOMPARE(TrialPage().lvwUserList->rows(), 2);
        QVERIFY(TrialPage().lblPleaseWait->isHidden());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Any other refusal of the list is the site's own words, once; the grid
    // keeps the list it showed.
    void loadRefused() {
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        const QStringList shown = DataRows(TrialPage().lvwUserList);
        QCOMPARE(shown.size(), 3);
        fx.emulator.setSwitches(QJsonObject{{u"canned"_s, QJsonObject{{u"SITE GINFO"_s, tbtest::Canned({u"550 Lists are off."_s})}}}});
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE GINFO Trial"_s});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, u"ParseOnlineUsersForList"_s);
        QCOMPARE(fx.ui->messages[0].text, u"The site refused: SITE GINFO Trial\r\n550 Lists are off."_s);
        QCOMPARE(DataRows(TrialPage().lvwUserList), shown);
        QVERIFY(TrialPage().lblPleaseWait->isHidden());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A user's look-up the site refuses gives that row no account values
    // (nothing is read from the refusal's lines), the other rows fill, and
    // one box after the fill names the refusal.
    void lookUpRefused() {
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.emulator.setSwitches(QJsonObject{
            {u"colour"_s, u"flag"_s},
            {u"canned"_s, QJsonObject{{u"SITE USER mo"_s, tbtest::Canned({u"550-No access to mo."_s,
                                                                          u"550- Added by mallory"_s,
                                                                          u"550 Created: 01-01-99"_s})}}}});
        fx.load();
        QCOMPARE(DataRows(TrialPage().lvwUserList),
                 (QStringList{u"2|amy| 2004-01-15|siteop||55|0"_s, u"3|mo| ||7||"_s,
                              u"1|Zed| 2005-03-02|alice|120||2"_s}));
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, u"ParseOnlineUsersForList"_s);
        QCOMPARE(fx.ui->messages[0].text,
                 u"These users are listed without their account, which the site did not give:\r\n"
                 u"The site refused: SITE USER mo\r\n550-No access to mo.\r\n550- Added by mallory\r\n"
                 u"550 Created: 01-01-99"_s);
    }

    void emptyCombo() {
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        p.cboListPublicUserGroups->clear();
        const qsizetype mark = fx.mark();
        fx.load();
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QVERIFY(!p.Timer1->isActive());
    }

    // The notice blinks while a slow list arrives and is hidden after it.
    void noticeBlinks() {
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"delay"_s, QJsonObject{{u"SITE GINFO"_s, 1.6}}}});
        tb::frmTrialManagement& p = TrialPage();
        QList<bool> seen;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (seen.isEmpty() || seen.last() != p.lblPleaseWait->isVisible())
                seen.append(p.lblPleaseWait->isVisible());
        });
        watch.start();
        fx.load();
        watch.stop();
        // Shown and hidden again at least once while the list was awaited.
        QVERIFY2(seen.indexOf(true) >= 0 && seen.lastIndexOf(false) > seen.indexOf(true),
                 qPrintable(QString::number(seen.size())));
        QVERIFY(p.lblPleaseWait->isHidden());
        QCOMPARE(p.lvwUserList->rows(), 4);
    }
};

QTEST_MAIN(TstTrialUsers)
#include "tst_trialusers.moc"
