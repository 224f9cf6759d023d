// The debug file and the log file.

#include "core/errors.h"
#include "core/trace.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using tbtest::TempHome;

class TstTrace : public QObject {
    Q_OBJECT

private slots:
    void init() {
        gTraceOn = false;
        CloseLoggingFile();
        tb::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(5, 23, 7)); });
    }
    void cleanup() {
        CloseLoggingFile();
        gTraceOn = false;
        tb::SetClock({});
    }

    void debugFileName_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::newRow("december") << QDate(2026, 12, 13) << "debug_12_2026.log";
        QTest::newRow("january") << QDate(2027, 1, 1) << "debug_01_2027.log";
        QTest::newRow("september") << QDate(2026, 9, 30) << "debug_09_2026.log";
    }
    void debugFileName() {
        QFETCH(QDate, date);
        QFETCH(QString, name);
        QCOMPARE(tb::DebugFileName(QDateTime(date, QTime(23, 59, 59))), name);
    }

    // Each traced call appends "<date time> - <name>" CR LF to the month's file,
    // and a new month starts a new file.
    void debugLines() {
        TempHome home;
        TraceHook("GetDefaultSettings"); // debug mode off: nothing
        QVERIFY(QDir(home.path()).entryList({QStringLiteral("debug_*")}).isEmpty());
        gTraceOn = true;
        TraceHook("mnuLogWindowClear_Click");
        TraceHook("ClearWholeLog");
        QCOMPARE(home.read(QStringLiteral("debug_12_2026.log")),
                 QByteArray("2026-12-13 05:23:07 - mnuLogWindowClear_Click\r\n"
                            "2026-12-13 05:23:07 - ClearWholeLog\r\n"));
        QCOMPARE(tbtest::fileMode(home.file(QStringLiteral("debug_12_2026.log"))), 0600);
        tb::SetClock([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)); });
        TraceHook("Next");
        QCOMPARE(home.read(QStringLiteral("debug_01_2027.log")), QByteArray("2027-01-01 00:00:01 - Next\r\n"));
    }

    // An unwritable program folder loses the line silently.
    void debugFileUnwritable() {
        TempHome home;
        qputenv("TOLLBROOK_HOME", QFile::encodeName(home.path() + QStringLiteral("/missing/folder")));
        gTraceOn = true;
        TraceHook("Anything"); // no crash, no exception, no message
        QVERIFY(!QFile::exists(home.path() + QStringLiteral("/missing")));
    }

    // The log file: created anew with a header, one line per entry, the
    // entry's own final CR LF dropped.
    void loggingFile() {
        TempHome home;
        home.write(QStringLiteral("Tollbrook.log"), "old content that must go\r\n");
        OpenLoggingFile();
        QVERIFY(IsLoggingFileOpen());
        OpenLoggingFile(); // already open: nothing
        WriteLoggingFile(QStringLiteral("Connecting ...\r\n"));
        WriteLoggingFile(QStringLiteral("200-first\r\n200 second\r\n"));
        WriteLoggingFile(QStringLiteral("SITE HELP"));
        WriteLoggingFile(QString());
        CloseLoggingFile();
        QVERIFY(!IsLoggingFileOpen());
        WriteLoggingFile(QStringLiteral("after close")); // not open: nothing
        const QByteArray rule(40, '=');
        QCOMPARE(home.read(QStringLiteral("Tollbrook.log")),
                 rule + "\r\nTrace Logging from 2026-12-13 05:23:07\r\n" + rule +
                     "\r\nConnecting ...\r\n200-first\r\n200 second\r\nSITE HELP\r\n\r\n");
        QCOMPARE(tbtest::fileMode(home.file(QStringLiteral("Tollbrook.log"))), 0600);
    }

    void loggingFileCannotBeCreated() {
        TempHome home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Tollbrook.log"))); // a folder in its way
        try {
            OpenLoggingFile();
            QFAIL("no error raised");
        } catch (const tb::Error& e) {
            QVERIFY(e.description().contains(QStringLiteral("Tollbrook.log")));
        }
        QVERIFY(!IsLoggingFileOpen());
    }

    // A full disk shows as an error on write, not as a silent loss.
    void loggingFileWriteFails() {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        TempHome home;
        QFile::link(QStringLiteral("/dev/full"), home.file(QStringLiteral("Tollbrook.log")));
        bool raised = false;
        try {
            OpenLoggingFile();
            WriteLoggingFile(QStringLiteral("line"));
        } catch (const tb::Error&) {
            raised = true;
        }
        QVERIFY(raised);
    }
};

QTEST_GUILESS_MAIN(TstTrace)
#include "tst_trace.moc"
