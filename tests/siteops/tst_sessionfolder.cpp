// The browser after the site closed an idle session while it showed
// /archive: the control logs on again by itself, which lands the session in
// the login folder, where the same names stand as in /archive. Each action
// on an entry must hit the /archive one; when /archive is gone meanwhile,
// nothing of the action is sent, one box names the folder, and the browser
// shows the folder the session is really in.

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "platform/flexgrid.h"
#include "siteops/browserlisting.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmnuke.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/siteops/siteopsfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using tbtest::BrowserCellPoint;
using tbtest::BrowserNames;
using tbtest::BrowserRowOf;
using tbtest::SessionFixture;
using tbtest::WhenModal;

namespace {

// What the operator does on the entry; the menu's entries by position.
enum Action { NukeIt = 0, WipeIt = 3, DeleteIt = 5, NukeCancelled = 100, ViewIt = 101 };

tb::FlexGrid* grid() {
    return tb::FileSystemBrowserPage().lvwListing;
}

// Points at the entry's name cell with the button, as the operator does.
void pointAt(const QString& name, bool doubleClick) {
    const int row = BrowserRowOf(name);
    QVERIFY2(row >= grid()->fixedRows(), qPrintable(name + u" is not shown: "_s + BrowserNames().join(u'|')));
    const QPoint at = BrowserCellPoint(row);
    if (doubleClick)
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, at);
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstSessionFolder : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> fx;

    bool exists(const QString& path) const { return QFileInfo::exists(fx->tree + QLatin1Char('/') + path); }

    // A session in /archive, whose entries same.txt, same.nfo and
    // Same.Release stand in the login folder too; then the site closes it
    // as idle. When folderGone, /archive is removed from the site as well.
    void openInArchiveThenDrop(bool folderGone, bool enterArchive = true) {
        fx = std::make_unique<SessionFixture>();
        for (const QString& folder : {fx->tree, fx->tree + u"/archive"_s}) {
            const QByteArray copy = folder.endsWith(u"/archive"_s) ? "archive copy\r\n" : "login folder copy\r\n";
            write(folder + u"/same.txt"_s, copy);
            write(folder + u"/same.nfo"_s, copy);
            QVERIFY(QDir(folder).mkpath(u"Same.Release"_s));
        }
        fx->writableTree = true;
        QVERIFY2(fx->startEmulator(), qPrintable(fx->emulator.errorOutput()));
        fx->connectPlain(u"Site A"_s);
        QVERIFY(FTPS1().Connected());
        if (enterArchive) {
            pointAt(u"archive"_s, true);
            QTRY_VERIFY(BrowserNames().contains(u"2004"_s));
            QCOMPARE(BrowserNames().first(), u".."_s);
        }

        fx->emulator.setSwitches({{u"close_idle"_s, true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx->emulator.setSwitches({});
        QVERIFY(SiteConnected());
        if (folderGone)
            QVERIFY(QDir(fx->tree + u"/archive"_s).removeRecursively());
        fx->ui->messages.clear();
    }

    // Does the action on the entry; the text a viewer showed, if one came.
    QString act(int action, const QString& target) {
        fx->ui->yesNoAnswers.push_back(true); // a wipe and a delete ask first
        WhenModal nuke(u"frmNuke"_s, [action](QWidget* w) {
            auto* d = static_cast<tb::frmNuke*>(w);
            QTest::keyClicks(d->cboNukeMultiplier->lineEdit(), u"3"_s);
            QTest::keyClicks(d->txtNukeReason, u"bad"_s);
            QTest::mouseClick(action == NukeCancelled ? d->cmdNo : d->cmdYes, Qt::LeftButton);
        });
        QString viewed;
        WhenModal viewer(u"frmNFO"_s, [&viewed](QWidget* w) {
            viewed = w->findChild<QPlainTextEdit*>(u"txtNFO"_s)->toPlainText();
            w->close();
        });
        if (action == ViewIt) {
            pointAt(target, true);
        } else {
            fx->ui->menuChoices.push_back(action == NukeCancelled ? int(NukeIt) : action);
            pointAt(target, false);
        }
        return viewed;
    }

    // A row of actions_data() run after the drop.
    struct Run {
        int action = 0;
        QString target, command;
        QStringList sent; // what the site received for the action
        QString viewed;   // the text a viewer showed
    };
    Run dropThenRun(bool folderGone) {
        QFETCH(int, action);
        QFETCH(QString, target);
        QFETCH(QString, command);
        Run run{action, target, command, {}, {}};
        openInArchiveThenDrop(folderGone);
        if (QTest::currentTestFailed())
            return run;
        const qsizetype mark = fx->emulator.commandLog().size();
        run.viewed = act(run.action, run.target);
        run.sent = fx->emulator.commandLog().mid(mark);
        return run;
    }

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }

    void init() {
        tbtest::ResetConsole();
        tb::frmNuke::blnUnnuke = false;
        tb::LogPanes::instance().resetLog(QString());
    }

    void cleanup() {
        fx.reset();
        tb::FileSystemBrowserPage().hide();
        tb::NukeDialog().Unload();
    }

    void actions_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("command"); // what goes out once the session is back in /archive
        QTest::addColumn<bool>("removed");    // the /archive entry is gone afterwards
        QTest::newRow("delete") << int(DeleteIt) << u"same.txt"_s << u"DELE same.txt"_s << true;
        QTest::newRow("wipe a file") << int(WipeIt) << u"same.txt"_s << u"SITE WIPE -R same.txt"_s << true;
        QTest::newRow("wipe a folder") << int(WipeIt) << u"Same.Release"_s << u"SITE WIPE -R Same.Release"_s << true;
        QTest::newRow("nuke") << int(NukeIt) << u"Same.Release"_s << u"SITE NUKE Same.Release 3 bad"_s << true;
        QTest::newRow("view a text") << int(ViewIt) << u"same.nfo"_s << u"RETR same.nfo"_s << false;
        QTest::newRow("nuke cancelled, listed again") << int(NukeCancelled) << u"Same.Release"_s << u"LIST"_s << false;
    }

    // The session goes back to /archive before the action's command: the
    // /archive entry is hit, the login folder's stays, and the browser
    // still shows /archive.
    void dropThenAct_data() { actions_data(); }
    void dropThenAct() {
        QFETCH(bool, removed);
        const Run run = dropThenRun(false);
        if (QTest::currentTestFailed())
            return;
        const auto& [action, target, command, sent, viewed] = run;
        const qsizetype logon = sent.indexOf(u"PASS pw"_s);
        const qsizetype back = sent.indexOf(u"CWD /archive"_s);
        QVERIFY2(logon >= 0 && back > logon && sent.indexOf(command) > back, qPrintable(sent.join(u'|')));
        QCOMPARE(exists(u"archive/"_s + target), !removed);
        QVERIFY(exists(target));
        QVERIFY(!exists(u"NUKED-Same.Release"_s));
        if (action == NukeIt)
            QVERIFY(exists(u"archive/NUKED-Same.Release"_s));
        if (action == ViewIt)
            QCOMPARE(viewed, u"archive copy\n"_s);
        QCOMPARE(BrowserNames().first(), u".."_s);
        QCOMPARE(BrowserNames().contains(target), !removed);
        QVERIFY2(fx->ui->messages.isEmpty(), qPrintable(fx->ui->messages.value(0).text));
        QVERIFY(!QApplication::overrideCursor());
    }

    // /archive is gone when the session comes back: its CWD is refused,
    // nothing of the action goes out, one box names the folder, and the
    // browser lists the login folder, where the session is.
    void folderGoneThenAct_data() { actions_data(); }
    void folderGoneThenAct() {
        const Run run = dropThenRun(true);
        if (QTest::currentTestFailed())
            return;
        const auto& [action, target, command, sent, viewed] = run;
        const QString joined = sent.join(u'|');
        QVERIFY2(sent.contains(u"CWD /archive"_s), qPrintable(joined));
        for (const QString& verb : {u"DELE"_s, u"SITE"_s, u"RETR"_s})
            QVERIFY2(!joined.contains(verb), qPrintable(joined));
        QVERIFY(viewed.isEmpty());
        QCOMPARE(fx->ui->messages.size(), 1);
        const QString text = fx->ui->messages.front().text;
        QVERIFY2(text.startsWith(u"Not sent: "_s + command + u"\r\n"_s), qPrintable(text));
        QVERIFY2(text.contains(u"go back to the folder /archive"_s), qPrintable(text));
        QVERIFY(text.contains(u"login folder"_s));
        // The login folder, listed after the refused CWD.
        QVERIFY2(sent.lastIndexOf(u"LIST"_s) > sent.indexOf(u"CWD /archive"_s), qPrintable(joined));
        QVERIFY2(!BrowserNames().contains(u".."_s) && BrowserNames().contains(u"incoming"_s), qPrintable(BrowserNames().join(u'|')));
        QCOMPARE(FTPS1().SessionFolder(), u"/"_s);
        QVERIFY(exists(target));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Walking on after the drop: a double-click joins the name to the
    // folder the session was in, not to the login folder; a listing at the
    // root shows no parent row.
    void dropThenWalk_data() {
        QTest::addColumn<bool>("inArchive");
        QTest::addColumn<QString>("target"); // double-clicked; empty: a nuke cancelled (listed again)
        QTest::addColumn<QString>("cwd");    // the one CWD the site received
        QTest::addColumn<QString>("listed"); // an entry of the folder then shown
        QTest::newRow("into a folder") << true << u"2004"_s << u"CWD /archive/2004"_s << u"old release.zip"_s;
        QTest::newRow("up") << true << u".."_s << u"CWD /archive/.."_s << u"incoming"_s;
        QTest::newRow("listed again at the root") << false << QString() << u"CWD /"_s << u"incoming"_s;
    }
    void dropThenWalk() {
        QFETCH(bool, inArchive);
        QFETCH(QString, target);
        QFETCH(QString, cwd);
        QFETCH(QString, listed);
        openInArchiveThenDrop(false, inArchive);
        if (QTest::currentTestFailed())
            return;
        const qsizetype mark = fx->emulator.commandLog().size();
        if (target.isEmpty())
            act(NukeCancelled, u"incoming"_s);
        else
            pointAt(target, true);
        const QStringList sent = fx->emulator.commandLog().mid(mark);
        const QStringList moves = sent.filter(QRegularExpression(u"^CWD "_s));
        QCOMPARE(moves, QStringList{cwd});
        QTRY_VERIFY2(BrowserNames().contains(listed), qPrintable(BrowserNames().join(u'|')));
        QCOMPARE(BrowserNames().contains(u".."_s), target == u"2004"_s);
        QVERIFY(fx->ui->messages.isEmpty());
    }

    // A command of another page after the drop: it goes out in /archive,
    // its ReplyText holding none of the logon's lines (the CWD back is part
    // of them); with /archive gone it is not sent, and the browser, which
    // showed /archive, lists the login folder by itself.
    void otherPageCommand_data() {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("back in /archive") << false;
        QTest::newRow("/archive gone") << true;
    }
    void otherPageCommand() {
        QFETCH(bool, folderGone);
        openInArchiveThenDrop(folderGone);
        if (QTest::currentTestFailed())
            return;
        const qsizetype mark = fx->emulator.commandLog().size();
        const tb::CommandResult r = SendPublicCommand(u"SITE VERS"_s);
        const QStringList sent = fx->emulator.commandLog().mid(mark);
        QVERIFY2(sent.contains(u"CWD /archive"_s), qPrintable(sent.join(u'|')));
        QCOMPARE(sent.contains(u"SITE VERS"_s), !folderGone);
        QVERIFY(tb::LogPanes::instance().logText().contains(u"CWD /archive\r\n"_s));
        if (!folderGone) {
            QVERIFY(r.answered());
            QVERIFY2(r.reply.startsWith(u"SITE VERS\r\n"_s), qPrintable(r.reply));
            QVERIFY(!r.reply.contains(u"CWD"_s));
            QCOMPARE(BrowserNames().first(), u".."_s);
            return;
        }
        QCOMPARE(r.outcome, tb::Outcome::NotSent);
        QVERIFY2(r.why.contains(u"/archive"_s), qPrintable(r.why));
        QVERIFY(r.reply.isEmpty());
        QTRY_VERIFY2(!BrowserNames().contains(u".."_s) && BrowserNames().contains(u"incoming"_s), qPrintable(BrowserNames().join(u'|')));
        QVERIFY(fx->ui->messages.isEmpty()); // the page tells it, once
    }
};

QTEST_MAIN(TstSessionFolder)
#include "tst_sessionfolder.moc"
