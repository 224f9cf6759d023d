// The online users page driven like the operator against the emulator: the
// list in the default table and through a stored column layout, kick, kill,
// account and statistics of the picked user, the access refusal, and what
// the buttons do on an empty list.

#include "siteops/frmonlinesitefunctions.h"
#include "tests/siteops/siteopsfixture.h"

using namespace Qt::Literals::StringLiterals;
using tb::frmOnlineSiteFunctions;
using tbtest::SiteOpsFixture;

namespace {

frmOnlineSiteFunctions& page() {
    frmOnlineSiteFunctions* p = tb::OnlineSiteFunctionsPage();
    Q_ASSERT(p);
    return *p;
}

QJsonObject onlineUser(const QString& pid, const QString& user, const QString& ident) {
    return QJsonObject{{u"pid"_s, pid},         {u"user"_s, user},  {u"ident"_s, ident},
                       {u"online"_s, u"0:05:00"_s}, {u"idle"_s, u"0:01"_s}, {u"ssl"_s, u"yes"_s}};
}

// carol and bob's two sessions, listed in that order before the emulator's
// own session of the operator (pid 4711).
QJsonObject onlineFixture() {
    return QJsonObject{{u"online"_s, QJsonArray{onlineUser(u"4790"_s, u"carol"_s, u"carol@host"_s),
                                                onlineUser(u"4712"_s, u"bob"_s, u"bob@host"_s),
                                                onlineUser(u"4720"_s, u"bob"_s, u"bob@other"_s)}}};
}

// The site layout that reads the emulator's "columns" form.
const QString kColumns = u"AAAAA|BBBBBBBB|CCCCCCCCCC|DDDDDDDD|EEEEEE"_s;

void showPage() {
    tb::Page& main = tb::GetPage(tb::PageId::MainNew);
    tbtest::ShowOnly(main);
    tbtest::ClickBarItem(main, u"SF"_s, u"OSF"_s);
    QVERIFY(page().isVisible());
}

} // namespace

class TstOnlineUsers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() { tbtest::ResetSiteOpsWorld(); }

    // The list as the site reports it, sorted by PID with the reply order
    // kept in the hidden column; then account, statistics, kill and kick of
    // the picked user, each followed by the list read back where the Part
    // refreshes it.
    void listAndAct_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("layout");
        QTest::newRow("default table") << u"table"_s << false;
        QTest::newRow("columns through an enciphered layout") << u"columns"_s << true;
    }
    void listAndAct() {
        QFETCH(QString, form);
        QFETCH(bool, layout);
        SiteOpsFixture fx;
        QVERIFY(fx.start(onlineFixture(), QJsonObject{{u"swho_form"_s, form}}));
        tbtest::SiteLayouts layouts;
        if (layout) {
            layouts.swho = kColumns;
            layouts.encrypt = true;
        }
        fx.connectAs(u"siteop"_s, u"s3cret"_s, layouts);
        if (layout) // the record holds the layout enciphered
            QVERIFY(!fx.home->read(u"INI/Tollbrook_Sites.ini"_s).contains(kColumns.toUtf8()));
        const qsizetype loggedIn = fx.emulator.commandLog().size();

        showPage();
        tb::FlexGrid* grid = page().lvwOnlineSiteFunctions;
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"4|4711|siteop|127.0.0.1|0:00:01|0:00"_s,
                                                      u"2|4712|bob|bob@host|0:05:00|0:01"_s,
                                                      u"3|4720|bob|bob@other|0:05:00|0:01"_s,
                                                      u"1|4790|carol|carol@host|0:05:00|0:01"_s}));
        QCOMPARE(grid->row(), 4); // the last row written stays current
        tbtest::Screenshot(page(), u"online-users-"_s + form);

        tbtest::ClickCell(grid, tbtest::FindRow(grid, 1, u"4712"_s), 3);
        QTest::mouseClick(page().cmdOnlSiteFunc_ShowUser, Qt::LeftButton);
        QTest::mouseClick(page().cmdOnlSiteFunc_UserStats, Qt::LeftButton);
        QTest::mouseClick(page().cmdOnlSiteFunc_KillPID, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"3|4711|siteop|127.0.0.1|0:00:01|0:00"_s,
                                                      u"2|4720|bob|bob@other|0:05:00|0:01"_s,
                                                      u"1|4790|carol|carol@host|0:05:00|0:01"_s}));

        tbtest::ClickCell(grid, tbtest::FindRow(grid, 1, u"4720"_s), 1);
        QTest::mouseClick(page().cmdOnlSiteFunc_KickUser, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"2|4711|siteop|127.0.0.1|0:00:01|0:00"_s,
                                                      u"1|4790|carol|carol@host|0:05:00|0:01"_s}));

        QCOMPARE(fx.commandsSince(loggedIn), (QStringList{u"SITE SWHO"_s, u"SITE USER bob"_s, u"SITE STATS bob"_s,
                                                          u"SITE KILL 4712"_s, u"SITE SWHO"_s, u"SITE KICK bob"_s,
                                                          u"SITE SWHO"_s}));
        // The list exchanges stay out of the log pane and the history; the
        // commands that act show there.
        const tb::LogPanes& panes = tb::LogPanes::instance();
        QVERIFY(!panes.logText().contains(u"SWHO"_s));
        QVERIFY(!panes.historyText().contains(u"SWHO"_s));
        for (const QString& command : {u"SITE USER bob"_s, u"SITE STATS bob"_s, u"SITE KILL 4712"_s,
                                       u"SITE KICK bob"_s}) {
            QVERIFY2(panes.logText().contains(command), qPrintable(command));
            QVERIFY2(panes.historyText().contains(command), qPrintable(command));
        }
        QVERIFY(panes.logText().contains(u"Statistics of bob"_s));
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A user without the right gets the box with the server's reply, and the
    // grid keeps its header row only.
    void accessRefused() {
        SiteOpsFixture fx;
        QVERIFY(fx.start(onlineFixture()));
        fx.connectAs(u"plain"_s, u"pw"_s);
        showPage();
        QCOMPARE(fx.ui->messages.size(), 1);
        const tb::MessageRequest box = fx.ui->messages.first();
        QCOMPARE(box.title, u"Tollbrook"_s);
        QCOMPARE(box.icon, tb::MsgIcon::Exclamation);
        QVERIFY2(box.text.startsWith(u"You do not have the rights for the SITE SWHO command.\r\nSITE SWHO\r\n"_s),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(u"550 You do not have access to this command."_s));
        QCOMPARE(page().lvwOnlineSiteFunctions->rows(), 1);
    }

    // On the header row (an empty list) the four user buttons send nothing,
    // with or without a session.
    void headerRowSendsNothing_data() {
        QTest::addColumn<bool>("session");
        QTest::newRow("no session") << false;
        QTest::newRow("access refused") << true;
    }
    void headerRowSendsNothing() {
        QFETCH(bool, session);
        SiteOpsFixture fx;
        QVERIFY(fx.start(onlineFixture()));
        if (session)
            fx.connectAs(u"plain"_s, u"pw"_s);
        showPage();
        QCOMPARE(page().lvwOnlineSiteFunctions->rows(), 1);
        const qsizetype sent = fx.emulator.commandLog().size();
        const QString history = tb::LogPanes::instance().historyText();
        for (QPushButton* b : {page().cmdOnlSiteFunc_KickUser, page().cmdOnlSiteFunc_KillPID,
                               page().cmdOnlSiteFunc_ShowUser, page().cmdOnlSiteFunc_UserStats})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
    }

    // A name that is not one word is refused before it reaches a command.
    void nameWithBlankRefused() {
        SiteOpsFixture fx;
        QVERIFY(fx.start(QJsonObject{{u"online"_s, QJsonArray{onlineUser(u"4800"_s, u"bob smith"_s, u"x"_s)}}}));
        fx.connectAs(u"siteop"_s, u"s3cret"_s);
        showPage();
        tb::FlexGrid* grid = page().lvwOnlineSiteFunctions;
        const int row = tbtest::FindRow(grid, 2, u"bob smith"_s);
        QVERIFY(row > 0);
        tbtest::ClickCell(grid, row, 2);
        const qsizetype sent = fx.emulator.commandLog().size();
        QTest::mouseClick(page().cmdOnlSiteFunc_KickUser, Qt::LeftButton);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.first().text, u"The user name may not contain blanks or control characters."_s);
        QCOMPARE(fx.ui->messages.first().title, u"Insufficient Input"_s);
    }

    // A stored layout whose dummy-row count can't be used ends in the parse
    // box; the grid keeps its header row.
    void badDummyRows_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << u"two"_s << u"The number of dummy rows \"two\" is not a whole number."_s;
        QTest::newRow("negative") << u"-1"_s << u"The number of dummy rows \"-1\" is negative."_s;
    }
    void badDummyRows() {
        QFETCH(QString, rows);
        QFETCH(QString, message);
        SiteOpsFixture fx;
        QVERIFY(fx.start(onlineFixture(), QJsonObject{{u"swho_form"_s, u"columns"_s}}));
        tbtest::SiteLayouts layouts;
        layouts.swho = kColumns;
        layouts.swhoRows = rows;
        fx.connectAs(u"siteop"_s, u"s3cret"_s, layouts);
        showPage();
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.first().title, u"ParseOnlineUsersForList"_s);
        QCOMPARE(fx.ui->messages.first().icon, tb::MsgIcon::Critical);
        QCOMPARE(fx.ui->messages.first().text, message);
        QCOMPARE(page().lvwOnlineSiteFunctions->rows(), 1);
    }
};

QTEST_MAIN(TstOnlineUsers)
#include "tst_onlineusers.moc"
