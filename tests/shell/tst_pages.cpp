// The fifteen pages and their log panes.

#include "core/logpanes.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/prompts.h"
#include "tests/support/console.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using tb::Page;

namespace {
// Turns log text into what a QPlainTextEdit returns: CRLF becomes LF and a single trailing newline
// is dropped, so "a\r\nb\r\n" becomes "a\nb".
QString shown(const QString& crlfText) {
    QString t = crlfText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}
} // namespace

// Checks the registry of pages, their password boxes and fonts, and that every page's log pane
// follows the shared log.
class TstPages : public QObject {
    Q_OBJECT

private slots:
    void init() {
        tbtest::ResetConsole();
        // The capacity is put back before each test because panesFollowTheLog lowers it.
        tb::LogPanes::instance().setCapacity(tb::kLogPaneCapacity);
    }

    // Every password box of the pages and the start-up prompt shows "*" for
    // each typed character, whatever the platform style draws.
    void passwordBoxesMaskWithStars() {
        // Password boxes are found by an object name containing "Password" in any case, on every
        // page.
        QList<QLineEdit*> boxes;
        for (Page* page : tb::AllPages())
            for (QLineEdit* box : page->findChildren<QLineEdit*>())
                if (box->objectName().contains(QLatin1String("Password"), Qt::CaseInsensitive))
                    boxes.append(box);
        // The start-up prompt's box is not on any page, so it is added separately.
        boxes.append(tb::EnterPasswordPrompt().txtPassword);
        // The options page's and the prompt's; this test links the shell alone,
        // so the site manager is a bare frame here.
        QVERIFY(boxes.size() >= 2);
        for (QLineEdit* box : boxes) {
            box->setEchoMode(QLineEdit::Password); // as the page switch does unless told to show them
            box->clear();
            QTest::keyClicks(box, QStringLiteral("pw12"));
            QCOMPARE(box->text(), QStringLiteral("pw12"));
            // displayText gives the masked text, so four typed characters must show as four stars;
            // the message names the box and what it showed.
            QVERIFY2(box->displayText() == QStringLiteral("****"), qPrintable(box->objectName() + QLatin1String(": ") +
                                                                              box->displayText()));
            box->clear();
        }
    }

    // The Windows families the pages name never come out in a symbol font:
    // each resolves to a family that draws Latin text, of its kind.
    void namedFontsAreReadable_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("fixedPitch");
        QTest::newRow("Impact") << QStringLiteral("Impact") << false;
        QTest::newRow("Tahoma") << QStringLiteral("Tahoma") << false;
        QTest::newRow("Verdana") << QStringLiteral("Verdana") << false;
        QTest::newRow("Arial") << QStringLiteral("Arial") << false;
        QTest::newRow("MS Sans Serif") << QStringLiteral("MS Sans Serif") << false;
        QTest::newRow("Terminal") << QStringLiteral("Terminal") << true;
        QTest::newRow("Courier New") << QStringLiteral("Courier New") << true;
    }
    void namedFontsAreReadable() {
        QFETCH(QString, family);
        QFETCH(bool, fixedPitch);
        tb::GetPage(tb::PageId::MainNew); // pages make the substitutes known
        const QFont font(family, 12);
        const QFontInfo info(font);
        const QString resolved = info.family();
        // Only the part before " [" is kept, so "Arial [Monotype]" gives "Arial".
        const QString name = resolved.section(QStringLiteral(" ["), 0, 0); // without " [foundry]"
        // The family itself when installed, else one of the readable
        // substitutes, never whatever fontconfig picks for a missing name.
        QVERIFY2(name == family || QFont::substitutes(family).contains(name, Qt::CaseInsensitive),
                 qPrintable(family + QLatin1String(" -> ") + resolved));
        // The writing systems are looked up by the full resolved name, foundry included.
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(resolved);
        QVERIFY2(systems.contains(QFontDatabase::Latin), qPrintable(family + QLatin1String(" -> ") + resolved));
        const QFontMetrics metrics(font);
        // Every character of a sample string must be present in the font, so a symbol font fails
        // here.
        for (const QChar c : QStringLiteral("Version 1.0 Tollbrook"))
            QVERIFY2(metrics.inFont(c), qPrintable(resolved + QLatin1String(" lacks ") + c));
        QCOMPARE(info.fixedPitch(), fixedPitch);
    }

    void registry() {
        const QList<Page*> pages = tb::AllPages();
        // The registry holds kPageCount pages, listed below in PageId order.
        QCOMPARE(pages.size(), tb::kPageCount);
        const QStringList names = {"frmAddUser",
                                   "frmEditUser",
                                   "frmFileSystemBrowser",
                                   "frmGroupManagement",
                                   "frmIRC",
                                   "frmMainNew",
                                   "frmMiscSiteFunctions",
                                   "frmMiscUserFunctions",
                                   "frmOnlineSiteFunctions",
                                   "frmOptions",
                                   "frmSiteManagement",
                                   "frmSiteRequests",
                                   "frmSiteStatistics",
                                   "frmAbout",
                                   "frmTrialManagement"};
        for (int i = 0; i < tb::kPageCount; ++i) {
            QCOMPARE(pages[i]->objectName(), names[i]);
            QCOMPARE(&tb::GetPage(tb::PageId(i)), pages[i]); // one instance each
            // No page is visible at start.
            QVERIFY(!pages[i]->isVisible());
            // Each page has the shared log and title controls under these names.
            for (const char* control : {"txtLog", "txtExecutedCommands", "lblWindowTitle", "lblConnectedTo",
                                        "lblExecutedCommandLog", "fraLog", "PVOutlookBar1"})
                QVERIFY2(pages[i]->findChild<QWidget*>(QString::fromLatin1(control)),
                         qPrintable(names[i] + QLatin1Char('.') + QLatin1String(control)));
            // Every page except frmMainNew has the site command box.
            const bool commandLine = names[i] != QLatin1String("frmMainNew");
            QCOMPARE(pages[i]->findChild<QComboBox*>(QStringLiteral("cboSiteCMD1")) != nullptr, commandLine);
        }
        // The lookup by name ignores case: "frmsitemanagement" finds the page at index 10.
        QCOMPARE(tb::PageByName(QStringLiteral("frmsitemanagement")), pages[10]);
        QVERIFY(pages[14]->findChild<QWidget*>(QStringLiteral("fraSiteStatistics")));
    }

    // Every pane shows the same text: the banner, then each line, also when
    // the text was cut.
    void panesFollowTheLog() {
        const QList<Page*> pages = tb::AllPages();
        ClearLog();
        AddToLog(QStringLiteral("Connecting ...\r\n"));
        // "220 " and "ready\r\n" join into one line, because nothing is added between calls.
        AddToLog(QStringLiteral("220 "));
        AddToLog(QStringLiteral("ready\r\n"));
        // While gLogEnabled is false, "hidden" never reaches the log, which the endsWith check
        // confirms.
        gLogEnabled = false;
        AddToLog(QStringLiteral("hidden\r\n"));
        gLogEnabled = true;
        // Executed commands go to their own pane, not to the log.
        AddExecutedCommands(QStringLiteral("SITE HELP"));
        const QString log = tb::LogPanes::instance().logText();
        QVERIFY(log.endsWith(QStringLiteral("Connecting ...\r\n220 ready\r\n")));
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), shown(log));
            QVERIFY(page->txtExecutedCommands->toPlainText().endsWith(QStringLiteral("SITE HELP")));
            // The window title is the first banner line without its surrounding whitespace.
            QCOMPARE(page->windowTitle(), tb::LogBannerLine1().trimmed());
        }

        // 2000 lines of 8 to 11 characters come to about 20,890 characters, well over 14000, so
        // the log is cut and the panes must match the cut text and end with the last line.
        tb::LogPanes::instance().setCapacity(14000);
        for (int i = 0; i < 2000; ++i)
            AddToLog(QStringLiteral("line %1\r\n").arg(i));
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), shown(tb::LogPanes::instance().logText()));
            QVERIFY(page->txtLog->toPlainText().endsWith(QStringLiteral("line 1999")));
        }

        // Clearing the whole log empties every log pane but leaves the executed commands.
        ClearWholeLog();
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), QString());
            QVERIFY(page->txtExecutedCommands->toPlainText().endsWith(QStringLiteral("SITE HELP")));
        }
    }
};

// QTEST_MAIN supplies main for this test class.
QTEST_MAIN(TstPages)
#include "tst_pages.moc"
