// The request board driven like the operator against the emulator: the list
// in the default form and through a stored layout, adding, wiping and
// filling requests with the list read back after each, the parse-request
// button, and what the buttons do without a session or on an empty list.

#include "siteops/frmsiterequests.h"
#include "tests/siteops/siteopsfixture.h"

using namespace Qt::Literals::StringLiterals;
using tb::frmSiteRequests;
using tbtest::SiteOpsFixture;

namespace {

frmSiteRequests& page() {
    frmSiteRequests* p = tb::SiteRequestsPage();
    Q_ASSERT(p);
    return *p;
}

QJsonObject request(const QString& user, const QString& text, const QString& date) {
    return QJsonObject{{u"user"_s, user}, {u"text"_s, text}, {u"date"_s, date}};
}

QJsonObject requestFixture() {
    return QJsonObject{{u"requests"_s, QJsonArray{request(u"alice"_s, u"Old.Release"_s, u"01/15"_s),
                                                  request(u"bob"_s, u"Wanted (2004)"_s, u"02/01"_s),
                                                  request(u"carol"_s, u"Third.One"_s, u"03/03"_s)}}};
}

void showPage() {
    tb::Page& main = tb::GetPage(tb::PageId::MainNew);
    tbtest::ShowOnly(main);
    tbtest::ClickBarItem(main, u"SF"_s, u"SR"_s);
    QVERIFY(page().isVisible());
}

// The site in that form with those requests, connected through a record with
// that layout (enciphered), and the page shown; *loggedIn counts the commands
// the emulator had received before the page.
bool openBoard(SiteOpsFixture& fx, const QJsonObject& fixture, const QString& form, const QString& layout,
               qsizetype* loggedIn) {
    if (!fx.start(fixture, QJsonObject{{u"requests_form"_s, form}}))
        return false;
    tbtest::SiteLayouts layouts;
    layouts.request = layout;
    layouts.encrypt = true;
    fx.connectAs(u"siteop"_s, u"s3cret"_s, layouts);
    *loggedIn = fx.emulator.commandLog().size();
    showPage();
    return FTPS1().Connected() && page().isVisible();
}

void typeRequest(const QString& text) {
    page().txtAddRequest->clear();
    QTest::keyClicks(page().txtAddRequest, text);
    QCOMPARE(page().txtAddRequest->text(), text);
}

} // namespace

class TstSiteRequests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() { tbtest::ResetSiteOpsWorld(); }

    // Add, add blanks, wipe and fill, each followed by the list as the site
    // reports it afterwards.
    void workTheBoard_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("layout");
        QTest::newRow("default form") << u"default"_s << u""_s;
        QTest::newRow("layout, enciphered record") << u"layout"_s << u"[] ]( () REQUEST"_s;
    }
    void workTheBoard() {
        QFETCH(QString, form);
        QFETCH(QString, layout);
        SiteOpsFixture fx;
        qsizetype loggedIn = 0;
        QVERIFY(openBoard(fx, requestFixture(), form, layout, &loggedIn));
        tb::FlexGrid* grid = page().lvwSiteRequests;
        QCOMPARE(tbtest::GridRows(grid),
                 (QStringList{u"1|alice|Old.Release"_s, u"2|bob|Wanted (2004)"_s, u"3|carol|Third.One"_s}));
        QCOMPARE(grid->row(), 3);
        tbtest::Screenshot(page(), u"requests-"_s + form);

        typeRequest(u"Some Release"_s);
        QTest::mouseClick(page().cmdAddRequest, Qt::LeftButton);
        QCOMPARE(page().txtAddRequest->text(), QString());
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"1|alice|Old.Release"_s, u"2|bob|Wanted (2004)"_s,
                                                      u"3|carol|Third.One"_s, u"4|siteop|Some Release"_s}));

        // Blanks are a request as typed ("SITE REQUEST", a blank, two
        // blanks); this site refuses it.
        typeRequest(u"  "_s);
        QTest::mouseClick(page().cmdAddRequest, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid).size(), 4);

        tbtest::ClickCell(grid, 2, 2);
        QTest::mouseClick(page().cmdWipeRequest, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid),
                 (QStringList{u"1|alice|Old.Release"_s, u"3|carol|Third.One"_s, u"4|siteop|Some Release"_s}));

        // The site keeps each request's number (carol's stays 3).
        tbtest::ClickCell(grid, 1, 1);
        QTest::mouseClick(page().cmdReqfilled, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"3|carol|Third.One"_s, u"4|siteop|Some Release"_s}));

        QCOMPARE(fx.commandsSince(loggedIn),
                 (QStringList{u"SITE REQUESTS"_s, u"SITE REQUEST Some Release"_s, u"SITE REQUESTS"_s,
                              u"SITE REQUEST   "_s, u"SITE REQUESTS"_s, u"SITE REQWIPE 2"_s, u"SITE REQUESTS"_s,
                              u"SITE REQFILLED 1"_s, u"SITE REQUESTS"_s}));
        const tb::LogPanes& panes = tb::LogPanes::instance();
        QVERIFY(!panes.logText().contains(u"REQUESTS"_s));
        QVERIFY(!panes.historyText().contains(u"REQUESTS"_s));
        for (const QString& command : {u"SITE REQUEST Some Release"_s, u"SITE REQWIPE 2"_s, u"SITE REQFILLED 1"_s})
            QVERIFY2(panes.historyText().contains(command), qPrintable(command));
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A request listed in a line the parse skips keeps its number on the
    // site: the grid shows each request's own number, and wipe and fill
    // send it, never the row's place, so the skipped one is never hit.
    void skippedLineShiftsNothing_data() { workTheBoard_data(); }
    void skippedLineShiftsNothing() {
        QFETCH(QString, form);
        QFETCH(QString, layout);
        QJsonObject garbled = request(u"bob"_s, u"Wanted (2004)"_s, u"02/01"_s);
        garbled.insert(u"garbled"_s, true);
        const QJsonObject fixture{{u"requests"_s, QJsonArray{request(u"alice"_s, u"Old.Release"_s, u"01/15"_s), garbled,
                                                             request(u"carol"_s, u"Third.One"_s, u"03/03"_s),
                                                             request(u"dave"_s, u"Fourth.One"_s, u"04/04"_s)}}};
        SiteOpsFixture fx;
        qsizetype loggedIn = 0;
        QVERIFY(openBoard(fx, fixture, form, layout, &loggedIn));
        tb::FlexGrid* grid = page().lvwSiteRequests;
        QCOMPARE(tbtest::GridRows(grid),
                 (QStringList{u"1|alice|Old.Release"_s, u"3|carol|Third.One"_s, u"4|dave|Fourth.One"_s}));
        QCOMPARE(grid->row(), 3);

        // The second row is the site's request 3.
        tbtest::ClickCell(grid, 2, 2);
        QTest::mouseClick(page().cmdWipeRequest, Qt::LeftButton);
        // dave keeps his number 4.
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"1|alice|Old.Release"_s, u"4|dave|Fourth.One"_s}));

        tbtest::ClickCell(grid, 2, 1);
        QTest::mouseClick(page().cmdReqfilled, Qt::LeftButton);
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"1|alice|Old.Release"_s}));

        QCOMPARE(fx.commandsSince(loggedIn), (QStringList{u"SITE REQUESTS"_s, u"SITE REQWIPE 3"_s, u"SITE REQUESTS"_s,
                                                          u"SITE REQFILLED 4"_s, u"SITE REQUESTS"_s}));
        // bob's request, listed in the skipped line, is still on the board.
        const QString listed = SendPrivateCommand(u"SITE REQUESTS"_s).reply;
        QVERIFY2(listed.contains(u"Wanted (2004)"_s), qPrintable(listed));
        QVERIFY(!listed.contains(u"Third.One"_s) && !listed.contains(u"Fourth.One"_s));
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A number in brackets that is no whole number goes into no command.
    void requestWithoutNumber() {
        SiteOpsFixture fx;
        const QJsonObject canned{
            {u"SITE REQUESTS"_s,
             QJsonObject{
                 {u"lines"_s, QJsonArray{u"200- Current requests:"_s, u"200-  [7a] Odd.One ~ by eve (05/05)"_s,
                                         u"200-  [8] Even.One ~ by eve (05/06)"_s, u"200 Command Successful."_s}}}}};
        QVERIFY(fx.start(QJsonObject{}, QJsonObject{{u"canned"_s, canned}}));
        fx.connectAs(u"siteop"_s, u"s3cret"_s);
        showPage();
        tb::FlexGrid* grid = page().lvwSiteRequests;
        QCOMPARE(tbtest::GridRows(grid), (QStringList{u"7a|eve|Odd.One"_s, u"8|eve|Even.One"_s}));
        const qsizetype sent = fx.emulator.commandLog().size();
        tbtest::ClickCell(grid, 1, 2);
        QTest::mouseClick(page().cmdWipeRequest, Qt::LeftButton);
        QTest::mouseClick(page().cmdReqfilled, Qt::LeftButton);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QCOMPARE(fx.ui->messages.size(), 2);
        for (const tb::MessageRequest& box : fx.ui->messages) {
            QCOMPARE(box.text, u"The site gave this request no number (\"7a\"); nothing was sent."_s);
            QCOMPARE(box.title, u"Warning"_s);
        }
        tbtest::ClickCell(grid, 2, 2);
        QTest::mouseClick(page().cmdReqfilled, Qt::LeftButton);
        QVERIFY(fx.commandsSince(sent).contains(u"SITE REQFILLED 8"_s));
    }

    // The words of the text box joined into one name; nothing is sent.
    void parseRequest_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("four words") << u"a b c d"_s << u"a-b.c-d"_s;
        QTest::newRow("blanks around and between") << u"  a  b c d  "_s << u"a-b.c-d"_s;
        QTest::newRow("two words") << u"a b"_s << u"a-b"_s;
        QTest::newRow("one word unchanged") << u"Release"_s << u"Release"_s;
        QTest::newRow("blanks only empty the box") << u"   "_s << u""_s;
    }
    void parseRequest() {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        SiteOpsFixture fx;
        QVERIFY(fx.start(QJsonObject{}));
        fx.connectAs(u"siteop"_s, u"s3cret"_s);
        showPage();
        const qsizetype sent = fx.emulator.commandLog().size();
        typeRequest(typed);
        QTest::mouseClick(page().cmdParseRequest, Qt::LeftButton);
        QCOMPARE(page().txtAddRequest->text(), result);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // An empty text box asks for a request, on add and on parse.
    void emptyBoxAsks() {
        SiteOpsFixture fx;
        QVERIFY(fx.start(QJsonObject{}));
        fx.connectAs(u"siteop"_s, u"s3cret"_s);
        showPage();
        const qsizetype sent = fx.emulator.commandLog().size();
        page().txtAddRequest->clear();
        QTest::mouseClick(page().cmdAddRequest, Qt::LeftButton);
        QTest::mouseClick(page().cmdParseRequest, Qt::LeftButton);
        QCOMPARE(fx.ui->messages.size(), 2);
        for (const tb::MessageRequest& box : fx.ui->messages) {
            QCOMPARE(box.text, u"Please enter a request first. "_s);
            QCOMPARE(box.title, u"Insufficient Input"_s);
            QCOMPARE(box.icon, tb::MsgIcon::Information);
        }
        QCOMPARE(fx.emulator.commandLog().size(), sent);
    }

    // Without a session no button sends or changes anything and the operator
    // is told so; on an empty list wipe and fill send nothing.
    void nothingToActOn_data() {
        QTest::addColumn<bool>("session");
        QTest::newRow("no session") << false;
        QTest::newRow("empty list") << true;
    }
    void nothingToActOn() {
        QFETCH(bool, session);
        SiteOpsFixture fx;
        QVERIFY(fx.start(QJsonObject{}));
        if (session)
            fx.connectAs(u"siteop"_s, u"s3cret"_s);
        showPage();
        QCOMPARE(page().lvwSiteRequests->rows(), 1);
        const qsizetype sent = fx.emulator.commandLog().size();
        const QString history = tb::LogPanes::instance().historyText();
        QTest::mouseClick(page().cmdWipeRequest, Qt::LeftButton);
        QTest::mouseClick(page().cmdReqfilled, Qt::LeftButton);
        if (!session) {
            typeRequest(u"a b c"_s);
            QTest::mouseClick(page().cmdAddRequest, Qt::LeftButton);
            QTest::mouseClick(page().cmdParseRequest, Qt::LeftButton);
            QTest::mouseClick(page().cmdSiteRequests_UpdateList, Qt::LeftButton);
            QCOMPARE(page().txtAddRequest->text(), u"a b c"_s);
        }
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QCOMPARE(fx.ui->messages.isEmpty(), session);
        for (const auto& box : fx.ui->messages)
            QCOMPARE(box.text, u"Not connected to a site."_s);
    }

    // A stored layout whose dummy-row count is no number ends in the parse box.
    void badDummyRows() {
        SiteOpsFixture fx;
        QVERIFY(fx.start(requestFixture(), QJsonObject{{u"requests_form"_s, u"layout"_s}}));
        tbtest::SiteLayouts layouts;
        layouts.request = u"[] ]( () REQUEST"_s;
        layouts.requestRows = u"x"_s;
        fx.connectAs(u"siteop"_s, u"s3cret"_s, layouts);
        showPage();
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.first().title, u"ParseSiteRequests"_s);
        QCOMPARE(fx.ui->messages.first().icon, tb::MsgIcon::Critical);
        QCOMPARE(page().lvwSiteRequests->rows(), 1);
    }
};

QTEST_MAIN(TstSiteRequests)
#include "tst_siterequests.moc"
