// The session against the Qorvex emulator: login, the command round trip,
// the colour flag, the listing into the browser grid, logout.

#include "core/listing.h"
#include "core/listparser.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using tbtest::SessionFixture;

namespace {

QStringList gridColumn(int col) {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    QStringList values;
    for (int r = 1; r < grid->rows(); ++r)
        values.append(grid->textMatrix(r, col));
    return values;
}

// Listing dates without a year are read against 14 June 2026 while the
// returned guard lives.
[[nodiscard]] auto pinListingDay() {
    tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
    return qScopeGuard([] { tb::SetClock({}); });
}

// Everything the browser grid shows: its size, the current row, and each
// cell's text, alignment, boldness and picture.
QStringList gridState() {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    QStringList out{QStringLiteral("rows %1, current %2").arg(grid->rows()).arg(grid->row())};
    for (int r = 0; r < grid->rows(); ++r)
        for (int c = 0; c < grid->cols(); ++c)
            out << QStringLiteral("%1,%2 [%3] align %4 bold %5 picture %6")
                       .arg(r)
                       .arg(c)
                       .arg(grid->textMatrix(r, c))
                       .arg(int(grid->cellAlignment(r, c)))
                       .arg(grid->cellFontBold(r, c))
                       .arg(grid->cellPicture(r, c).cacheKey());
    return out;
}

// Scripted answers that also note how many rows the browser grid had when
// each message was told.

// Logs the fixture's console on to an emulator that sends listing, kept in
// dir, as the LIST data of every folder.
void logOnWithListing(SessionFixture& fx, const QTemporaryDir& dir, const QByteArray& listing) {
    const QString listingFile = dir.filePath(QStringLiteral("listing.txt"));
    {
        QFile f(listingFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(listing);
    }
    tbtest::QorvexEmulator::Options options;
    options.users = tbtest::QorvexEmulator::defaultUsers();
    options.root = fx.tree;
    options.listingFile = listingFile;
    QVERIFY(fx.emulator.start(options));
    fx.connectPlain(QStringLiteral("S"));
    QVERIFY(FTPS1().Connected());
}

class RowNotingInteraction : public tbtest::ScriptedInteraction {
public:
    tb::MsgResult messageBox(const tb::MessageRequest& request) override {
        told << QStringLiteral("%1: %2 (after %3 rows)")
                    .arg(request.title, request.text)
                    .arg(tb::FileSystemBrowserPage().lvwListing->rows());
        return ScriptedInteraction::messageBox(request);
    }
    QStringList told;
};

// Logs on to a server that serves listing and lists it with one DirList per
// entry, as other users of the control have them, into a fresh browser
// grid: the grid's state and the messages told. The caller checks
// QTest::currentTestFailed().
std::pair<QStringList, QStringList> listedPerEntry(SessionFixture& fx, QTemporaryDir& dir, const QByteArray& listing,
                                                   RowNotingInteraction& ui) {
    logOnWithListing(fx, dir, listing);
    if (QTest::currentTestFailed())
        return {};
    ui.told.clear();
    CreateFlexGridBrowser();
    {
        const tb::ListingDateScope dates;
        const tb::ListingReport report; // one message for the listing, as RefreshFTPDir tells it
        FTPS1().ListDirectoryLong();
    }
    return {gridState(), ui.told};
}

// How many entries with an unreadable date the one message of a listing
// counts (0 when nothing was told).
int unreadableDatesTold(const QStringList& told) {
    const QString text = told.join(QLatin1Char('\n'));
    if (text.contains(QStringLiteral("1 entry of this listing has a date that cannot be read")))
        return 1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("(\\d+) entries of this listing have a date that cannot be read"))
            .match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The widths the last fit gave the browser grid's columns (0: hidden): the
// layout's widths, which stay as minimums, are set to one pixel first.
QList<int> fittedBrowserWidths() {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    for (int c = 0; c < grid->cols(); ++c)
        if (grid->colWidth(c) != 0)
            grid->setColWidth(c, tb::FlexGrid::kTwipsPerPixel);
    grid->refresh();
    QList<int> out;
    for (int c = 0; c < grid->cols(); ++c)
        out << (grid->isColumnHidden(c) ? 0 : grid->columnWidth(c));
    return out;
}

// The first cell of the browser grid whose text the view cuts (the header
// in bold), or "" when none is cut. The view's widths are read first: reading
// a cell brings the view up to date.
QString firstCutCell(tb::FlexGrid* grid) {
    const QList<int> columns = {2, 4, 5, 6, 7};
    QList<int> shown;
    for (int c : columns)
        shown << grid->columnWidth(c);
    QFont boldFont = grid->font();
    boldFont.setBold(true);
    const QFontMetrics plain(grid->font());
    const QFontMetrics bold(boldFont);
    // Set widths are minimums, unless the grid gave up room their texts
    // leave free to fit its frame.
    int total = 0;
    for (int c = 0; c < grid->cols(); ++c)
        total += grid->isColumnHidden(c) ? 0 : grid->columnWidth(c);
    const bool fitted = total <= grid->viewport()->width();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int c = columns[i];
        if (!fitted && shown[i] < grid->colWidth(c) / tb::FlexGrid::kTwipsPerPixel)
            return QStringLiteral("column %1 is narrower than its set width").arg(c);
        for (int r = 0; r < grid->rows(); ++r) {
            const QString text = grid->textMatrix(r, c);
            const int needed = (r == 0 ? bold : plain).horizontalAdvance(text) + 4;
            if (shown[i] < needed)
                return QStringLiteral("column %1 is %2 pixels, \"%3\" needs %4")
                    .arg(c)
                    .arg(shown[i])
                    .arg(text)
                    .arg(needed);
        }
    }
    return QString();
}

bool logHas(const QString& text) {
    return tb::LogPanes::instance().logText().contains(text);
}

} // namespace

class TstSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }
    void init() {
        tbtest::ResetConsole();
        gTraceLogging = QStringLiteral("False");
        gPrivateCommand = false;
        gBusy = false;
    }

    // A plain and a TLS site: the browser grid shows the fixture tree, the
    // log the login, the main window the connected site.
    void loginFillsBrowser_data() {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<int>("method");
        QTest::newRow("plain") << "none" << 3;
        QTest::newRow("explicit TLS") << "explicit" << 2;
        QTest::newRow("implicit TLS") << "implicit" << 1;
    }
    void loginFillsBrowser() {
        QFETCH(QString, tls);
        QFETCH(int, method);
        SessionFixture fx;
        QVERIFY(fx.startEmulator(tls));
        fx.saveSite(QStringLiteral("Site A"));
        fx.choose(QStringLiteral("Site A"), method);
        fx.ui->certificateAnswers.push_back(tb::CertAcceptOnce);
        tb::SiteManagementPage().show();
        tb::SiteManagementPage().cmdConnect->click();

        QVERIFY2(FTPS1().Connected(), qPrintable(fx.ui->messages.isEmpty() ? QString() : fx.ui->messages.front().text));
        QVERIFY(fx.ui->messages.isEmpty());
        QCOMPARE(fx.ui->certificateQuestions.size(), tls == QLatin1String("none") ? 0 : 1);
        const QStringList names = gridColumn(2);
        for (const char* name : {"readme.nfo", "file with spaces.txt", "Some Dir With Spaces", "archive", "incoming"})
            QVERIFY2(names.contains(QString::fromLatin1(name)), qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY(!names.contains(QStringLiteral(".."))); // the session starts at the root
        const QStringList flags = gridColumn(0);
        QCOMPARE(flags[names.indexOf(QStringLiteral("archive"))], QStringLiteral("1"));
        QCOMPARE(flags[names.indexOf(QStringLiteral("readme.nfo"))], QStringLiteral("0"));
        QCOMPARE(gridColumn(3)[names.indexOf(QStringLiteral("readme.nfo"))],
                 QString::number(tbtest::QorvexEmulator::readmeContent().size()));
        QVERIFY(gridColumn(4)[names.indexOf(QStringLiteral("readme.nfo"))].startsWith(QLatin1Char(' ')));

        QVERIFY(tb::FileSystemBrowserPage().isVisible());
        QVERIFY(!tb::SiteManagementPage().isVisible());
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(),
                 QStringLiteral("Tollbrook v1.0.0 [Connected to: Site A]"));
        QVERIFY(logHas(QStringLiteral("Connecting ...\r\n")));
        QVERIFY(logHas(QStringLiteral("Connected to Site ...\r\n")));
        QVERIFY(tb::LogPanes::instance().historyText().endsWith(QStringLiteral("\r\n\r\n")) ||
                tb::LogPanes::instance().historyText() == QStringLiteral("\r\n"));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(fx.emulator.commandLog().contains(QStringLiteral("SITE USER plain")));
        QVERIFY(!fx.emulator.commandLog().join(QLatin1Char('\n')).contains(QStringLiteral("SITE CHANGE")));

        DisconnectFromSite();
        QVERIFY(!FTPS1().Connected());
        QVERIFY(logHas(QStringLiteral("Logged out ...\r\n")));
        QVERIFY(tb::SiteManagementPage().isVisible());
        QCOMPARE(gCurrentSiteName, QString());
        QCOMPARE(tb::FileSystemBrowserPage().lvwListing->rows(), 1);
    }

    // A public command's lines reach every pane and the history; a private
    // one's lines stay out of both, and the next listing is not echoed.
    void publicAndPrivateCommands() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        QVERIFY(FTPS1().Connected());

        const QString reply = SendPublicCommand(QStringLiteral("SITE WHO")).reply;
        QStringList lines = reply.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString()); // every line ends with CR LF
        QCOMPARE(lines.front(), QStringLiteral("SITE WHO"));
        QVERIFY(lines.back().startsWith(QStringLiteral("200 ")));
        for (int i = 1; i < lines.size() - 1; ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("200-")), qPrintable(lines[i]));
        QVERIFY(tb::LogPanes::instance().logText().endsWith(reply));
        QVERIFY(tb::LogPanes::instance().historyText().endsWith(QStringLiteral("SITE WHO\r\n")));
        for (tb::Page* page : tb::AllPages())
            QVERIFY(page->txtLog->toPlainText().endsWith(lines.back()));

        const QString logBefore = tb::LogPanes::instance().logText();
        const QString historyBefore = tb::LogPanes::instance().historyText();
        const QString helpReply = SendPrivateCommand(QStringLiteral("SITE HELP")).reply;
        QVERIFY(helpReply.startsWith(QStringLiteral("SITE HELP\r\n")));
        RefreshFTPDir();
        QCOMPARE(tb::LogPanes::instance().logText(), logBefore);
        QCOMPARE(tb::LogPanes::instance().historyText(), historyBefore);

        const tb::CommandResult bad = SendPublicCommand(QStringLiteral("SITE NOSUCH"));
        QVERIFY(bad.reply.startsWith(QStringLiteral("SITE NOSUCH\r\n5")));
        QVERIFY(bad.answered() && !bad.accepted());
        QCOMPARE(bad.code, 500);
        QVERIFY(fx.ui->messages.isEmpty());
        QVERIFY(!gBusy);
    }

    // The colour flag is cleared on the server, the operator told, and the
    // session opened again by the listing; the site stays the chosen one.
    void colourFlag() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Colour"), QStringLiteral("siteop"), QStringLiteral("s3cret"));
        fx.choose(QStringLiteral("Colour"), 3);
        ConnectToSite(gCurrentSiteName);

        QVERIFY(fx.emulator.commandLog().contains(QStringLiteral("SITE CHANGE siteop flags -5")));
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.front().title, QStringLiteral("Flag +5 (COLOR) is not supported"));
        QCOMPARE(fx.ui->messages.front().text,
                 QStringLiteral("Tollbrook detected flag 5 (COLOR) and has disabled it.\r\nTollbrook does not support "
                                "color flag (yet)\r\n\r\nA reconnection to the site will be made now."));
        QVERIFY(FTPS1().Connected()); // the listing logged on again
        QCOMPARE(fx.emulator.commandLog().count(QStringLiteral("USER siteop")), 2);
        QVERIFY(gridColumn(2).contains(QStringLiteral("readme.nfo")));
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(),
                 QStringLiteral("Tollbrook v1.0.0 [Connected to: Colour]"));
        QCOMPARE(gCurrentSiteName, QStringLiteral("Colour"));
        QVERIFY(SiteConnected());
        QVERIFY(tb::FileSystemBrowserPage().isVisible());
        QVERIFY(tb::LogPanes::instance().historyText().contains(QStringLiteral("SITE CHANGE siteop flags -5\r\n")));
        // The flag is gone: the next login asks nothing.
        fx.ui->messages.clear();
        DisconnectFromSite();
        fx.choose(QStringLiteral("Colour"), 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(fx.ui->messages.isEmpty());
        DisconnectFromSite();
    }

    // A colour change the site refuses, or one it answers 200 while the flag
    // it reads back is still there: the operator is told the site's lines
    // once, and the login goes on with the session it has (no reconnect).
    void colourFlagKept_data() {
        QTest::addColumn<QJsonArray>("changeReply"); // canned lines for SITE CHANGE
        QTest::addColumn<QString>("told");           // the site's lines in the box
        QTest::newRow("refused 550") << QJsonArray{u"550 You may not change your own flags."_s}
                                     << u"550 You may not change your own flags."_s;
        QTest::newRow("refused 500") << QJsonArray{u"500 Syntax error."_s} << u"500 Syntax error."_s;
        QTest::newRow("accepted, flag still there") << QJsonArray{u"200 Flags changed."_s} << u"200 Flags changed."_s;
    }
    void colourFlagKept() {
        QFETCH(QJsonArray, changeReply);
        QFETCH(QString, told);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.emulator.setSwitches(
            QJsonObject{{u"canned"_s, QJsonObject{{u"SITE CHANGE"_s, QJsonObject{{u"lines"_s, changeReply}}}}}});
        fx.saveSite(u"Colour"_s, u"siteop"_s, u"s3cret"_s);
        fx.choose(u"Colour"_s, 3);
        ConnectToSite(gCurrentSiteName);

        QVERIFY(fx.emulator.commandLog().contains(u"SITE CHANGE siteop flags -5"_s));
        QCOMPARE(fx.ui->messages.size(), 1);
        const QString text = fx.ui->messages.front().text;
        QVERIFY2(text.contains(told), qPrintable(text));
        QVERIFY2(!text.contains(u"has disabled it"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"reconnection"_s), qPrintable(text));
        // No logoff, no second logon: the session the login opened goes on.
        QCOMPARE(fx.emulator.commandLog().count(u"USER siteop"_s), 1);
        QVERIFY(!fx.emulator.commandLog().contains(u"QUIT"_s));
        QVERIFY(FTPS1().Connected());
        QVERIFY(SiteConnected());
        QVERIFY(gridColumn(2).contains(u"readme.nfo"_s));
        QVERIFY(tb::FileSystemBrowserPage().isVisible());
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(), u"Tollbrook v1.0.0 [Connected to: Colour]"_s);
        QVERIFY(logHas(u"Connected to Site ...\r\n"_s));
        DisconnectFromSite();
    }

    void refusedLogin() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Wrong"), QStringLiteral("plain"), QStringLiteral("not the password"));
        fx.choose(QStringLiteral("Wrong"), 3);
        const QString caption = tb::GetPage(tb::PageId::MainNew).windowTitle();
        ConnectToSite(gCurrentSiteName);
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.front().title, QStringLiteral("DoLogin"));
        QVERIFY(fx.ui->messages.front().text.startsWith(QStringLiteral("Error: 20")));
        QVERIFY(logHas(QStringLiteral("Connecting ...\r\n")));
        QVERIFY(!logHas(QStringLiteral("Connected to Site")));
        QVERIFY(!tb::FileSystemBrowserPage().isVisible());
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(), caption);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The two warnings of the connect key, and what nothing chosen does.
    void connectWarnings() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        gCurrentSiteName.clear();
        ConnectToSite(gCurrentSiteName);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("Please select a site to connect first. "));
        QCOMPARE(fx.ui->messages.back().title, QStringLiteral("Warning"));
        QVERIFY(fx.emulator.commandLog().isEmpty());

        fx.connectPlain(QStringLiteral("S"));
        QVERIFY(FTPS1().Connected());
        const int sent = fx.emulator.commandLog().size();
        ConnectToSite(gCurrentSiteName);
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("You are still connected to a site. Disconnect first !"));
        QCOMPARE(fx.emulator.commandLog().size(), sent);
    }

    // A command started while another waits for its reply is refused, sends
    // nothing, and leaves the running command's reply whole.
    void nestedCommandRefused() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("delay"), QJsonObject{{QStringLiteral("SITE WHO"), 1.0}}}});
        tb::CommandResult nested;
        nested.reply = QStringLiteral("not run");
        QTimer::singleShot(200, [&] { nested = SendPublicCommand(QStringLiteral("SITE HELP")); });
        const QString outer = SendPublicCommand(QStringLiteral("SITE WHO")).reply;
        QCOMPARE(nested.outcome, tb::Outcome::NotSent);
        QCOMPARE(nested.reply, QString());
        QVERIFY(!nested.noSession);
        QVERIFY(outer.startsWith(QStringLiteral("SITE WHO\r\n")));
        QVERIFY(outer.contains(QStringLiteral("\r\n200 ")));
        QVERIFY(!fx.emulator.commandLog().contains(QStringLiteral("SITE HELP")));
        // The history lists only what went out.
        QVERIFY(tb::LogPanes::instance().historyText().endsWith(QStringLiteral("SITE WHO\r\n")));
        QVERIFY(!tb::LogPanes::instance().historyText().contains(QStringLiteral("SITE HELP")));
        QVERIFY(!gBusy);
    }

    // After a disconnection nothing reaches a site until the next connect:
    // a command returns at once with no lines, stays out of the history and
    // tells the operator once; F5 then logs in as usual.
    void disconnectStaysOne() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        DisconnectFromSite();
        QVERIFY(!FTPS1().Connected());
        QVERIFY(!SiteConnected());
        const int sent = fx.emulator.commandLog().size();
        const QString history = tb::LogPanes::instance().historyText();
        fx.ui->messages.clear();
        for (const tb::CommandResult& r :
             {SendPublicCommand(QStringLiteral("SITE WHO")), SendPrivateCommand(QStringLiteral("SITE HELP"))}) {
            QCOMPARE(r.outcome, tb::Outcome::NotSent);
            QVERIFY(r.noSession);
            QCOMPARE(r.reply, QString());
            TellNotAnswered(r); // the same action: told once
        }
        RefreshFTPDir();
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.front().text, QStringLiteral("Not connected to a site."));
        QCOMPARE(gCurrentSiteName, QString());

        // Disconnecting with no session sends nothing and still clears the site.
        const int before = fx.emulator.commandLog().size();
        tb::SiteManagementPage().txtSiteName->setText(QStringLiteral("left over"));
        DisconnectFromSite();
        QCOMPARE(fx.emulator.commandLog().size(), before);
        QCOMPARE(tb::SiteManagementPage().txtSiteName->text(), QString());
        QVERIFY(tb::SiteManagementPage().isVisible());

        // The next connect is no "still connected" warning.
        fx.ui->messages.clear();
        fx.choose(QStringLiteral("S"), 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QVERIFY(fx.ui->messages.isEmpty());
        QVERIFY(SendPublicCommand(QStringLiteral("SITE WHO")).reply.startsWith(QStringLiteral("SITE WHO\r\n")));
    }

    // The site closed the idle session: the next command logs on again by
    // itself; the logon's lines reach the log pane only, the reply starts with
    // the command, and the console still shows the site.
    void idleDropLogsOnAgain() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("Idle"));
        const QString caption = tb::GetPage(tb::PageId::MainNew).windowTitle();
        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("close_idle"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx.emulator.setSwitches(QJsonObject{});
        QVERIFY(SiteConnected());

        const QString reply = SendPublicCommand(QStringLiteral("SITE WHO")).reply;
        QVERIFY2(reply.startsWith(QStringLiteral("SITE WHO\r\n")), qPrintable(reply));
        QVERIFY(!reply.contains(QStringLiteral("USER plain")));
        QVERIFY(FTPS1().Connected());
        QVERIFY(logHas(QStringLiteral("USER plain\r\n")));
        QCOMPARE(gCurrentSiteName, QStringLiteral("Idle"));
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(), caption);
        QVERIFY(fx.ui->messages.isEmpty());
    }

    // A 421 to LIST ends the session there as a 421 to any command does:
    // the login says so and opens none; an open session's next command logs
    // on again and is answered, not cut by the connection the site closed.
    void listing421EndsSession_data() {
        QTest::addColumn<bool>("atLogin");
        QTest::newRow("the login's listing") << true;
        QTest::newRow("a refresh") << false;
    }
    void listing421EndsSession() {
        QFETCH(bool, atLogin);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        const QJsonObject close421{{QStringLiteral("close_with_421"), QJsonObject{{QStringLiteral("LIST"), 1}}}};
        if (atLogin)
            fx.emulator.setSwitches(close421);
        fx.connectPlain(QStringLiteral("Gone"));
        const QString caption = tb::GetPage(tb::PageId::MainNew).windowTitle();
        if (atLogin) {
            QVERIFY(!SiteConnected());
            QVERIFY(!FTPS1().Connected());
            QVERIFY2(!caption.contains(QStringLiteral("onnect")), qPrintable(caption));
            QVERIFY(logHas(QStringLiteral("Not connected: the logon to Gone ended without a session.\r\n")));
            return;
        }
        QVERIFY(SiteConnected());
        fx.emulator.setSwitches(close421);
        RefreshFTPDir();
        QVERIFY(!FTPS1().Connected());
        fx.emulator.setSwitches(QJsonObject{});
        const tb::CommandResult r = SendPublicCommand(QStringLiteral("SITE WHO"));
        QVERIFY2(r.answered(), qPrintable(r.why));
        QCOMPARE(r.code, 200);
        QVERIFY(SiteConnected());
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(), caption);
    }

    // A command the control refuses (a line break in it) is reported in the
    // log pane and a box, and never enters the history.
    void refusedCommandNotInHistory_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("LF") << "SITE NUKE dir 3\nDELE dir";
        QTest::newRow("CR LF") << "SITE NUKE dir 3\r\nDELE dir";
        QTest::newRow("NUL") << QStringLiteral("SITE WHO") + QChar(u'\0');
    }
    void refusedCommandNotInHistory() {
        QFETCH(QString, command);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        const QString history = tb::LogPanes::instance().historyText();
        const int sent = fx.emulator.commandLog().size();
        const tb::CommandResult r = SendPublicCommand(command);
        QCOMPARE(r.outcome, tb::Outcome::NotSent);
        QCOMPARE(r.reply, QString());
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
        QVERIFY(logHas(QStringLiteral("holds a line break or NUL character; nothing was sent.")));
        // The page that sent it tells the operator.
        QVERIFY(fx.ui->messages.isEmpty());
        TellNotAnswered(r, QStringLiteral("Page"));
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.front().title, QStringLiteral("Page"));
        QVERIFY(fx.ui->messages.front().text.startsWith(QStringLiteral("Not sent: SITE ")));
        QVERIFY(fx.ui->messages.front().text.contains(QStringLiteral("holds a line break or NUL character")));
        QVERIFY(FTPS1().Connected());
    }

    // The caption says "Connecting to" while the logon runs, "Connected to"
    // once it succeeded, and no site after a logon that failed.
    void captionTellsTheState() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Slow"));
        fx.choose(QStringLiteral("Slow"), 3);
        tb::Page& main = tb::GetPage(tb::PageId::MainNew);
        QStringList seen;
        QObject::connect(&FTPS1(), &tb::FtpsControl::PITrail, &main,
                         [&](tb::FtpsControl::PITrailDirection d, const QString& m) {
                             if (d == tb::FtpsControl::PISent && m.startsWith(QLatin1String("USER")))
                                 seen << main.windowTitle() << main.lblConnectedTo->text();
                         });
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        QCOMPARE(seen.mid(0, 2), (QStringList{QStringLiteral("Tollbrook v1.0.0 [Connecting to: Slow]"),
                                              QStringLiteral("Connecting to: Slow")}));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tollbrook v1.0.0 [Connected to: Slow]"));
        QCOMPARE(main.lblConnectedTo->text(), QStringLiteral("Connected to: Slow"));
        DisconnectFromSite();
        QObject::disconnect(&FTPS1(), &tb::FtpsControl::PITrail, &main, nullptr);

        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("refuse_login"), true}});
        fx.choose(QStringLiteral("Slow"), 3);
        ConnectToSite(gCurrentSiteName);
        QVERIFY(!FTPS1().Connected());
        QVERIFY(!SiteConnected());
        QVERIFY(!main.windowTitle().contains(QLatin1String("Connect")));
        QCOMPARE(main.lblConnectedTo->text(), QString());
        // No site: a command sends nothing.
        const int sent = fx.emulator.commandLog().size();
        QCOMPARE(SendPublicCommand(QStringLiteral("SITE WHO")).outcome, tb::Outcome::NotSent);
        QCOMPARE(fx.emulator.commandLog().size(), sent);
    }

    // identd: started with the ident name as its one argument and idents.txt
    // rewritten; not for "*" or an empty name; a name that could be read as a
    // switch or a path is refused.
    void identd_data() {
        QTest::addColumn<QString>("ident");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("name") << "ident01" << true << true;
        QTest::newRow("star") << "*" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("switch") << "-d" << false << false;
        QTest::newRow("path") << "/etc/x" << false << false;
        QTest::newRow("two words") << "a b" << false << false;
    }
    void identd() {
        QFETCH(QString, ident);
        QFETCH(bool, started);
        QFETCH(bool, loggedIn);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("I"), QStringLiteral("plain"), QStringLiteral("pw"), ident);
        fx.choose(QStringLiteral("I"), 3);
        ConnectToSite(gCurrentSiteName);
        QCOMPARE(FTPS1().Connected(), loggedIn);
        QCOMPARE(fx.launches.size(), started ? 1 : 0);
        if (started) {
            QCOMPARE(fx.launches.front().program, fx.home->path() + QStringLiteral("/ident/identd"));
            QCOMPARE(fx.launches.front().arguments, QStringList{ident});
            QCOMPARE(fx.home->read(QStringLiteral("ident/idents.txt")), ident.toLatin1() + "\r\n");
        } else {
            QCOMPARE(fx.home->read(QStringLiteral("ident/idents.txt")), QByteArray());
        }
        if (!loggedIn)
            QCOMPARE(fx.ui->messages.front().title, QStringLiteral("DoLogin"));
    }

    // A directory below the root starts with the parent row.
    // Once a listing is in, no browser column cuts its text, the header
    // included, in either look; the widths of the layout stay minimums.
    void browserColumnsFitTheirText_data() {
        QTest::addColumn<bool>("windowMode");
        QTest::newRow("skin mode") << false;
        QTest::newRow("window mode") << true;
    }
    void browserColumnsFitTheirText() {
        QFETCH(bool, windowMode);
        const auto lookBack = qScopeGuard([] { gFullScreen = false; });
        gFullScreen = windowMode;
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("Wide"));
        QVERIFY(FTPS1().Connected());
        tb::frmFileSystemBrowser& page = tb::FileSystemBrowserPage();
        QTRY_VERIFY(page.isVisible());
        page.resize(900, 600); // a small window: the layout narrows the columns
        tb::FlexGrid* grid = page.lvwListing;
        QVERIFY(grid->rows() > 3);
        QTRY_COMPARE(firstCutCell(grid), QString()); // the view catches up on its own timer
        // A listing brings its widths with its rows: the view has both once
        // the listing returns, before the event loop turns.
        grid->clear(); // forgets the widths fitted so far
        RefreshFTPDir();
        QList<int> atOnce, synced;
        for (int c = 0; c < grid->cols(); ++c)
            atOnce << grid->columnWidth(c);
        grid->refresh();
        for (int c = 0; c < grid->cols(); ++c)
            synced << grid->columnWidth(c);
        QCOMPARE(atOnce, synced);
        QCOMPARE(firstCutCell(grid), QString());
        DisconnectFromSite();
        tb::SiteManagementPage().hide();
    }

    void parentRow() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.connectPlain(QStringLiteral("S"));
        FTPS1().setRemotePath(QStringLiteral("/archive"));
        RefreshFTPDir();
        tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
        QCOMPARE(grid->textMatrix(1, 2), QStringLiteral(".."));
        QCOMPARE(grid->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(grid->textMatrix(2, 2), QStringLiteral("2004"));
        grid->setRow(1);
        QVERIFY(blnIsDir());
        grid->setRow(0);
        QVERIFY(!blnIsDir()); // the header row is no entry
    }

    // The size column holds the entry's size in decimal, whatever its
    // number of digits.
    void dirListSizes() {
        SessionFixture fx;
        const auto day = pinListingDay();
        CreateFlexGridBrowser();
        QList<qint64> sizes = {
            0, 7, -1, -123456789012, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        for (qint64 power = 1;; power *= 10) {
            sizes << power - 1 << power << power + 1 << power * 8 + power / 3;
            if (power > std::numeric_limits<qint64>::max() / 10)
                break;
        }
        for (const qint64 size : sizes)
            FTPS1_DirList(QStringLiteral("-rw-r--r-- 1 bob users %1 Jun  5 12:34 file").arg(size),
                          QStringLiteral("file"), false, size, QStringLiteral("Jun 5 12:34"));
        tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
        QCOMPARE(grid->rows(), 1 + int(sizes.size()));
        for (int r = 1; r < grid->rows(); ++r)
            QCOMPARE(grid->textMatrix(r, 3), QString::number(sizes[r - 1]));
    }

    // Listing entries as the browser grid shows them. A line with fewer than
    // four fields adds no row; a date that cannot be read leaves the row's
    // first columns. Both are told.
    void dirListRows() {
        SessionFixture fx;
        const auto day = pinListingDay();
        CreateFlexGridBrowser();
        FTPS1_DirList(QStringLiteral("drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive"),
                      QStringLiteral("archive"), true, 4096, QStringLiteral("Jun 5 12:34"));
        FTPS1_DirList(QStringLiteral("-rw-r--r-- 1 bob users 5000000000 Dec 31 2001 Movie-Incomplete.r00"),
                      QStringLiteral("Movie-Incomplete.r00"), false, Q_INT64_C(5000000000),
                      QStringLiteral("Dec 31 2001"));
        FTPS1_DirList(QStringLiteral("a b c"), QStringLiteral("c"), false, 1, QStringLiteral("Jun 5 12:34"));
        FTPS1_DirList(QStringLiteral("-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date"), QStringLiteral("bad date"),
                      false, 7, QStringLiteral("Feb 30 10:00"));

        tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
        const QList<QStringList> rows = {
            {"1", "", "archive", "4096", " 2026-06-05", "alpha", "beta", "drwxr-xr-x"},
            {"1", "", "Movie-Incomplete.r00", "5000000000", " 2001-12-31", "bob", "users", "-rw-r--r--"},
            {"0", "", "bad date", "7", "", "", "", ""},
        };
        QCOMPARE(grid->rows(), 1 + int(rows.size()));
        QCOMPARE(grid->row(), int(rows.size()));
        for (int r = 1; r <= rows.size(); ++r) {
            const bool partial = r == 3;
            for (int c = 0; c < 8; ++c) {
                QCOMPARE(grid->textMatrix(r, c), rows[r - 1][c]);
                QVERIFY(!grid->cellFontBold(r, c));
                const bool aligned = c != 1 && !(partial && c >= 4);
                QCOMPARE(grid->cellAlignment(r, c),
                         aligned ? tb::FlexGrid::AlignLeftCenter : tb::FlexGrid::AlignGeneral);
            }
            const QIcon picture = tb::FileSystemBrowserPage().imgSmallIcon(rows[r - 1][0] == "1" ? 1 : 8);
            QCOMPARE(grid->cellPicture(r, 1).cacheKey(), picture.cacheKey());
        }
        QCOMPARE(fx.ui->messages.size(), 2);
        for (const auto& m : fx.ui->messages)
            QCOMPARE(m.title, QStringLiteral("ftps1_DirList"));
        QVERIFY(fx.ui->messages[0].text.startsWith(QStringLiteral("Error: 9 ")));
        QVERIFY(fx.ui->messages[1].text.startsWith(QStringLiteral("Error: 13 ")));
    }

    // The listing reaches the grid in blocks when RefreshFTPDir asks for it;
    // the grid and the one message of the listing are exactly those of one
    // signal per entry.
    void blockListingMatchesPerEntry_data() {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<int>("unreadable"); // entries whose date can't be read
        QTest::newRow("unix entries")
            << QByteArray("total 9\r\n"
                          "drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive\r\n"
                          "-rw-r--r--   1 alpha    beta   5000000000 Jan 15  2004 big release.iso\r\n"
                          "-rw-r--r--   1 bob users 10 Dec 31  2001 Movie-Incomplete.r00\r\n"
                          "lrwxrwxrwx   1 alpha    beta           12 Jun  5 12:34 latest -> archive/2004\r\n"
                          "-rw-r--r-- 1 bob users 7 Jun  5 12:34  leading blank\n"
                          "-rw-r--r-- bob 7 Jun  5 12:34 no group\r\n"
                          "-rw-r--r-- 1 \xC3\xBC users 7 Jun  5 12:34 caf\xC3\xA9\r\n")
            << 0;
        QTest::newRow("bad dates among good ones")
            << QByteArray("-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date\r\n"
                          "-rw-r--r-- 1 bob users 8 Jun  5 12:34 good\r\n"
                          "-rw-r--r-- 1 bob users 9 Feb 29 2001 not a leap year\r\n"
                          "-rw-r--r-- 1 bob users 9 Feb 28 2001 last of February\r\n"
                          "drwxr-xr-x 2 bob users 4096 Jun 31 2020 no such day\r\n")
            << 3;
        QTest::newRow("DOS lines") << QByteArray("12-14-2026  05:23PM       <DIR>          Some Dir\r\n"
                                                 "01-02-03  11:00AM  1234 file.txt\r\n"
                                                 "12/14/2026  05:23PM  5 slash date\r\n")
                                   << 1;
        QByteArray big;
        for (int i = 0; i < 12000; ++i) {
            const QByteArray n = QByteArray::number(i);
            big += i % 97 == 5 ? "-rw-r--r-- 1 u g " + n + " Feb 30 10:00 bad-" + n + "\r\n"
                   : i % 3     ? "-rw-r--r-- 1 u g " + n + " Jan  2 10:00 file " + n + ".txt\r\n"
                               : "drwxr-xr-x 2 u g 4096 Feb 03 2020 dir-" + n + "\r\n";
        }
        QTest::newRow("many reads, bad dates throughout") << big << (12000 - 5 + 96) / 97;
    }
    void blockListingMatchesPerEntry() {
        QFETCH(QByteArray, listing);
        QFETCH(int, unreadable);
        SessionFixture fx;
        const auto day = pinListingDay();
        QTemporaryDir dir;
        RowNotingInteraction ui;
        const auto [perEntry, perEntryTold] = listedPerEntry(fx, dir, listing, ui);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(perEntryTold.size(), unreadable > 0 ? 1 : 0);
        QCOMPARE(unreadableDatesTold(perEntryTold), unreadable);

        ui.told.clear();
        QSignalSpy dirList(&FTPS1(), &tb::FtpsControl::DirList);
        RefreshFTPDir();
        QCOMPARE(dirList.count(), 0); // the entries came in blocks
        QVERIFY(!FTPS1().hasDirListSink());
        QCOMPARE(gridState(), perEntry);
        QCOMPARE(ui.told, perEntryTold);

        // Without the session's grid in the way, the control signals again.
        FTPS1().ListDirectoryLong();
        QVERIFY(dirList.count() > 0);
    }

    // The browser's rows from the lines as received (kept 8-bit where
    // ASCII) are the rows that the plain per-entry handler makes, cell by
    // cell, whatever the lines hold.
    void listingAsReceivedMatchesPerEntry_data() {
        QTest::addColumn<QByteArray>("listing");
        const QByteArray longName = QByteArray(3000, 'x') + ".nfo";
        QByteArray longUtf8;
        for (int i = 0; i < 700; ++i)
            longUtf8 += "\xC3\xA9\xE2\x82\xAC"; // é€
        QTest::newRow("beyond ASCII") << QByteArray(
            "-rw-r--r-- 1 j\xC3\xB6rg gruppe 123 Jun  5 12:34 \xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xE2\x80\x93 "
            "x.txt\r\n"
            "-rw-r--r-- 1 bob users 5 Jun  5 12:34 caf\xE9 cr\xE8me\r\n"
            "-rw-r--r-- 1 b\xF6\x62 users 6 Jun  5 12:34 latin-1 owner\r\n"
            "\xEF\xBB\xBF-rw-r--r-- 1 bob users 7 Jun  5 12:34 after a byte-order mark\r\n"
            "drwxr-xr-x 2 bob users 4096 Jan  2  2020 \xF0\x9F\x98\x80 smile\r\n"
            "-rw-r--r-- 1 bob users 8 Jun  5 12:34 \xE4\xB8\xAD\xE6\x96\x87.INCOMPLETE\r\n"
            "-rw-r--r-- 1 bob users 9 Jun  5 12:34 broken \xC3 utf-8\r\n");
        QTest::newRow("over-long names") << QByteArray("-rw-r--r-- 1 bob users 1 Jun  5 12:34 " + longName + "\r\n" +
                                                       "-rw-r--r-- 1 bob users 2 Jun  5 12:34 " + longUtf8 + "\r\n" +
                                                       "drwxr-xr-x 2 bob users 4096 Jun  5 12:34 short\r\n");
        QTest::newRow("links, devices, sizes")
            << QByteArray("lrwxrwxrwx 1 alpha beta 12 Jun  5 12:34 latest -> archive/2004\r\n"
                          "lrwxrwxrwx 1 alpha beta 3 Jun  5 12:34 a -> b -> c\r\n"
                          "lrwxrwxrwx 1 alpha beta 3 Jun  5 12:34 ne\xC3\xBC -> z\xC3\xBCl\r\n"
                          "crw-rw-rw- 1 root tty 5, 0 Jun  5 12:34 tty\r\n"
                          "brw-rw---- 1 root disk 8,1 Jun  5 12:34 sda1\r\n"
                          "crw------- 1 root root 0x5e Jun  5 12:34 bsd-device\r\n"
                          "-rw-r--r-- 1 bob users 9223372036854775807 Dec 31  2001 largest\r\n"
                          "-rw-r--r-- 1 bob users 9223372036854775808 Dec 31  2001 too large\r\n"
                          "-rw-r--r-- 1 bob users 5000000000 Dec 31 2001 beyond 32 bits\r\n");
        QTest::newRow("DOS lines") << QByteArray("12-14-2026  05:23PM       <DIR>          Some Dir\r\n"
                                                 "01-02-03  11:00AM  1234 file.txt\r\n"
                                                 "12/14/2026  05:23PM  5 slash date\r\n"
                                                 "06-15-04  01:00PM  99999999999 gro\xC3\x9F.iso\r\n"
                                                 "06-15-04  01:00PM       <dir>            two more blanks\r\n");
        QTest::newRow("odd lines") << QByteArray("total 123\r\n"
                                                 "\r\n"
                                                 "a b c\r\n"
                                                 "-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date\r\n"
                                                 "-rw-r--r--\t1\tbob\tusers\t7\tJun\t5\t12:34\ttabbed\r\n"
                                                 "-rw-r--r-- 1 bob users 7 Jun  5 12:34  leading blank\r\r\n"
                                                 "-rw-r--r-- bob 7 Jun  5 12:34 no group\n"
                                                 "-rw-r--r-- 1 bob users 7 Jun  5 12:34 no line end");
    }
    void listingAsReceivedMatchesPerEntry() {
        QFETCH(QByteArray, listing);
        SessionFixture fx;
        const auto day = pinListingDay();
        QTemporaryDir dir;
        logOnWithListing(fx, dir, listing);
        if (QTest::currentTestFailed())
            return;
        RowNotingInteraction ui;

        // The plain way: each line decoded (UTF-8, or Latin-1 when it is no
        // UTF-8), parsed as text and handed to the per-entry handler.
        CreateFlexGridBrowser();
        {
            const tb::ListingDateScope dates;
            const tb::ListingReport report;
            for (QByteArray line : listing.split('\n')) {
                while (line.endsWith('\r'))
                    line.chop(1);
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString text = utf8.decode(line);
                if (utf8.hasError())
                    text = QString::fromLatin1(line);
                const std::optional<tb::ListEntry> e = tb::ParseListLine(text);
                if (!e)
                    continue;
                // DirList gives a DOS line's date alone, as MM-DD-YY.
                QString fileTime = e->listedTime;
                if (e->permissions.isEmpty() && fileTime.size() >= 8 && fileTime[2] == u'-' && fileTime[5] == u'-') {
                    fileTime = fileTime.section(u' ', 0, 0);
                    if (fileTime.size() == 10)
                        fileTime = fileTime.left(6) + fileTime.right(2);
                }
                FTPS1_DirList(e->dirEntry, e->fileName, e->isDir, e->fileSize, fileTime);
            }
        }
        const QStringList plain = gridState();
        const QStringList plainTold = ui.told;
        QVERIFY(plain.size() > 1);

        // The control's own per-entry events.
        ui.told.clear();
        CreateFlexGridBrowser();
        {
            const tb::ListingDateScope dates;
            const tb::ListingReport report;
            FTPS1().ListDirectoryLong();
        }
        QCOMPARE(gridState(), plain);
        QCOMPARE(ui.told, plainTold);

        // The browser's own listing: the lines as received.
        ui.told.clear();
        QSignalSpy dirList(&FTPS1(), &tb::FtpsControl::DirList);
        RefreshFTPDir();
        QCOMPARE(dirList.count(), 0);
        QVERIFY(!FTPS1().hasListedLineSink());
        const QStringList received = gridState();
        QCOMPARE(received.size(), plain.size());
        for (qsizetype i = 0; i < plain.size(); ++i)
            QCOMPARE(received[i], plain[i]);
        QCOMPARE(ui.told, plainTold);
        // Reading a cell back gives the text written, whatever the storage.
        tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
        for (int r = 1; r < grid->rows(); ++r) {
            grid->setRow(r);
            grid->setCol(2);
            QCOMPARE(grid->text(), grid->textMatrix(r, 2));
        }
    }

    // A listing of several of the control's jobs, with bad dates spread
    // through it so the troubles fall in different jobs, and lines of three
    // fields (no entries: the control skips them) between: the rows laid out
    // on the listing threads give the grid and the one message (the count
    // and the first line) of the per-entry path, and the control is left
    // with no consumer set.
    void threadedListingMatchesPerEntry_data() {
        QTest::addColumn<QByteArray>("listing");
        auto make = [](bool utf8) {
            QByteArray big = "total 20000\r\n";
            for (int i = 0; i < 20000; ++i) {
                const QByteArray n = QByteArray::number(i);
                if (i % 1231 == 17)
                    big += "a b " + n + "\r\n"; // three fields: no entry
                else if (i % 1777 == 40)
                    big += "-rw-r--r-- 1 u g " + n + " Feb 30 10:00 bad-" + n + "\r\n";
                else if (i % 2503 == 99)
                    big += "drwxr-xr-x 2 u g 4096 Jun 31 2020 no-such-day-" + n + "\n";
                else if (utf8 && i % 89 == 3)
                    big += "-rw-r--r-- 1 j\xC3\xB6rg g " + n + " Jun  5 12:34 caf\xC3\xA9-" + n + "\r\n";
                else if (utf8 && i % 211 == 7)
                    big += "-rw-r--r-- 1 u g " + n + " Jun  5 12:34 latin-1 cr\xE8me-" + n + "\r\n";
                else if (i % 3)
                    big += "-rw-r--r-- 1 user group " + n + " Jan  2 10:00 some.release.file-" + n + ".rar\r\n";
                else
                    big += "drwxr-xr-x 2 user group 4096 Feb 03 2020 Some.Release.Directory-" + n + "\r\n";
            }
            return big;
        };
        QTest::newRow("ASCII") << make(false);
        QTest::newRow("UTF-8 and Latin-1 lines among them") << make(true);
    }
    void threadedListingMatchesPerEntry() {
        QFETCH(QByteArray, listing);
        QVERIFY(listing.size() > 4 * 256 * 1024); // several of the control's jobs
        SessionFixture fx;
        const auto day = pinListingDay();
        QTemporaryDir dir;
        RowNotingInteraction ui;
        const auto [perEntry, perEntryTold] = listedPerEntry(fx, dir, listing, ui);
        if (QTest::currentTestFailed())
            return;
        // Troubles from lines far apart: in different jobs.
        QCOMPARE(perEntryTold.size(), 1);
        QVERIFY2(unreadableDatesTold(perEntryTold) >= 15, qPrintable(perEntryTold.join(QLatin1Char('\n'))));
        QVERIFY(perEntry.size() > 19000 * 8);

        for (int round = 0; round < 2; ++round) { // the second uses the blocks' room again
            ui.told.clear();
            QSignalSpy dirList(&FTPS1(), &tb::FtpsControl::DirList);
            RefreshFTPDir();
            QCOMPARE(dirList.count(), 0);
            QVERIFY(!FTPS1().hasListedLineStage());
            QVERIFY(!FTPS1().hasListedLineSink());
            QVERIFY(!FTPS1().hasDirListSink());
            const QStringList threaded = gridState();
            QCOMPARE(threaded.size(), perEntry.size());
            for (qsizetype i = 0; i < perEntry.size(); ++i)
                if (threaded[i] != perEntry[i])
                    QCOMPARE(threaded[i], perEntry[i]); // the first that differs
            QCOMPARE(ui.told, perEntryTold);
        }
    }

    // The same listings fit the browser's columns as wide as the per-entry
    // path's rows read by the fit: the rows laid out on the listing threads
    // bring what the fit needs of them, also where a message cuts a block.
    void threadedListingFitsAsPerEntry_data() { threadedListingMatchesPerEntry_data(); }
    void threadedListingFitsAsPerEntry() {
        QFETCH(QByteArray, listing);
        SessionFixture fx;
        const auto day = pinListingDay();
        QTemporaryDir dir;
        RowNotingInteraction ui;
        listedPerEntry(fx, dir, listing, ui);
        if (QTest::currentTestFailed())
            return;
        tb::FileSystemBrowserPage().lvwListing->fitColumnsToText();
        const QList<int> perEntry = fittedBrowserWidths();
        QVERIFY(perEntry.count(0) < 4);

        RefreshFTPDir();
        QCOMPARE(fittedBrowserWidths(), perEntry);
    }

    // A listing of thousands of unreadable dates raises one message, with
    // the count and the first such line, once every row is in the grid;
    // with the trace on (each entry then handled on its own) as well.
    void manyUnreadableDates_data() {
        QTest::addColumn<bool>("trace");
        QTest::newRow("rows laid out on the listing threads") << false;
        QTest::newRow("trace on") << true;
    }
    void manyUnreadableDates() {
        QFETCH(bool, trace);
        SessionFixture fx;
        const auto day = pinListingDay();
        QByteArray listing = "-rw-r--r-- 1 bob users 8 Jun  5 12:34 good first\r\n";
        for (int i = 0; i < 3000; ++i)
            listing += "-rw-r--r-- 1 bob users " + QByteArray::number(i) + " Feb 30 10:00 bad-" +
                       QByteArray::number(i) + "\r\n";
        listing += "-rw-r--r-- 1 bob users 9 Jun  5 12:34 good last\r\n";
        QTemporaryDir dir;
        RowNotingInteraction ui;
        logOnWithListing(fx, dir, listing);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ui.told.size(), 1); // the login's listing too

        ui.told.clear();
        gTraceOn = trace;
        const auto traceOff = qScopeGuard([] { gTraceOn = false; });
        RefreshFTPDir();
        gTraceOn = false;

        QCOMPARE(ui.told.size(), 1);
        QCOMPARE(ui.told[0], QStringLiteral("ftps1_DirList: 3000 entries of this listing have a date that cannot be "
                                            "read: their rows show no date, owner, group or permissions. The "
                                            "first:\r\n-rw-r--r-- 1 bob users 0 Feb 30 10:00 bad-0\r\n(Error: 13 "
                                            "Type mismatch: \"Feb 30 10:00\" is no calendar date) (after 3003 rows)"));
        tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
        QCOMPARE(grid->rows(), 1 + 3002);
        QCOMPARE(grid->textMatrix(1, 2), QStringLiteral("good first"));
        QCOMPARE(grid->textMatrix(1, 4), QStringLiteral(" 2026-06-05"));
        QCOMPARE(grid->textMatrix(2, 2), QStringLiteral("bad-0"));
        QCOMPARE(grid->textMatrix(3001, 2), QStringLiteral("bad-2999"));
        QCOMPARE(grid->textMatrix(3001, 3), QStringLiteral("2999"));
        QCOMPARE(grid->textMatrix(3001, 4), QString());
        QCOMPARE(grid->textMatrix(3002, 2), QStringLiteral("good last"));
        QCOMPARE(grid->textMatrix(3002, 7), QStringLiteral("-rw-r--r--"));
    }

    // While a report is open, troubles of both kinds are gathered: a line
    // that is not an entry (no row) and an unreadable date (a row without
    // it) are told together, once, as the report closes; each kind with its
    // count and its first line. Without a report each is told at once.
    void reportGathersBothKinds() {
        SessionFixture fx;
        const auto day = pinListingDay();
        RowNotingInteraction ui;
        CreateFlexGridBrowser();
        {
            const tb::ListingReport report;
            FTPS1_DirList(QStringLiteral("a b c"), QStringLiteral("c"), false, 1, QStringLiteral("Jun 5 12:34"));
            FTPS1_DirList(QStringLiteral("-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date"), QStringLiteral("bad date"),
                          false, 7, QStringLiteral("Feb 30 10:00"));
            FTPS1_DirList(QStringLiteral("x y"), QStringLiteral("y"), false, 1, QStringLiteral("Jun 5 12:34"));
            {
                const tb::ListingReport inner; // nested: the outer one tells
                FTPS1_DirList(QStringLiteral("-rw-r--r-- 1 bob users 8 Jun  5 12:34 good"), QStringLiteral("good"),
                              false, 8, QStringLiteral("Jun 5 12:34"));
            }
            QCOMPARE(ui.told, QStringList());
        }
        QCOMPARE(ui.told,
                 QStringList{QStringLiteral(
                     "ftps1_DirList: 1 entry of this listing has a date that cannot be read: its row shows no date, "
                     "owner, group or permissions. The first:\r\n-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date\r\n"
                     "(Error: 13 Type mismatch: \"Feb 30 10:00\" is no calendar date)\r\n\r\n2 lines of this listing "
                     "are not entries and have no row. The first:\r\na b c\r\n(Error: 9 Subscript out of range: the "
                     "listing line \"a b c\" has fewer than four fields) (after 3 rows)")});
        QCOMPARE(gridColumn(2), (QStringList{QStringLiteral("bad date"), QStringLiteral("good")}));

        // The report is gone: the next trouble is told at once, and the
        // next report starts from nothing.
        ui.told.clear();
        FTPS1_DirList(QStringLiteral("a b c"), QStringLiteral("c"), false, 1, QStringLiteral("Jun 5 12:34"));
        QCOMPARE(ui.told.size(), 1);
        QVERIFY(ui.told[0].startsWith(QStringLiteral("ftps1_DirList: Error: 9 ")));
        ui.told.clear();
        { const tb::ListingReport empty; }
        QCOMPARE(ui.told, QStringList());
    }

    // A block of entries, lines the control would not hand on included,
    // makes the rows and messages that the entries one by one make.
    void dirListBlockMatchesDirList() {
        SessionFixture fx;
        const auto day = pinListingDay();
        RowNotingInteraction ui;
        struct Item {
            QString dirEntry, fileName;
            bool isDir;
            qint64 size;
            QString fileTime;
        };
        const QList<Item> items = {
            {"drwxr-xr-x   3 alpha    beta         4096 Jun  5 12:34 archive", "archive", true, 4096, "Jun 5 12:34"},
            {"a b c", "c", false, 1, "Jun 5 12:34"},
            {"-rw-r--r-- 1 bob users 7 Feb 30 10:00 bad date", "bad date", false, 7, "Feb 30 10:00"},
            {"-rw-r--r-- 1 bob users 5000000000 Dec 31 2001 x.INCOMPLETE", "x.INCOMPLETE", false, Q_INT64_C(5000000000),
             "Dec 31 2001"},
            {"a b", "b", true, 0, "Jun 5 12:34"},
            {"-rw-r--r-- 1 bob users 0 no date at all", "at all", false, 0, "nonsense"},
            {"01-02-03  11:00AM  1234 file.txt", "file.txt", false, 1234, "01-02-03"},
            {"-rw-r--r-- 1 bob users -1 Jan 1 2000 negative", "negative", false, -1, "unknown"},
        };
        CreateFlexGridBrowser();
        for (const Item& i : items)
            FTPS1_DirList(i.dirEntry, i.fileName, i.isDir, i.size, i.fileTime);
        const QStringList perEntry = gridState();
        const QStringList perEntryTold = ui.told;
        QCOMPARE(perEntryTold.size(), 4);
        QCOMPARE(perEntry.first(), QStringLiteral("rows 7, current 6"));

        ui.told.clear();
        CreateFlexGridBrowser();
        std::vector<tb::ListedEntry> block(size_t(items.size()));
        for (qsizetype k = 0; k < items.size(); ++k) {
            tb::ListedEntry& e = block[size_t(k)];
            e.dirEntry = items[k].dirEntry;
            e.fileName = items[k].fileName;
            e.isDir = items[k].isDir;
            e.fileSize = items[k].size;
            e.setFileTime({items[k].fileTime});
        }
        FTPS1_DirListBlock(block);
        QCOMPARE(gridState(), perEntry);
        QCOMPARE(ui.told, perEntryTold);
    }

    // The password never reaches a pane, the history or the log file.
    void passwordStaysSecret() {
        SessionFixture fx;
        QJsonObject users = tbtest::QorvexEmulator::defaultUsers();
        users.insert(QStringLiteral("alice"), QJsonObject{{QStringLiteral("password"), QStringLiteral("Zq9-unique-pw")},
                                                          {QStringLiteral("flags"), QStringLiteral("3")}});
        QVERIFY(fx.startEmulator(QStringLiteral("none"), users));
        fx.saveSite(QStringLiteral("S"), QStringLiteral("alice"), QStringLiteral("Zq9-unique-pw"), QString(), 1);
        fx.choose(QStringLiteral("S"), 3);
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        gPrivateCommand = false;
        ConnectToSite(gCurrentSiteName);
        QVERIFY(FTPS1().Connected());
        SendPublicCommand(QStringLiteral("SITE CHPASS alice Zq9-unique-pw"));
        // The site closes the idle session: the next command logs on again, publicly.
        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("close_idle"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx.emulator.setSwitches(QJsonObject{});
        SendPublicCommand(QStringLiteral("SITE WHO"));
        CloseLoggingFile();
        gTraceLogging = QStringLiteral("False");
        const QByteArray logFile = fx.home->read(QStringLiteral("Tollbrook.log"));
        QVERIFY(logFile.contains("PASS ********"));
        QVERIFY(!logFile.contains("Zq9-unique-pw"));
        QVERIFY(!tb::LogPanes::instance().logText().contains(QStringLiteral("Zq9-unique-pw")));
        QVERIFY(!tb::LogPanes::instance().historyText().contains(QStringLiteral("Zq9-unique-pw")));
        QVERIFY(tb::LogPanes::instance().logText().contains(QStringLiteral("PASS ********")));
    }
};

QTEST_MAIN(TstSession)
#include "tst_session.moc"
