// The statistics page against the Qorvex emulator: the command of each
// button with the typed count, the empty count, the generation-2 group
// buttons, and the page without a session.

#include "core/logpanes.h"
#include "core/siterecords.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/frmsitestatistics.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"
#include "tests/siteops/siteopsession.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tbtest::ClickOn;
using tbtest::TypeInto;

namespace {

// Pairs a button's object name with the command word it sends; the typed count follows after one
// blank, so "cmdWeekUL" with count "10" must send "SITE WKUP 10".
struct Button {
    const char* name;
    const char* word;
};

// The buttons that take the typed count, one row each in the data-driven tests below;
// cmdSiteTraffic is left out because it sends no count and gets its own rows and test.
const Button kButtons[] = {
    {"cmdWeekUL", "SITE WKUP"},          {"cmdWeekDL", "SITE WKDN"},          {"cmdWeekGlobalUL", "SITE GPWK"},
    {"cmdWeekGlobalDL", "SITE GPWD"},    {"cmdTodayUL", "SITE DAYUP"},        {"cmdTodayDL", "SITE DAYDN"},
    {"cmdAllTimeUL", "SITE ALUP"},       {"cmdAllTimeDL", "SITE ALDN"},       {"cmdAllTimeGlobalUL", "SITE GPAL"},
    {"cmdAllTimeGlobaDL", "SITE GPAD"},  {"cmdMonthUL", "SITE MONTHUP"},      {"cmdMonthDL", "SITE MONTHDN"},
    {"cmdNukeTop", "SITE NUKETOP"},      {"cmdGroupMonthUp", "SITE GPMONTHUP"}, {"cmdGroupMonthDown", "SITE GPMONTHDN"},
};

} // namespace

// Slots run in declaration order and share one session in m_session: initTestCase starts a
// generation-2 emulator once, init logs on again and reshows the page before each slot, and
// useSite(1) replaces the session for every slot after it.
class TstSiteStatistics : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::SiteOpsSession> m_session;

    tb::frmSiteStatistics& page() { return tb::SiteStatisticsPage(); }
    // findChild looks the button up by object name, so a name in kButtons that the page lacks
    // gives a null pointer here.
    QPushButton* button(const QString& name) { return page().findChild<QPushButton*>(name); }
    QString log() { return page().txtLog->toPlainText(); }

    // The emulator of that generation with the site "Ops" marked as such, logged on.
    void useSite(int generation) {
        // The old session is destroyed before the new one is built, so the two never exist at the
        // same time.
        m_session.reset();
        m_session = std::make_unique<tbtest::SiteOpsSession>();
        // The second argument is true only for generation 2, so only then is the site "Ops" marked
        // as generation 2.
        QVERIFY(m_session->start(generation, generation == 2));
        m_session->logOn();
    }

    // Resets the count to "10", drops earlier messages and marks the session, so sentSiteCommands
    // and messages afterwards hold only what the slot itself causes.
    void show() {
        tb::ShowSiteStatistics(tb::SiteManagementPage());
        QTRY_VERIFY(page().isVisible());
        page().txtEntries->setText(u"10"_s);
        m_session->ui->messages.clear();
        m_session->mark();
    }

private slots:
    void initTestCase() {
        // Page libraries are registered before useSite builds any page.
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        useSite(2);
    }

    void cleanupTestCase() { m_session.reset(); }

    void init() {
        // A previous slot may have logged off, so each slot starts from a fresh console with the
        // session logged on again.
        tbtest::ResetConsole();
        m_session->logOn();
        show();
    }

    void createdAsThePageGivesIt() {
        tb::frmSiteStatistics& p = page();
        QCOMPARE(p.objectName(), u"frmSiteStatistics"_s);
        QCOMPARE(p.contentFrame()->objectName(), u"fraSiteStatistics"_s);
        QCOMPARE(p.contentFrame()->findChildren<QPushButton*>().size(), 16);
        QCOMPARE(p.Label20->text(), u"E&ntries"_s);
        // lblTitle is indexed like a control array; index 9 must exist before it is read on the
        // next line.
        QVERIFY(p.lblTitle.count(9));
        QCOMPARE(p.lblTitle[9]->text(), u"Extra Group Statistics (Only Qorvex v2.0)"_s);
        QCOMPARE(p.cmdAllTimeGlobaDL->text(), u"All&time G-Download"_s);
        QCOMPARE(p.cmdGroupMonthUp->toolTip(), u"Only available in Qorvex v2.xx"_s);
    }

    void buttonSendsItsCommand_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        for (const Button& b : kButtons)
            QTest::newRow(b.name) << u"10"_s << QString::fromLatin1(b.name) << QString::fromLatin1(b.word) + u" 10"_s;
        // The count is sent as typed: letters are not refused, and " 5 " after the word's own
        // blank gives "SITE WKUP  5 ".
        QTest::newRow("letters as count") << u"abc"_s << u"cmdNukeTop"_s << u"SITE NUKETOP abc"_s;
        QTest::newRow("count with blanks kept") << u" 5 "_s << u"cmdWeekUL"_s << u"SITE WKUP  5 "_s;
        QTest::newRow("traffic ignores the count") << u"5"_s << u"cmdSiteTraffic"_s << u"SITE TRAFFIC"_s;
    }

    void buttonSendsItsCommand() {
        QFETCH(QString, count);
        QFETCH(QString, button);
        QFETCH(QString, command);
        TypeInto(page().txtEntries, count);
        ClickOn(this->button(button));
        QCOMPARE(m_session->sentSiteCommands(), QStringList{command});
        QVERIFY(m_session->ui->messages.isEmpty());
        QVERIFY(log().contains(command));
        // The executed-commands pane is checked against the command trimmed at both ends, so a
        // trailing blank need not appear there.
        QVERIFY(page().txtExecutedCommands->toPlainText().contains(command.trimmed()));
        // The busy cursor set while the command runs must be restored once it returns.
        QVERIFY(!QApplication::overrideCursor());
    }

    void emptyCountAsksForOne_data() {
        QTest::addColumn<QString>("button");
        for (const Button& b : kButtons)
            QTest::newRow(b.name) << QString::fromLatin1(b.name);
    }

    void emptyCountAsksForOne() {
        QFETCH(QString, button);
        // Every counted button refuses an empty count alike: nothing is sent and one Information
        // box asks for a number.
        TypeInto(page().txtEntries, QString());
        ClickOn(this->button(button));
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        QCOMPARE(m_session->ui->messages.size(), 1);
        QCOMPARE(m_session->ui->messages.first().text, u"Please enter a number of entries first. "_s);
        QCOMPARE(m_session->ui->messages.first().title, u"Insufficient Input"_s);
        QCOMPARE(m_session->ui->messages.first().icon, tb::MsgIcon::Information);
    }

    void trafficNeedsNoCount() {
        TypeInto(page().txtEntries, QString());
        ClickOn(page().cmdSiteTraffic);
        QCOMPARE(m_session->sentSiteCommands(), QStringList{u"SITE TRAFFIC"_s});
        QVERIFY(m_session->ui->messages.isEmpty());
        // The emulator's TRAFFIC reply is expected in the log pane.
        QVERIFY2(log().contains(u"200- Users online: 1"_s), qPrintable(log()));
    }

    void countWithControlCharacterIsRefused() {
        // The count carries CR LF and a second command; refusing it keeps that second line from
        // ever reaching the site.
        page().txtEntries->setText(u"10\r\nSITE DELUSER plain"_s);
        ClickOn(page().cmdWeekUL);
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        QCOMPARE(m_session->ui->messages.size(), 1);
        QCOMPARE(m_session->ui->messages.first().text, u"The number of entries may not contain control characters."_s);
    }

    // The site's top N of the fixture, in the log pane.
    void listsTheTopEntries() {
        TypeInto(page().txtEntries, u"2"_s);
        // Only the log text written after this point is the reply to the click.
        qsizetype from = log().size();
        ClickOn(page().cmdWeekUL);
        QString reply = log().mid(from);
        QVERIFY2(reply.contains(u"200- 1   racer"_s), qPrintable(reply));
        QVERIFY(reply.contains(u"200- 2   siteop"_s));
        // With count 2 only two users are listed; "plain" must not be among them.
        QVERIFY(!reply.contains(u"plain"_s));
        from = log().size();
        ClickOn(page().cmdGroupMonthDown);
        reply = log().mid(from);
        QVERIFY2(reply.contains(u"200- 1   Users"_s), qPrintable(reply));
        QVERIFY(reply.contains(u"200- 2   SiteOps"_s));
    }

    void groupButtonsFollowTheGeneration_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("qorvex2");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("generation 2, session") << u"Ops"_s << u"1"_s << true << true;
        QTest::newRow("generation 2, no session") << u"Ops"_s << u"1"_s << false << true;
        QTest::newRow("generation 1, session") << u"Ops"_s << u"0"_s << true << false;
        QTest::newRow("generation 1, no session") << u"Ops"_s << u"0"_s << false << false;
        QTest::newRow("no site") << QString() << u"1"_s << false << false;
    }

    void groupButtonsFollowTheGeneration() {
        QFETCH(QString, site);
        QFETCH(QString, qorvex2);
        QFETCH(bool, session);
        QFETCH(bool, enabled);
        // The record alone decides; the page switch reads it at every show.
        const QString sites = m_session->home->ini(u"Tollbrook_Sites.ini"_s);
        QFile f(sites);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace("QORVEX2=1", "QORVEX2=" + qorvex2.toLatin1());
        text.replace("QORVEX2=0", "QORVEX2=" + qorvex2.toLatin1());
        m_session->home->write(u"INI/Tollbrook_Sites.ini"_s, text);
        if (!session)
            m_session->logOff();
        // gCurrentSiteName is set to the row's site, empty for "no site", only while the page is
        // shown, and then set back to "Ops" for the slots that follow.
        gCurrentSiteName = u"Ops"_s;
        const QString saved = gCurrentSiteName;
        gCurrentSiteName = site;
        // The opposite state first, so that the show must set it.
        page().cmdGroupMonthUp->setEnabled(!enabled);
        page().cmdGroupMonthDown->setEnabled(!enabled);
        show();
        gCurrentSiteName = saved;
        // Only a record marked generation 2 with a site chosen enables the group buttons, whether
        // or not a session is open.
        QCOMPARE(page().cmdGroupMonthUp->isEnabled(), enabled);
        QCOMPARE(page().cmdGroupMonthDown->isEnabled(), enabled);
        // The record is put back to generation 2 so later slots find it as initTestCase left it.
        text.replace("QORVEX2=" + qorvex2.toLatin1(), "QORVEX2=1");
        m_session->home->write(u"INI/Tollbrook_Sites.ini"_s, text);
    }

    // A generation-1 site does not know the monthly group lists.
    void generationOneRefusesMonthlyGroups() {
        // The generation-1 emulator replaces the session and stays for the slots after this one.
        useSite(1);
        show();
        // The operator marked the site generation 2 by mistake.
        page().cmdGroupMonthUp->setEnabled(true);
        const qsizetype from = log().size();
        ClickOn(page().cmdGroupMonthUp);
        // The page still sends the command when the button is enabled; only the site's 500 reply
        // shows it is unknown there.
        QCOMPARE(m_session->sentSiteCommands(), QStringList{u"SITE GPMONTHUP 10"_s});
        QVERIFY2(log().mid(from).contains(u"500 Unknown SITE command."_s), qPrintable(log().mid(from)));
    }

    // After a disconnect nothing is sent and the operator is told so once;
    // the history keeps only what went out.
    void withoutSessionNothingIsSent() {
        m_session->logOff();
        show();
        m_session->mark();
        // The history before the click; an unsent command must leave it unchanged.
        const QString history = page().txtExecutedCommands->toPlainText();
        ClickOn(page().cmdWeekUL);
        QVERIFY2(m_session->sentSiteCommands().isEmpty(), qPrintable(m_session->sentSiteCommands().join(u'|')));
        QCOMPARE(m_session->ui->messages.size(), 1);
        // Exactly one message, even though the command is never sent.
        QCOMPARE(m_session->ui->messages.front().text, u"Not connected to a site."_s);
        QCOMPARE(page().txtExecutedCommands->toPlainText(), history);
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Creates the application object and runs the slots in declaration order.
QTEST_MAIN(TstSiteStatistics)
#include "tst_sitestatistics.moc"
