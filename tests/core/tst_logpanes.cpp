// The log pane and history text shared by every page.

#include "core/errors.h"
#include "core/logpanes.h"
#include "core/trace.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using tb::LogPanes;
using tbtest::TempHome;

class TstLogPanes : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and puts the shared LogPanes singleton and the global switches back
    // to a known state, so no test sees lines, capacity or switch values left by another. The
    // fixed clock makes exported file names predictable, which exportLog relies on.
    void init() {
        gLogEnabled = true;
        gTraceLogging = QStringLiteral("False");
        LogPanes::instance().setCapacity(tb::kLogPaneCapacity);
        ClearLog();
        tb::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(5, 23, 7)); });
    }
    // Closes any log file a test opened, turns trace logging off and hands SetClock an empty
    // function in place of the fixed one from init.
    void cleanup() {
        CloseLoggingFile();
        gTraceLogging = QStringLiteral("False");
        tb::SetClock({});
    }

    void banner() {
        // The spy is created before AddToLog, so a count of one below also shows that AddToLog
        // sends no caption.
        QSignalSpy captions(&LogPanes::instance(), &LogPanes::bannerCaption);
        AddToLog(QStringLiteral("old\r\n"));
        // ClearLog swaps the old text for a two-line banner: a version line such as "Tollbrook
        // v1.2" and one further non-empty line.
        ClearLog();
        const QString text = LogPanes::instance().logText();
        // The text ends with CR LF, so splitting it gives a third, empty element; "A\r\nB\r\n"
        // gives "A", "B" and "".
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3); // two lines, each ended by CR LF
        QVERIFY(lines[0].startsWith(QStringLiteral("Tollbrook v")));
        QVERIFY(QRegularExpression(QStringLiteral("^Tollbrook v\\d+\\.\\d+$")).match(lines[0]).hasMatch());
        QVERIFY(!lines[1].isEmpty());
        QCOMPARE(lines[2], QString());
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.front().front().toString(), lines[0]);
    }

    // Lines go to the panes only while pane logging is on, to the log file
    // while trace logging is on, whatever the pane switch says.
    void addToLogSwitches() {
        TempHome home;
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        // The banner is taken after the log file opens, so the comparison below covers only the
        // lines this test adds.
        const QString banner = LogPanes::instance().logText();
        QSignalSpy appended(&LogPanes::instance(), &LogPanes::logAppended);
        AddToLog(QStringLiteral("Connecting ...\r\n"));
        gLogEnabled = false;
        // With the pane switch off, the line still reaches the file because trace logging is
        // "True" at this point.
        AddToLog(QStringLiteral("hidden\r\n"));
        gLogEnabled = true;
        gTraceLogging = QStringLiteral("False");
        AddToLog(QStringLiteral("pane only\r\n"));
        QCOMPARE(LogPanes::instance().logText(), banner + QStringLiteral("Connecting ...\r\npane only\r\n"));
        // Only the two lines shown in the pane emit logAppended; "hidden" emits nothing.
        QCOMPARE(appended.size(), 2);
        CloseLoggingFile();
        // The file ends at "hidden" because trace logging was "False" when "pane only" was added.
        QVERIFY(home.read(QStringLiteral("Tollbrook.log")).endsWith("Connecting ...\r\nhidden\r\n"));
    }

    // The history collects every command whatever the pane switch says, and
    // "Clear Log" leaves it alone.
    void history() {
        TempHome home;
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        const QString before = LogPanes::instance().historyText();
        gLogEnabled = false;
        AddExecutedCommands(QStringLiteral("SITE HELP"));
        // An empty command still adds a bare CR LF to the history, hence the doubled CR LF
        // expected below.
        AddExecutedCommands(QString());
        gLogEnabled = true;
        QCOMPARE(LogPanes::instance().historyText(), before + QStringLiteral("SITE HELP\r\n\r\n"));
        // Unlike ClearLog, ClearWholeLog leaves no banner, so the pane text is empty afterwards.
        ClearWholeLog();
        QCOMPARE(LogPanes::instance().logText(), QString());
        QCOMPARE(LogPanes::instance().historyText(), before + QStringLiteral("SITE HELP\r\n\r\n"));
        CloseLoggingFile();
        QVERIFY(home.read(QStringLiteral("Tollbrook.log")).endsWith("SITE HELP\r\n\r\n"));
    }

    // An overflowing pane keeps its newest 12000 characters and still takes
    // the new line, which also still reaches the log file.
    void cutKeepsNewestLine() {
        TempHome home;
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        LogPanes::instance().setCapacity(20000);
        QSignalSpy resets(&LogPanes::instance(), &LogPanes::logReset);
        // Each line "line NNNN\r\n" is 11 characters, so 2000 lines make 22000, more than the
        // 20000 capacity, which forces at least one cut.
        for (int i = 0; i < 2000; ++i)
            AddToLog(QStringLiteral("line %1\r\n").arg(i, 4, 10, QLatin1Char('0')));
        const QString text = LogPanes::instance().logText();
        QVERIFY(text.size() <= 20000);
        QVERIFY(text.endsWith(QStringLiteral("line 1999\r\n")));
        QVERIFY(resets.size() >= 1);
        // right() returns the whole string when it is shorter, so this only holds if the reset
        // text is at most 12011 characters: the 12000 kept plus the 11-character line that caused
        // the cut.
        QCOMPARE(resets.last().front().toString(), resets.last().front().toString().right(12000 + 11));
        CloseLoggingFile();
        QVERIFY(home.read(QStringLiteral("Tollbrook.log")).contains("line 0000\r\n"));
        QVERIFY(home.read(QStringLiteral("Tollbrook.log")).endsWith("line 1999\r\n"));

        // Each history entry "SITE CMD NNNN\r\n" is 15 characters; 2000 of them make 30000, so the
        // history is cut too.
        for (int i = 0; i < 2000; ++i)
            AddExecutedCommands(QStringLiteral("SITE CMD %1").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY(LogPanes::instance().historyText().size() <= 20000);
        QVERIFY(LogPanes::instance().historyText().endsWith(QStringLiteral("SITE CMD 1999\r\n")));
    }

    // Passwords in command lines never reach a pane, the history or the log
    // file, whatever white space separates the words and on whichever line
    // of a text the command stands.
    void masking_data() {
        // The password is the word after the user name: the third word after SITE CHPASS or SITE
        // ADDUSER, the fourth after SITE GADDUSER, which first takes a group. The password becomes
        // eight asterisks whatever its length, and the white space around it stays as it was.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("secret"); // empty: nothing to mask
        QTest::newRow("chpass") << u"SITE CHPASS bob hunter2"_s << u"SITE CHPASS bob ********"_s << u"hunter2"_s;
        QTest::newRow("chpass lower, crlf") << u"site chpass bob hunter2\r\n"_s << u"site chpass bob ********\r\n"_s << u"hunter2"_s;
        QTest::newRow("gadduser") << u"SITE GADDUSER grp bob pw9 *@1.2.3.4"_s << u"SITE GADDUSER grp bob ******** *@1.2.3.4"_s << u"pw9"_s;
        QTest::newRow("adduser") << u"SITE ADDUSER bob pw9 *@1.2.3.4"_s << u"SITE ADDUSER bob ******** *@1.2.3.4"_s << u"pw9"_s;
        QTest::newRow("two blanks before the user") << u"SITE CHPASS  bob hunter2"_s << u"SITE CHPASS  bob ********"_s << u"hunter2"_s;
        QTest::newRow("two blanks after SITE") << u"SITE  CHPASS bob hunter2"_s << u"SITE  CHPASS bob ********"_s << u"hunter2"_s;
        QTest::newRow("tab and blanks") << u"SITE\tChPass \t bob\thunter2 \r\n"_s << u"SITE\tChPass \t bob\t******** \r\n"_s << u"hunter2"_s;
        QTest::newRow("leading blanks") << u"  site gadduser grp  bob   pw9"_s << u"  site gadduser grp  bob   ********"_s << u"pw9"_s;
        QTest::newRow("command then reply") << u"SITE CHPASS bob hunter2\r\n200 Password changed\r\n"_s << u"SITE CHPASS bob ********\r\n200 Password changed\r\n"_s << u"hunter2"_s;
        // The line ends after the user name, so the next line's "501" must not be taken as the
        // password.
        QTest::newRow("short command then reply") << u"SITE CHPASS bob\r\n501 Syntax error\r\n"_s << u"SITE CHPASS bob\r\n501 Syntax error\r\n"_s << QString();
        QTest::newRow("command on a later line") << u"200 ok\r\nsite  adduser bob pw9\r\n"_s << u"200 ok\r\nsite  adduser bob ********\r\n"_s << u"pw9"_s;
        QTest::newRow("chpass without password") << u"SITE CHPASS bob"_s << u"SITE CHPASS bob"_s << QString();
        QTest::newRow("chpass without password, blanks") << u"SITE CHPASS bob   \r\n"_s << u"SITE CHPASS bob   \r\n"_s << QString();
        QTest::newRow("other command") << u"SITE CHANGE bob flags -5"_s << u"SITE CHANGE bob flags -5"_s << QString();
        // Only lines that start with SITE, after any leading blanks, are masked, so a reply naming
        // CHPASS is left alone.
        QTest::newRow("reply line") << u"200 CHPASS done"_s << u"200 CHPASS done"_s << QString();
    }
    void masking() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QFETCH(QString, secret);
        // MaskSecrets is checked on its own first, then the same text goes through the pane, the
        // history and the log file.
        QCOMPARE(tb::MaskSecrets(line), shown);
        TempHome home;
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        AddToLog(line);
        AddExecutedCommands(line);
        CloseLoggingFile();
        // Rows without a secret check only the MaskSecrets result above.
        if (!secret.isEmpty()) {
            QVERIFY(!LogPanes::instance().logText().contains(secret));
            QVERIFY(!LogPanes::instance().historyText().contains(secret));
            QVERIFY(!home.read(QStringLiteral("Tollbrook.log")).contains(secret.toUtf8()));
        }
    }

    void exportLog() {
        TempHome home;
        // ScriptedInteraction answers each folder prompt from the folders queue, where an empty
        // string is a cancel. It also records the prompt titles and every message box shown.
        tbtest::ScriptedInteraction ui;
        QCOMPARE(tb::LogExportFileName(tb::Now()), QStringLiteral("Tollbrook_20261213_05_23_07.txt"));

        // A cancelled pick writes nothing, returns an empty string and shows no box, but the
        // prompt title still names the file.
        ui.folders.push_back(QString()); // cancelled
        QCOMPARE(ExportLog(QStringLiteral("x")), QString());
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(ui.folderTitles.front(),
                 QStringLiteral("Select a location where to save the log file (Tollbrook_20261213_05_23_07.txt)"));

        ui.folders.push_back(home.path());
        const QString text = QStringLiteral("Tollbrook v1.0\r\nline ü\r\n");
        const QString written = ExportLog(text);
        QCOMPARE(written, home.file(QStringLiteral("Tollbrook_20261213_05_23_07.txt")));
        QCOMPARE(home.read(QStringLiteral("Tollbrook_20261213_05_23_07.txt")), text.toUtf8());
        // The exported file is readable and writable by its owner only, and the text is written as
        // UTF-8.
        QCOMPARE(tbtest::fileMode(written), 0600);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.front().title, QStringLiteral("Export succesful"));
        QVERIFY(ui.messages.front().text.startsWith(QStringLiteral("The Logfile is succesfully saved to ")));

        // A folder that does not exist makes ExportLog return an empty string and show "Export
        // failed".
        ui.folders.push_back(home.path() + QStringLiteral("/missing"));
        QCOMPARE(ExportLog(text), QString());
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages.back().title, QStringLiteral("Export failed"));
    }

    void exportLogFaults_data() {
        QTest::addColumn<QString>("fault");
        // The fault column picks the setup applied before the export.
        QTest::addColumn<QString>("title"); // of the one box shown
        QTest::newRow("link planted at the file's name") << u"link"_s << u"Export succesful"_s;
        QTest::newRow("read-only folder") << u"read-only"_s << u"Export failed"_s;
        QTest::newRow("full file system") << u"full"_s << u"Export failed"_s;
    }
    // The saved log never goes through a link planted at its name, is
    // private from its creation, and a folder that takes no file or a full
    // disk gives no success and no half-written file.
    void exportLogFaults() {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        TempHome home;
        tbtest::ScriptedInteraction ui;
        const QString folder = home.file(u"logs"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + u"/Tollbrook_20261213_05_23_07.txt"_s;
        home.write(u"outside.txt"_s, "outside\n");
        if (fault == "link"_L1)
            QVERIFY(QFile::link(home.file(u"outside.txt"_s), target));
        if (fault == "read-only"_L1)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Records the mode of each file created from here on, so the list below shows one
        // creation, made as 0600 from the start.
        tbtest::CreatedModes created;
        // 8002 characters, well above the 4096-byte limit set for the full case.
        const QString text = QString(8000, u'x') + u"\r\n"_s;
        ui.folders.push_back(folder);
        QString written;
        {
            tbtest::FolderRightsHold asAUser;
            std::unique_ptr<tbtest::FileSizeLimit> full;
            if (fault == "full"_L1)
                full = std::make_unique<tbtest::FileSizeLimit>(4096);
            written = ExportLog(text);
        }
        // Gives the owner write rights on the folder again after the read-only case, before the
        // checks and the home folder's teardown.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.front().title, title);
        QCOMPARE(home.read(u"outside.txt"_s), QByteArray("outside\n"));
        if (fault == "link"_L1) {
            QCOMPARE(written, target);
            QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
            QCOMPARE(home.read(u"logs/Tollbrook_20261213_05_23_07.txt"_s), text.toUtf8());
            QCOMPARE(created.modes, QList<int>{0600});
            QCOMPARE(tbtest::fileMode(target), 0600);
            return;
        }
        QCOMPARE(written, QString());
        // Hidden entries are listed too, so a leftover temporary file from a failed write would
        // make the folder non-empty.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    // A log file that can't be written (here: the file-size limit reached)
    // is reported under "AddLog"; the pane still gets the line.
    void logFileFailure() {
        TempHome home;
        tbtest::ScriptedInteraction ui;
        OpenLoggingFile();
        gTraceLogging = QStringLiteral("True");
        {
            // A 400-byte limit on a write of more than 1000 characters makes the log file write
            // fail. The limit ends with the block.
            const tbtest::FileSizeLimit small(400);
            AddToLog(QString(1000, QLatin1Char('x')) + QStringLiteral("\r\n"));
        }
        QVERIFY(LogPanes::instance().logText().endsWith(QStringLiteral("x\r\n")));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.front().title, QStringLiteral("AddLog"));
    }
};

// Builds a main function without a GUI application. The moc include that follows is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstLogPanes)
#include "tst_logpanes.moc"
