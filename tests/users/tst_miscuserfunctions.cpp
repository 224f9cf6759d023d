// The misc user functions page against the Qorvex emulator, generations 1
// and 2: what each act of the operator sends (and what it does not), which
// commands are public, the questions and refusals it shows, the total count
// in the log pane, and the site's changes read back.

#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "platform/sortedcombo.h"
#include "tests/users/miscuserpage.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"
#include "users/userparsers.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using tb::frmMiscUserFunctions;
using tbtest::Entries;
using tbtest::UserFixture;

namespace {

// Drives the page as an operator would, through text steps that runSteps turns into picks, typing,
// clicks and queued answers, then checks what the emulator received after a mark taken on the
// fixture, which of those lines reached the history pane, and the message boxes recorded on the
// fixture's ui. Most cases connect a fresh UserFixture through connectAs; the rows of commands and
// siteRefusals instead share one site per generation held in m_site, which init releases before
// every other test. GetUsersTotal is checked directly on reply text, and the read-back cases query
// the emulator with private SITE USER and SITE USERS commands. kRefill holds the two private list
// commands expected after each purge click, whatever the answer.
const QStringList kRefill = {u"~SITE USERS"_s, u"~SITE USERS DELETED"_s};

// Connects to the emulator answering as that generation, with the console's
// site record of the same generation, and shows the page.
bool connectAs(UserFixture& fx, int generation) {
    tbtest::QorvexEmulator::Options o;
    o.generation = generation;
    // A failed connect returns false before the page is shown, so the caller's QVERIFY ends the
    // case with no page state to clean up.
    if (!fx.connect(o, u"siteop"_s, u"s3cret"_s, generation == 2 ? u"1"_s : u"0"_s))
        return false;
    tbtest::ShowMiscUserPage();
    return true;
}

QAbstractButton* buttonNamed(const QString& name) {
    // Looks the button up by its object name among the page's children; a name with no match gives
    // null, which runSteps reports with the failing step's text.
    return tb::MiscUserFunctionsPage().findChild<QAbstractButton*>(name);
}

// Runs the operator's steps: "pick <list>=<entry>", "type <box>=<text>",
// "click <button>", "answer Yes|No" (the next question's answer).
void runSteps(UserFixture& fx, const QStringList& steps) {
    frmMiscUserFunctions& page = tb::MiscUserFunctionsPage();
    for (const QString& step : steps) {
        // Only the first blank and the first '=' split a step, so values keep their blanks and
        // later '=' signs: "type txtReAddUser=ca rol" gives verb "type", name "txtReAddUser" and
        // value "ca rol", while "answer Yes" leaves rest "Yes" and an empty value.
        const QString verb = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        const QString name = rest.section(u'=', 0, 0);
        const QString value = rest.section(u'=', 1);
        if (verb == "pick"_L1) {
            auto* box = page.findChild<QComboBox*>(name);
            // QVERIFY2 returns from runSteps itself, so a missing control stops the remaining
            // steps rather than clicking on.
            QVERIFY2(box, qPrintable(step));
            tbtest::ChooseByKeys(box, value);
            // If ChooseByKeys records a failure, that only ends the helper, so the loop checks the
            // test state here and stops before later steps act on a wrong choice.
            if (QTest::currentTestFailed())
                return;
        } else if (verb == "type"_L1) {
            auto* box = page.findChild<QLineEdit*>(name);
            QVERIFY2(box, qPrintable(step));
            tbtest::TypeInto(box, value);
        } else if (verb == "click"_L1) {
            QAbstractButton* button = buttonNamed(name);
            QVERIFY2(button, qPrintable(step));
            tbtest::ClickButton(button);
        } else if (verb == "answer"_L1) {
            // The answer is queued ahead of the click that asks; any text other than "Yes" is
            // taken as No, and commands later requires the queue to be empty, so an answer no
            // question used fails the row.
            fx.ui->answers.push_back(rest == "Yes"_L1 ? tb::MsgResult::Yes : tb::MsgResult::No);
        } else {
            // A misspelt verb fails the case at once instead of being skipped silently.
            QFAIL(qPrintable(u"unknown step: "_s + step));
        }
    }
}

// The boxes shown, as "title: text".
QStringList boxes(const UserFixture& fx) {
    QStringList out;
    // Keeps the order the boxes appeared in, so rows can expect several boxes as a sequence.
    for (const tb::MessageRequest& m : fx.ui->messages)
        out.append(m.title + u": "_s + m.text);
    return out;
}

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies the rows for the slot of the
// same name, and init runs again before every row.
class TstMiscUserFunctions : public QObject {
    Q_OBJECT

private slots:
    // Registers the page libraries once, before any case builds a page.
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() {
        // The cases of the two tables share a site; any other test logs on
        // to one of its own.
        const char* test = QTest::currentTestFunction();
        // Keeping m_site for the rows of these two tables lets them reuse one logged-on site; init
        // runs per row, so any other test function drops it and the next shared row logs on
        // afresh.
        if (qstrcmp(test, "commands") != 0 && qstrcmp(test, "siteRefusals") != 0)
            m_site.release();
        // Resetting before every row keeps choices, typed text and ticked boxes from one case out
        // of the next.
        tbtest::ResetPages();
        tbtest::ResetMiscUserPage();
    }
    // Drops the shared site after the last case, whichever test function ran last.
    void cleanupTestCase() { m_site.release(); }

    // The page as it is made: captions, choices and states of its controls.
    void atCreation() {
        frmMiscUserFunctions& p = tb::MiscUserFunctionsPage();
        QCOMPARE(p.formName(), u"frmMiscUserFunctions"_s);
        QStringList titles;
        // lblTitle is an array of labels; the captions are gathered in index order, so the
        // comparison also checks that order.
        for (QLabel* l : p.lblTitle)
            titles.append(l->text());
        QCOMPARE(titles,
                 (QStringList{u"Export Functions"_s, u"List User Commands"_s, u"Rename User"_s, u"Re-Add User"_s}));
        // Each element of the array keeps the shared object name and carries its position in an
        // Index property, checked here on the last one.
        QCOMPARE(p.lblTitle[3]->objectName(), u"lblTitle"_s);
        QCOMPARE(p.lblTitle[3]->property("Index").toInt(), 3);
        QVERIFY(p.optListGroup->isChecked());
        QVERIFY(p.cboListPublicUserGroups->isEnabled());
        QVERIFY(!p.cboListPrivateUserGroups->isEnabled());
        QVERIFY(p.cboInvisibleListPrivateUserGroups->isHidden());
        QVERIFY(!p.chkOnlyDeletedUsers->isChecked());
        // The amount box starts at "0.0"; the "box left at 0.0" row shows that this untouched text
        // sends nothing.
        QCOMPARE(p.txtMiscUserCmdsAmount->text(), u"0.0"_s);
        QVERIFY(p.chkMegaBytes->isChecked());
        QCOMPARE(p.cboRenameUser->text(), u"&Ren&ame User"_s);
        QCOMPARE(p.cboSiteTotal->text(), u"Total Site Users"_s);
        QCOMPARE(p.cmdCreateUserlist->text(), u"Create User&list"_s);
        QCOMPARE(p.cmdLastSeenAllUsers->text(), u"See&n All Users"_s);
        // None of these lists accepts typed text, so a user or group can only come from the
        // entries the page filled in.
        for (QComboBox* box : {p.cboMiscUserCmdUsername, p.cboOldUserName, p.cboListPublicUserGroups})
            QVERIFY(!box->isEditable());
    }

    void commands_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QStringList>("steps");
        // Commands the site received; "~" marks those sent privately.
        QTest::addColumn<QStringList>("sent");
        // Each expected box is written as "title: text", the form boxes() produces.
        QTest::addColumn<QStringList>("shown");

        // Shared steps reused across many rows; amount builds the typing step for a given amount
        // text.
        const QString bob = u"pick cboMiscUserCmdUsername=Bob"_s;
        const QString give = u"click cmdGiveCredits"_s;
        auto amount = [](const QString& a) { return u"type txtMiscUserCmdsAmount="_s + a; };
        const QString thanks = u"type txtMiscUserCmdsOptMsg=thanks"_s;

        // Lists.
        QTest::newRow("list users") << 1 << QStringList{u"click cmdListUsers"_s} << QStringList{u"SITE USERS"_s}
                                    << QStringList{};
        QTest::newRow("short list") << 1 << QStringList{u"click cmdListShort"_s} << QStringList{u"SITE USER"_s}
                                    << QStringList{};
        QTest::newRow("special by group")
            << 1 << QStringList{u"pick cboListPublicUserGroups=Users"_s, u"click cmdListSpecial"_s}
            << QStringList{u"SITE GINFO Users"_s} << QStringList{};
        // With no group picked the button sends nothing and shows no box.
        QTest::newRow("special without a group") << 1 << QStringList{u"click cmdListSpecial"_s} << QStringList{}
                                                 << QStringList{};
        QTest::newRow("special by flag")
            << 1
            << QStringList{u"click optListFlags"_s, u"pick cboListPrivateUserGroups=Group Lock"_s,
                           u"click cmdListSpecial"_s}
            << QStringList{u"SITE USERS GLOCK"_s} << QStringList{};
        // Picking a flag, switching to groups and back to flags leaves no flag chosen, so nothing
        // is sent.
        QTest::newRow("group choice clears the flag")
            << 1
            << QStringList{u"click optListFlags"_s, u"pick cboListPrivateUserGroups=Siteop"_s, u"click optListGroup"_s,
                           u"click optListFlags"_s, u"click cmdListSpecial"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("flag choice clears the group")
            << 1
            << QStringList{u"pick cboListPublicUserGroups=Users"_s, u"click optListFlags"_s, u"click optListGroup"_s,
                           u"click cmdListSpecial"_s}
            << QStringList{} << QStringList{};

        // One user.
        QTest::newRow("show") << 1 << QStringList{bob, u"click cmdShowUser"_s} << QStringList{u"SITE USER Bob"_s}
                              << QStringList{};
        QTest::newRow("stats") << 1 << QStringList{bob, u"click cmdUserStats"_s}
                               << QStringList{u"SITE STATS Bob"_s} << QStringList{};
        QTest::newRow("seen") << 1 << QStringList{bob, u"click cmdSeenUser"_s} << QStringList{u"SITE SEEN Bob"_s}
                              << QStringList{};
        // Deleting goes out without a question: no box is expected and no answer is queued.
        QTest::newRow("delete asks nothing")
            << 1 << QStringList{bob, u"click cmdDeleteUser"_s} << QStringList{u"SITE DELUSER Bob"_s}
            << QStringList{};
        // With no user picked, none of the six user buttons sends anything or shows a box, even
        // with an amount typed.
        QTest::newRow("no user chosen")
            << 1
            << QStringList{u"click cmdShowUser"_s, u"click cmdUserStats"_s, u"click cmdSeenUser"_s,
                           u"click cmdDeleteUser"_s, amount(u"1"_s), give, u"click cmdTakeCredits"_s}
            << QStringList{} << QStringList{};
        QTest::newRow("re-add") << 1 << QStringList{u"type txtReAddUser=carol"_s, u"click cmdReaddUser"_s}
                                << QStringList{u"SITE READD carol"_s} << QStringList{};
        QTest::newRow("re-add without a name") << 1 << QStringList{u"click cmdReaddUser"_s} << QStringList{}
                                               << QStringList{};
        // A blank inside the name is refused with a box before anything is sent.
        QTest::newRow("re-add two words")
            << 1 << QStringList{u"type txtReAddUser=ca rol"_s, u"click cmdReaddUser"_s} << QStringList{}
            << QStringList{u"Insufficient Input: The user name may not contain blanks or control characters."_s};

        // Rename.
        QTest::newRow("rename")
            << 1
            << QStringList{u"pick cboOldUserName=Bob"_s, u"type txtNewUserName=robert"_s, u"click cboRenameUser"_s}
            << QStringList{u"SITE RENUSER Bob robert"_s} << QStringList{};
        QTest::newRow("rename without the old name")
            << 1 << QStringList{u"type txtNewUserName=robert"_s, u"click cboRenameUser"_s} << QStringList{}
            << QStringList{u"Insufficient Input: Please select an existing user first. "_s};
        QTest::newRow("rename without a new name")
            << 1 << QStringList{u"pick cboOldUserName=Bob"_s, u"click cboRenameUser"_s} << QStringList{}
            << QStringList{u"Insufficient Input: Please enter a new username first. "_s};
        QTest::newRow("rename to two words")
            << 1
            << QStringList{u"pick cboOldUserName=Bob"_s, u"type txtNewUserName=rob ert"_s, u"click cboRenameUser"_s}
            << QStringList{}
            << QStringList{u"Insufficient Input: The new user name may not contain blanks or control characters."_s};

        // Credits.
        QTest::newRow("give 1 KB-counted") << 1 << QStringList{bob, amount(u"1"_s), thanks, give}
                                           << QStringList{u"SITE GIVE Bob 1024 thanks"_s} << QStringList{};
        QTest::newRow("take 1 KB-counted") << 1 << QStringList{bob, amount(u"1"_s), thanks, u"click cmdTakeCredits"_s}
                                           << QStringList{u"SITE TAKE Bob 1024 thanks"_s} << QStringList{};
        // Without a message the command still ends with the blank that would precede it.
        QTest::newRow("no message ends in the blank") << 1 << QStringList{bob, amount(u"1"_s), give}
                                                      << QStringList{u"SITE GIVE Bob 1024 "_s} << QStringList{};
        // Halves round to the even neighbour before multiplying: 2.5 gives 2, sent as 2048, and
        // 3.5 gives 4, sent as 4096.
        QTest::newRow("2.5 to even, 1") << 1 << QStringList{bob, amount(u"2.5"_s), give}
                                        << QStringList{u"SITE GIVE Bob 2048 "_s} << QStringList{};
        QTest::newRow("3.5 to even") << 1 << QStringList{bob, amount(u"3.5"_s), give}
                                     << QStringList{u"SITE GIVE Bob 4096 "_s} << QStringList{};
        QTest::newRow("-5, 1") << 1 << QStringList{bob, amount(u"-5"_s), give}
                               << QStringList{u"SITE GIVE Bob -5120 "_s} << QStringList{};
        // A typed 0 is sent, unlike the untouched "0.0" in the next row, which sends nothing for
        // either button.
        QTest::newRow("0 is sent") << 1 << QStringList{bob, amount(u"0"_s), give} << QStringList{u"SITE GIVE Bob 0 "_s}
                                   << QStringList{};
        QTest::newRow("box left at 0.0") << 1 << QStringList{bob, give, u"click cmdTakeCredits"_s} << QStringList{}
                                         << QStringList{};
        // Comma decimals, thousands separators, nan, inf, an amount beyond double range and an
        // empty box each send nothing and show no box.
        for (const QString& none : {u"abc"_s, u"1,5"_s, u"1,000"_s, u"nan"_s, u"inf"_s, u"1e400"_s, u""_s})
            QTest::addRow("not an amount: \"%s\"", qPrintable(none))
                << 1 << QStringList{bob, amount(none), give} << QStringList{} << QStringList{};
        // The bounds keep the product inside a 32-bit signed value: 2097151 times 1024 is
        // 2147482624, and -2097152 times 1024 is -2147483648.
        QTest::newRow("highest, 1") << 1 << QStringList{bob, amount(u"2097151"_s), give}
                                    << QStringList{u"SITE GIVE Bob 2147482624 "_s} << QStringList{};
        QTest::newRow("lowest, 1") << 1 << QStringList{bob, amount(u"-2097152"_s), give}
                                   << QStringList{u"SITE GIVE Bob -2147483648 "_s} << QStringList{};
        // The generation 1 bounds are the 32-bit range divided by 1024 (2147483647 / 1024 is just
        // under 2097152); generation 2 sends the amount with a unit and allows the whole 32-bit
        // range.
        const QString range1 = u"Invalid input: Please enter an amount between -2097152 and 2097151."_s;
        const QString range2 = u"Invalid input: Please enter an amount between -2147483648 and 2147483647."_s;
        QTest::newRow("over, 1") << 1 << QStringList{bob, amount(u"2097152"_s), give} << QStringList{}
                                 << QStringList{range1};
        // 2097151.5 rounds to the even 2097152, one past the bound, so the range box shows even
        // though the typed value lies below it.
        QTest::newRow("rounds over, 1") << 1 << QStringList{bob, amount(u"2097151.5"_s), give} << QStringList{}
                                        << QStringList{range1};
        QTest::newRow("under, 1") << 1 << QStringList{bob, amount(u"-2097153"_s), u"click cmdTakeCredits"_s}
                                  << QStringList{} << QStringList{range1};

        // Purge.
        const QString askUser = u"Purge user: Are you sure you want to purge the user: carol ? "_s;
        const QString askAll = u"Purge user: Are you sure you want to purge all users with a deleted flag ?"_s;
        const QString carol = u"pick cboMiscUserCmdUsername=carol"_s;
        const QString purge = u"click cmdPurgeUsers"_s;
        // A picked user is purged by name after a Yes; the refill of both lists goes out privately
        // whatever the answer.
        QTest::newRow("purge the user, Yes") << 1 << QStringList{carol, u"answer Yes"_s, purge}
                                             << QStringList{u"SITE PURGE carol"_s} + kRefill << QStringList{askUser};
        QTest::newRow("purge the user, No")
            << 1 << QStringList{carol, u"answer No"_s, purge} << kRefill << QStringList{askUser};
        // Purging with no user picked asks about all deleted users and, on generation 1, sends
        // SITE PURGE with no argument.
        QTest::newRow("purge all, 1") << 1 << QStringList{u"answer Yes"_s, purge}
                                      << QStringList{u"SITE PURGE"_s} + kRefill << QStringList{askAll};
        // After the refill no user is picked any more, so the second click asks the purge-all
        // question instead of naming carol again.
        QTest::newRow("the refill clears the choice")
            << 1 << QStringList{carol, u"answer No"_s, purge, u"answer No"_s, purge} << kRefill + kRefill
            << QStringList{askUser, askAll};

        // Generation 2 (the site is kept while the generation stays).
        QTest::newRow("give 1 megabyte") << 2 << QStringList{bob, amount(u"1"_s), thanks, give}
                                         << QStringList{u"SITE GIVE Bob 1m thanks"_s} << QStringList{};
        QTest::newRow("give 1 gigabyte")
            << 2 << QStringList{bob, amount(u"1"_s), thanks, u"click chkGigaBytes"_s, give}
            << QStringList{u"SITE GIVE Bob 1g thanks"_s} << QStringList{};
        QTest::newRow("take 1 gigabyte")
            << 2 << QStringList{bob, amount(u"1"_s), thanks, u"click chkGigaBytes"_s, u"click cmdTakeCredits"_s}
            << QStringList{u"SITE TAKE Bob 1g thanks"_s} << QStringList{};
        QTest::newRow("no message ends in the unit") << 2 << QStringList{bob, amount(u"1"_s), give}
                                                     << QStringList{u"SITE GIVE Bob 1m "_s} << QStringList{};
        // Rounding to even holds here too: 2.5 is sent as 2m.
        QTest::newRow("2.5 to even, 2") << 2 << QStringList{bob, amount(u"2.5"_s), give}
                                        << QStringList{u"SITE GIVE Bob 2m "_s} << QStringList{};
        QTest::newRow("-5, 2") << 2 << QStringList{bob, amount(u"-5"_s), give} << QStringList{u"SITE GIVE Bob -5m "_s}
                               << QStringList{};
        QTest::newRow("highest, 2") << 2 << QStringList{bob, amount(u"2147483647"_s), give}
                                    << QStringList{u"SITE GIVE Bob 2147483647m "_s} << QStringList{};
        QTest::newRow("over, 2") << 2 << QStringList{bob, amount(u"2147483648"_s), give} << QStringList{}
                                 << QStringList{range2};
        // Generation 2 purges all deleted users with an explicit "*", the form a generation 1 site
        // refuses in siteRefusals.
        QTest::newRow("purge all, 2") << 2 << QStringList{u"answer Yes"_s, purge}
                                      << QStringList{u"SITE PURGE *"_s} + kRefill << QStringList{askAll};
        QTest::newRow("purge all, No") << 2 << QStringList{u"answer No"_s, purge} << kRefill << QStringList{askAll};
    }

    // What each act sends, in order, public or private; the boxes it shows.
    void commands() {
        QFETCH(int, generation);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, shown);
        // Fetches the shared site of this generation; rows of the same generation reuse it, so
        // anything a row changes stays visible to later rows.
        UserFixture* site = m_site.get(generation);
        QVERIFY(site);
        UserFixture& fx = *site;
        // The mark and the history snapshot bound what this row alone sent and logged.
        const qsizetype mark = fx.mark();
        const QString history = tb::LogPanes::instance().historyText();

        runSteps(fx, steps);
        // Credits aside, a change of the site would show in later cases.
        for (const QString& command : fx.sentSince(mark))
            for (const char* verb : {"SITE DELUSER", "SITE READD", "SITE RENUSER", "SITE PURGE"})
                if (command.startsWith(QLatin1String(verb)))
                    m_site.changed();
        if (QTest::currentTestFailed())
            return;

        // A leading "~" only marks a command as private: plain is the full list as sent, in order,
        // and isPublic the ones expected in the history pane.
        QStringList plain, isPublic;
        for (const QString& s : sent) {
            plain.append(s.startsWith(u'~') ? s.mid(1) : s);
            if (!s.startsWith(u'~'))
                isPublic.append(s);
        }
        QCOMPARE(fx.sentSince(mark), plain);
        QStringList added;
        // Takes the history text added after the snapshot and splits it at CRLF; the empty pieces,
        // such as the one after the final CRLF, are dropped.
        for (const QString& line : tb::LogPanes::instance().historyText().mid(history.size()).split(u"\r\n"_s))
            if (!line.isEmpty())
                added.append(line);
        QCOMPARE(added, isPublic);
        QCOMPARE(boxes(fx), shown);
        // Every queued answer must have been used by a question.
        QVERIFY(fx.ui->answers.empty());
        // The row must leave logging switched on.
        QVERIFY(gLogEnabled);
    }

    // Ticking the box lists the deleted users only; unticking lists all again.
    void onlyDeletedUsers() {
        UserFixture fx;
        QVERIFY(connectAs(fx, 1));
        frmMiscUserFunctions& p = tb::MiscUserFunctionsPage();
        qsizetype mark = fx.mark();
        // Ticking sends only SITE USERS DELETED, and the user list then holds only the deleted
        // account.
        tbtest::ClickButton(p.chkOnlyDeletedUsers);
        QVERIFY(p.chkOnlyDeletedUsers->isChecked());
        QCOMPARE(Entries(p.cboMiscUserCmdUsername), QStringList{u"carol"_s});
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USERS DELETED"_s});
        mark = fx.mark();
        // Unticking sends both list commands, in this order, and the list again holds all five
        // accounts.
        tbtest::ClickButton(p.chkOnlyDeletedUsers);
        QCOMPARE(Entries(p.cboMiscUserCmdUsername),
                 (QStringList{u"alice"_s, u"Bob"_s, u"carol"_s, u"plain"_s, u"siteop"_s}));
        QCOMPARE(fx.sentSince(mark), (QStringList{u"SITE USERS"_s, u"SITE USERS DELETED"_s}));
        // The rename list is left alone.
        QCOMPARE(p.cboOldUserName->count(), 5);
    }

    // The total count: two lines in the log pane, the exchange itself in
    // neither pane nor history.
    void totalSiteUsers() {
        UserFixture fx;
        QVERIFY(connectAs(fx, 1));
        const QString log = tb::LogPanes::instance().logText();
        const QString history = tb::LogPanes::instance().historyText();
        const qsizetype mark = fx.mark();
        // cboSiteTotal is clicked as a button here; it sends one SITE USERS and nothing else.
        tbtest::ClickButton(tb::MiscUserFunctionsPage().cboSiteTotal);
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USERS"_s});
        // The two count lines picked from the reply are each followed by CRLF in the log pane,
        // while the history pane stays as it was.
        QCOMPARE(tb::LogPanes::instance().logText(),
                 log + u"SITEOPS: 1 GADMINS: 0 LEECHES: 0\r\nTOTAL USERS: 4\r\n"_s);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QVERIFY(gLogEnabled);
        // No override cursor is left behind after the exchange.
        QVERIFY(!QApplication::overrideCursor());
    }

    void usersTotal_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("total");
        // The search skips the reply's first line, finds the first line holding "SITEOPS", drops
        // its five-character "200- " prefix, drops the four characters "200 " from the next line,
        // trims both and joins them with CRLF: here "SITEOPS: 1 GADMINS: 2" and "TOTAL USERS: 7".
        QTest::newRow("count lines") << u"SITE USERS\r\n200- alice UL\r\n200- SITEOPS: 1 GADMINS: 2  \r\n200 TOTAL "
                                        u"USERS: 7 \r\n"_s
                                     << u"SITEOPS: 1 GADMINS: 2\r\nTOTAL USERS: 7"_s;
        QTest::newRow("no count line") << u"SITE USERS\r\n200- alice UL\r\n200 Command Successful.\r\n"_s << u""_s;
        QTest::newRow("empty reply") << u""_s << u""_s;
        // Lower-case "siteops" is not found, so the result is empty.
        QTest::newRow("letter case counts") << u"SITE USERS\r\n200- siteops: 1\r\n200 TOTAL\r\n"_s << u""_s;
        // "SITEOPS" on the first line is not searched, and no later line holds it, so nothing is
        // returned.
        QTest::newRow("the command line is not read") << u"200- SITEOPS: 9\r\n200 TOTAL\r\n"_s << u""_s;
        // With no line after the count line, the second part is empty but the CRLF separator is
        // still there.
        QTest::newRow("count line last") << u"SITE USERS\r\n200- SITEOPS: 3"_s << u"SITEOPS: 3\r\n"_s;
        // The line after the count line is cut by four characters without checking its content, so
        // "200- SITEOPS: 2" yields "- SITEOPS: 2".
        QTest::newRow("the line after it is not tested") << u"X\r\n200- SITEOPS: 1\r\n200- SITEOPS: 2\r\n"_s
                                                          << u"SITEOPS: 1\r\n- SITEOPS: 2"_s;
    }

    void usersTotal() {
        QFETCH(QString, reply);
        QFETCH(QString, total);
        // GetUsersTotal is called on the class, with no site or page state involved.
        QCOMPARE(frmMiscUserFunctions::GetUsersTotal(reply), total);
    }

    // The site's changes read back through SITE USER and SITE USERS.
    void changesReadBack() {
        // Each generation gets its own fresh site, so the credit arithmetic starts from the same
        // balance.
        for (int generation : {1, 2}) {
            UserFixture fx;
            QVERIFY(connectAs(fx, generation));
            QStringList steps = {u"pick cboMiscUserCmdUsername=Bob"_s, u"type txtMiscUserCmdsAmount=1"_s};
            if (generation == 2)
                steps.append(u"click chkGigaBytes"_s);
            // The unit tick stays set for the take, so generation 2 gives 1g and takes 2g.
            steps += {u"click cmdGiveCredits"_s, u"type txtMiscUserCmdsAmount=2"_s, u"click cmdTakeCredits"_s};
            runSteps(fx, steps);
            const QString credits =
                tb::ParseUserInfo(SendPrivateCommand(u"SITE USER Bob"_s).reply, u"Credits:", tb::ValueUpToMb);
            // 1024 MB at the start.
            QCOMPARE(credits, generation == 1 ? u"1023.0"_s : u"0.0"_s);
        }

        // A third fresh generation 1 site, so the deletions and renames below start from the
        // emulator's initial accounts.
        UserFixture fx;
        QVERIFY(connectAs(fx, 1));
        auto users = [](const QString& cmd) {
            return tb::NamesUntilEmpty(tb::ParseUsers(SendPrivateCommand(cmd).reply));
        };
        // Deleting alice puts her in the deleted list beside the already deleted carol.
        runSteps(fx, {u"pick cboMiscUserCmdUsername=alice"_s, u"click cmdDeleteUser"_s});
        QCOMPARE(users(u"SITE USERS DELETED"_s), (QStringList{u"alice"_s, u"carol"_s}));
        runSteps(fx, {u"type txtReAddUser=alice"_s, u"click cmdReaddUser"_s});
        QCOMPARE(users(u"SITE USERS DELETED"_s), QStringList{u"carol"_s});
        // Renaming Bob to robert replaces his entry; SortedEntries makes the check independent of
        // the site's order.
        runSteps(fx,
                 {u"pick cboOldUserName=Bob"_s, u"type txtNewUserName=robert"_s, u"click cboRenameUser"_s});
        QCOMPARE(tb::SortedEntries(users(u"SITE USERS"_s)),
                 (QStringList{u"alice"_s, u"plain"_s, u"robert"_s, u"siteop"_s}));
        QVERIFY(SendPrivateCommand(u"SITE USER"_s).reply.contains(u"200- robert "_s));
        QVERIFY(SendPrivateCommand(u"SITE USER robert"_s).reply.contains(u"Username: robert"_s));
        // Purging carol with a Yes empties the deleted list, and the refilled user list drops to
        // alice, plain, robert and siteop.
        runSteps(fx, {u"pick cboMiscUserCmdUsername=carol"_s, u"answer Yes"_s, u"click cmdPurgeUsers"_s});
        QCOMPARE(users(u"SITE USERS DELETED"_s), QStringList{});
        QCOMPARE(tb::MiscUserFunctionsPage().cboMiscUserCmdUsername->count(), 4);
    }

    void longNames_data() {
        QTest::addColumn<bool>("inDoubt"); // the site's list runs the long name into its UL column
        QTest::addColumn<QString>("user"); // the entry picked
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent"); // the commands that act on a user
        // The two names share their first 16 characters, so any cut to 16 would confuse the
        // accounts.
        const QString longName = u"abcdefghijklmnopq"_s;
        const QString shortName = u"abcdefghijklmnop"_s;
        for (const QString& user : {longName, shortName}) {
            const QByteArray which = user == longName ? "17 characters" : "16 characters";
            const QString pick = u"pick cboMiscUserCmdUsername="_s + user;
            QTest::addRow("%s: delete", which.constData())
                << false << user << QStringList{pick, u"click cmdDeleteUser"_s}
                << QStringList{u"SITE DELUSER "_s + user};
            QTest::addRow("%s: show", which.constData())
                << false << user << QStringList{pick, u"click cmdShowUser"_s} << QStringList{u"SITE USER "_s + user};
            QTest::addRow("%s: give", which.constData())
                << false << user << QStringList{pick, u"type txtMiscUserCmdsAmount=1"_s, u"click cmdGiveCredits"_s}
                << QStringList{u"SITE GIVE "_s + user + u" 1024 "_s};
            QTest::addRow("%s: take", which.constData())
                << false << user << QStringList{pick, u"type txtMiscUserCmdsAmount=1"_s, u"click cmdTakeCredits"_s}
                << QStringList{u"SITE TAKE "_s + user + u" 1024 "_s};
            QTest::addRow("%s: purge", which.constData())
                << false << user << QStringList{pick, u"answer Yes"_s, u"click cmdPurgeUsers"_s}
                << QStringList{u"SITE PURGE "_s + user};
            QTest::addRow("%s: rename", which.constData())
                << false << user
                << QStringList{u"pick cboOldUserName="_s + user, u"type txtNewUserName=zed"_s, u"click cboRenameUser"_s}
                << QStringList{u"SITE RENUSER "_s + user + u" zed"_s};
            QTest::addRow("%s: re-add", which.constData())
                << false << user << QStringList{u"type txtReAddUser="_s + user, u"click cmdReaddUser"_s}
                << QStringList{u"SITE READD "_s + user};
        }
        // Exporting with a Yes sends one SITE USER per account, each with its whole name.
        QTest::newRow("export: both whole")
            << false << QString() << QStringList{u"answer Yes"_s, u"click cmdCreateUserlist"_s}
            << QStringList{u"SITE USER "_s + shortName, u"SITE USER "_s + longName, u"SITE USER siteop"_s};
        // The name run into the "UL:" column is read as one token, so the page must not treat it
        // as a real account.
        const QString cut = u"abcdefghijklmnopqUL:"_s;
        const QString pick = u"pick cboMiscUserCmdUsername="_s + cut;
        QTest::newRow("in doubt: delete") << true << cut << QStringList{pick, u"click cmdDeleteUser"_s} << QStringList{};
        QTest::newRow("in doubt: show") << true << cut << QStringList{pick, u"click cmdShowUser"_s} << QStringList{};
        QTest::newRow("in doubt: give")
            << true << cut << QStringList{pick, u"type txtMiscUserCmdsAmount=1"_s, u"click cmdGiveCredits"_s}
            << QStringList{};
        // Never read as "no user chosen", which would purge every deleted user.
        QTest::newRow("in doubt: purge")
            << true << cut << QStringList{pick, u"answer Yes"_s, u"click cmdPurgeUsers"_s} << QStringList{};
        QTest::newRow("in doubt: rename")
            << true << cut
            << QStringList{u"pick cboOldUserName="_s + cut, u"type txtNewUserName=zed"_s, u"click cboRenameUser"_s}
            << QStringList{};
        QTest::newRow("in doubt: export")
            << true << QString() << QStringList{u"answer Yes"_s, u"click cmdCreateUserlist"_s} << QStringList{};
    }
    // Accounts of 17 and 16 characters that share their first 16 are both
    // listed, and every action acts on the one picked; a name that the
    // list's layout leaves in doubt is refused with a box, nothing sent.
    void longNames() {
        QFETCH(bool, inDoubt);
        QFETCH(QString, user);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        UserFixture fx;
        tbtest::QorvexEmulator::Options o;
        // The site holds only siteop and the two long-named users.
        o.users = QJsonObject{{u"siteop"_s, tbtest::User(u"s3cret"_s, u"1"_s, u"SiteOps"_s)},
                              {u"abcdefghijklmnopq"_s, tbtest::User(u"a"_s, u"3"_s, u"Users"_s)},
                              {u"abcdefghijklmnop"_s, tbtest::User(u"b"_s, u"3"_s, u"Users"_s)}};
        if (inDoubt)
            o.canned = {{u"SITE USERS"_s,
                         tbtest::Canned({u"200- abcdefghijklmnopqUL:     0MB DL:     0MB Users"_s,
                                         u"200 TOTAL USERS: 1"_s})}};
        QVERIFY(fx.connect(o, u"siteop"_s, u"s3cret"_s, u"0"_s));
        tbtest::ShowMiscUserPage();
        QTemporaryDir folder;
        // Any folder the page asks for is one that QTemporaryDir removes when the case ends.
        fx.ui->folders = {folder.path()};
        const QStringList listed = Entries(tb::MiscUserFunctionsPage().cboMiscUserCmdUsername);
        // In doubt, the canned lines answer SITE USERS DELETED as well.
        const QString cutName = u"abcdefghijklmnopqUL:"_s;
        const QStringList expected = inDoubt ? QStringList{cutName, cutName}
                                             : QStringList{u"abcdefghijklmnop"_s, u"abcdefghijklmnopq"_s, u"siteop"_s};
        QCOMPARE(listed, expected);
        const qsizetype mark = fx.mark();

        runSteps(fx, steps);

        QStringList acting;
        // Drops the list commands, SITE USERS and SITE USERS DELETED, which both start with "SITE
        // USERS"; SITE USER with a name does not, so what remains are the commands that act on a
        // user.
        for (const QString& command : fx.sentSince(mark))
            if (!command.startsWith(u"SITE USERS"_s))
                acting.append(command);
        QCOMPARE(acting, sent);
        if (inDoubt) {
            // Export shows its question before the doubt box, so it has two boxes; every other
            // doubtful action has only the refusal.
            QCOMPARE(fx.ui->messages.size(), steps.contains(u"click cmdCreateUserlist"_s) ? 2 : 1);
            QCOMPARE(fx.ui->messages.back().title, u"User name in doubt"_s);
            QVERIFY2(fx.ui->messages.back().text.contains(u"abcdefghijklmnopqUL:"_s),
                     qPrintable(fx.ui->messages.back().text));
            // Listed twice, named once.
            QCOMPARE(fx.ui->messages.back().text.count(u"\"abcdefghijklmnopqUL:\""_s), 1);
            // In doubt, nothing reached the site, so there is nothing to read back.
            return;
        }
        // Only deleting changes which account is in the deleted list, so only those rows go on to
        // read it back.
        if (!sent.first().startsWith(u"SITE DELUSER"_s))
            return;
        // The site deleted the account picked, and only that one.
        const QStringList deleted =
            tb::NamesUntilEmpty(tb::ParseUsers(SendPrivateCommand(u"SITE USERS DELETED"_s).reply));
        // The deleted list holds the picked account alone, showing the 16- and 17-character names
        // were not mixed up.
        QCOMPARE(deleted, QStringList{user});
    }

    // The emulator refuses what a site of that generation refuses, and
    // changes nothing then.
    void siteRefusals_data() {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::newRow("megabytes on 1") << 1 << u"SITE GIVE Bob 1m x"_s << u"501 Syntax: SITE GIVE"_s;
        QTest::newRow("no amount") << 1 << u"SITE TAKE Bob"_s << u"501 Syntax: SITE TAKE"_s;
        QTest::newRow("purge * on 1") << 1 << u"SITE PURGE *"_s << u"501 Syntax: SITE PURGE"_s;
        QTest::newRow("purge a user not deleted") << 1 << u"SITE PURGE Bob"_s << u"200 User Bob is not deleted"_s;
        QTest::newRow("rename to a taken name") << 1 << u"SITE RENUSER Bob alice"_s
                                                << u"200 User alice already exists."_s;
        QTest::newRow("kilobytes on 2") << 2 << u"SITE GIVE Bob 1024 x"_s << u"501 Syntax: SITE GIVE"_s;
        QTest::newRow("purge alone on 2") << 2 << u"SITE PURGE"_s << u"501 Syntax: SITE PURGE"_s;
        QTest::newRow("rename a missing user") << 2 << u"SITE RENUSER nobody x"_s
                                               << u"200 User nobody does not exist."_s;
    }

    void siteRefusals() {
        QFETCH(int, generation);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QVERIFY(m_site.get(generation));
        // Snapshots the user list and Bob's details, so the comparison below detects any change
        // the refused command made.
        const QString before = SendPrivateCommand(u"SITE USER"_s).reply + SendPrivateCommand(u"SITE USER Bob"_s).reply;
        // The reply ends with CRLF, leaving an empty last piece, so the final status line is the
        // one before it.
        const QStringList lines = SendPrivateCommand(command).reply.split(u"\r\n"_s);
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(lines.size() - 2).startsWith(reply), qPrintable(lines.join(u" | "_s)));
        QCOMPARE(SendPrivateCommand(u"SITE USER"_s).reply + SendPrivateCommand(u"SITE USER Bob"_s).reply, before);
    }

private:
    // One logged-on site per generation, shared by the rows of commands and siteRefusals; get
    // returns the fixture for a generation, and init and cleanupTestCase release it.
    tbtest::SharedSite m_site;
};

// Creates the application object and runs every private slot in order; the moc include follows
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstMiscUserFunctions)
#include "tst_miscuserfunctions.moc"
