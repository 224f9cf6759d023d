// The file-system browser against the Qorvex emulator, driven like the
// operator: double-clicks walk the tree and open .nfo texts, right clicks
// with a scripted menu choice nuke, unnuke, wipe, delete and rescan, header
// clicks sort. The emulator's command log shows what was sent, its next
// listing what changed on the site.

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/trace.h"
#include "core/seams.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmnuke.h"
#include "siteops/nfotext.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/siteops/siteopsfixture.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using tbtest::BrowserCellPoint;
using tbtest::BrowserNames;
using tbtest::BrowserRowOf;
using tbtest::SessionFixture;
using tbtest::WhenModal;

namespace {

// The box art of cp437.nfo in code page 437, with CR LF, LF and CR line ends.
const QByteArray kBoxArt = "\xC9\xCD\xCD\xBB\r\n\xBA A\xBA\n\xC8\xCD\xCD\xBC\r\xB0\xB1\xB2\xDB \x81" "ber \xE1\xFA\r\n"_ba;
// The text the viewer must show for kBoxArt. Each of the three line-end forms in kBoxArt (CR LF,
// LF and CR) comes out as one "\n" here, so the comparison checks the code-page drawing and the
// line-end handling together.
const QString kBoxArtText = u"╔══╗\n║ A║\n╚══╝\n░▒▓█ über ß·\n"_s;

// LIST data with names only a listing can hold: files the listing marks as
// folders by their names, names that are "." or ".." once their blanks are
// cut, a name of blanks only, and DOS-form dates with two and four digits
// of year.
const QByteArray kOddNames = "-rw-r--r--   1 alpha beta    5 Jan 01  2020 x-INCOMPLETE.txt\r\n"
                             "-rw-r--r--   1 alpha beta    5 Jan 01  2020 a./b\r\n"
                             "-rw-r--r--   1 alpha beta    5 Jan 01  2020 plain.txt\r\n"
                             "-rw-r--r--   1 alpha beta    5 Jan 01  2020  .\r\n"
                             "-rw-r--r--   1 alpha beta    5 Jan 01  2020 .. \r\n"
                             "drwxr-xr-x   2 alpha beta 4096 Jan 01  2020   ..\r\n"
                             "-rw-r--r--   1 alpha beta    5 Jan 01  2020    \r\n"
                             "drwxr-xr-x   2 alpha beta 4096 Jan 01  2020 NUKED-..\r\n"
                             "12-14-1998  10:30AM                    5 dos-long.txt\r\n"
                             "12-14-98  10:30AM                    5 dos-short.txt\r\n"
                             "06-15-04  10:30AM       <DIR>          dos-dir\r\n"_ba;

// Menu entries by position, separators counted.
enum MenuChoice { Nuke = 0, UnNuke = 1, Wipe = 3, Delete = 5, Rescan = 7 };

// Shorthand for the browser page that every test drives. Its sort fields are set back in init(),
// so a header click in one test does not change the first sort of the next.
tb::frmFileSystemBrowser& page() {
    return tb::FileSystemBrowserPage();
}

// The listing grid. Its header is the fixed row, so data rows start below it. With one fixed row,
// a name that is not listed makes BrowserRowOf return 0, which is why the helpers below require a
// row above 0.
tb::FlexGrid* grid() {
    return page().lvwListing;
}

// CRC-32 computed bit by bit: start value all ones, reflected polynomial 0xEDB88320, result
// inverted. This is the checksum that .sfv lines carry; for example "123456789" gives CBF43926.
QString crc32Hex(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        // Each byte is folded into the low eight bits and then shifted out one bit at a time,
        // lowest bit first.
        crc ^= quint8(c);
        // 0 - (crc & 1) is all ones when the low bit is 1 and zero otherwise. The polynomial is
        // therefore XORed in only for a 1 bit, with no branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    // The inverted value as exactly eight hex digits, padded with zeros and upper-cased, the form
    // the .sfv lines below are written in. A value of 0x1A2B, for example, reads 00001A2B.
    return u"%1"_s.arg(~crc, 8, 16, QLatin1Char('0')).toUpper();
}

// The entries of the browser's part of the site, added to the fixture tree.
void addBrowserEntries(const QString& tree) {
    // Paths are relative to the fixture tree, the root the emulator serves for openSession().
    QDir root(tree);
    // QVERIFY inside the lambda returns only from the lambda. A failed open is recorded as a
    // failure, but the later files are still written.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(root.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The raw bytes are written unchanged, so the viewer has to do the code-page and line-end
    // conversion itself.
    write(u"cp437.nfo"_s, kBoxArt);
    // Zero bytes: textFiles expects it to be fetched but to open no viewer.
    write(u"empty.nfo"_s, {});
    // .DIZ, .NFO and .Diz spell the text extensions in different cases; textFiles expects each of
    // them to open.
    write(u"info.DIZ"_s, "Info line\r\n"_ba);
    write(u"SHOUT.NFO"_s, "LOUD\r\n"_ba);
    write(u"notes.Diz"_s, "quiet\r\n"_ba);
    // The two parts named in check.Sfv; their contents are what the checksums are computed over.
    write(u"a.r00"_s, "first part"_ba);
    write(u"a.r01"_s, "second part"_ba);
    // The line starting with ";" is a remark. a.r00 carries its true checksum. a.r01 is listed
    // with 00000000. a.r02 carries the checksum of "gone", but no such file is written. The rescan
    // row of menuCommands therefore expects "BAD CRC" and "1 of 3 files OK".
    write(u"check.Sfv"_s, "; made by hand\r\na.r00 " + crc32Hex("first part").toLatin1() + "\r\na.r01 00000000\r\na.r02 " +
                                 crc32Hex("gone").toLatin1() + "\r\n");
    // Folders for the walk and menu tests: one with "incomplete" in lower case, a nuke target, a
    // bracketed marker that must not count as a marker, a folder named like a text file, a name
    // with a blank, and an INCOMPLETE folder that also ends in .nfo.
    for (const char* dir : {"Some.Release-incomplete", "Old.Release", "[NUKED]-Bad.Release", "Sample.nfo", "Zed Release",
                            "Extra-INCOMPLETE.nfo"})
        QVERIFY(root.mkpath(QString::fromLatin1(dir)));
    // Old.Release holds a file. The "delete a folder, asked" row expects the folder to stay listed
    // after its DELE.
    write(u"Old.Release/old.r00"_s, "x"_ba);
    // inside.txt is the entry the walk row expects to see after entering Sample.nfo.
    write(u"Sample.nfo/inside.txt"_s, "y"_ba);
    // A link with an absolute target. The walk row expects it listed as "current -> /archive/2004"
    // and entered by a CWD to that target.
    QVERIFY(QFile::link(u"/archive/2004"_s, root.filePath(u"current"_s)));
}

// Finds the row by its listed name and double-clicks the centre of its Name cell, which
// BrowserCellPoint scrolls into view first. A missing name fails the test and shows the names that
// are listed.
void doubleClick(const QString& name) {
    const int row = BrowserRowOf(name);
    // With one fixed row, BrowserRowOf gives 0 for a name that is not listed (indexOf -1 plus 1),
    // so 0 means "not there".
    QVERIFY2(row > 0, qPrintable(name + u" not in "_s + BrowserNames().join(u'|')));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, BrowserCellPoint(row));
}

// Same lookup, with the right button. The menu this opens is answered from the scripted
// fx->ui->menuChoices queue, not by a real popup.
void rightClick(const QString& name) {
    const int row = BrowserRowOf(name);
    QVERIFY2(row > 0, qPrintable(name + u" not in "_s + BrowserNames().join(u'|')));
    QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, BrowserCellPoint(row));
}

// Clicks the middle of the column's header section, in the header viewport's own coordinates, so
// scrolling and column widths do not matter.
void clickHeader(int col) {
    QHeaderView* header = grid()->horizontalHeader();
    // sectionViewportPosition already takes horizontal scrolling into account; half the section
    // width and half the header height give the section's centre.
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The commands logged since mark.
QStringList sentSince(const SessionFixture& fx, int mark) {
    // Everything the emulator logged after mark, where mark is a log size taken earlier. A mark
    // taken after login leaves out the login commands.
    return fx.emulator.commandLog().mid(mark);
}

// A substring match over the whole log pane. init() clears the pane, so only this test's output
// can match.
bool logHas(const QString& text) {
    return tb::LogPanes::instance().logText().contains(text);
}

// Types a nuke dialog's boxes and answers it: "yes", "enter", "no", "esc" or "close".
void answerNuke(QWidget* w, const QString& multiplier, const QString& reason, const QString& answer,
                const QString& directory = QString()) {
    // The cast holds because WhenModal handlers here are registered for the object name "frmNuke"
    // only.
    auto* d = static_cast<tb::frmNuke*>(w);
    // An empty multiplier leaves the combo box as it was. A non-empty one is typed after whatever
    // text the box already holds.
    if (!multiplier.isEmpty())
        QTest::keyClicks(d->cboNukeMultiplier->lineEdit(), multiplier);
    // A null directory keeps the offered name. An empty, non-null one clears the box, which the
    // "unnuke: no directory" row uses.
    if (!directory.isNull()) {
        d->txtDirectory->selectAll();
        QTest::keyClick(d->txtDirectory, Qt::Key_Delete);
        QTest::keyClicks(d->txtDirectory, directory);
    }
    if (!reason.isEmpty())
        QTest::keyClicks(d->txtNukeReason, reason);
    // "yes" clicks the Yes button. "enter" presses Return in the reason box. "no" clicks No. "esc"
    // presses Escape. Any other word closes the window, which stands for the close box.
    if (answer == "yes"_L1)
        QTest::mouseClick(d->cmdYes, Qt::LeftButton);
    else if (answer == "enter"_L1)
        QTest::keyClick(d->txtNukeReason, Qt::Key_Return);
    else if (answer == "no"_L1)
        QTest::mouseClick(d->cmdNo, Qt::LeftButton);
    else if (answer == "esc"_L1)
        QTest::keyClick(d->txtNukeReason, Qt::Key_Escape);
    else
        d->close();
}

} // namespace

// Each test builds its own SessionFixture in fx through openSession or openSessionListing.
// cleanup() drops it, so no emulator or tree survives into the next test.
class TstBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> fx;

    // A session on the emulator, at the root of a tree with the browser's entries.
    bool openSession() {
        // Replaces any earlier fixture, so a fresh tree and emulator are used each time.
        fx = std::make_unique<SessionFixture>();
        // The entries are written before the emulator starts and before the first listing is made.
        addBrowserEntries(fx->tree);
        fx->writableTree = true;
        if (!fx->startEmulator())
            return false;
        // After logging on, the browser page must be visible: every grid click in the tests needs
        // the grid on screen.
        fx->connectPlain(u"Site A"_s);
        return FTPS1().Connected() && page().isVisible();
    }

    // A session on an emulator that sends listing as the LIST data of every folder.
    bool openSessionListing(const QByteArray& listing) {
        fx = std::make_unique<SessionFixture>();
        // The listing file lives in the fixture's emulator folder and goes away with the fixture.
        const QString file = fx->emulatorDir.filePath(u"listing.txt"_s);
        {
            QFile f(file);
            // A short write returns false rather than start the emulator with a truncated listing.
            if (!f.open(QIODevice::WriteOnly) || f.write(listing) != listing.size())
                return false;
        }
        tbtest::QorvexEmulator::Options o;
        o.users = tbtest::QorvexEmulator::defaultUsers();
        o.root = fx->tree;
        // Every folder's LIST data comes from this file, whatever the tree holds. The names the
        // grid shows are therefore exactly those of the given listing.
        o.listingFile = file;
        if (!fx->emulator.start(o))
            return false;
        fx->connectPlain(u"Site A"_s);
        return FTPS1().Connected() && page().isVisible();
    }

private slots:
    // The site, site-operation and user page libraries are registered once for the whole run.
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
    }

    void init() {
        // Console and page state is shared across tests, so each test begins from the same start.
        tbtest::ResetConsole();
        gLogEnabled = true;
        gTraceLogging = u"False"_s;
        gPrivateCommand = false;
        gBusy = false;
        // The sort memory returns to column 0, order 0. headerSortAndHeaderRow expects its first
        // click on File Name to sort ascending.
        page().SortColumn = 0;
        page().SortOrder = 0;
        // blnUnnuke is static on frmNuke and decides which form the dialog takes. A test that set
        // it would otherwise leave the next nuke in unnuke form.
        tb::frmNuke::blnUnnuke = false;
        // Unloading the dialog clears blnOK. A dialog answered in an earlier test therefore does
        // not look accepted.
        tb::NukeDialog().Unload();
        tb::LogPanes::instance().resetLog(QString());
    }

    void cleanup() {
        // The session and emulator end first; then the page is hidden and the dialog unloaded.
        fx.reset();
        page().hide();
        tb::NukeDialog().Unload();
    }

    // Walking the tree: what each double-click sends and where it leaves the grid.
    void doubleClickWalks_data() {
        // clicks are double-clicked one after another by name, each in the listing the previous
        // click left.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("sent");     // in this order, others between
        QTest::addColumn<QString>("listedAfter");  // an entry of the grid afterwards
        QTest::addColumn<QString>("boxTitle");     // empty: no box
        // At the root a folder is entered by a CWD to "//" plus its name, followed by a LIST of
        // the new folder.
        QTest::newRow("into a folder at the root") << QStringList{u"archive"_s} << QStringList{u"CWD //archive"_s, u"LIST"_s}
                                                   << u"2004"_s << QString();
        // ".." is sent as "/archive/.." once inside /archive; afterwards the root's Old.Release is
        // listed again.
        QTest::newRow("up through ..") << QStringList{u"archive"_s, u".."_s}
                                       << QStringList{u"CWD //archive"_s, u"CWD /archive/.."_s, u"LIST"_s}
                                       << u"Old.Release"_s << QString();
        QTest::newRow("blanks in the name") << QStringList{u"Some Dir With Spaces"_s}
                                            << QStringList{u"CWD //Some Dir With Spaces"_s, u"LIST"_s}
                                            << u"inner.txt"_s << QString();
        // "latest -> archive/2004" is moved to as the text from its first slash, giving "CWD
        // /2004". The site refuses that, so an error box titled lvwListing_DblClick appears and no
        // LIST follows.
        QTest::newRow("relative link moves to the text from its slash")
            << QStringList{u"latest -> archive/2004"_s} << QStringList{u"CWD /2004"_s} << u"latest -> archive/2004"_s
            << u"lvwListing_DblClick"_s;
        // An absolute link is entered at its target path and then listed.
        QTest::newRow("absolute link moves to its target")
            << QStringList{u"current -> /archive/2004"_s} << QStringList{u"CWD /archive/2004"_s, u"LIST"_s}
            << u"old release.zip"_s << QString();
        QTest::newRow("a folder named like a text file is entered only")
            << QStringList{u"Sample.nfo"_s} << QStringList{u"CWD //Sample.nfo"_s, u"LIST"_s} << u"inside.txt"_s
            << QString();
    }
    void doubleClickWalks() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, sent);
        QFETCH(QString, listedAfter);
        QFETCH(QString, boxTitle);
        QVERIFY(openSession());
        // The mark is taken after login, so the log holds only what the clicks sent.
        const int mark = int(fx->emulator.commandLog().size());
        for (const QString& name : clicks)
            doubleClick(name);
        const QStringList log = sentSince(*fx, mark);
        qsizetype at = 0;
        // Each expected command is searched for from the position of the previous match. The
        // commands must therefore come in the given order, with anything else allowed between
        // them.
        for (const QString& command : sent) {
            at = log.indexOf(command, at);
            QVERIFY2(at >= 0, qPrintable(command + u" missing in "_s + log.join(u'|')));
        }
        // None of these walks may download a file.
        QVERIFY(!log.join(u'|').contains(u"RETR"_s));
        // QTRY waits, because the new listing can fill the grid after the click returns.
        QTRY_VERIFY2(BrowserNames().contains(listedAfter), qPrintable(BrowserNames().join(u'|')));
        if (boxTitle.isEmpty()) {
            QCOMPARE(fx->ui->messages.size(), 0);
        } else {
            // A refused move leaves the listing as it was.
            QCOMPARE(fx->ui->messages.size(), 1);
            QCOMPARE(fx->ui->messages[0].title, boxTitle);
            QVERIFY2(fx->ui->messages[0].text.startsWith(u"Error: "_s), qPrintable(fx->ui->messages[0].text));
            // A refused move sends no LIST, and the root's entries stay in the grid.
            QVERIFY(!log.contains(u"LIST"_s));
            QVERIFY(BrowserNames().contains(u"archive"_s));
        }
        // The wait cursor must be gone on every path, the refused one included.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Folders whose name holds "incomplete" in any case are not entered.
    void incompleteNotEntered() {
        QVERIFY(openSession());
        // The mark comes after login; both double-clicks below are checked against the same mark.
        const int mark = int(fx->emulator.commandLog().size());
        doubleClick(u"Some.Release-incomplete"_s);
        const QString log = sentSince(*fx, mark).join(u'|');
        // The folder is neither entered nor listed, and no box is shown for it.
        QVERIFY2(!log.contains(u"CWD"_s) && !log.contains(u"LIST"_s), qPrintable(log));
        QVERIFY(fx->ui->messages.isEmpty());

        // One that is named like a text file is not downloaded either.
        doubleClick(u"Extra-INCOMPLETE.nfo"_s);
        // The log from the same mark covers both clicks: neither one sent a CWD or a RETR.
        const QString after = sentSince(*fx, mark).join(u'|');
        QVERIFY2(!after.contains(u"CWD"_s) && !after.contains(u"RETR"_s), qPrintable(after));
        // A folder named like a text file is refused with this box, not downloaded. The log pane
        // also records "File not found".
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages[0].text, u"You cannot download directories"_s);
        QCOMPARE(fx->ui->messages[0].title, u"Tollbrook"_s);
        QCOMPARE(fx->ui->messages[0].icon, tb::MsgIcon::None);
        QVERIFY(logHas(u"File not found\r\n"_s));
    }

    // Text files open in the viewer with their text as the code page draws it.
    void textFiles_data() {
        QTest::addColumn<QString>("name");
        // fetched: whether a RETR of the name is expected.
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("shown"); // null: no viewer
        QTest::newRow(".nfo with box art") << u"cp437.nfo"_s << true << kBoxArtText;
        QTest::newRow(".NFO") << u"SHOUT.NFO"_s << true << u"LOUD\n"_s;
        QTest::newRow(".DIZ") << u"info.DIZ"_s << true << u"Info line\n"_s;
        QTest::newRow(".Diz") << u"notes.Diz"_s << true << u"quiet\n"_s;
        // Fetched, but its empty text opens no viewer.
        QTest::newRow("empty .nfo opens no viewer") << u"empty.nfo"_s << true << QString();
        // A .txt is neither fetched nor shown.
        QTest::newRow(".txt does nothing") << u"file with spaces.txt"_s << false << QString();
    }
    void textFiles() {
        QFETCH(QString, name);
        QFETCH(bool, fetched);
        QFETCH(QString, shown);
        QVERIFY(openSession());
        const int mark = int(fx->emulator.commandLog().size());
        QString seenText;
        bool typedIgnored = false;
        QFont font;
        QPalette palette;
        QRect room, placed;
        // WhenModal runs this handler when the modal window named frmNFO appears. Everything is
        // read while the viewer is open, and it is closed at the end so the double-click can
        // return.
        WhenModal viewer(u"frmNFO"_s, [&](QWidget* w) {
            // The screen's usable area and the window's frame are kept, to check afterwards that
            // the whole viewer fits.
            room = w->screen()->availableGeometry();
            placed = w->frameGeometry();
            auto* box = w->findChild<QPlainTextEdit*>(u"txtNFO"_s);
            seenText = box->toPlainText();
            // Typed keys must not change the text, so the box is read-only to the operator.
            QTest::keyClicks(box, u"xyz"_s);
            typedIgnored = box->toPlainText() == seenText;
            font = box->font();
            palette = box->palette();
            QCOMPARE(w->windowTitle(), u"View NFO"_s);
            QVERIFY(!QApplication::overrideCursor()); // the viewer's load takes the hourglass away
            w->close();
        });
        doubleClick(name);
        const QStringList log = sentSince(*fx, mark);
        // A RETR goes out only for the text extensions, not for the .txt row.
        QCOMPARE(log.contains(u"RETR "_s + name), fetched);
        // Viewing a text file stays in the same folder.
        QVERIFY(!log.join(u'|').contains(u"CWD"_s));
        // Text files are fetched in ASCII mode, which is why the viewer sees plain "\n" line ends.
        if (fetched)
            QVERIFY(log.contains(u"TYPE A"_s));
        // seen counts the viewer's appearances: 1 when a text is expected, 0 for the empty and
        // .txt rows.
        QCOMPARE(viewer.seen, shown.isNull() ? 0 : 1);
        if (!shown.isNull()) {
            QCOMPARE(seenText, shown);
            QVERIFY(typedIgnored);
            // Fixed pitch, so the box art lines up.
            QCOMPARE(QFontMetrics(font).horizontalAdvance(u"iiii"_s), QFontMetrics(font).horizontalAdvance(u"WWWW"_s));
            QVERIFY(font.bold());
            // The box draws white text on dark blue.
            QCOMPARE(palette.color(QPalette::Base), QColor(0, 0, 0x80));
            QCOMPARE(palette.color(QPalette::Text), QColor(Qt::white));
            // The whole window on the screen, however small the screen.
            QVERIFY2(room.contains(placed), qPrintable(u"%1,%2 %3x%4 on %5x%6"_s.arg(placed.x()).arg(placed.y())
                                                           .arg(placed.width()).arg(placed.height())
                                                           .arg(room.width()).arg(room.height())));
        }
        QVERIFY(fx->ui->messages.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The text of one download is never shown for another: a tmp.nfo that
    // cannot be removed stops the step, and a failed download shows nothing.
    void textFileFailures() {
        QVERIFY(openSession());
        // If the viewer appears it is closed at once; the checks below require seen to stay 0.
        WhenModal viewer(u"frmNFO"_s, [](QWidget* w) { w->close(); });
        // A folder with content named tmp.nfo in the home directory cannot be removed as a file.
        // The step must stop before any RETR and log "Cannot remove".
        QVERIFY(QDir(fx->home->path()).mkpath(u"tmp.nfo/keep"_s));
        int mark = int(fx->emulator.commandLog().size());
        doubleClick(u"cp437.nfo"_s);
        QVERIFY(!sentSince(*fx, mark).join(u'|').contains(u"RETR"_s));
        QVERIFY(logHas(u"Cannot remove "_s));
        QCOMPARE(viewer.seen, 0);

        // Without the blocking folder the next download can go ahead.
        QVERIFY(QDir(fx->home->file(u"tmp.nfo"_s)).removeRecursively());
        QVERIFY(QFile::remove(fx->tree + u"/SHOUT.NFO"_s)); // gone from the site since the listing
        mark = int(fx->emulator.commandLog().size());
        doubleClick(u"SHOUT.NFO"_s);
        // The RETR is sent, but it fails because the file left the site after being listed.
        // Nothing is shown, no tmp.nfo is left behind and the session stays up.
        QVERIFY(sentSince(*fx, mark).contains(u"RETR SHOUT.NFO"_s));
        QCOMPARE(viewer.seen, 0);
        QVERIFY(!QFile::exists(fx->home->file(u"tmp.nfo"_s)));
        QVERIFY(fx->ui->messages.isEmpty());
        QVERIFY(FTPS1().Connected());
    }

    // The right-button menu on the row under the mouse.
    void menuCommands_data() {
        // target: the row that is right-clicked.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("choice");
        // The dialog values go to answerNuke: multiplier, reason, then the answer word.
        QTest::addColumn<QStringList>("dialog"); // multiplier, reason, answer; empty: no dialog
        QTest::addColumn<QString>("sent");       // empty: no command
        QTest::addColumn<bool>("listedAgain");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("appeared");
        // The nuke renames the folder on the site; the next listing shows it with the NUKED-
        // marker.
        QTest::newRow("nuke") << u"Old.Release"_s << int(Nuke) << QStringList{u"3"_s, u"bad sample"_s, u"yes"_s}
                              << u"SITE NUKE Old.Release 3 bad sample"_s << true << QStringList{u"Old.Release"_s}
                              << QStringList{u"NUKED-Old.Release"_s};
        // The reason " " is kept as typed. The line becomes "15", a separating blank, then the
        // one-blank reason, which is why the command ends in two blanks.
        QTest::newRow("nuke with a typed multiplier, Enter")
            << u"Zed Release"_s << int(Nuke) << QStringList{u"15"_s, u" "_s, u"enter"_s} << u"SITE NUKE Zed Release 15  "_s
            << true << QStringList{u"Zed Release"_s} << QStringList{u"NUKED-Zed Release"_s};
        // Cancelled or closed, nothing is sent, yet a LIST still follows and the folder stays.
        QTest::newRow("nuke cancelled") << u"Old.Release"_s << int(Nuke) << QStringList{u"3"_s, u"bad"_s, u"no"_s}
                                        << QString() << true << QStringList() << QStringList{u"Old.Release"_s};
        QTest::newRow("nuke closed") << u"Old.Release"_s << int(Nuke) << QStringList{u"3"_s, u"bad"_s, u"close"_s}
                                     << QString() << true << QStringList() << QStringList{u"Old.Release"_s};
        // A wipe asks first; the queued answer Yes lets it go.
        QTest::newRow("wipe") << u"Old.Release"_s << int(Wipe) << QStringList() << u"SITE WIPE -R Old.Release"_s << true
                              << QStringList{u"Old.Release"_s} << QStringList();
        QTest::newRow("delete a file") << u"file with spaces.txt"_s << int(Delete) << QStringList()
                                       << u"DELE file with spaces.txt"_s << true
                                       << QStringList{u"file with spaces.txt"_s} << QStringList();
        // The folder still holds old.r00; after the DELE and the new listing it is still shown.
        QTest::newRow("delete a folder, asked") << u"Old.Release"_s << int(Delete) << QStringList()
                                                << u"DELE Old.Release"_s << true << QStringList()
                                                << QStringList{u"Old.Release"_s};
        // Rescan accepts .Sfv in any case and sends the name as listed.
        QTest::newRow("rescan .Sfv") << u"check.Sfv"_s << int(Rescan) << QStringList() << u"SITE RESCAN -f check.Sfv"_s
                                     << true << QStringList() << QStringList{u"check.Sfv"_s};
        // For a non-.sfv file there is only a warning, with no command and no relisting.
        QTest::newRow("rescan .txt only warns") << u"file with spaces.txt"_s << int(Rescan) << QStringList() << QString()
                                                << false << QStringList() << QStringList();
        // A choice of -1 closes the menu without picking an entry.
        QTest::newRow("menu closed") << u"Old.Release"_s << -1 << QStringList() << QString() << false << QStringList()
                                     << QStringList();
    }
    void menuCommands() {
        QFETCH(QString, target);
        QFETCH(int, choice);
        QFETCH(QStringList, dialog);
        QFETCH(QString, sent);
        QFETCH(bool, listedAgain);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, appeared);
        QVERIFY(openSession());
        QVERIFY(grid()->row() != BrowserRowOf(target)); // the menu acts on the row clicked, not the current one
        // One menu choice and one Yes answer are queued per row. Rows that never ask leave the
        // answer unused.
        fx->ui->menuChoices.push_back(choice);
        fx->ui->yesNoAnswers.push_back(true); // a wipe and a file delete ask first
        const int mark = int(fx->emulator.commandLog().size());
        std::unique_ptr<WhenModal> answer;
        QString dirShown;
        // The dialog handler exists only for rows that expect the dialog. Held in answer, it stays
        // active until the end of the test.
        if (!dialog.isEmpty())
            answer = std::make_unique<WhenModal>(u"frmNuke"_s, [&](QWidget* w) {
                auto* d = static_cast<tb::frmNuke*>(w);
                dirShown = d->lblDirName->text();
                QCOMPARE(d->windowTitle(), u"Nuke Directory"_s);
                QVERIFY(!d->txtDirectory->isVisible());
                answerNuke(w, dialog[0], dialog[1], dialog[2]);
            });
        rightClick(target);
        QCOMPARE(fx->ui->menus.size(), 1);
        // The menu's entries, with "-" for separators. Their positions match the MenuChoice
        // values: Nuke 0, UnNuke 1, Wipe 3, Delete 5, Rescan 7.
        QCOMPARE(fx->ui->menus[0], (QStringList{u"Site Nuke Directory"_s, u"Site Unnuke Directory"_s, u"-"_s,
                                                u"Site Wipe Directory"_s, u"-"_s, u"Delete Directory"_s, u"-"_s,
                                                u"Rescan .sfv "_s}));
        if (answer) {
            QCOMPARE(answer->seen, 1);
            // The dialog's label names the row that was right-clicked.
            QCOMPARE(dirShown, target);
        }
        const QStringList log = sentSince(*fx, mark);
        const QString joined = log.join(u'|');
        // Each command family must occur exactly once if it is the expected one and never
        // otherwise. For "SITE NUKE Old.Release 3 bad sample", "SITE NUKE" counts 1, while "SITE
        // UNNUKE" does not contain "SITE NUKE" and counts 0.
        for (const char* command : {"SITE NUKE", "SITE UNNUKE", "SITE WIPE", "DELE", "SITE RESCAN"})
            QCOMPARE(joined.count(QString::fromLatin1(command)), int(!sent.isEmpty() && sent.startsWith(QString::fromLatin1(command))));
        if (!sent.isEmpty())
            QVERIFY2(log.contains(sent), qPrintable(joined));
        // The listing is refreshed only for rows marked listedAgain, and always after the command
        // itself.
        QCOMPARE(log.contains(u"LIST"_s), listedAgain);
        if (listedAgain && !sent.isEmpty())
            QVERIFY(log.indexOf(u"LIST"_s) > log.indexOf(sent));
        // gone and appeared are checked in the grid as it stands after the refresh.
        for (const QString& name : gone)
            QVERIFY2(!BrowserNames().contains(name), qPrintable(BrowserNames().join(u'|')));
        for (const QString& name : appeared)
            QVERIFY2(BrowserNames().contains(name), qPrintable(BrowserNames().join(u'|')));
        // Only the rescan of a non-.sfv file shows a box; every other row shows none.
        if (choice == Rescan && sent.isEmpty()) {
            QCOMPARE(fx->ui->messages.size(), 1);
            QCOMPARE(fx->ui->messages[0].text, u"Please select a .sfv file."_s);
            QCOMPARE(fx->ui->messages[0].title, u"Incorrect file selection"_s);
            QCOMPARE(fx->ui->messages[0].icon, tb::MsgIcon::Exclamation);
        } else {
            QVERIFY(fx->ui->messages.isEmpty());
        }
        // A wipe and every delete ask first.
        const bool asks = choice == Wipe || choice == Delete;
        QCOMPARE(fx->ui->yesNoQuestions.size(), int(asks));
        // The rescan's result reaches the log pane. For check.Sfv this is one good part out of
        // three lines, as set up in addBrowserEntries.
        if (choice == Rescan && !sent.isEmpty()) {
            QVERIFY(logHas(u"BAD CRC"_s));
            QVERIFY(logHas(u"1 of 3 files OK"_s));
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // Every menu command on the parent-directory row, on a listed "." row,
    // on the header row and on an entry of /archive: only the entry is a
    // target. ".." and "." say why; the header row does nothing; a wipe and
    // a file delete ask first, naming the entry.
    void targets_data() {
        // "header" means the fixed header row made current by a sort click.
        QTest::addColumn<QString>("row"); // "..", ".", "header" or an entry's name
        QTest::addColumn<int>("choice");
        // yes is queued as the answer to the question a wipe or a delete asks.
        QTest::addColumn<bool>("yes");     // the answer to a wipe's or a delete's question
        QTest::addColumn<QString>("sent"); // empty: nothing at all, no listing either
        const struct {
            MenuChoice choice;
            const char* name;
            const char* sent;
        } commands[] = {{Nuke, "nuke", "SITE NUKE 2004 3 bad"},
                        {UnNuke, "unnuke", "SITE UNNUKE 2004 bad"},
                        {Wipe, "wipe", "SITE WIPE -R 2004"},
                        {Delete, "delete", "DELE check.sfv"},
                        {Rescan, "rescan", "SITE RESCAN -f check.sfv"}};
        // Four rows per command give 20 rows, plus the two rows answered No.
        for (const auto& c : commands) {
            QTest::addRow("%s on ..", c.name) << u".."_s << int(c.choice) << true << QString();
            QTest::addRow("%s on a listed .", c.name) << u"."_s << int(c.choice) << true << QString();
            QTest::addRow("%s on the header row", c.name) << u"header"_s << int(c.choice) << true << QString();
            // Delete and rescan need a file, so they use check.sfv; nuke, unnuke and wipe use the
            // folder 2004.
            const QString entry = QString::fromLatin1(c.choice == Delete || c.choice == Rescan ? "check.sfv" : "2004");
            QTest::addRow("%s on an entry", c.name) << entry << int(c.choice) << true << QString::fromLatin1(c.sent);
        }
        QTest::newRow("wipe on an entry, answered No") << u"2004"_s << int(Wipe) << false << QString();
        QTest::newRow("delete on a file, answered No") << u"check.sfv"_s << int(Delete) << false << QString();
    }
    void targets() {
        QFETCH(QString, row);
        QFETCH(int, choice);
        QFETCH(bool, yes);
        QFETCH(QString, sent);
        QVERIFY(openSession());
        {
            // /archive gets an .sfv, so delete and rescan have a real file to act on.
            QFile sfv(fx->tree + u"/archive/check.sfv"_s);
            QVERIFY(sfv.open(QIODevice::WriteOnly));
            sfv.write("gone.r00 00000000\r\n");
        }
        // The switch is set before /archive is entered, so that listing already contains ".".
        if (row == u"."_s)
            fx->emulator.setSwitches({{u"dot_entries"_s, true}}); // the server lists "." and ".." itself
        // All targets sit inside /archive, with ".." listed as its first row.
        doubleClick(u"archive"_s);
        QTRY_VERIFY(BrowserNames().contains(u"check.sfv"_s));
        QCOMPARE(BrowserNames().first(), u".."_s);
        QCOMPARE(BrowserNames().contains(u"."_s), row == u"."_s);
        // The mark comes after moving into /archive; the walk's own CWD and LIST do not count.
        const int mark = int(fx->emulator.commandLog().size());
        fx->ui->yesNoAnswers.push_back(yes);
        // Every nuke or unnuke dialog is answered 3 / bad / Yes. The unnuke form ignores the
        // multiplier, which gives "SITE UNNUKE 2004 bad".
        WhenModal nuke(u"frmNuke"_s, [](QWidget* w) { answerNuke(w, u"3"_s, u"bad"_s, u"yes"_s); });
        // The header row cannot be right-clicked into a menu, so the menu's handlers are called
        // directly, as the menu would call them.
        if (row == u"header"_s) {
            clickHeader(2); // sorted: the header row is current
            QCOMPARE(grid()->row(), 0);
            switch (choice) {
            case Nuke: page().mnuHiddenMenuNukeDir_Click(); break;
            case UnNuke: page().mnuHiddenMenuUnNukeDir_Click(); break;
            case Wipe: page().mnuHiddenSiteWipeDir_Click(); break;
            case Delete: page().mnuHiddenDeleteDir_Click(); break;
            default: page().mnuHiddenRescanSFV_Click(); break;
            }
        } else {
            fx->ui->menuChoices.push_back(choice);
            rightClick(row);
            QCOMPARE(fx->ui->menus.size(), 1);
        }
        const QStringList log = sentSince(*fx, mark);
        if (sent.isEmpty()) {
            // A refused target sends nothing at all, not even a LIST.
            QVERIFY2(log.isEmpty(), qPrintable(log.join(u'|')));
        } else {
            // The expected command is the first thing sent, followed later by a LIST.
            QVERIFY2(!log.isEmpty() && log.first() == sent, qPrintable(log.join(u'|')));
            QVERIFY(log.contains(u"LIST"_s));
        }
        const bool entry = row != u".."_s && row != u"."_s && row != u"header"_s;
        // The nuke dialog opens only for an entry, and only for nuke or unnuke.
        QCOMPARE(nuke.seen, int(entry && (choice == Nuke || choice == UnNuke)));
        // Only a wipe or a delete on an entry asks, and names the entry.
        const bool asked = entry && (choice == Wipe || choice == Delete);
        QCOMPARE(fx->ui->yesNoQuestions.size(), int(asked));
        if (asked) {
            const QString question = fx->ui->yesNoQuestions[0].second;
            QCOMPARE(fx->ui->yesNoQuestions[0].first, choice == Wipe ? u"Site Wipe Directory"_s : u"Delete File"_s);
            QVERIFY2(question.contains(choice == Wipe ? u"directory: 2004 ?"_s : u"file: check.sfv ?"_s),
                     qPrintable(question));
            // After Yes the entry is gone from the new listing; after No it is still listed.
            QCOMPARE(BrowserNames().contains(row), !yes);
        }
        // ".." and "." each get their own refusal text, under the same title.
        if (row == u".."_s || row == u"."_s) {
            QCOMPARE(fx->ui->messages.size(), 1);
            QCOMPARE(fx->ui->messages[0].text,
                     row == u".."_s
                         ? u"\"..\" is the parent directory, not an entry of this one: please select another entry."_s
                         : u"\".\" is this directory itself, not an entry of it: please select another entry."_s);
            QCOMPARE(fx->ui->messages[0].title, u"Incorrect file selection"_s);
            QCOMPARE(fx->ui->messages[0].icon, tb::MsgIcon::Exclamation);
        } else {
            QVERIFY(fx->ui->messages.isEmpty());
        }
        // Nothing above /archive was touched, nor /archive as a whole.
        QVERIFY(QFileInfo::exists(fx->tree + u"/archive"_s));
        QVERIFY(QFileInfo::exists(fx->tree + u"/Old.Release"_s));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Delete asks before every DELE, also for a file the listing shows as a
    // folder by its name; No sends nothing, Yes sends DELE with the name.
    void deleteAsksEveryRow_data() {
        // Every row comes from kOddNames via openSessionListing.
        QTest::addColumn<QString>("name");
        // "1" marks a folder in column 0.
        QTest::addColumn<QString>("flag"); // the row's folder flag, as listed
        QTest::addColumn<bool>("yes");
        QTest::newRow("INCOMPLETE in a file's name") << u"x-INCOMPLETE.txt"_s << u"1"_s << false;
        QTest::newRow("./ in a file's name") << u"a./b"_s << u"1"_s << false;
        QTest::newRow("plain file") << u"plain.txt"_s << u"0"_s << false;
        QTest::newRow("INCOMPLETE in a file's name, Yes") << u"x-INCOMPLETE.txt"_s << u"1"_s << true;
    }
    void deleteAsksEveryRow() {
        QFETCH(QString, name);
        QFETCH(QString, flag);
        QFETCH(bool, yes);
        QVERIFY(openSessionListing(kOddNames));
        QVERIFY2(BrowserRowOf(name) > 0, qPrintable(BrowserNames().join(u'|')));
        // The listing marks x-INCOMPLETE.txt and a./b as folders (flag "1") although their lines
        // start with "-". The question and the command must still treat them as files.
        QCOMPARE(grid()->textMatrix(BrowserRowOf(name), 0), flag);
        const int mark = int(fx->emulator.commandLog().size());
        fx->ui->menuChoices.push_back(Delete);
        fx->ui->yesNoAnswers.push_back(yes);
        rightClick(name);
        QCOMPARE(fx->ui->yesNoQuestions.size(), 1);
        // The title is "Delete File" even for a row flagged as a folder.
        QCOMPARE(fx->ui->yesNoQuestions[0].first, u"Delete File"_s);
        QVERIFY2(fx->ui->yesNoQuestions[0].second.contains(u"file: "_s + name + u" ?"_s),
                 qPrintable(fx->ui->yesNoQuestions[0].second));
        const QStringList log = sentSince(*fx, mark);
        // Yes sends the DELE with the name exactly as listed; No sends nothing.
        if (yes)
            QVERIFY2(!log.isEmpty() && log.first() == u"DELE "_s + name, qPrintable(log.join(u'|')));
        else
            QVERIFY2(log.isEmpty(), qPrintable(log.join(u'|')));
        QVERIFY(fx->ui->messages.isEmpty());
    }

    // A name that is "." or ".." once its blanks are cut, and a name of
    // blanks only, are refused by every command of the menu as "." and ".."
    // are: a box, no question, no dialog, nothing sent.
    void folderItselfWithBlanks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("text");
        // The three refusal texts. Trimmed " ." counts as ".", ".. " and "  .." count as "..", and
        // three blanks get their own text.
        const QString parent = u"\"..\" is the parent directory, not an entry of this one: please select another entry."_s;
        const QString self = u"\".\" is this directory itself, not an entry of it: please select another entry."_s;
        const QString blanks =
            u"\"   \" is no name the site can tell from this directory itself: please select another entry."_s;
        const struct {
            const char* label;
            QString name;
            QString text;
        } rows[] = {{"blank, dot", u" ."_s, self},
                    {"dot dot, blank", u".. "_s, parent},
                    {"two blanks, dot dot", u"  .."_s, parent},
                    {"blanks only", u"   "_s, blanks}};
        const struct {
            MenuChoice choice;
            const char* name;
        } commands[] = {{Nuke, "nuke"}, {UnNuke, "unnuke"}, {Wipe, "wipe"}, {Delete, "delete"}, {Rescan, "rescan"}};
        // Four names times five commands give 20 rows.
        for (const auto& r : rows)
            for (const auto& c : commands)
                QTest::addRow("%s on \"%s\"", c.name, r.label) << r.name << int(c.choice) << r.text;
    }
    void folderItselfWithBlanks() {
        QFETCH(QString, name);
        QFETCH(int, choice);
        QFETCH(QString, text);
        QVERIFY(openSessionListing(kOddNames));
        // The name must be listed exactly, blanks included, before it can be right-clicked.
        QVERIFY2(BrowserNames().contains(name), qPrintable(BrowserNames().join(u'|')));
        const int mark = int(fx->emulator.commandLog().size());
        fx->ui->menuChoices.push_back(choice);
        fx->ui->yesNoAnswers.push_back(true);
        // The dialog must not appear (seen 0). If it did, the handler still ends it, by No when
        // its own checks kept it open, so the test cannot hang.
        WhenModal nuke(u"frmNuke"_s, [](QWidget* w) {
            answerNuke(w, u"3"_s, u"bad"_s, u"yes"_s);
            if (w->isVisible()) // the dialog's own checks kept it open
                QTest::mouseClick(static_cast<tb::frmNuke*>(w)->cmdNo, Qt::LeftButton);
        });
        rightClick(name);
        QCOMPARE(fx->ui->menus.size(), 1);
        const QStringList log = sentSince(*fx, mark);
        // No command and no LIST: the refusal comes before anything is sent.
        QVERIFY2(log.isEmpty(), qPrintable(log.join(u'|')));
        QCOMPARE(nuke.seen, 0);
        QVERIFY(fx->ui->yesNoQuestions.isEmpty());
        QCOMPARE(fx->ui->messages.size(), 1);
        QCOMPARE(fx->ui->messages[0].text, text);
        QCOMPARE(fx->ui->messages[0].title, u"Incorrect file selection"_s);
        QCOMPARE(fx->ui->messages[0].icon, tb::MsgIcon::Exclamation);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The unnuke sends the directory in its dialog's box: ".." offered for a
    // listed "NUKED-..", or "." typed over the offer, is refused as a
    // selected ".." or "." is, after the dialog; nothing is sent.
    void unnukeOfFolderItself_data() {
        QTest::addColumn<QString>("row");
        // null keeps the offered directory; any other value is typed over it.
        QTest::addColumn<QString>("typed"); // null: as offered
        QTest::addColumn<QString>("sent");  // empty: nothing at all
        // "NUKED-.." is offered as "..", which is then refused.
        QTest::newRow("offered ..") << u"NUKED-.."_s << QString() << QString();
        // plain.txt is offered whole; "." typed over it is refused.
        QTest::newRow("typed .") << u"plain.txt"_s << u"."_s << QString();
        // Typing a real name over the offer sends the unnuke with the reason "why".
        QTest::newRow("typed a name") << u"NUKED-.."_s << u"Bad.Release"_s << u"SITE UNNUKE Bad.Release why"_s;
    }
    void unnukeOfFolderItself() {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QVERIFY(openSessionListing(kOddNames));
        const int mark = int(fx->emulator.commandLog().size());
        fx->ui->menuChoices.push_back(UnNuke);
        QString offered;
        WhenModal unnuke(u"frmNuke"_s, [&](QWidget* w) {
            offered = static_cast<tb::frmNuke*>(w)->txtDirectory->text();
            // An empty multiplier, because the unnuke form takes none.
            answerNuke(w, QString(), u"why"_s, u"yes"_s, typed);
        });
        rightClick(row);
        QCOMPARE(unnuke.seen, 1);
        // The offer drops the NUKED- marker: "NUKED-.." offers "..", while plain.txt has no marker
        // and is offered whole.
        QCOMPARE(offered, row == u"NUKED-.."_s ? u".."_s : row);
        const QStringList log = sentSince(*fx, mark);
        if (sent.isEmpty()) {
            QVERIFY2(log.isEmpty(), qPrintable(log.join(u'|')));
            QCOMPARE(fx->ui->messages.size(), 1);
            QCOMPARE(fx->ui->messages[0].title, u"Incorrect file selection"_s);
        } else {
            QVERIFY2(!log.isEmpty() && log.first() == sent, qPrintable(log.join(u'|')));
            QVERIFY(fx->ui->messages.isEmpty());
        }
    }

    // DOS-form dates in the Date column: four digits of year are the year;
    // two digits more than a year ahead of today are the last century's.
    void dosYearsListed() {
        // A fixed clock, so how two-digit years are read does not depend on when the test runs.
        tb::SetClock([] { return QDateTime(QDate(2026, 6, 14), QTime(12, 0)); });
        // The guard restores the real clock on every return, a failed QVERIFY included.
        const auto clockBack = qScopeGuard([] { tb::SetClock({}); });
        QVERIFY(openSessionListing(kOddNames));
        const auto dateOf = [](const QString& name) {
            const int row = BrowserRowOf(name);
            // Column 4 is the Date column; a name that is not listed yields a text no date can
            // equal.
            return row > 0 ? grid()->textMatrix(row, 4) : u"not listed"_s;
        };
        // Four digits of year are taken as they are. The cell begins with a blank.
        QCOMPARE(dateOf(u"dos-long.txt"_s), u" 1998-12-14"_s);
        // Against the fixed clock, "98" would lie more than a year ahead, so it reads 1998.
        QCOMPARE(dateOf(u"dos-short.txt"_s), u" 1998-12-14"_s);
        // "04" does not lie more than a year ahead, so it stays in this century: 2004. A <DIR>
        // line gets its date the same way.
        QCOMPARE(dateOf(u"dos-dir"_s), u" 2004-06-15"_s);
        QVERIFY(fx->ui->messages.isEmpty());
    }

    // An .nfo up to 1 MiB is shown; a bigger one gets a message instead of
    // the viewer, and is never read whole.
    void nfoBound_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("shown");
        // The rows sit one byte under, at, and one byte over tb::kNfoMaxBytes.
        QTest::newRow("just under") << tb::kNfoMaxBytes - 1 << true;
        QTest::newRow("at the bound") << tb::kNfoMaxBytes << true;
        QTest::newRow("just over") << tb::kNfoMaxBytes + 1 << false;
    }
    void nfoBound() {
        QFETCH(qint64, size);
        QFETCH(bool, shown);
        QVERIFY(openSession());
        // Lines of 1 KiB with LF ends, which an ASCII transfer keeps.
        QByteArray line(1023, 'x');
        // Each line is 1024 bytes: 1023 x's and an LF.
        line += '\n';
        QByteArray bytes;
        bytes.reserve(size);
        // Whole lines go in while they fit, then 'y' bytes pad to size. At the bound of 1048576
        // bytes named in the message, size 1048575 gives 1023 lines (1047552 bytes) plus 1023 y's;
        // 1048576 gives exactly 1024 lines.
        while (bytes.size() + line.size() <= size)
            bytes += line;
        bytes += QByteArray(size - bytes.size(), 'y');
        {
            QFile f(fx->tree + u"/big.nfo"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file on the site must have exactly size bytes.
            QCOMPARE(f.write(bytes), size);
        }
        // The file was added after the listing, so the folder is listed again before it can be
        // clicked.
        RefreshFTPDir();
        QVERIFY(BrowserNames().contains(u"big.nfo"_s));
        qsizetype seenLength = -1;
        WhenModal viewer(u"frmNFO"_s, [&](QWidget* w) {
            seenLength = w->findChild<QPlainTextEdit*>(u"txtNFO"_s)->toPlainText().size();
            w->close();
        });
        const int mark = int(fx->emulator.commandLog().size());
        doubleClick(u"big.nfo"_s);
        QVERIFY(sentSince(*fx, mark).contains(u"RETR big.nfo"_s));
        // The downloaded copy is whole, even above the bound: size is checked after the transfer,
        // on the local file.
        QCOMPARE(QFileInfo(fx->home->file(u"tmp.nfo"_s)).size(), size);
        QCOMPARE(viewer.seen, int(shown));
        // When shown, the text length is size, plus one if the last byte is not an LF. For 1048575
        // the text ends in 'y', so it shows 1048576 characters.
        if (shown) {
            // Every byte one character, the line ends kept, and a line end
            // after the last line too.
            QCOMPARE(seenLength, size + (bytes.endsWith('\n') ? 0 : 1));
            QVERIFY(fx->ui->messages.isEmpty());
        } else {
            QCOMPARE(fx->ui->messages.size(), 1);
            // Over the bound, only this message appears, titled like the viewer.
            QCOMPARE(fx->ui->messages[0].text, u"big.nfo is larger than 1 MiB (1048576 bytes) and is not shown."_s);
            QCOMPARE(fx->ui->messages[0].title, u"View NFO"_s);
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // Unnuke offers the name without its marker; the operator may edit it.
    // The next nuke is in nuke form again.
    void unnukeAndNukeAgain() {
        QVERIFY(openSession());
        // Four choices are queued, one for each right click below, used in order: nuke, two
        // unnukes, then a nuke again.
        fx->ui->menuChoices = {Nuke, UnNuke, UnNuke, Nuke};
        {
            WhenModal nuke(u"frmNuke"_s, [](QWidget* w) { answerNuke(w, u"3"_s, u"bad sample"_s, u"yes"_s); });
            // The nuke renames Old.Release, which the next checks rely on.
            rightClick(u"Old.Release"_s);
        }
        QVERIFY(BrowserNames().contains(u"NUKED-Old.Release"_s));

        QString offered, offeredLabel;
        bool multiplierShown = true;
        int mark = int(fx->emulator.commandLog().size());
        {
            WhenModal unnuke(u"frmNuke"_s, [&](QWidget* w) {
                auto* d = static_cast<tb::frmNuke*>(w);
                QCOMPARE(d->windowTitle(), u"UnNuke Directory"_s);
                offered = d->txtDirectory->text();
                offeredLabel = d->lblDirName->text();
                multiplierShown = d->cboNukeMultiplier->isVisible();
                // In the unnuke form the directory box takes the multiplier's place, on the same
                // line.
                QCOMPARE(d->txtDirectory->y(), d->cboNukeMultiplier->y());
                QCOMPARE(d->txtDirectory->toolTip(),
                         u"This has to be the ORIGINAL directory, without NUKED- indicator"_s);
                // A null directory keeps the offer, so the name sent is the offered one.
                answerNuke(w, QString(), u"fixed"_s, u"yes"_s);
            });
            rightClick(u"NUKED-Old.Release"_s);
        }
        // The offer and the label both show the name without its NUKED- marker.
        QCOMPARE(offered, u"Old.Release"_s);
        QCOMPARE(offeredLabel, u"Old.Release"_s);
        QVERIFY(!multiplierShown);
        QVERIFY(sentSince(*fx, mark).contains(u"SITE UNNUKE Old.Release fixed"_s));
        QVERIFY(BrowserNames().contains(u"Old.Release"_s));
        QVERIFY(!BrowserNames().contains(u"NUKED-Old.Release"_s));

        // A bracket in the marker is no marker: the whole name is offered,
        // and the operator's edit is what goes out.
        mark = int(fx->emulator.commandLog().size());
        {
            // The operator's edit replaces the offer before Yes.
            WhenModal unnuke(u"frmNuke"_s, [&](QWidget* w) {
                offered = static_cast<tb::frmNuke*>(w)->txtDirectory->text();
                answerNuke(w, QString(), u"why"_s, u"yes"_s, u"Bad.Release"_s);
            });
            rightClick(u"[NUKED]-Bad.Release"_s);
        }
        // "[NUKED]-" is not taken as the marker, so nothing is cut from the offer.
        QCOMPARE(offered, u"[NUKED]-Bad.Release"_s);
        QVERIFY(sentSince(*fx, mark).contains(u"SITE UNNUKE Bad.Release why"_s));

        QStringList multipliers;
        bool directoryShown = true;
        {
            WhenModal nuke(u"frmNuke"_s, [&](QWidget* w) {
                auto* d = static_cast<tb::frmNuke*>(w);
                for (int i = 0; i < d->cboNukeMultiplier->count(); ++i)
                    multipliers << d->cboNukeMultiplier->itemText(i);
                directoryShown = d->txtDirectory->isVisible();
                QVERIFY(d->cboNukeMultiplier->isVisible());
                // The nuke form starts with no multiplier chosen, even after earlier nukes.
                QCOMPARE(d->cboNukeMultiplier->currentText(), QString());
                answerNuke(w, QString(), QString(), u"esc"_s);
            });
            rightClick(u"Old.Release"_s);
        }
        QCOMPARE(multipliers, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s,
                                           u"10"_s, u"20"_s, u"30"_s, u"40"_s, u"50"_s, u"60"_s, u"70"_s, u"80"_s,
                                           u"90"_s, u"100"_s}));
        QVERIFY(!directoryShown);
        // Escape leaves the dialog not accepted.
        QVERIFY(!tb::NukeDialog().blnOK);
    }

    // The dialog's checks, in their order; a failed check keeps it open.
    void nukeDialogChecks_data() {
        QTest::addColumn<bool>("unnuke");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("reason");
        // Every row's dialog offers "Rel" through SetDirname.
        QTest::addColumn<QString>("directory"); // null: as offered ("Rel")
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");   // empty: none
        QTest::addColumn<bool>("ok");
        QTest::newRow("nuke: nothing typed") << false << QString() << QString() << QString() << u"yes"_s
                                             << u"Please select/enter a multiplier first. "_s << false;
        QTest::newRow("nuke: no reason") << false << u"2"_s << QString() << QString() << u"yes"_s
                                         << u"Please enter a reason first. "_s << false;
        // A reason of one blank counts as given.
        QTest::newRow("nuke: reason of one blank") << false << u"2"_s << u" "_s << QString() << u"yes"_s << QString()
                                                   << true;
        // A multiplier typed that is not in the list is accepted, here by Enter.
        QTest::newRow("nuke: multiplier not in the list") << false << u"15"_s << u"r"_s << QString() << u"enter"_s
                                                          << QString() << true;
        QTest::newRow("nuke: Esc") << false << u"2"_s << u"r"_s << QString() << u"esc"_s << QString() << false;
        QTest::newRow("nuke: No") << false << u"2"_s << u"r"_s << QString() << u"no"_s << QString() << false;
        QTest::newRow("nuke: close box") << false << u"2"_s << u"r"_s << QString() << u"close"_s << QString() << false;
        // An empty, non-null directory clears the offered "Rel" and is refused.
        QTest::newRow("unnuke: no directory") << true << QString() << u"r"_s << u""_s << u"yes"_s
                                              << u"Please enter a directory first (without NUKE prefix). "_s << false;
        QTest::newRow("unnuke: no reason") << true << QString() << QString() << QString() << u"yes"_s
                                           << u"Please enter a reason first. "_s << false;
        QTest::newRow("unnuke: no multiplier needed") << true << QString() << u"r"_s << QString() << u"enter"_s
                                                      << QString() << true;
    }
    void nukeDialogChecks() {
        QFETCH(bool, unnuke);
        QFETCH(QString, multiplier);
        QFETCH(QString, reason);
        QFETCH(QString, directory);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        // ScriptedInteraction records message boxes for this test only; no session is opened.
        tbtest::ScriptedInteraction ui;
        tb::frmNuke& d = tb::NukeDialog();
        // Set before exec, because the static flag decides the dialog's form.
        tb::frmNuke::blnUnnuke = unnuke;
        d.SetTitle(u"T"_s);
        d.SetDirname(u"Rel"_s);
        bool stayedOpen = false;
        // If a check keeps the dialog open, the handler clicks No so exec returns and the test can
        // go on.
        WhenModal step(u"frmNuke"_s, [&](QWidget* w) {
            answerNuke(w, multiplier, reason, answer, directory);
            stayedOpen = w->isVisible();
            if (stayedOpen)
                QTest::mouseClick(d.cmdNo, Qt::LeftButton);
        });
        // The dialog is run modally without a session; the checks look only at its own state.
        d.exec();
        QCOMPARE(step.seen, 1);
        // The dialog stays open exactly when a message is expected.
        QCOMPARE(stayedOpen, !message.isEmpty());
        QCOMPARE(ui.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(ui.messages[0].text, message);
            // Every refusal is an information box titled "Insufficient Input".
            QCOMPARE(ui.messages[0].title, u"Insufficient Input"_s);
            QCOMPARE(ui.messages[0].icon, tb::MsgIcon::Information);
        }
        QCOMPARE(d.blnOK, ok);
        if (ok) {
            QCOMPARE(d.txtNukeReason->text(), reason); // nothing trimmed
            if (!unnuke)
                QCOMPARE(d.cboNukeMultiplier->currentText(), multiplier);
        }
        // Unload clears blnOK, but the static blnUnnuke keeps its value until init() resets it.
        d.Unload();
        QVERIFY(!d.blnOK);
        QCOMPARE(tb::frmNuke::blnUnnuke, unnuke);
    }

    // A reason with a control character (pasted: it cannot be typed) would
    // break the command line: refused in the dialog.
    void reasonWithControlCharacter() {
        tbtest::ScriptedInteraction ui;
        tb::frmNuke& d = tb::NukeDialog();
        tb::frmNuke::blnUnnuke = false;
        d.SetTitle(u"Nuke Directory"_s);
        d.SetDirname(u"Rel"_s);
        // BEL can only get in by pasting, so the reason is put on the clipboard.
        QApplication::clipboard()->setText(u"bad\u0007sample"_s);
        WhenModal step(u"frmNuke"_s, [&](QWidget* w) {
            QTest::keyClicks(d.cboNukeMultiplier->lineEdit(), u"2"_s);
            d.txtNukeReason->setFocus();
            // Ctrl+V pastes into the focused reason box; the text below confirms it arrived whole.
            QTest::keyClick(d.txtNukeReason, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(d.txtNukeReason->text(), u"bad\u0007sample"_s);
            QTest::mouseClick(d.cmdYes, Qt::LeftButton);
            // Yes is refused, and the dialog stays open until No ends it.
            QVERIFY(w->isVisible());
            QTest::mouseClick(d.cmdNo, Qt::LeftButton);
        });
        d.exec();
        QCOMPARE(step.seen, 1);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, u"The reason may not contain control characters."_s);
        QCOMPARE(ui.messages[0].title, u"Insufficient Input"_s);
        QVERIFY(!d.blnOK);
        d.Unload();
    }

    // The multiplier (one word, a whole number) and the unnuke directory (one
    // word), pasted into the dialog: refused before anything is sent.
    void nukeValues_data() {
        QTest::addColumn<bool>("unnuke");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message"); // empty: accepted
        // A blank and a control character get the same text; a letter or a minus sign gets the
        // whole-number text.
        const QString multiplierWord = u"The multiplier may not contain blanks or control characters."_s;
        const QString directoryWord = u"The directory may not contain blanks or control characters."_s;
        QTest::newRow("multiplier 15") << false << u"15"_s << QString();
        QTest::newRow("multiplier with a blank") << false << u"3 3"_s << multiplierWord;
        QTest::newRow("multiplier with a letter") << false << u"3x"_s << u"The multiplier must be a whole number."_s;
        QTest::newRow("multiplier with a control character") << false << u"3\u0007"_s << multiplierWord;
        // A line break followed by another command must be refused, never sent as a second line.
        QTest::newRow("multiplier with a line break") << false << u"3\r\nSITE WIPE -R /"_s << multiplierWord;
        QTest::newRow("negative multiplier") << false << u"-3"_s << u"The multiplier must be a whole number."_s;
        // Letters, digits, '.' and '-' make an acceptable directory.
        QTest::newRow("directory of letters and digits") << true << u"Old.Release-2004"_s << QString();
        QTest::newRow("directory with a blank") << true << u"Old Release"_s << directoryWord;
        QTest::newRow("directory with a control character") << true << u"Old\u001bRelease"_s << directoryWord;
        QTest::newRow("directory with a line break") << true << u"Rel\r\nSITE WIPE -R /"_s << directoryWord;
    }
    void nukeValues() {
        QFETCH(bool, unnuke);
        QFETCH(QString, value);
        QFETCH(QString, message);
        tbtest::ScriptedInteraction ui;
        tb::frmNuke& d = tb::NukeDialog();
        tb::frmNuke::blnUnnuke = unnuke;
        d.SetTitle(u"T"_s);
        d.SetDirname(u"Rel"_s);
        // Pasting sets the value exactly as given, control characters and line breaks included.
        QApplication::clipboard()->setText(value);
        QString pasted;
        WhenModal step(u"frmNuke"_s, [&](QWidget*) {
            // The multiplier's box in the nuke form, the directory box in the unnuke form.
            QLineEdit* box = unnuke ? d.txtDirectory : d.cboNukeMultiplier->lineEdit();
            box->setFocus();
            // Select all first, so the paste replaces the offered text instead of adding to it.
            box->selectAll();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            pasted = box->text();
            QTest::keyClicks(d.txtNukeReason, u"why"_s);
            QTest::mouseClick(d.cmdYes, Qt::LeftButton);
            // A refused value keeps the dialog open; No then ends exec.
            if (d.isVisible())
                QTest::mouseClick(d.cmdNo, Qt::LeftButton);
        });
        d.exec();
        QCOMPARE(step.seen, 1);
        // The box took the value unchanged, so any refusal comes from the dialog's checks at Yes,
        // not from the box.
        QCOMPARE(pasted, value);
        QCOMPARE(d.blnOK, message.isEmpty());
        QCOMPARE(ui.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(ui.messages[0].text, message);
            QCOMPARE(ui.messages[0].title, u"Insufficient Input"_s);
        }
        d.Unload();
    }

    // Header clicks sort and mark the column; the header row is then
    // current, and nothing acts on it.
    void headerSortAndHeaderRow() {
        QVERIFY(openSession());
        // The expected order is computed from the names now listed, compared without regard to
        // case.
        const auto sorted = [](Qt::SortOrder order) {
            QStringList expected = BrowserNames();
            // A stable sort keeps equal names in their listed order, which the grid's order must
            // match.
            std::stable_sort(expected.begin(), expected.end(), [order](const QString& a, const QString& b) {
                const int c = a.compare(b, Qt::CaseInsensitive);
                return order == Qt::AscendingOrder ? c < 0 : c > 0;
            });
            return expected;
        };
        clickHeader(2);
        // An ascending sort puts "> " before the header text, and the header row becomes current.
        QCOMPARE(grid()->textMatrix(0, 2), u"> File Name"_s);
        QCOMPARE(BrowserNames(), sorted(Qt::AscendingOrder));
        QCOMPARE(grid()->row(), 0);
        clickHeader(2);
        // A second click on the same column sorts descending and shows "< ".
        QCOMPARE(grid()->textMatrix(0, 2), u"< File Name"_s);
        QCOMPARE(BrowserNames(), sorted(Qt::DescendingOrder));
        clickHeader(4);
        // Sorting another column takes the marker off the previous one.
        QCOMPARE(grid()->textMatrix(0, 2), u"File Name"_s);
        QCOMPARE(grid()->textMatrix(0, 4), u"> Date"_s);
        QCOMPARE(page().SortColumn, 4);
        // The memory now holds column 4, with order 1 for ascending.
        QCOMPARE(page().SortOrder, 1);

        // The header row current: a double-click below the rows, a right
        // click on the header and the commands themselves do nothing.
        const int mark = int(fx->emulator.commandLog().size());
        // A Delete is queued; menus must stay empty, so it is never taken.
        fx->ui->menuChoices.push_back(Delete);
        QHeaderView* header = grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::RightButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                           QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        QCOMPARE(grid()->row(), 0);
        // Called directly with the header row current, each command does nothing: no box, no
        // command.
        page().NukeSelectedDir();
        page().UnNukeSelectedDir();
        page().WipeSelectedDir();
        page().DeleteDirectory();
        page().RescanSFV();
        page().lvwListing_DblClick();
        QVERIFY(fx->ui->menus.isEmpty());
        QVERIFY(fx->ui->messages.isEmpty());
        QVERIFY2(sentSince(*fx, mark).isEmpty(), qPrintable(sentSince(*fx, mark).join(u'|')));

        // A new listing keeps the memory: the same column now sorts descending.
        RefreshFTPDir();
        // The new listing shows no marker, but the memory of column 4 ascending remains.
        QCOMPARE(grid()->textMatrix(0, 4), u"Date"_s);
        // The same column clicked again therefore sorts descending at once.
        clickHeader(4);
        QCOMPARE(grid()->textMatrix(0, 4), u"< Date"_s);
    }

    // An empty listing: nothing to double-click, no menu, no command.
    void emptyListing() {
        QVERIFY(openSession());
        // Rebuilds the grid with the header row only.
        CreateFlexGridBrowser();
        QCOMPARE(grid()->rows(), 1);
        const int mark = int(fx->emulator.commandLog().size());
        fx->ui->menuChoices.push_back(Wipe);
        // A point near the bottom of the viewport, where no data row lies.
        const QPoint below(grid()->viewport()->width() / 2, grid()->viewport()->height() - 5);
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, below);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, below);
        QVERIFY(fx->ui->menus.isEmpty());
        // Neither click sends anything or opens a menu.
        QVERIFY(sentSince(*fx, mark).isEmpty());
        QVERIFY(fx->ui->messages.isEmpty());
    }

    // Without a session, header clicks and the menu are not offered.
    void nothingWithoutSession() {
        tbtest::ScriptedInteraction ui;
        CreateFlexGridBrowser();
        // Columns 0 to 2: folder flag "0", an empty cell, and the name x.sfv.
        grid()->appendRow({{u"0"}, {}, {u"x.sfv"}});
        page().show();
        QVERIFY(QTest::qWaitForWindowExposed(&page()));
        ui.menuChoices.push_back(Rescan);
        // No session is open, so the right click opens no menu and the queued Rescan is never
        // taken.
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, BrowserCellPoint(1));
        clickHeader(2);
        QVERIFY(ui.menus.isEmpty());
        // The header click sorts nothing and sets no marker.
        QCOMPARE(grid()->textMatrix(0, 2), u"File Name"_s);
        // Rebuilt again so the added row does not reach later tests.
        CreateFlexGridBrowser();
    }

    // The sort helper on its own: order, marker and memory.
    void sortHelper() {
        tb::FlexGrid g;
        g.setCols(2);
        // One fixed header row and two columns, with no page and no session.
        g.setRows(1);
        g.setFixedRows(1);
        g.setTextMatrix(0, 0, u"N"_s);
        g.setTextMatrix(0, 1, u"T"_s);
        for (const char* n : {"10", "9", "b", "A", "100"})
            g.appendRow({{QString::fromLatin1(n)}, {u"x"}});
        int column = 0, order = 0;
        // The memory starts at column 0, order 0. Numbers sort by value before letters, and
        // letters ignore case: 10, 9, b, A, 100 become 9, 10, 100, A, b.
        tb::SortGridByColumn(g, 0, column, order);
        QStringList values;
        for (int r = 1; r < g.rows(); ++r)
            values << g.textMatrix(r, 0);
        QCOMPARE(values, (QStringList{u"9"_s, u"10"_s, u"100"_s, u"A"_s, u"b"_s}));
        QCOMPARE(g.textMatrix(0, 0), u"> N"_s);
        // Column 0 was also the memory's start: the first sort is still ascending.
        QCOMPARE(order, 1);
        // Same column again: descending, so "b" comes first.
        tb::SortGridByColumn(g, 0, column, order);
        QCOMPARE(g.textMatrix(0, 0), u"< N"_s);
        QCOMPARE(g.textMatrix(1, 0), u"b"_s);
        // A third click sorts ascending again.
        tb::SortGridByColumn(g, 0, column, order);
        QCOMPARE(g.textMatrix(0, 0), u"> N"_s);
        // An out-of-range column changes nothing, not even the remembered column.
        tb::SortGridByColumn(g, 7, column, order); // no such column
        QCOMPARE(column, 0);
    }
};

// QTEST_MAIN creates the application and runs every private slot in order, calling init and
// cleanup around each test. The class's moc file is included below it.
QTEST_MAIN(TstBrowser)
#include "tst_browser.moc"
