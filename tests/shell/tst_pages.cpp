// The fifteen pages and their log panes.

#include "core/logpanes.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "tests/support/console.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using tb::Page;

namespace {
QString shown(const QString& crlfText) {
    QString t = crlfText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}
} // namespace

class TstPages : public QObject {
    Q_OBJECT

private slots:
    void init() {
        tbtest::ResetConsole();
        tb::LogPanes::instance().setCapacity(tb::kLogPaneCapacity);
    }

    void registry() {
        const QList<Page*> pages = tb::AllPages();
        QCOMPARE(pages.size(), 15);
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
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(pages[i]->objectName(), names[i]);
            QCOMPARE(&tb::GetPage(tb::PageId(i)), pages[i]); // one instance each
            QVERIFY(!pages[i]->isVisible());
            for (const char* control : {"txtLog", "txtExecutedCommands", "lblWindowTitle", "lblConnectedTo",
                                        "lblExecutedCommandLog", "fraLog", "PVOutlookBar1"})
                QVERIFY2(pages[i]->findChild<QWidget*>(QString::fromLatin1(control)),
                         qPrintable(names[i] + QLatin1Char('.') + QLatin1String(control)));
            const bool commandLine = names[i] != QLatin1String("frmMainNew");
            QCOMPARE(pages[i]->findChild<QComboBox*>(QStringLiteral("cboSiteCMD1")) != nullptr, commandLine);
        }
        QCOMPARE(tb::PageByName(QStringLiteral("frmsitemanagement")), pages[10]);
        QVERIFY(pages[14]->findChild<QWidget*>(QStringLiteral("fraSiteStatistics")));
    }

    // Every pane shows the same text: the banner, then each line, also when
    // the text was cut.
    void panesFollowTheLog() {
        const QList<Page*> pages = tb::AllPages();
        ClearLog();
        AddToLog(QStringLiteral("Connecting ...\r\n"));
        AddToLog(QStringLiteral("220 "));
        AddToLog(QStringLiteral("ready\r\n"));
        gLogEnabled = false;
        AddToLog(QStringLiteral("hidden\r\n"));
        gLogEnabled = true;
        AddExecutedCommands(QStringLiteral("SITE HELP"));
        const QString log = tb::LogPanes::instance().logText();
        QVERIFY(log.endsWith(QStringLiteral("Connecting ...\r\n220 ready\r\n")));
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), shown(log));
            QVERIFY(page->txtExecutedCommands->toPlainText().endsWith(QStringLiteral("SITE HELP")));
            QCOMPARE(page->windowTitle(), tb::LogBannerLine1().trimmed());
        }

        tb::LogPanes::instance().setCapacity(14000);
        for (int i = 0; i < 2000; ++i)
            AddToLog(QStringLiteral("line %1\r\n").arg(i));
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), shown(tb::LogPanes::instance().logText()));
            QVERIFY(page->txtLog->toPlainText().endsWith(QStringLiteral("line 1999")));
        }

        ClearWholeLog();
        for (Page* page : pages) {
            QCOMPARE(page->txtLog->toPlainText(), QString());
            QVERIFY(page->txtExecutedCommands->toPlainText().endsWith(QStringLiteral("SITE HELP")));
        }
    }
};

QTEST_MAIN(TstPages)
#include "tst_pages.moc"
