// The misc site commands page against the Qorvex emulator: the command each
// button sends, the system-log question, the message checks, the option
// buttons, the read-back of changes in the log pane and the page without a
// session.

#include "core/logpanes.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/frmmiscsitefunctions.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"
#include "tests/siteops/siteopsession.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tbtest::ClickOn;
using tbtest::TypeInto;

// Tests for the misc site commands page. One SiteOpsSession is shared by every test function: it
// is made in initTestCase and dropped in cleanupTestCase. Because the session lives across
// functions, init puts the page and the recorded message boxes back in a known state before each
// one. Each test then reads only what its own clicks sent.
class TstMiscSiteFunctions : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::SiteOpsSession> m_session;

    // Looks the page up through tb::MiscSiteFunctionsPage() on every call, so the helpers below
    // always search the page that is current.
    tb::frmMiscSiteFunctions& page() { return tb::MiscSiteFunctionsPage(); }

    // Finds a child of the page by object name, searching nested group boxes too. A name that
    // matches nothing logs a warning and returns nullptr, so a misspelt name in a table row shows
    // up in the output.
    template <typename W> W* control(const QString& name) {
        W* w = page().findChild<W*>(name);
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }

    // Steps of a table row: "box=text" types into a text box, "list:entry"
    // chooses a list entry, a bare name clicks that control.
    void apply(const QStringList& steps) {
        // Steps run in the order given. A table row can therefore choose an option button before
        // it picks from the list that option enables.
        for (const QString& step : steps) {
            // A step types text only when it starts with "txt" and has a '=' after the first
            // character. The text is everything after the '=', untrimmed: "txtOneLiner= Keep it
            // clean " types " Keep it clean " with both blanks.
            if (const qsizetype eq = step.indexOf(u'='); eq > 0 && step.startsWith(u"txt"_s)) {
                TypeInto(control<QLineEdit>(step.left(eq)), step.mid(eq + 1));
            } else if (const qsizetype colon = step.indexOf(u':'); colon > 0) {
                tbtest::ChooseEntry(control<QComboBox>(step.left(colon)), step.mid(colon + 1));
            } else {
                // A step with neither form is the name of a control to click, such as
                // "optMsgCommandsGroup".
                ClickOn(control<QWidget>(step));
            }
        }
    }

    // Returns the whole log pane text. Tests store log().size() before a click and read
    // log().mid(from) afterwards, so they look only at the newest reply.
    QString log() { return page().txtLog->toPlainText(); }

private slots:
    void initTestCase() {
        // The page libraries are registered before the session starts, so the pages exist when the
        // tests ask for them.
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        m_session = std::make_unique<tbtest::SiteOpsSession>();
        // If the session fails to start, every test function in the case is skipped.
        QVERIFY(m_session->start(1, false));
    }

    void cleanupTestCase() { m_session.reset(); }

    // The session open, the page shown by the page switch with its boxes as
    // at creation, nothing asked yet.
    void init() {
        tbtest::ResetConsole();
        m_session->logOn();
        // Shows the page through the page switch, the same way the operator reaches it.
        tb::ShowMiscSiteFunctions(tb::SiteManagementPage());
        // QTRY_VERIFY polls until the page is visible, because showing it may finish only after
        // events are processed.
        QTRY_VERIFY(page().isVisible());
        // Days and amount go back to "10". The rows "new directories, initial amount" and
        // "unnukes" expect exactly that value.
        page().txtSysLogDays->setText(u"10"_s);
        page().txtSysLogSearchString->clear();
        page().txtOneLiner->clear();
        page().txtDupecheckRelease->clear();
        page().txtNewDirectoriesNukesAmount->setText(u"10"_s);
        page().txtSendMessage->clear();
        // Clicking the user-name option resets which list is enabled, since earlier tests may have
        // chosen group or all users.
        ClickOn(page().optMsgCommandsUsername);
        // Old boxes and unused queued answers are cleared, so one test's messages cannot leak into
        // the next test's checks.
        m_session->ui->messages.clear();
        m_session->ui->answers.clear();
        // The mark is set last, after the page has been shown and reset, so traffic caused by this
        // setup comes before it.
        m_session->mark();
    }

    void createdAsThePageGivesIt() {
        tb::frmMiscSiteFunctions& p = page();
        QCOMPARE(p.objectName(), u"frmMiscSiteFunctions"_s);
        for (const char* frame :
             {"fraMiscSiteCommands", "Frame1", "fraOneLiner", "fraDupechecker", "fraNewDirsNukes", "fraMessageCommands"})
            QVERIFY2(p.contentFrame()->findChild<QGroupBox*>(QLatin1String(frame)), frame);
        // Each pair holds a title index and its caption. Only these four indices are checked.
        const QList<std::pair<int, QString>> titles = {
            {0, u"Oneliners"_s}, {4, u"New Directories/Nuke"_s}, {7, u"Dupecheck Release"_s}, {8, u"Message Commands"_s}};
        for (const auto& [element, caption] : titles) {
            // count() is checked before lblTitle[element], so a missing index fails here rather
            // than at the read that follows.
            QVERIFY(p.lblTitle.count(element));
            QCOMPARE(p.lblTitle[element]->text(), caption);
            QCOMPARE(p.lblTitle[element]->property("Index").toInt(), element);
        }
        QCOMPARE(p.cmdDupeCheck_Undupe->text(), u"Un&dupe Release"_s);
        QCOMPARE(p.txtSysLogSearchString->toolTip(),
                 u"If you specify a searchstring, only entries containing that string will be shown"_s);
        const QString daysTip = u"If you do specify a number, it will only show changes that number of days old"_s;
        QCOMPARE(p.txtSysLogDays->toolTip(), daysTip);
        // The syslog button shares its tooltip with the days box.
        QCOMPARE(p.cmdMiscSiteCommands_SyslogLog->toolTip(), daysTip);
        // Neither list is editable, so a target can only be one of the entries the list already
        // holds.
        QVERIFY(!p.cboMsgCommandsUsername->isEditable());
        QVERIFY(!p.cboMsgCommandsGroup->isEditable());
    }

    void buttonSendsItsCommand_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        const QStringList none;
        QTest::newRow("help") << none << u"cmdMiscSiteCommands_SiteHelp"_s << u"SITE HELP"_s;
        QTest::newRow("version") << none << u"cmdMiscSiteCommands_Version"_s << u"SITE VERS"_s;
        QTest::newRow("rules") << none << u"cmdMiscSiteCommands_SiteRules"_s << u"SITE RULES"_s;
        QTest::newRow("time") << none << u"cmdMiscSiteCommands_SiteTime"_s << u"SITE TIME"_s;
        QTest::newRow("welcome") << none << u"cmdMiscSiteCommands_Welcome"_s << u"SITE WELCOME"_s;
        QTest::newRow("login log") << none << u"cmdMiscSiteCommands_LoginLog"_s << u"SITE LOGINS"_s;
        QTest::newRow("last users") << none << u"cmdMiscSiteCommands_LastUsers"_s << u"SITE LASTON"_s;
        QTest::newRow("view messages") << none << u"cmdViewMessages"_s << u"SITE MSG READ"_s;
        // Listing oneliners sends a bare SITE ONEL, even when text sits in the box.
        QTest::newRow("show oneliners ignores the box")
            << QStringList{u"txtOneLiner=not sent"_s} << u"cmdListOneLiners"_s << u"SITE ONEL"_s;
        // The text is not trimmed, so " Keep it clean " gives two blanks after ONEL and keeps the
        // trailing one.
        QTest::newRow("oneliner keeps its outer blanks")
            << QStringList{u"txtOneLiner= Keep it clean "_s} << u"cmdAddOneLiner"_s << u"SITE ONEL  Keep it clean "_s;
        QTest::newRow("new directories, initial amount") << none << u"cmdNewDirectories"_s << u"SITE NEW 10"_s;
        // The amount is sent as typed; letters are not rejected.
        QTest::newRow("new directories, letters as amount")
            << QStringList{u"txtNewDirectoriesNukesAmount=abc"_s} << u"cmdNewDirectories"_s << u"SITE NEW abc"_s;
        QTest::newRow("nukes") << QStringList{u"txtNewDirectoriesNukesAmount=5"_s} << u"cmdListNukes"_s
                               << u"SITE NUKES 5"_s;
        QTest::newRow("unnukes") << none << u"cmdListUNNukes"_s << u"SITE UNNUKES 10"_s;
        QTest::newRow("search") << QStringList{u"txtDupecheckRelease=Old.Release-GRP"_s}
                                << u"cmdDupeCheck_Search_Dir"_s << u"SITE SEARCH Old.Release-GRP"_s;
        QTest::newRow("dupe") << QStringList{u"txtDupecheckRelease=My Release"_s} << u"cmdDupeCheck_Dupecheck"_s
                              << u"SITE DUPE My Release"_s;
        QTest::newRow("undupe") << QStringList{u"txtDupecheckRelease=My Release"_s} << u"cmdDupeCheck_Undupe"_s
                                << u"SITE UNDUPE My Release"_s;
        // A group target is sent with an '=' in front of the group name.
        QTest::newRow("message to a group")
            << QStringList{u"optMsgCommandsGroup"_s, u"cboMsgCommandsGroup:SiteOps"_s, u"txtSendMessage=hello"_s}
            << u"cmdSendMessage"_s << u"SITE MSG =SiteOps hello"_s;
        // With all users chosen, '*' is sent even though a user has been picked in the list.
        QTest::newRow("message to all users, whatever the lists hold")
            << QStringList{u"cboMsgCommandsUsername:plain"_s, u"optMsgCommandsAllUsers"_s, u"txtSendMessage=hello"_s}
            << u"cmdSendMessage"_s << u"SITE MSG * hello"_s;
        QTest::newRow("message to a user")
            << QStringList{u"cboMsgCommandsUsername:siteop"_s, u"txtSendMessage=hello"_s} << u"cmdSendMessage"_s
            << u"SITE MSG siteop hello"_s;
        QTest::newRow("message keeps its outer blanks")
            << QStringList{u"cboMsgCommandsUsername:siteop"_s, u"txtSendMessage= hi there "_s} << u"cmdSendMessage"_s
            << u"SITE MSG siteop  hi there "_s;
    }

    void buttonSendsItsCommand() {
        QFETCH(QStringList, steps);
        QFETCH(QString, button);
        QFETCH(QString, command);
        apply(steps);
        // The history is read before the click, so the test can see that the click added to it.
        const QString before = page().txtExecutedCommands->toPlainText();
        ClickOn(control<QPushButton>(button));
        QCOMPARE(m_session->sentSiteCommands(), QStringList{command});
        QVERIFY(m_session->ui->messages.isEmpty());
        // The public call: the command in the history and its exchange in the log pane.
        QVERIFY(page().txtExecutedCommands->toPlainText().size() > before.size());
        // Only the trimmed command is looked for in the history. A command with a trailing blank,
        // such as the oneliner row, is still found.
        QVERIFY(page().txtExecutedCommands->toPlainText().contains(command.trimmed()));
        // The log pane must hold the command exactly, blanks included.
        QVERIFY(log().contains(command));
        // After each click, no override cursor may be left behind.
        QVERIFY(!QApplication::overrideCursor());
        // Nothing is cleared: the same click sends the same command again.
        ClickOn(control<QPushButton>(button));
        QCOMPARE(m_session->sentSiteCommands(), (QStringList{command, command}));
    }

    // A user name the site's list leaves in doubt (it runs into the next
    // column) gets no message: the box says why, nothing is sent.
    void messageToANameInDoubt() {
        // The name ends in "UL:", the start of the next column in the canned line below.
        const QString cut = u"abcdefghijklmnopqUL:"_s;
        // A canned SITE USERS reply, whose first line runs the name straight into the UL column.
        m_session->emulator.setSwitches(QJsonObject{
            {u"canned"_s,
             QJsonObject{{u"SITE USERS"_s,
                          tbtest::Canned({u"200- abcdefghijklmnopqUL:     0MB DL:     0MB Users"_s,
                                          u"200 TOTAL USERS: 1"_s})}}}});
        // The guard clears the switches on every exit, including an early return from a failed
        // QVERIFY. This keeps the canned reply out of later tests.
        const auto plain = qScopeGuard([this] { m_session->emulator.setSwitches({}); });
        // Showing the page again refills the user list from the canned reply; init's showing came
        // before the switch was set.
        tb::ShowMiscSiteFunctions(tb::SiteManagementPage()); // fills the user list afresh
        QVERIFY(page().cboMsgCommandsUsername->findText(cut) >= 0);
        // Marked again, so the SITE USERS sent by reshowing the page comes before the mark.
        m_session->mark();
        apply({u"cboMsgCommandsUsername:"_s + cut, u"txtSendMessage=hello"_s});
        ClickOn(page().cmdSendMessage);
        QCOMPARE(m_session->sentSiteCommands(), QStringList{});
        QCOMPARE(m_session->ui->messages.size(), 1);
        QCOMPARE(m_session->ui->messages.first().title, u"User name in doubt"_s);
        QVERIFY(m_session->ui->messages.first().text.contains(cut));
    }

    void systemLog_data() {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("search");
        // An answer is queued only when the page is expected to ask its question; -1 means no
        // question.
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<QStringList>("sent");
        // With no days, the search text is sent on its own after SITE SYSLOG.
        QTest::newRow("no days, Yes: the search text first")
            << QString() << u"err"_s << int(tb::MsgResult::Yes) << QStringList{u"SITE SYSLOG err"_s};
        QTest::newRow("no days, No: nothing") << QString() << u"err"_s << int(tb::MsgResult::No) << QStringList{};
        // When both are given, days come first: "3" and "word" give "SITE SYSLOG 3 word", and no
        // question is asked.
        QTest::newRow("days and a word, no question") << u"3"_s << u"word"_s << -1 << QStringList{u"SITE SYSLOG 3 word"_s};
        QTest::newRow("days alone") << u"10"_s << QString() << -1 << QStringList{u"SITE SYSLOG 10"_s};
        // With both boxes empty and Yes answered, SITE SYSLOG is sent with no argument.
        QTest::newRow("both empty, Yes") << QString() << QString() << int(tb::MsgResult::Yes)
                                         << QStringList{u"SITE SYSLOG"_s};
    }

    void systemLog() {
        QFETCH(QString, days);
        QFETCH(QString, search);
        QFETCH(int, answer);
        QFETCH(QStringList, sent);
        TypeInto(page().txtSysLogDays, days);
        TypeInto(page().txtSysLogSearchString, search);
        // The answer is queued before the click, so the question is answered from the queue when
        // the page asks it.
        if (answer >= 0)
            m_session->ui->answers.push_back(tb::MsgResult(answer));
        ClickOn(page().cmdMiscSiteCommands_SyslogLog);
        QCOMPARE(m_session->sentSiteCommands(), sent);
        // Without a queued answer, no box at all may be shown.
        if (answer < 0) {
            QVERIFY(m_session->ui->messages.isEmpty());
        } else {
            QCOMPARE(m_session->ui->messages.size(), 1);
            const tb::MessageRequest& q = m_session->ui->messages.first();
            QCOMPARE(q.title, u"Syslog"_s);
            QCOMPARE(q.text, u"You choose to retrieve the whole syslog ? You can also fill in the # days to reduce the "
                             u"result.\r\nDo you want to continue ?"_s);
            QCOMPARE(q.icon, tb::MsgIcon::Question);
            QCOMPARE(q.buttons, tb::MsgButtons::YesNo);
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void emptyArgumentBoxSendsNothing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::newRow("oneliner") << u"txtOneLiner"_s << u"cmdAddOneLiner"_s;
        // Rows for the amount and release buttons are named after the button, so each one reports
        // on its own.
        for (const char* b : {"cmdNewDirectories", "cmdListNukes", "cmdListUNNukes"})
            QTest::newRow(b) << u"txtNewDirectoriesNukesAmount"_s << QString::fromLatin1(b);
        for (const char* b : {"cmdDupeCheck_Search_Dir", "cmdDupeCheck_Dupecheck", "cmdDupeCheck_Undupe"})
            QTest::newRow(b) << u"txtDupecheckRelease"_s << QString::fromLatin1(b);
    }

    void emptyArgumentBoxSendsNothing() {
        QFETCH(QString, box);
        QFETCH(QString, button);
        // Typing an empty text clears the box. For the amount this removes the "10" that init put
        // there.
        TypeInto(control<QLineEdit>(box), QString());
        const QString history = page().txtExecutedCommands->toPlainText();
        ClickOn(control<QPushButton>(button));
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        QVERIFY(m_session->ui->messages.isEmpty());
        // An empty argument must leave the history untouched as well as send nothing.
        QCOMPARE(page().txtExecutedCommands->toPlainText(), history);
    }

    void messageChecks_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("boxes");
        const QString noTarget = u"Please select a user or group first. "_s;
        const QString noText = u"Please enter a message first. "_s;
        // With neither a target nor a text, only the target box is shown. The target is checked
        // first, and the checks stop there.
        QTest::newRow("no user, no text: the target box only") << QStringList{} << QStringList{noTarget};
        QTest::newRow("no user, a text") << QStringList{u"txtSendMessage=hi"_s} << QStringList{noTarget};
        QTest::newRow("no group") << QStringList{u"optMsgCommandsGroup"_s, u"txtSendMessage=hi"_s}
                                  << QStringList{noTarget};
        QTest::newRow("a user, no text") << QStringList{u"cboMsgCommandsUsername:siteop"_s} << QStringList{noText};
        // All users needs no list entry, so the missing text is the only thing reported.
        QTest::newRow("all users, no text") << QStringList{u"optMsgCommandsAllUsers"_s} << QStringList{noText};
        QTest::newRow("a user name with a blank")
            << QStringList{u"cboMsgCommandsUsername:two words"_s, u"txtSendMessage=hi"_s}
            << QStringList{u"The user name may not contain blanks or control characters."_s};
        QTest::newRow("a group name with a blank")
            << QStringList{u"optMsgCommandsGroup"_s, u"cboMsgCommandsGroup:Site Ops"_s, u"txtSendMessage=hi"_s}
            << QStringList{u"The group may not contain blanks or control characters."_s};
    }

    void messageChecks() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, boxes);
        // As when the site refused the lists.
        page().cboMsgCommandsUsername->clear();
        page().cboMsgCommandsGroup->clear();
        apply(steps);
        ClickOn(page().cmdSendMessage);
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        QStringList shown;
        for (const tb::MessageRequest& m : m_session->ui->messages) {
            // Every box must carry this title.
            QCOMPARE(m.title, u"Insufficient Input"_s);
            shown.append(m.text);
        }
        // Comparing the whole list also checks how many boxes were shown and in what order.
        QCOMPARE(shown, boxes);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A control character in typed text would end the command line early
    // and start a second command.
    void controlCharactersAreRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::newRow("oneliner") << u"txtOneLiner"_s << u"cmdAddOneLiner"_s
                                  << u"The oneliner may not contain control characters."_s;
        QTest::newRow("release") << u"txtDupecheckRelease"_s << u"cmdDupeCheck_Dupecheck"_s
                                 << u"The release may not contain control characters."_s;
        QTest::newRow("amount") << u"txtNewDirectoriesNukesAmount"_s << u"cmdListNukes"_s
                                << u"The amount may not contain control characters."_s;
        QTest::newRow("search text") << u"txtSysLogSearchString"_s << u"cmdMiscSiteCommands_SyslogLog"_s
                                     << u"The searchstring may not contain control characters."_s;
        QTest::newRow("days") << u"txtSysLogDays"_s << u"cmdMiscSiteCommands_SyslogLog"_s
                              << u"The number of days may not contain control characters."_s;
        QTest::newRow("message") << u"txtSendMessage"_s << u"cmdSendMessage"_s
                                 << u"The message may not contain control characters."_s;
    }

    void controlCharactersAreRefused() {
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        // A user is chosen so that the message row passes the target check and reaches the check
        // on its text.
        tbtest::ChooseEntry(page().cboMsgCommandsUsername, u"siteop"_s);
        // Pasted text can carry what no key types.
        control<QLineEdit>(box)->setText(u"a\tb\rSITE DELUSER plain"_s);
        ClickOn(control<QPushButton>(button));
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        QCOMPARE(m_session->ui->messages.size(), 1);
        QCOMPARE(m_session->ui->messages.first().text, shown);
        QCOMPARE(m_session->ui->messages.first().title, u"Insufficient Input"_s);
    }

    void optionButtonsEnableTheirList_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("users");
        QTest::addColumn<bool>("groups");
        // Each option enables only its own list, and all users disables both lists.
        QTest::newRow("username") << u"optMsgCommandsUsername"_s << true << false;
        QTest::newRow("group") << u"optMsgCommandsGroup"_s << false << true;
        QTest::newRow("all users") << u"optMsgCommandsAllUsers"_s << false << false;
    }

    void optionButtonsEnableTheirList() {
        QFETCH(QString, option);
        QFETCH(bool, users);
        QFETCH(bool, groups);
        tbtest::ChooseEntry(page().cboMsgCommandsUsername, u"siteop"_s);
        // The group option is clicked first so the group list is enabled and can take a choice.
        ClickOn(page().optMsgCommandsGroup);
        tbtest::ChooseEntry(page().cboMsgCommandsGroup, u"SiteOps"_s);
        ClickOn(control<QRadioButton>(option));
        QCOMPARE(page().cboMsgCommandsUsername->isEnabled(), users);
        QCOMPARE(page().cboMsgCommandsGroup->isEnabled(), groups);
        // A disabled list keeps its choice.
        QCOMPARE(page().cboMsgCommandsUsername->currentText(), u"siteop"_s);
        QCOMPARE(page().cboMsgCommandsGroup->currentText(), u"SiteOps"_s);
    }

    // Each change is read back by the command that lists it, in the log pane.
    void changesReadBackInTheLogPane() {
        TypeInto(page().txtOneLiner, u"Fresh from the test"_s);
        // The emulator keeps what each command changes, so the listing command that follows shows
        // the new entry.
        ClickOn(page().cmdAddOneLiner);
        ClickOn(page().cmdListOneLiners);
        QVERIFY2(log().contains(u"200- siteop: Fresh from the test"_s), qPrintable(log()));

        tbtest::ChooseEntry(page().cboMsgCommandsUsername, u"siteop"_s);
        TypeInto(page().txtSendMessage, u"note to self"_s);
        ClickOn(page().cmdSendMessage);
        ClickOn(page().cmdViewMessages);
        QVERIFY2(log().contains(u"200- From siteop: note to self"_s), qPrintable(log()));

        TypeInto(page().txtDupecheckRelease, u"Brand.New-GRP"_s);
        ClickOn(page().cmdDupeCheck_Search_Dir);
        // from is taken after the first search, so the check below sees only the replies to the
        // dupe and the second search.
        qsizetype from = log().size();
        ClickOn(page().cmdDupeCheck_Dupecheck);
        ClickOn(page().cmdDupeCheck_Search_Dir);
        QVERIFY2(log().mid(from).contains(u"200- Found: Brand.New-GRP"_s), qPrintable(log().mid(from)));
        // from is moved again, so the Found line from before the undupe cannot satisfy this check.
        from = log().size();
        ClickOn(page().cmdDupeCheck_Undupe);
        ClickOn(page().cmdDupeCheck_Search_Dir);
        QVERIFY(!log().mid(from).contains(u"Found: Brand.New-GRP"_s));
        QVERIFY(log().mid(from).contains(u"200- 0 release(s) found."_s));

        // All nine commands are listed in order. Listing the oneliners sends SITE ONEL with no
        // argument, even though the box still holds text.
        QCOMPARE(m_session->sentSiteCommands(),
                 (QStringList{u"SITE ONEL Fresh from the test"_s, u"SITE ONEL"_s, u"SITE MSG siteop note to self"_s,
                              u"SITE MSG READ"_s, u"SITE SEARCH Brand.New-GRP"_s, u"SITE DUPE Brand.New-GRP"_s,
                              u"SITE SEARCH Brand.New-GRP"_s, u"SITE UNDUPE Brand.New-GRP"_s,
                              u"SITE SEARCH Brand.New-GRP"_s}));
    }

    void systemLogFiltersByDaysAndText() {
        TypeInto(page().txtSysLogDays, u"3"_s);
        TypeInto(page().txtSysLogSearchString, u"added"_s);
        // The reply is read from this point on, so earlier log text does not count.
        const qsizetype from = log().size();
        ClickOn(page().cmdMiscSiteCommands_SyslogLog);
        const QString reply = log().mid(from);
        QVERIFY2(reply.contains(u"2 day(s) ago: siteop added user plain"_s), qPrintable(reply));
        // Only entries that fit both the 3 days and the word "added" may appear.
        QVERIFY(!reply.contains(u"changed flags"_s));
        QVERIFY(!reply.contains(u"added group"_s));
    }

    // Without a session no button sends anything, whatever the boxes hold:
    // the operator is told that no site is connected, and nothing else.
    void withoutSessionNothingHappens() {
        // The oneliner and release boxes are filled so their buttons would pass the input checks
        // if a session were open.
        TypeInto(page().txtOneLiner, u"x"_s);
        TypeInto(page().txtDupecheckRelease, u"x"_s);
        // Days are emptied, which would make the syslog button ask its question. Since every box
        // must read "Not connected to a site.", the connection check has to come first.
        TypeInto(page().txtSysLogDays, QString());
        m_session->logOff();
        // The page is shown again after logging off, so it shows its state without a session.
        tb::ShowMiscSiteFunctions(tb::SiteManagementPage());
        m_session->mark();
        const QString history = page().txtExecutedCommands->toPlainText();
        // findChildren searches nested group boxes too, so every push button on the page gets
        // clicked.
        for (QPushButton* b : page().contentFrame()->findChildren<QPushButton*>())
            ClickOn(b);
        QVERIFY(m_session->sentSiteCommands().isEmpty());
        // At least one box must have been shown, and the loop below requires each of them to carry
        // the same text.
        QVERIFY(!m_session->ui->messages.isEmpty());
        for (const auto& box : m_session->ui->messages)
            QCOMPARE(box.text, u"Not connected to a site."_s);
        QCOMPARE(page().txtExecutedCommands->toPlainText(), history);
        QVERIFY(!QApplication::overrideCursor());
    }
};

// QTEST_MAIN creates the application object the widget pages need, then runs every private slot.
QTEST_MAIN(TstMiscSiteFunctions)
#include "tst_miscsitefunctions.moc"
