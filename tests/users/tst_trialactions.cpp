// The trial list once loaded from the Qorvex emulator: the filters, the date
// shortcuts, header sorting, picking users with the mouse, and deleting or
// moving the picked users with what the server then reports.

#include "core/roundtrip.h"
#include "core/seams.h"
#include "tests/users/trialfixture.h"
#include "siteops/registration.h"
#include "sites/registration.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using tbtest::TrialFixture;
using tbtest::TrialPage;

namespace {

// Each helper asks the page for its user grid anew rather than keeping the pointer.
tb::FlexGrid* grid() {
    return TrialPage().lvwUserList;
}

// The names of the rows a filter left visible, in grid order.
QStringList shownNames() {
    // Grid row 0 is the header, so data rows start at 1. Column 1 holds the user name, and a
    // filter hides a row by setting its height to 0, which is what this loop skips.
    QStringList out;
    for (int r = 1; r < grid()->rows(); ++r)
        if (grid()->rowHeight(r) != 0)
            out.append(grid()->textMatrix(r, 1));
    return out;
}

// Every data row, hidden or not, in grid order; header-sort checks use this so that rows a filter
// hid still count in the order.
QStringList allNames() {
    QStringList out;
    for (int r = 1; r < grid()->rows(); ++r)
        out.append(grid()->textMatrix(r, 1));
    return out;
}

// A user counts as picked when the background of its name cell equals the palette's Highlight
// colour. The grid itself paints no current-row highlight, so this colour can only come from the
// page's own picking.
QStringList highlightedNames() {
    const QColor highlight = grid()->palette().color(QPalette::Highlight);
    QStringList out;
    for (int r = 1; r < grid()->rows(); ++r)
        if (grid()->cellBackColor(r, 1) == highlight)
            out.append(grid()->textMatrix(r, 1));
    return out;
}

// Where the view draws the cell of that user in that column.
QPoint cellPoint(const QString& name, int col) {
    // Searches the model rows by the text in column 1 instead of by grid row, so the point is
    // found whatever order a header sort left.
    tb::FlexGrid* g = grid();
    // Refreshed first so the model and the view's geometry match the grid's current contents
    // before a rectangle is read.
    g->refresh();
    const QAbstractItemModel* m = g->model();
    for (int v = 0; v < m->rowCount(); ++v)
        if (m->index(v, 1).data().toString() == name)
            return g->visualRect(m->index(v, col)).center();
    // An unknown or missing name gives a warning and an empty point, so a test with a wrong name
    // shows why its later checks fail.
    qWarning("no shown row for %s", qPrintable(name));
    return {};
}

// Defaults to a plain left click; the Ctrl, Shift and right-button cases in picking pass the other
// arguments.
void clickCell(const QString& name, int col, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid()->viewport(), button, modifiers, cellPoint(name, col));
}

void clickHeader(int col) {
    QHeaderView* header = grid()->horizontalHeader();
    // The point is in the header viewport's coordinates: the section's start plus half its width,
    // at mid-height. For a 100-pixel section starting at 200 that is x = 250.
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void click(QWidget* w) {
    // A left click at the widget's centre, as on a button or radio button.
    QTest::mouseClick(w, Qt::LeftButton);
}

void setBox(const char* name, const QString& text) {
    // The box is found by object name anywhere under the page; QVERIFY2 returns only from this
    // helper, so the calling test goes on after recording the failure.
    auto* box = TrialPage().findChild<QLineEdit*>(QLatin1String(name));
    QVERIFY2(box, name);
    // Cleared first so the typed text replaces whatever the box held; keyClicks then types it key
    // by key, as a user would.
    box->clear();
    QTest::keyClicks(box, text);
}

void clearBoxes() {
    // Only the line edits inside the filter frame are cleared, so the date box and others
    // elsewhere keep their text.
    for (QLineEdit* box : TrialPage().fraFilters->findChildren<QLineEdit*>())
        box->clear();
}

void chooseDestination(const QString& group) {
    QListWidget* list = TrialPage().lstAvailablePublicGroups;
    // The group must match exactly. The click at the item's centre, followed by the selection
    // check, gives the move action the destination it insists on.
    const QList<QListWidgetItem*> found = list->findItems(group, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    QVERIFY(found.first()->isSelected());
}

// Builds the SITE USER look-ups that a reload sends for the listed users; the expectations in
// deleteAndMove append them after SITE GINFO Trial.
QStringList lookups(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << u"SITE USER "_s + n;
    return out;
}

} // namespace

// Each slot opens the trial page against the emulator through TrialFixture, acts on it with mouse
// and keyboard, and checks the grid, the message boxes the scripted interaction recorded and the
// commands sent since a mark.
class TstTrialActions : public QObject {
    Q_OBJECT

private slots:
    // Registers the page libraries once, before any case runs.
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    // Console, pages and clock are reset before every case so that nothing one case leaves, such
    // as a fixed date, reaches the next.
    void init() {
        tbtest::ResetConsole();
        tbtest::ResetPages();
        tb::SetClock({});
    }
    // Clears the clock again, so a fixed date set by dateShortcuts ends with that case even when
    // it fails.
    void cleanup() { tb::SetClock({}); }

    // Each case: the boxes, then the rows still shown (amy: up 0, down 55,
    // nukes 0, added 2004-01-15; mo: up 7, added UNKNOWN; Zed: up 120,
    // nukes 2, added 2005-03-02) and the box shown, if any.
    void filters_data() {
        // Each entry in boxes reads "objectName=value"; filters splits it at the first '='.
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message");
        const QStringList all{u"amy"_s, u"mo"_s, u"Zed"_s};
        QTest::newRow("all boxes empty") << QStringList{} << all << QString();
        // Bounds are inclusive: from 7 keeps mo, whose upload is exactly 7, and Zed at 120.
        QTest::newRow("upload from") << QStringList{u"txtUploadFrom=7"_s} << QStringList{u"mo"_s, u"Zed"_s}
                                     << QString();
        // To 7 keeps amy at 0 and mo at 7.
        QTest::newRow("upload to") << QStringList{u"txtUploadTo=7"_s} << QStringList{u"amy"_s, u"mo"_s} << QString();
        // Only amy has a download above 0, so from 1 leaves her alone; to 0 keeps the other two.
        QTest::newRow("download from") << QStringList{u"txtDownloadFrom=1"_s} << QStringList{u"amy"_s} << QString();
        QTest::newRow("download to") << QStringList{u"txtDownloadTo=0"_s} << QStringList{u"mo"_s, u"Zed"_s}
                                     << QString();
        QTest::newRow("nukes from") << QStringList{u"txtNukesFrom=1"_s} << QStringList{u"Zed"_s} << QString();
        QTest::newRow("nukes to") << QStringList{u"txtNukesTo=0"_s} << QStringList{u"amy"_s, u"mo"_s} << QString();
        // A lower bound above the upper one leaves no row and raises no warning.
        QTest::newRow("from above to") << QStringList{u"txtUploadFrom=100"_s, u"txtUploadTo=50"_s} << QStringList{}
                                       << QString();
        // amy's upload counts as 0: from 0 keeps her and from 1 drops her.
        QTest::newRow("empty cell against from 0") << QStringList{u"txtUploadFrom=0"_s} << all << QString();
        QTest::newRow("empty cell against from 1") << QStringList{u"txtUploadFrom=1"_s}
                                                   << QStringList{u"mo"_s, u"Zed"_s} << QString();
        // 6.5 rounds to 6, so to 6.5 drops mo at 7 and keeps only amy at 0.
        QTest::newRow("box rounded half to even") << QStringList{u"txtUploadTo=6.5"_s} << QStringList{u"amy"_s}
                                                  << QString();
        // Upload from 1 leaves mo and Zed; nukes to 0 then drops Zed with 2, leaving mo.
        QTest::newRow("filters combine") << QStringList{u"txtUploadFrom=1"_s, u"txtNukesTo=0"_s}
                                         << QStringList{u"mo"_s} << QString();
        // One bad box cancels the whole apply: every row of the fresh load stays shown, even
        // though the upload box alone would have hidden amy.
        QTest::newRow("box that is not a number")
            << QStringList{u"txtUploadFrom=1"_s, u"txtNukesTo=two"_s} << all
            << u"Please enter numbers in the filter boxes."_s;
        // The date keeps rows added on or after it: Zed, added 2005-03-02, stays; amy, added
        // earlier, and mo, whose date is UNKNOWN, go.
        QTest::newRow("date keeps later rows") << QStringList{u"txtDateAdded=2004-06-01"_s} << QStringList{u"Zed"_s}
                                               << QString();
        // The day itself is included, so amy, added 2004-01-15, stays.
        QTest::newRow("date on the day") << QStringList{u"txtDateAdded=2004-01-15"_s}
                                         << QStringList{u"amy"_s, u"Zed"_s} << QString();
        // '/' and '.' are taken as separators just as '-' is.
        QTest::newRow("date with other separators") << QStringList{u"txtDateAdded=2004/01.15"_s}
                                                    << QStringList{u"amy"_s, u"Zed"_s} << QString();
        // An impossible day gives no warning but leaves no row shown.
        QTest::newRow("30 February") << QStringList{u"txtDateAdded=2004-02-30"_s} << QStringList{} << QString();
        // Month 13 warns, yet nukes to 0 is still applied (Zed with 2 goes) while the date is not
        // (mo, with UNKNOWN, stays).
        QTest::newRow("month 13: warning, amounts still applied")
            << QStringList{u"txtNukesTo=0"_s, u"txtDateAdded=2005-13-01"_s} << QStringList{u"amy"_s, u"mo"_s}
            << u"Invalid date format (YYYY-MM-DD)"_s;
    }
    // Fills the boxes from one data row, applies, and checks the shown rows and the message, then
    // checks that empty boxes bring every row back.
    void filters() {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        clearBoxes();
        for (const QString& b : boxes)
            setBox(b.section(u'=', 0, 0).toLatin1().constData(), b.section(u'=', 1));
        // The mark is taken after typing, so only what Apply sends is counted; filtering must send
        // nothing to the server.
        const qsizetype mark = fx.mark();
        click(TrialPage().cmdApplyFilter);
        QCOMPARE(shownNames(), shown);
        QCOMPARE(fx.sentSince(mark), QStringList{});
        // At most one box: none when message is empty, otherwise exactly one, titled "Invalid
        // input" with the exclamation icon.
        QCOMPARE(fx.ui->messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(fx.ui->messages[0].text, message);
            QCOMPARE(fx.ui->messages[0].title, u"Invalid input"_s);
            QCOMPARE(fx.ui->messages[0].icon, tb::MsgIcon::Exclamation);
        }
        // A later apply with empty boxes shows every row again.
        clearBoxes();
        click(TrialPage().cmdApplyFilter);
        QCOMPARE(shownNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
    }

    // A box that is not a number leaves the rows as the last apply left them.
    void badBoxKeepsRows() {
        // From 100 first leaves only Zed at 120; the bad "x" that follows must keep that state and
        // raise exactly one box.
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        clearBoxes();
        setBox("txtUploadFrom", u"100"_s);
        click(TrialPage().cmdApplyFilter);
        QCOMPARE(shownNames(), QStringList{u"Zed"_s});
        setBox("txtUploadFrom", u"x"_s);
        click(TrialPage().cmdApplyFilter);
        QCOMPARE(shownNames(), QStringList{u"Zed"_s});
        QCOMPARE(fx.ui->messages.size(), 1);
    }

    // A month back from the 31st is the last day of the shorter month.
    void dateShortcuts_data() {
        // A worked case: 31 March 2023 less one month would be 31 February, which does not exist,
        // so the box shows 2023-02-28; in 2024 it is the 29th. 15 January less two months crosses
        // into the year before, giving 2023-11-15.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("date");
        QTest::newRow("31 March, one month, not a leap year") << QDate(2023, 3, 31) << 1 << u"2023-02-28"_s;
        QTest::newRow("31 March, one month, leap year") << QDate(2024, 3, 31) << 1 << u"2024-02-29"_s;
        QTest::newRow("30 April, two months, leap year") << QDate(2024, 4, 30) << 2 << u"2024-02-29"_s;
        QTest::newRow("15 January, two months") << QDate(2024, 1, 15) << 2 << u"2023-11-15"_s;
    }
    void dateShortcuts() {
        QFETCH(QDate, today);
        QFETCH(int, months);
        QFETCH(QString, date);
        // No fixture or emulator is opened: the shortcuts need only the page and the fixed clock.
        tbtest::TempHome home;
        tbtest::ScriptedInteraction ui;
        // The lambda holds its own copy of today, so the clock keeps giving noon on that date for
        // the whole case.
        tb::SetClock([today] { return QDateTime(today, QTime(12, 0)); });
        tb::frmTrialManagement& p = TrialPage();
        p.show();
        // Cleared so the compared text can come only from the radio-button click.
        p.txtDateAdded->clear();
        // One month takes the one-month button and any other value the two-month one; the data
        // uses only 1 and 2.
        click(months == 1 ? p.optAdded1Month : p.optAdded2Months);
        QCOMPARE(p.txtDateAdded->text(), date);
        // Typing in the box chooses the own date.
        QTest::keyClick(p.txtDateAdded, Qt::Key_End);
        // A single End key press in the box counts as typing and checks the specific-date option;
        // the box holds at most ten characters, the length of YYYY-MM-DD.
        QVERIFY(p.optAddedSpecificDate->isChecked());
        QCOMPARE(p.txtDateAdded->maxLength(), 10);
    }

    // Header clicks: ascending first, then descending on the same column,
    // ascending on another; the marker moves; heights and highlights go
    // along with their rows.
    void headerSort() {
        // Sorts, with one row picked and two hidden, and checks that heights, highlights, header
        // markers and the later questions follow the users rather than the grid positions.
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        // Column 0 and order 0 are set before the load, so the first click on column 1 must sort
        // it ascending.
        p.SortColumn = 0;
        p.SortOrder = 0;
        fx.load();
        // amy is picked and then hidden with the nukes filter (amy 0, mo none, Zed 2), so every
        // later check concerns a row that is both picked and hidden.
        clickCell(u"amy"_s, 1);
        QCOMPARE(highlightedNames(), QStringList{u"amy"_s});
        clearBoxes();
        setBox("txtNukesFrom", u"1"_s);
        click(p.cmdApplyFilter); // hides amy and mo
        clearBoxes();

        // Ascending puts amy, mo, Zed, so the compare ignores case: by raw character codes 'Z'
        // comes before 'a' and would put Zed first. The header gains "> " for ascending and "< "
        // for descending.
        clickHeader(1);
        QCOMPARE(allNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
        QCOMPARE(grid()->textMatrix(0, 1), u"> User"_s);
        clickHeader(1);
        QCOMPARE(allNames(), (QStringList{u"Zed"_s, u"mo"_s, u"amy"_s}));
        QCOMPARE(grid()->textMatrix(0, 1), u"< User"_s);
        // After the reverse sort the filter still shows only Zed, amy is still picked, and her
        // zero height has moved with her to row 3.
        QCOMPARE(shownNames(), QStringList{u"Zed"_s});
        QCOMPARE(highlightedNames(), QStringList{u"amy"_s});
        QCOMPARE(grid()->rowHeight(3), 0); // amy, at the end now
        // A click on another column sorts it ascending and takes the marker off column 1. Uploads
        // 0, 7 and 120 give amy, mo, Zed; SortOrder 1 stands for ascending here.
        clickHeader(4);
        QCOMPARE(allNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
        QCOMPARE(grid()->textMatrix(0, 1), u"User"_s);
        QCOMPARE(grid()->textMatrix(0, 4), u"> Upload"_s);
        QCOMPARE(p.SortColumn, 4);
        QCOMPARE(p.SortOrder, 1);
        QCOMPARE(highlightedNames(), QStringList{u"amy"_s});
        QCOMPARE(grid()->rowHeight(1), 0);
        QCOMPARE(grid()->textMatrix(1, 0), u"2"_s); // the reply-order number travels too

        // After a header click the highlighted user is still the one picked.
        const qsizetype mark = fx.mark();
        fx.ui->answers.push_back(tb::MsgResult::No);
        click(p.cmdDeluser);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, u"Are you sure to delete all selected users ?\r\nUsers: amy\r\n"
                                          u"1 user(s) selected, 1 of them hidden by the filters."_s);
        // Move checks for a destination before asking, so one is chosen first.
        chooseDestination(u"Users"_s);
        fx.ui->answers.push_back(tb::MsgResult::No);
        click(p.cmdRemoveTrial);
        QCOMPARE(fx.ui->messages.size(), 2);
        QCOMPARE(fx.ui->messages[1].text, u"Are you sure to remove all selected users from the Trial group and move "
                                          u"them to the selected group ?\r\nUsers: amy\r\nFrom group Trial to group Users"
                                          u"\r\n1 user(s) selected, 1 of them hidden by the filters."_s);
        QCOMPARE(fx.sentSince(mark), QStringList{});

        // A new load brings no marker, and the next click on the column
        // sorted last sorts it the other way.
        fx.load();
        // SortColumn and SortOrder outlive the reload, so the same column last sorted ascending
        // now flips to "<".
        QCOMPARE(grid()->textMatrix(0, 4), u"Upload"_s);
        clickHeader(4);
        QCOMPARE(grid()->textMatrix(0, 4), u"< Upload"_s);
    }

    // Clicks on user names pick users; a click elsewhere clears them.
    void picking() {
        // Picking is by the name column only, with Ctrl toggling, Shift spanning from the current
        // row, and a left click on another column clearing every pick.
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        clickCell(u"mo"_s, 1);
        QCOMPARE(highlightedNames(), QStringList{u"mo"_s});
        // The whole row, in the palette's highlight colours.
        const int moRow = allNames().indexOf(u"mo"_s) + 1;
        // Checking column 6 for the back colour and column 3 for the text colour shows the whole
        // row is painted, not just the name cell.
        QCOMPARE(grid()->cellBackColor(moRow, 6), grid()->palette().color(QPalette::Highlight));
        QCOMPARE(grid()->cellForeColor(moRow, 3), grid()->palette().color(QPalette::HighlightedText));
        clickCell(u"amy"_s, 1);
        QCOMPARE(highlightedNames(), QStringList{u"amy"_s}); // a plain click leaves one
        // Ctrl adds a user without dropping amy, and a second Ctrl click on the same user removes
        // it again.
        clickCell(u"Zed"_s, 1, Qt::ControlModifier);
        QCOMPARE(highlightedNames(), (QStringList{u"amy"_s, u"Zed"_s}));
        clickCell(u"amy"_s, 1, Qt::ControlModifier);
        QCOMPARE(highlightedNames(), QStringList{u"Zed"_s});
        clickCell(u"amy"_s, 1, Qt::ControlModifier);
        QCOMPARE(highlightedNames(), (QStringList{u"amy"_s, u"Zed"_s}));
        // A right click picks nothing and clears nothing.
        clickCell(u"mo"_s, 2, {}, Qt::RightButton);
        QCOMPARE(highlightedNames(), (QStringList{u"amy"_s, u"Zed"_s}));
        // A plain left click outside the name column clears every pick.
        clickCell(u"mo"_s, 3);
        QCOMPARE(highlightedNames(), QStringList{});

        // Shift stretches from the current row and keeps earlier picks.
        clickCell(u"Zed"_s, 1);
        // The Ctrl click makes amy the current row, so the Shift click spans amy to mo (rows 1 to
        // 2) and keeps Zed from before.
        clickCell(u"amy"_s, 1, Qt::ControlModifier); // amy is current now
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellPoint(u"mo"_s, 1));
        QCOMPARE(highlightedNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
        // From Zed, a Shift click on amy spans back over mo, picking all three.
        clickCell(u"Zed"_s, 1);
        clickCell(u"amy"_s, 1, Qt::ShiftModifier);
        QCOMPARE(highlightedNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
        QCOMPARE(grid()->highLight(), tb::FlexGrid::HighlightNever);
    }

    // The checks of both actions: the box, no question, nothing sent (no
    // reload either). A current row that is not highlighted picks no one.
    void actionWarnings_data() {
        // With "cell" in after, a click on mo's column 3 follows the click on amy's name, leaving
        // mo's row current while nothing is picked.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("destination");
        QTest::addColumn<QString>("after"); // what follows the click on amy's name
        QTest::addColumn<QString>("message");
        const QString noUser = u"Please select at least 1 user !"_s;
        // amy is picked but no destination is chosen, so move stops at the destination check.
        QTest::newRow("move without destination") << u"move"_s << false << QString()
                                                  << u"Please select a destination group first !"_s;
        QTest::newRow("delete with a current row not highlighted") << u"delete"_s << false << u"cell"_s << noUser;
        QTest::newRow("move with a current row not highlighted") << u"move"_s << true << u"cell"_s << noUser;
    }
    void actionWarnings() {
        QFETCH(QString, action);
        QFETCH(bool, destination);
        QFETCH(QString, after);
        QFETCH(QString, message);
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        clickCell(u"amy"_s, 1);
        if (after == u"cell"_s) {
            clickCell(u"mo"_s, 3); // mo's row current, every highlight gone
            QCOMPARE(highlightedNames(), QStringList{});
            // grid()->row() is the current row, which stays on mo after the picks are cleared.
            QCOMPARE(grid()->textMatrix(grid()->row(), 1), u"mo"_s);
        }
        // The destination list is emptied first so that only the destination column decides
        // whether one is chosen.
        TrialPage().lstAvailablePublicGroups->clearSelection();
        if (destination)
            chooseDestination(u"Users"_s);
        const qsizetype mark = fx.mark();
        // Every case must end in one Ok-only exclamation box titled "Invalid input", with nothing
        // sent.
        click(action == u"move"_s ? TrialPage().cmdRemoveTrial : TrialPage().cmdDeluser);
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, message);
        QCOMPARE(fx.ui->messages[0].title, u"Invalid input"_s);
        QCOMPARE(fx.ui->messages[0].icon, tb::MsgIcon::Exclamation);
        QCOMPARE(fx.ui->messages[0].buttons, tb::MsgButtons::Ok);
    }

    // Right after Get Users the first row is shown highlighted, and it is
    // the user Move takes; a row not picked is never drawn as picked.
    void moveRightAfterGetUsers() {
        // Without any click after the load, row 1 (amy) is drawn as picked and move takes exactly
        // her.
        TrialFixture fx;
        QVERIFY(fx.open());
        fx.load();
        QCOMPARE(allNames(), (QStringList{u"amy"_s, u"mo"_s, u"Zed"_s}));
        QCOMPARE(highlightedNames(), QStringList{u"amy"_s});
        QCOMPARE(grid()->cellBackColor(1, 6), grid()->palette().color(QPalette::Highlight));
        // The grid paints no highlight of its own on its current row.
        QCOMPARE(grid()->highLight(), tb::FlexGrid::HighlightNever);
        chooseDestination(u"Users"_s);
        // Yes is queued before the click, so the confirmation is answered and the move goes ahead.
        fx.ui->answers.push_back(tb::MsgResult::Yes);
        const qsizetype mark = fx.mark();
        click(TrialPage().cmdRemoveTrial);
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, u"Are you sure to remove all selected users from the Trial group and move "
                                          u"them to the selected group ?\r\nUsers: amy\r\n"
                                          u"From group Trial to group Users"_s);
        // The reload sends only SITE GINFO and SITE USER, so the CHGRP commands here all come from
        // the move; each must name amy.
        const QStringList moves = fx.sentSince(mark).filter(u"SITE CHGRP "_s);
        QVERIFY(moves.contains(u"SITE CHGRP amy Users"_s));
        QCOMPARE(moves.filter(u"SITE CHGRP amy "_s), moves); // amy only
    }

    // Moving out of "*** All Users ***" would name it as the group to leave.
    void moveFromAllUsers() {
        // With the "*** All Users ***" entry chosen in the group box, move refuses before any
        // question and sends nothing, though a user and a destination are picked.
        TrialFixture fx;
        tbtest::QorvexEmulator::Options o;
        // The emulator gets only these two groups for this case.
        o.groups = QJsonObject{{u"SiteOps"_s, tbtest::Group(u"ops"_s)}, {u"Users"_s, tbtest::Group(u"all"_s)}};
        QVERIFY(fx.open(o));
        tb::frmTrialManagement& p = TrialPage();
        p.cboListPublicUserGroups->setCurrentIndex(p.cboListPublicUserGroups->findText(u"*** All Users ***"_s));
        fx.load();
        clickCell(u"amy"_s, 1);
        chooseDestination(u"Users"_s);
        const qsizetype mark = fx.mark();
        click(p.cmdRemoveTrial);
        QCOMPARE(fx.sentSince(mark), QStringList{});
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].text, u"Please select a trial group first !"_s);
        QCOMPARE(fx.ui->messages[0].title, u"Invalid input"_s);
    }

    // Move reads each user's groups and sends only the SITE CHGRP (a switch
    // of the membership) that the move needs; the box names every user not
    // moved as asked, and why; the list is loaded again.
    void moveByMembership_data() {
        // meanwhile holds commands sent past the page after the load, so the site's memberships
        // differ from what the page listed; canned maps a command to the reply the emulator gives
        // instead.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("meanwhile"); // sent behind the page's back after the load
        QTest::addColumn<QJsonObject>("canned");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("told"); // empty: no box
        // SITE CHGRP switches one membership, so a user in Trial alone needs two: mo out of Trial,
        // then into Users.
        QTest::newRow("in the trial group only: moved")
            << u"mo"_s << QStringList{} << QJsonObject{}
            << QStringList{u"SITE USER mo"_s, u"SITE CHGRP mo Trial"_s, u"SITE CHGRP mo Users"_s} << QString();
        // mo was put in Users meanwhile, so only the switch out of Trial is sent; a second CHGRP
        // mo Users would take him out of Users again.
        QTest::newRow("in the destination already: only leaves the trial")
            << u"mo"_s << QStringList{u"SITE CHGRP mo Users"_s} << QJsonObject{}
            << QStringList{u"SITE USER mo"_s, u"SITE CHGRP mo Trial"_s}
            << u"mo: taken out of Trial; it was in Users already"_s;
        // The meanwhile command took Zed out of Trial, so only the join to Users is sent.
        QTest::newRow("not in the trial group: only joins")
            << u"Zed"_s << QStringList{u"SITE CHGRP Zed Trial"_s} << QJsonObject{}
            << QStringList{u"SITE USER Zed"_s, u"SITE CHGRP Zed Users"_s} << u"Zed: put in Users; it was not in Trial"_s;
        QTest::newRow("moved already: left as it was")
            << u"Zed"_s << QStringList{u"SITE CHGRP Zed Trial"_s, u"SITE CHGRP Zed Users"_s} << QJsonObject{}
            << QStringList{u"SITE USER Zed"_s} << u"Zed: left as it was; already in Users and not in Trial"_s;
        // A refused look-up stops that user's move before any CHGRP is sent.
        QTest::newRow("its account refused: left as it was")
            << u"amy"_s << QStringList{} << QJsonObject{{u"SITE USER amy"_s, tbtest::Canned({u"550 No access to amy."_s})}}
            << QStringList{u"SITE USER amy"_s}
            << u"amy: left as it was; the site refused SITE USER amy: 550 No access to amy."_s;
        // When leaving Trial is refused, joining Users is not tried.
        QTest::newRow("leaving refused: left as it was")
            << u"mo"_s << QStringList{} << QJsonObject{{u"SITE CHGRP mo Trial"_s, tbtest::Canned({u"550 Not now."_s})}}
            << QStringList{u"SITE USER mo"_s, u"SITE CHGRP mo Trial"_s}
            << u"mo: left as it was; the site refused SITE CHGRP mo Trial: 550 Not now."_s;
    }
    // Each case moves one user to Users and checks the commands, the report box naming what was
    // not done as asked, and the memberships the site then holds.
    void moveByMembership() {
        QFETCH(QString, user);
        QFETCH(QStringList, meanwhile);
        QFETCH(QJsonObject, canned);
        QFETCH(QStringList, sent);
        QFETCH(QString, told);
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        fx.load();
        // Each meanwhile command is sent straight to the site and must be accepted.
        for (const QString& command : meanwhile)
            QVERIFY(SendPrivateCommand(command).accepted());
        // The canned replies begin only after the load, so amy's first look-up succeeds and only
        // the move and the reload meet the refusal.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}, {u"canned"_s, canned}});
        clickCell(user, 1);
        chooseDestination(u"Users"_s);
        // Cleared so message 0 is the confirmation and message 1, when present, is the report.
        fx.ui->messages.clear();
        fx.ui->answers.push_back(tb::MsgResult::Yes);
        const qsizetype mark = fx.mark();
        click(p.cmdRemoveTrial);
        const QStringList after = fx.sentSince(mark);
        // The move's commands come first, and the reload's SITE GINFO Trial follows right after
        // them.
        QCOMPARE(after.mid(0, sent.size()), sent);
        QCOMPARE(after.value(sent.size()), u"SITE GINFO Trial"_s); // the list again
        // A look-up the site refuses is refused again as the list is
        // loaded, which says so in a box of its own.
        const bool lookUpRefused = canned.contains(u"SITE USER "_s + user);
        // One confirmation, plus a report when told is set, plus the reload's own box when the
        // look-up was refused. For the refused account that makes 3.
        QCOMPARE(fx.ui->messages.size(), (told.isEmpty() ? 1 : 2) + (lookUpRefused ? 1 : 0));
        if (!told.isEmpty()) {
            const tb::MessageRequest& box = fx.ui->messages[1];
            QCOMPARE(box.title, u"Remove from Trial"_s);
            QCOMPARE(box.icon, tb::MsgIcon::Exclamation);
            QCOMPARE(box.text, u"These users were not moved as asked:\r\n"_s + told);
        }
        if (lookUpRefused)
            QVERIFY(fx.ui->messages.last().text.startsWith(u"These users are listed without their account"_s));
        // The site holds the user in Users and not in Trial, unless refused.
        fx.emulator.setSwitches(QJsonObject{{u"colour"_s, u"flag"_s}});
        const QString groups = SendPrivateCommand(u"SITE USER "_s + user).reply;
        if (!told.contains(u"refused"_s))
            QVERIFY2(groups.contains(QRegularExpression(u"Groups: Users *\\|"_s)), qPrintable(groups));
    }

    // A refused SITE DELUSER leaves that account and goes on with the next;
    // the box names it with the site's line.
    void deleteRefused() {
        // amy's delete is refused while mo's goes through; both are sent in row order, then the
        // list is loaded again and still holds amy.
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        fx.load();
        fx.emulator.setSwitches(
            QJsonObject{{u"colour"_s, u"flag"_s}, {u"canned"_s, QJsonObject{{u"SITE DELUSER amy"_s, tbtest::Canned({u"550 amy is a group admin."_s})}}}});
        clickCell(u"amy"_s, 1);
        // Ctrl keeps amy picked while adding mo.
        clickCell(u"mo"_s, 1, Qt::ControlModifier);
        fx.ui->messages.clear();
        fx.ui->answers.push_back(tb::MsgResult::Yes);
        const qsizetype mark = fx.mark();
        click(p.cmdDeluser);
        QCOMPARE(fx.sentSince(mark).mid(0, 3),
                 (QStringList{u"SITE DELUSER amy"_s, u"SITE DELUSER mo"_s, u"SITE GINFO Trial"_s}));
        QCOMPARE(fx.ui->messages.size(), 2);
        QCOMPARE(fx.ui->messages[1].title, u"Delete from site"_s);
        QCOMPARE(fx.ui->messages[1].text, u"These users were left as they were:\r\n"
                                          u"amy: the site refused SITE DELUSER amy: 550 amy is a group admin."_s);
        // The reload shows amy, whose delete was refused, and Zed, who was not picked.
        QCOMPARE(allNames(), (QStringList{u"amy"_s, u"Zed"_s}));
    }

    // Yes: the commands in row order, a highlighted row hidden by a filter
    // among them, then the reload shows what the server has left. No:
    // nothing at all.
    void deleteAndMove_data() {
        // sent lists mo's and Zed's commands in row order, though Zed is hidden, then the reload's
        // SITE GINFO and the look-up of amy, the only user left in Trial. With No, nothing is sent
        // and every row stays.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::newRow("delete, yes") << u"delete"_s << true
                                     << (QStringList{u"SITE DELUSER mo"_s, u"SITE DELUSER Zed"_s,
                                                     u"SITE GINFO Trial"_s} +
                                         lookups({u"amy"_s}))
                                     << QStringList{u"amy"_s};
        QTest::newRow("delete, no") << u"delete"_s << false << QStringList{}
                                    << QStringList{u"amy"_s, u"mo"_s, u"Zed"_s};
        QTest::newRow("move, yes") << u"move"_s << true
                                   << (QStringList{u"SITE USER mo"_s, u"SITE CHGRP mo Trial"_s,
                                                   u"SITE CHGRP mo Users"_s, u"SITE USER Zed"_s,
                                                   u"SITE CHGRP Zed Trial"_s, u"SITE CHGRP Zed Users"_s,
                                                   u"SITE GINFO Trial"_s} +
                                       lookups({u"amy"_s}))
                                   << QStringList{u"amy"_s};
        QTest::newRow("move, no") << u"move"_s << false << QStringList{} << QStringList{u"amy"_s, u"mo"_s, u"Zed"_s};
    }
    void deleteAndMove() {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, rowsAfter);
        TrialFixture fx;
        QVERIFY(fx.open());
        tb::frmTrialManagement& p = TrialPage();
        fx.load();
        // mo and Zed are picked and then Zed is hidden with nukes to 0 (his 2 is over it), so the
        // action must still take the hidden pick.
        clickCell(u"mo"_s, 1);
        clickCell(u"Zed"_s, 1, Qt::ControlModifier);
        clearBoxes();
        setBox("txtNukesTo", u"0"_s);
        click(p.cmdApplyFilter); // hides Zed
        QCOMPARE(shownNames(), (QStringList{u"amy"_s, u"mo"_s}));
        if (action == u"move"_s)
            chooseDestination(u"Users"_s);
        fx.ui->answers.push_back(yes ? tb::MsgResult::Yes : tb::MsgResult::No);
        // The log text is read before the click, so only what this action adds is compared later.
        const QString log = tb::LogPanes::instance().logText();
        const qsizetype mark = fx.mark();
        click(action == u"move"_s ? p.cmdRemoveTrial : p.cmdDeluser);
        QCOMPARE(fx.sentSince(mark), sent);
        QCOMPARE(fx.ui->messages.size(), 1);
        const tb::MessageRequest& question = fx.ui->messages[0];
        // The closing line counts both picks and says that one of them, Zed, is hidden.
        const QString hiddenLine = u"\r\n2 user(s) selected, 1 of them hidden by the filters."_s;
        if (action == u"move"_s) {
            QCOMPARE(question.text, u"Are you sure to remove all selected users from the Trial group and move them to "
                                    u"the selected group ?\r\nUsers: mo, Zed\r\nFrom group Trial to group Users"_s +
                                        hiddenLine);
            QCOMPARE(question.title, u"Remove from Trial"_s);
        } else {
            QCOMPARE(question.text, u"Are you sure to delete all selected users ?\r\nUsers: mo, Zed"_s + hiddenLine);
            QCOMPARE(question.title, u"Delete from site"_s);
        }
        QCOMPARE(question.icon, tb::MsgIcon::Question);
        QCOMPARE(question.buttons, tb::MsgButtons::YesNo);
        // After Yes the reload leaves only amy; after No the rows from the first load stay.
        QCOMPARE(allNames(), rowsAfter);
        if (yes) {
            // The actions show in the log pane, the reload does not.
            const QString logged = tb::LogPanes::instance().logText().mid(log.size());
            // The first DELUSER or CHGRP command in sent must appear in the log pane, while no
            // SITE USER or SITE GINFO of the reload or the move's look-ups may.
            QVERIFY(logged.contains(sent.filter(QRegularExpression(u"^SITE (DELUSER|CHGRP) "_s)).value(0)));
            QVERIFY(!logged.contains(u"SITE USER"_s)); // nor the move's look-ups
            QVERIFY(!logged.contains(u"SITE GINFO"_s));
        }
        if (action == u"move"_s && yes) {
            // After a confirmed move the site's own reply for the Users group must name both mo
            // and Zed.
            const QString users = SendPrivateCommand(u"SITE GINFO Users"_s).reply;
            QVERIFY(users.contains(u"|+mo "_s) && users.contains(u"|Zed "_s));
        }
    }
};

// QTEST_MAIN runs every private slot, with init and cleanup around each; the moc include follows
// because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TstTrialActions)
#include "tst_trialactions.moc"
