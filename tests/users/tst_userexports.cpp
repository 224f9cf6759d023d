// The two user-list exports of the misc user functions page against the
// Qorvex emulator: the files' exact contents with a pinned clock, which
// commands go out (and how quietly), the questions and boxes, and the files
// that are not written or not written outside the chosen folder.

#include "core/roundtrip.h"
#include "core/seams.h"
#include "tests/users/miscuserpage.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "users/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using tb::frmMiscUserFunctions;
using tbtest::UserFixture;

namespace {

// Drives the misc user page's two export buttons against a shared emulated site, and checks the
// file each writes, the commands sent, the boxes and folder questions that the fake UI records,
// and the panes. Each test takes the shared site from m_site and pins the clock to kMoment only
// after that call. It then queues answers and folder paths on fx.ui, takes a mark of the commands
// sent so far, clicks a button and compares. The expected file text is built from the replies the
// site gives to the same private commands sent directly, so only the framing is written out here.
// cleanup hands SetClock an empty function after each test.
const QDateTime kMoment(QDate(2026, 3, 4), QTime(5, 6, 7));

// Passed through QTest data columns as int, and cast back with Export(which) before use.
enum Export { UserList, LastSeen };

// Two users only: siteop and Bob, who was last seen at a fixed time.
QJsonObject twoUsers() {
    // Bob has a last_seen value so that the last-seen export has a dated line. siteop has none,
    // and lastSeen expects the site to answer "Never" for it.
    return QJsonObject{
        {u"siteop"_s, tbtest::User(u"s3cret"_s, u"1"_s, u"SiteOps"_s)},
        {u"Bob"_s, tbtest::User(u"b"_s, u"3"_s, u"Users"_s, QJsonObject{{u"last_seen"_s, u"2026-03-01 10:00"_s}})},
    };
}

// Any value other than UserList picks the last-seen button.
QAbstractButton* exportButton(Export which) {
    frmMiscUserFunctions& p = tb::MiscUserFunctionsPage();
    return which == UserList ? p.cmdCreateUserlist : p.cmdLastSeenAllUsers;
}

// Appended to the site name: "Site" gives Site.txt for the user list and Site_lastseen.txt for the
// last-seen data, as the path checks expect.
QString fileEnding(Export which) {
    return which == UserList ? u".txt"_s : u"_lastseen.txt"_s;
}

// A missing or unreadable file yields an empty array, so a content comparison then fails instead
// of the test stopping elsewhere.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The second line of both exports. It uses the default QLocale's short format of the pinned
// moment, so the expectation follows the runner's locale instead of one fixed date string.
QString dateLine() {
    return u"Export made on "_s + QLocale().toString(kMoment, QLocale::ShortFormat) + u"\r\n"_s;
}

} // namespace

// Each private slot is one case. The _data slots feed rows to the slot of the same name without
// the suffix.
class TstUserExports : public QObject {
    Q_OBJECT

private slots:
    // Registers the three page libraries once, before any test reaches a page.
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    // Runs before every test, so a box ticked by an earlier test (deletedUsersOnly, the empty rows
    // of nothingExported) is not seen by the next one.
    void init() {
        tbtest::ResetPages();
        tbtest::ResetMiscUserPage();
    }
    // Qt Test runs cleanup even after a failed check, so the pinned clock is cleared whatever the
    // test's outcome.
    void cleanup() { tb::SetClock({}); }
    void cleanupTestCase() { m_site.release(); }

    // Every user's SITE USER reply, framed, sent privately; the questions,
    // the file's mode and the closing box.
    void userList() {
        // get returns null when the site did not start, and QVERIFY ends the test there.
        UserFixture* shared = m_site.get(1, twoUsers());
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        QTemporaryDir folder;
        // One queued Yes answers the confirmation question, and one queued path answers the folder
        // question. Any further question would find nothing queued.
        fx.ui->answers = {tb::MsgResult::Yes};
        fx.ui->folders = {folder.path()};
        // Both pane texts are taken before the click: the user list goes out privately, so neither
        // pane may change.
        const QString log = tb::LogPanes::instance().logText();
        const QString history = tb::LogPanes::instance().historyText();
        // sentSince(mark) lists only the commands sent after this point, which leaves the
        // connection's own traffic out of the comparison.
        const qsizetype mark = fx.mark();

        tbtest::ClickButton(exportButton(UserList));

        // Exactly one SITE USER per user, Bob before siteop.
        QCOMPARE(fx.sentSince(mark), (QStringList{u"SITE USER Bob"_s, u"SITE USER siteop"_s}));
        QCOMPARE(tb::LogPanes::instance().logText(), log);
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        // Whatever the export changes while it runs, it must end with logging enabled and no
        // override cursor left on the application.
        QVERIFY(gLogEnabled);
        QVERIFY(!QApplication::overrideCursor());
        // The file is named after the site, directly inside the chosen folder.
        const QString path = folder.filePath(u"Site.txt"_s);
        // Header, date line, then a line holding one space; the per-user blocks follow.
        QString expected = u"Export Userlist of Site\r\n"_s + dateLine() + u" \r\n"_s;
        for (const QString& user : {u"Bob"_s, u"siteop"_s}) {
            // The reply text is the echoed command, then "200- " lines, ending in CRLF. For Bob
            // the block is "---------\r\nUsername: Bob\r\n---------\r\n", the reply, then one more
            // CRLF, so each block ends with a blank line.
            const QString reply = SendPrivateCommand(u"SITE USER "_s + user).reply;
            QVERIFY(reply.startsWith(u"SITE USER "_s + user + u"\r\n200- "_s));
            QVERIFY(reply.endsWith(u"\r\n"_s));
            expected += u"---------\r\nUsername: "_s + user + u"\r\n---------\r\n"_s + reply + u"\r\n"_s;
        }
        QCOMPARE(QString::fromUtf8(readAll(path)), expected);
        // 0600 means read and write for the owner only.
        QCOMPARE(tbtest::fileMode(path), 0600);

        // The folder question's title names the file that is about to be written.
        QCOMPARE(fx.ui->folderTitles, QStringList{u"Select a location where to save the UserList (Site.txt)"_s});
        // Exactly two boxes: the Yes/No question and the closing box.
        QCOMPARE(fx.ui->messages.size(), 2);
        QCOMPARE(fx.ui->messages[0].title, u"Export Userlist"_s);
        QCOMPARE(fx.ui->messages[0].text,
                 u"Exporting the full Userlist can take a while (depending on your connection speed).\r\n"
                 u"Are you sure you want to create the Userlist ?"_s);
        QCOMPARE(fx.ui->messages[0].buttons, tb::MsgButtons::YesNo);
        QCOMPARE(fx.ui->messages[0].icon, tb::MsgIcon::Question);
        QCOMPARE(fx.ui->messages[1].title, u"Export succesful"_s);
        QCOMPARE(fx.ui->messages[1].text, u"The Userlist is succesfully saved to  "_s + path);
    }

    // Every user's SITE SEEN reply after the name, sent publicly.
    void lastSeen() {
        UserFixture* shared = m_site.get(1, twoUsers());
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        QTemporaryDir folder;
        fx.ui->answers = {tb::MsgResult::Yes};
        fx.ui->folders = {folder.path()};
        // Only history is captured here: SITE SEEN goes out publicly, so the history pane gains
        // both commands and the log pane gains the replies.
        const QString history = tb::LogPanes::instance().historyText();
        const qsizetype mark = fx.mark();

        tbtest::ClickButton(exportButton(LastSeen));

        QCOMPARE(fx.sentSince(mark), (QStringList{u"SITE SEEN Bob"_s, u"SITE SEEN siteop"_s}));
        QCOMPARE(tb::LogPanes::instance().historyText(), history + u"SITE SEEN Bob\r\nSITE SEEN siteop\r\n"_s);
        // Bob's reply shows the last_seen value from twoUsers, which confirms the reply reached
        // the log pane.
        QVERIFY(tb::LogPanes::instance().logText().contains(u"User Bob was last seen: 2026-03-01 10:00"_s));
        const QString path = folder.filePath(u"Site_lastseen.txt"_s);
        // After the header, date line and the line with one space, a rule of 43 dashes follows.
        // Each user then gets "Username : X => Last Seen: ", the whole reply, and a blank line.
        QCOMPARE(QString::fromUtf8(readAll(path)),
                 u"Export Last Seen User data of Site\r\n"_s + dateLine() + u" \r\n"_s + QString(43, u'-') +
                     u"\r\n"
                     u"Username : Bob => Last Seen: SITE SEEN Bob\r\n200 User Bob was last seen: 2026-03-01 10:00\r\n\r\n"
                     u"Username : siteop => Last Seen: SITE SEEN siteop\r\n200 User siteop was last seen: Never\r\n\r\n"_s);
        QCOMPARE(tbtest::fileMode(path), 0600);
        QCOMPARE(fx.ui->folderTitles,
                 QStringList{u"Select a location where to save the last seen userdata (Site_lastseen.txt)"_s});
        QCOMPARE(fx.ui->messages.size(), 2);
        QCOMPARE(fx.ui->messages[0].title, u"Export Last Seen User Data"_s);
        QCOMPARE(fx.ui->messages[0].text,
                 u"Creating the last seen data for all users can take a while (depending on your connection "
                 u"speed).\r\nAre you sure you want to continue ?"_s);
        QCOMPARE(fx.ui->messages[1].title, u"Export succesful"_s);
        QCOMPARE(fx.ui->messages[1].text, u"The last seen data for all users is succesfully saved to  "_s + path);
        QVERIFY(gLogEnabled);
    }

    // With "Only deleted users" ticked, only they are exported.
    void deletedUsersOnly() {
        UserFixture* shared = m_site.get(1);
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        // The box is ticked before the click, and the export reads it when the button is pressed.
        tbtest::ClickButton(tb::MiscUserFunctionsPage().chkOnlyDeletedUsers);
        QTemporaryDir folder;
        fx.ui->answers = {tb::MsgResult::Yes};
        fx.ui->folders = {folder.path()};
        const qsizetype mark = fx.mark();
        tbtest::ClickButton(exportButton(UserList));
        QCOMPARE(fx.sentSince(mark), QStringList{u"SITE USER carol"_s});
        const QString text = QString::fromUtf8(readAll(folder.filePath(u"Site.txt"_s)));
        // Counting the block headers proves that no other user slipped into the file.
        QCOMPARE(text.count(u"---------\r\nUsername: "_s), 1);
        QVERIFY(text.contains(u"---------\r\nUsername: carol\r\n---------\r\nSITE USER carol\r\n"_s));
    }

    // Four rows for each export, eight in all. For example, "user list: missing folder" expects
    // the question, one folder question, then the "Export failed" box.
    void nothingExported_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("shown"); // titles of the boxes
        QTest::addColumn<int>("folderQuestions");
        for (int which : {UserList, LastSeen}) {
            const char* name = which == UserList ? "user list" : "last seen";
            const QString question = which == UserList ? u"Export Userlist"_s : u"Export Last Seen User Data"_s;
            // No at the question ends the export before any folder question, hence 0.
            QTest::addRow("%s: No", name) << which << u"no"_s << QStringList{question} << 0;
            QTest::addRow("%s: folder cancelled", name) << which << u"cancel"_s << QStringList{question} << 1;
            // twoUsers has nobody deleted, so with the box ticked the list is empty. The folder is
            // still asked for before the "Export not possible" box.
            QTest::addRow("%s: empty list", name)
                << which << u"empty"_s << QStringList{question, u"Export not possible"_s} << 1;
            QTest::addRow("%s: missing folder", name)
                << which << u"missing"_s << QStringList{question, u"Export failed"_s} << 1;
        }
    }

    // No at the question, a cancelled folder, an empty list or a folder
    // where no file can be made: nothing sent, no file, panes logging again.
    void nothingExported() {
        QFETCH(int, which);
        QFETCH(QString, how);
        QFETCH(QStringList, shown);
        QFETCH(int, folderQuestions);
        UserFixture* shared = m_site.get(1, twoUsers());
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        QTemporaryDir folder;
        if (how == "empty"_L1) // nobody is deleted
            tbtest::ClickButton(tb::MiscUserFunctionsPage().chkOnlyDeletedUsers);
        // Only the "no" row answers No. "missing" points at a subfolder that is never created, and
        // "cancel" queues an empty path for the folder question.
        fx.ui->answers = {how == "no"_L1 ? tb::MsgResult::No : tb::MsgResult::Yes};
        const QString chosen = how == "missing"_L1 ? folder.filePath(u"missing"_s) : folder.path();
        fx.ui->folders = {how == "cancel"_L1 ? QString() : chosen};
        const qsizetype mark = fx.mark();
        const QString history = tb::LogPanes::instance().historyText();

        tbtest::ClickButton(exportButton(Export(which)));

        // No row sends anything, not even "missing", which fails only when the file cannot be
        // made.
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(tb::LogPanes::instance().historyText(), history);
        QStringList titles;
        for (const tb::MessageRequest& m : fx.ui->messages)
            titles.append(m.title);
        QCOMPARE(titles, shown);
        QCOMPARE(fx.ui->folderTitles.size(), folderQuestions);
        // The chosen folder stays empty in every row, with no partial or temporary file left
        // behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(gLogEnabled);
        QVERIFY(!QApplication::overrideCursor());
        // Only the empty-list rows check the box text, which differs between the two exports.
        if (how == "empty"_L1)
            QCOMPARE(fx.ui->messages.last().text,
                     which == UserList
                         ? u"There are currently no users defined for this site. Export is not possible."_s
                         : u"There are currently no users defined for this site. Export of last seen user data is "
                           u"not possible."_s);
    }

    // An older export of the same name is replaced, and ends up private.
    void replacesTheOldFile() {
        UserFixture* shared = m_site.get(1, twoUsers());
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        QTemporaryDir folder;
        for (int which : {UserList, LastSeen}) {
            const QString path = folder.filePath(u"Site"_s + fileEnding(Export(which)));
            // The old file is created with mode 0604 (owner read and write, others read). The
            // export must leave 0600 and none of the old text.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older export\r\n");
            old.close();
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
            fx.ui->answers = {tb::MsgResult::Yes};
            fx.ui->folders = {folder.path()};
            tbtest::ClickButton(exportButton(Export(which)));
            const QByteArray now = readAll(path);
            QVERIFY(now.startsWith("Export "));
            QVERIFY(!now.contains("older"));
            QCOMPARE(tbtest::fileMode(path), 0600);
        }
        // One file per export and nothing else, so no leftover working file remains.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    // From these rows: each slash or backslash becomes "_", and ".." becomes one "_". So "../evil"
    // gives "__evil.txt", ".." gives "_.txt", and a single dot is kept.
    void siteNameStaysInside_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("file");
        QTest::newRow("parent folder") << u"../evil"_s << u"__evil.txt"_s;
        QTest::newRow("back slashes") << u"a\\b/c"_s << u"a_b_c.txt"_s;
        QTest::newRow("dots alone") << u".."_s << u"_.txt"_s;
        QTest::newRow("a dot is fine") << u"my.site"_s << u"my.site.txt"_s;
    }

    // A site name with separators or ".." names a file in the chosen folder.
    void siteNameStaysInside() {
        QFETCH(QString, site);
        QFETCH(QString, file);
        UserFixture* shared = m_site.get(1, twoUsers());
        QVERIFY(shared);
        UserFixture& fx = *shared;
        tb::SetClock([] { return kMoment; }); // a new site resets the console, clock included
        QTemporaryDir outer;
        const QString folder = outer.filePath(u"exports"_s);
        QVERIFY(QDir().mkpath(folder));
        gCurrentSiteName = site;
        fx.ui->answers = {tb::MsgResult::Yes};
        fx.ui->folders = {folder};
        tbtest::ClickButton(exportButton(UserList));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
        // outer holds only the exports folder, so nothing was written beside it.
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"exports"_s});
        QVERIFY(readAll(folder + u'/' + file).startsWith(u"Export Userlist of "_s.toUtf8() + site.toUtf8() + "\r\n"));
    }

    // Four setups for each export, eight rows in all.
    void exportFaults_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("fault");
        for (int which : {UserList, LastSeen}) {
            const char* name = which == UserList ? "user list" : "last seen";
            for (const char* fault : {"link at the target", "link at the incomplete name", "read-only folder",
                                      "full file system"})
                QTest::addRow("%s: %s", name, fault) << which << QString::fromLatin1(fault);
        }
    }
    // A link planted at any name the export uses is never written through
    // (the file outside the folder stays as it was, the export's file is a
    // plain file of its own); a folder that takes no file and a full disk
    // give no success box and leave the earlier target as it was. The file
    // is the owner's alone from its creation.
    void exportFaults() {
        QFETCH(int, which);
        QFETCH(QString, fault);
        // twoUserSite also pins the clock, so the date line matches.
        UserFixture* shared = twoUserSite();
        QVERIFY(shared);
        UserFixture& fx = *shared;
        QTemporaryDir outer;
        const QString folder = outer.filePath(u"exports"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString outside = outer.filePath(u"outside.txt"_s);
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("outside\n");
        }
        const QString target = folder + u"/Site"_s + fileEnding(Export(which));
        // The name the export writes to before the file is complete, as the cut row's checks show.
        const QString incomplete = target + u".incomplete"_s;
        const bool cut = fault == "link at the incomplete name"_L1;
        if (fault == "link at the target"_L1)
            QVERIFY(QFile::link(outside, target));
        if (cut) {
            // The switch makes the emulator stop the second user's reply midway, and
            // m_site.changed() is called after the shared site's emulator switches are altered.
            QVERIFY(QFile::link(outside, incomplete));
            // The second user's reply never comes whole: the export stops there.
            fx.emulator.setSwitches(QJsonObject{
                {u"drop_mid_reply"_s, QJsonArray{(which == UserList ? u"SITE USER siteop"_s : u"SITE SEEN siteop"_s)}}});
            m_site.changed();
        }
        // An earlier export sits at the target, so these rows can show that a failed export leaves
        // it as it was.
        if (fault == "read-only folder"_L1 || fault == "full file system"_L1) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier export\r\n");
        }
        if (fault == "read-only folder"_L1)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The checks read created.modes as the modes of the files created while it lives, and
        // expect exactly one, 0600.
        tbtest::CreatedModes created;
        fx.ui->answers = {tb::MsgResult::Yes};
        fx.ui->folders = {folder};
        {
            // Both holders last only for the click, so the size limit is gone before the checks
            // read files.
            tbtest::FolderRightsHold asAUser;
            std::unique_ptr<tbtest::FileSizeLimit> full;
            if (fault == "full file system"_L1)
                full = std::make_unique<tbtest::FileSizeLimit>(300);
            tbtest::ClickButton(exportButton(Export(which)));
        }
        // Write rights come back so the checks can list the folder and QTemporaryDir can remove
        // it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // In every row the file the links point at keeps its content, and nothing new appears
        // beside the folder.
        QCOMPARE(readAll(outside), QByteArray("outside\n"));
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{u"exports"_s, u"outside.txt"_s}));
        // Two boxes: the question, then exactly one closing box, whichever way the export ended.
        QCOMPARE(fx.ui->messages.size(), 2); // the question, then the one box
        const tb::MessageRequest& box = fx.ui->messages.back();
        const QStringList inFolder =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (fault == "link at the target"_L1) {
            QCOMPARE(box.title, u"Export succesful"_s);
            // The link at the target is replaced by a plain file, and the folder holds nothing
            // else.
            QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
            QVERIFY(readAll(target).startsWith("Export "));
            QCOMPARE(created.modes, QList<int>{0600});
            QCOMPARE(tbtest::fileMode(target), 0600);
            QCOMPARE(inFolder, QStringList{QFileInfo(target).fileName()});
        } else if (cut) {
            QCOMPARE(box.title, u"Export incomplete"_s);
            // The link occupies the incomplete name, so the partial data goes to that name plus
            // "-2". The box names that path, the link stays, and the target is never made.
            const QString kept = incomplete + u"-2"_s;
            QVERIFY2(box.text.contains(u"They are in "_s + kept), qPrintable(box.text));
            QVERIFY(QFileInfo(incomplete).isSymLink());
            QVERIFY(QFileInfo(kept).isFile() && !QFileInfo(kept).isSymLink());
            // Bob's reply arrived whole before siteop's was cut, so it is in the kept file.
            QVERIFY(readAll(kept).contains("Bob"));
            QCOMPARE(created.modes, QList<int>{0600});
            QCOMPARE(tbtest::fileMode(kept), 0600);
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QCOMPARE(box.title, u"Export failed"_s);
            // Read-only folder and full disk: the earlier target is unchanged and it is the only
            // entry left.
            QCOMPARE(readAll(target), QByteArray("an earlier export\r\n"));
            QCOMPARE(inFolder, QStringList{QFileInfo(target).fileName()});
        }
        QVERIFY(gLogEnabled);
        QVERIFY(!QApplication::overrideCursor());
    }

private:
    // The shared site of twoUsers(), with the clock pinned (a new site
    // resets the console, clock included); null when it did not start.
    UserFixture* twoUserSite() {
        UserFixture* fx = m_site.get(1, twoUsers());
        tb::SetClock([] { return kMoment; });
        return fx;
    }
    // Exports only read the site: every test shares it.
    tbtest::SharedSite m_site;
};

// Creates the application object and runs the private slots in declaration order.
QTEST_MAIN(TstUserExports)
#include "tst_userexports.moc"
