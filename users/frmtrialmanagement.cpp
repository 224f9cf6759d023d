/*
 * Lists the users of one group (SITE GINFO) or of the whole site (SITE USERS) in a grid, fills
 * each row's added date, adder and nukes from a SITE USER lookup, and lets the operator hide rows
 * by filter, pick rows by colour and delete or move the picked users. GetUsersForGroup sends the
 * list command and hands the reply to one of the two parsers. Each parser calls lookUp per user,
 * which caches the replies in m_userInfo for that load only. ApplyFilter hides rows by giving them
 * height 0. A row counts as picked only by its user cell's highlight colour, which the delete and
 * move actions read through highlightedRows before they reload the list.
 */
#include "users/frmtrialmanagement.h"

#include "core/errors.h"
#include "core/inputcheck.h"
#include "core/listing.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "users/trialactions.h"
#include "users/userparsers.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <cmath>

namespace tb {
namespace {

// The Error number that outOfRange throws; GetUsersForGroup catches any Error, wipes the grid and
// shows the description.
constexpr int kErrSubscriptOutOfRange = 9;
// Bound for a SITE GINFO reply: with n the last line index, n - 17 may be at most 1001, so a reply
// of 1019 lines passes and one of 1020 fails.
constexpr int kMaxGroupEntries = 1001; // entries 0 to 1000
// Bound for a SITE USERS reply: n - 5 may be at most 2001.
constexpr int kMaxAllEntries = 2001;   // entries 0 to 2000
// ShowAllGridRows gives every row this height again; FilterResult hides with 0, and hiddenAmong
// counts the rows of height 0.
constexpr int kShownRowHeight = 240;   // twips; 0 hides a row
const QString kInvalidInput = QStringLiteral("Invalid input");

// Thrown as an Error rather than LookUpNotAnswered, so the load ends with an empty grid instead of
// keeping the old one.
[[noreturn]] void outOfRange() {
    throw Error(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

// A user name as the lists give it: without blanks around and without the
// marks of group administrators ("*") and siteops ("+").
QString cleanName(QStringView field) {
    QString name = field.trimmed().toString();
    // The marks are removed anywhere in the name, not only at its ends: " *bob+ " gives "bob".
    name.remove(u'*');
    name.remove(u'+');
    return name;
}

// A zero amount shows as an empty cell.
QString amount(QStringView text) {
    const QString value = text.trimmed().toString();
    // Only the exact text "0" is blanked; "00" or "0.0" stay as written.
    return value == QLatin1String("0") ? QString() : value;
}

QString lastFive(QStringView text) {
    // The five characters before the cut, trimmed: for "  alice      512" it gives "512".
    return text.right(5).trimmed().toString();
}

// One grid column: its header text, the width it starts with and the alignment used for both
// header and cells.
struct Column {
    const char* header;
    int width;
    FlexGrid::Alignment alignment;
};
// The order is relied on elsewhere: column 1 holds the name that the actions, sorting and picking
// read, column 2 the date the date filter reads, and columns 4, 5 and 6 the amounts FilterResult
// compares.
constexpr Column kColumns[] = {
    {"N°", 0, FlexGrid::AlignLeftTop},
    {"User", 1300, FlexGrid::AlignLeftCenter},
    {"Added", 1040, FlexGrid::AlignCenterCenter},
    {"Added By", 1100, FlexGrid::AlignCenterCenter},
    {"Upload", 1000, FlexGrid::AlignRightTop},
    {"Download", 1100, FlexGrid::AlignRightTop},
    {"Nukes", 800, FlexGrid::AlignRightTop},
};
constexpr int kColumnCount = int(std::size(kColumns));

// A caption label with the box right after it; the label is 18 high and 2 lower than the 21-high
// box so their texts line up, and the buddy lets the label's shortcut focus the box.
QLineEdit* filterBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int labelWidth) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y + 2, labelWidth, 18);
    auto* box = Place<QLineEdit>(parent, name, x + labelWidth, y, 60, 21);
    label->setBuddy(box);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* b = Place<QPushButton>(parent, name, x, y, w, 24);
    b->setText(caption);
    return b;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
    auto* box = Place<QGroupBox>(parent, name, x, y, w, h);
    box->setTitle(title);
    return box;
}

// A number as the filters read it: blanks around allowed, nothing else.
bool readAmount(const QString& text, double* value) {
    // Read with the C locale, so "1.5" is a number on every system while "1,5" is not; empty text
    // gives false, which is why ApplyFilter skips empty boxes before calling this.
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// A date written year-month-day, four, two and two digits with any one
// character between them, blanks around allowed; the cells carry the
// leading blank of ParseDate. Invalid when it is no calendar date.
QDate readDate(const QString& text) {
    // Exactly ten characters after trimming, so the one leading blank of a grid cell is dropped; a
    // date without leading zeros fails here.
    const QString t = text.trimmed();
    if (t.size() != 10)
        return {};
    bool okYear = false, okMonth = false, okDay = false;
    // The digit test comes first, so the toInt flags below cannot fail; an impossible day or month
    // still makes the QDate invalid.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!t[i].isDigit())
            return {};
    const QDate date(t.left(4).toInt(&okYear), t.mid(5, 2).toInt(&okMonth), t.mid(8, 2).toInt(&okDay));
    return okYear && okMonth && okDay ? date : QDate();
}

// The date box's own test: year, month and day read as numbers in their
// ranges; the separators and the length are not looked at.
bool dateTextPasses(const QString& text) {
    // Looser than readDate: a text that passes here with an impossible day, such as the 31st of a
    // 30-day month, gives readDate an invalid date, and FilterResult then hides every row.
    bool ok = false;
    // Year accepted only from 1001 to 9998.
    const int year = text.left(4).toInt(&ok);
    if (!ok || year <= 1000 || year >= 9999)
        return false;
    // A one-digit month fails: mid(5, 2) then holds the separator and toInt rejects it.
    const int month = text.mid(5, 2).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return false;
    // The day is taken from the end, so its position depends on the text's length, unlike the
    // month's.
    const int day = text.right(2).toInt(&ok);
    return ok && day >= 1 && day <= 31;
}

} // namespace

// Builds every control in the content frame at fixed coordinates, wires them, and ends by drawing
// the empty grid so that the header is there before the first load.
frmTrialManagement::frmTrialManagement()
    : Page(QStringLiteral("frmTrialManagement"), QStringLiteral("fraSiteStatistics"), true) {
    QWidget* f = contentFrame();

    // The list on the left.
    Label3 = Place<QLabel>(f, "Label3", 4, 6, 40, 18);
    Label3->setText(QStringLiteral("Group"));
    cboListPublicUserGroups = Place<QComboBox>(f, "cboListPublicUserGroups", 48, 4, 200, 22);
    cboListPublicUserGroups->setEditable(false);
    Label3->setBuddy(cboListPublicUserGroups);
    lblTitle = Place<QLabel>(f, "lblTitle", 4, 32, 200, 16);
    lblTitle->setText(QStringLiteral("Result list"));
    lvwUserList = Place<FlexGrid>(f, "lvwUserList", 0, 50, 452, 272);
    lblPleaseWait = Place<QLabel>(f, "lblPleaseWait", 4, 326, 440, 18);
    lblPleaseWait->setText(QStringLiteral("!! Please wait, loading Result List !!"));
    lblPleaseWait->hide();

    // Commands, filters and actions on the right.
    const int x = 458, w = 287;
    fraListUserCommands = frame(f, "fraListUserCommands", QString(), x, 0, w, 40);
    cmdGetUsers = button(fraListUserCommands, "cmdGetUsers", QStringLiteral("1. Get Users"), 6, 10, 136);
    cmdApplyFilter = button(fraListUserCommands, "cmdApplyFilter", QStringLiteral("2. Apply Filter(s)"), 148, 10, 136);

    fraFilters = frame(f, "fraFilters", QStringLiteral("Filters"), x, 42, w, 170);
    txtUploadFrom = filterBox(fraFilters, "txtUploadFrom", QStringLiteral("Upload >="), 6, 18, 80);
    txtUploadTo = filterBox(fraFilters, "txtUploadTo", QStringLiteral("<="), 156, 18, 24);
    txtDownloadFrom = filterBox(fraFilters, "txtDownloadFrom", QStringLiteral("Download >="), 6, 42, 80);
    txtDownloadTo = filterBox(fraFilters, "txtDownloadTo", QStringLiteral("<="), 156, 42, 24);
    txtNukesFrom = filterBox(fraFilters, "txtNukesFrom", QStringLiteral("Nukes >="), 6, 66, 80);
    txtNukesTo = filterBox(fraFilters, "txtNukesTo", QStringLiteral("<="), 156, 66, 24);
    Frame2 = frame(fraFilters, "Frame2", QStringLiteral("Added on/from"), 4, 90, w - 8, 76);
    txtDateAdded = Place<QLineEdit>(Frame2, "txtDateAdded", 6, 18, 90, 21);
    // Ten characters, the length readDate insists on.
    txtDateAdded->setMaxLength(10);
    txtDateAdded->setToolTip(QStringLiteral("Added date of user (YYYY-MM-DD)"));
    optAddedSpecificDate = Place<QRadioButton>(Frame2, "optAddedSpecificDate", 104, 18, 170, 18);
    optAddedSpecificDate->setText(QStringLiteral("Specify Own Date"));
    optAdded1Month = Place<QRadioButton>(Frame2, "optAdded1Month", 6, 48, 120, 18);
    optAdded1Month->setText(QStringLiteral("1 Month Ago"));
    optAdded2Months = Place<QRadioButton>(Frame2, "optAdded2Months", 130, 48, 140, 18);
    optAdded2Months->setText(QStringLiteral("2 Monts Ago"));

    fraGroups = frame(f, "fraGroups", QStringLiteral("Groups"), x, 214, w, 96);
    lstAvailablePublicGroups = Place<QListWidget>(fraGroups, "lstAvailablePublicGroups", 6, 18, w - 12, 72);
    Frame1 = frame(f, "Frame1", QString(), x, 311, w, 34);
    cmdDeluser = button(Frame1, "cmdDeluser", QStringLiteral("Delete users"), 6, 6, 136);
    cmdRemoveTrial = button(Frame1, "cmdRemoveTrial", QStringLiteral("Move users"), 148, 6, 136);

    // Blinks the please-wait label twice a second while a load runs; GetUsersForGroup starts it,
    // and its guard stops it and hides the label.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &frmTrialManagement::Timer1_Timer);
    connect(cmdGetUsers, &QPushButton::clicked, this, &frmTrialManagement::GetUsersForGroup);
    connect(cmdApplyFilter, &QPushButton::clicked, this, &frmTrialManagement::ApplyFilter);
    connect(cmdDeluser, &QPushButton::clicked, this, &frmTrialManagement::DeleteSelectedUsers);
    connect(cmdRemoveTrial, &QPushButton::clicked, this, &frmTrialManagement::RemoveFromTrial);
    // Only a click that leaves the option checked fills the date box; the number passed is the
    // count of months back.
    connect(optAdded1Month, &QRadioButton::clicked, this, [this](bool on) {
        if (on)
            optAddedMonths_Click(1);
    });
    connect(optAdded2Months, &QRadioButton::clicked, this, [this](bool on) {
        if (on)
            optAddedMonths_Click(2);
    });
    // eventFilter below watches this box so that typing selects "Specify Own Date".
    txtDateAdded->installEventFilter(this);
    connect(lvwUserList, &FlexGrid::mouseUp, this, &frmTrialManagement::lvwUserList_MouseUp);

    CreateFlexGridUsers();
}

// Any key release in the date box counts, Tab and arrows included; the event is still passed to
// Page::eventFilter, so the box handles it as usual.
bool frmTrialManagement::eventFilter(QObject* watched, QEvent* event) {
    // Typing a date of one's own chooses the option that says so.
    if (watched == txtDateAdded && event->type() == QEvent::KeyRelease)
        optAddedSpecificDate->setChecked(true);
    return Page::eventFilter(watched, event);
}

// Resets the grid to the header and one empty row; GetUsersForGroup also calls it to wipe old
// results when a load fails or before refilling. Redraw stays off while the columns are rebuilt
// and is turned on at the end.
void frmTrialManagement::CreateFlexGridUsers() {
    TraceHook("CreateFlexGridUsers");
    FlexGrid* g = lvwUserList;
    g->setRedraw(false);
    g->clear();
    g->setRows(2);
    g->setCols(kColumnCount);
    g->setFixedRows(1);
    g->setFixedCols(1);
    for (int c = 0; c < kColumnCount; ++c)
        g->setColWidth(c, kColumns[c].width);
    for (int c = 0; c < kColumnCount; ++c)
        WriteHeaderCell(*g, c, QString::fromUtf8(kColumns[c].header), kColumns[c].alignment);
    // Only the cells' own colours show a pick: the grid's highlight of its
    // current row would show a user as picked whom the actions do not take.
    g->setHighLight(FlexGrid::HighlightNever);
    g->setRedraw(true);
}

void frmTrialManagement::Timer1_Timer() {
    // Toggles visibility on each tick, so the label blinks at the timer's interval.
    lblPleaseWait->setVisible(lblPleaseWait->isHidden());
}

QString frmTrialManagement::GetUserCreated(const QString& info) {
    // The field after "Created:" in a SITE USER reply, as ParseUserInfo reads a one-word value.
    return ParseUserInfo(info, u"Created:", ValueWord);
}

QString frmTrialManagement::GetUserTimesNuked(const QString& info) {
    return ParseUserInfo(info, u"Times Nuked:", ValueWord);
}

QString frmTrialManagement::GetUserAddedBy(const QString& info) {
    // Read from the row "Added by" begins, boxed or not, so that a tagline
    // holding those words is never taken for it; the grid shows its first word.
    return ParseUserInfo(info, u"Added by", ValueLine).section(u' ', 0, 0);
}

namespace {
// A user's SITE USER got no answer: the load ends there, the grid as it was.
struct LookUpNotAnswered {
    // The unanswered result, kept so that GetUsersForGroup can pass it to TellNotAnswered.
    CommandResult result;
};
} // namespace

// Fills created, nukes and addedBy from one SITE USER reply per name; a name seen twice in the
// same load sends one command only. A refused lookup caches an empty reply, so its fields come
// from empty text and its refusal is noted once. An unanswered one throws and ends the whole load.
void frmTrialManagement::lookUp(TrialUser& user) {
    auto known = m_userInfo.constFind(user.name);
    if (known == m_userInfo.constEnd()) {
        const CommandResult r = SendPrivateCommand(QStringLiteral("SITE USER ") + user.name);
        if (!r.answered())
            throw LookUpNotAnswered{r};
        // A refusal holds no account: the row shows none, and the load
        // says why once it is done.
        if (!r.accepted())
            m_refusedLookUps.append(NotAcceptedText(r));
        known = m_userInfo.insert(user.name, r.accepted() ? r.reply : QString());
    }
    user.created = GetUserCreated(*known);
    user.nukes = GetUserTimesNuked(*known);
    user.addedBy = GetUserAddedBy(*known);
}

QList<TrialUser> frmTrialManagement::ParseUsersForList(const QString& reply) {
    TraceHook("ParseUsersForList");
    // n is the index of the last line; a reply ending in CR LF has an empty last line.
    const QList<QStringView> lines = QStringView(reply).split(QStringLiteral("\r\n"));
    const qsizetype n = lines.size() - 1;
    // A reply with more lines than the table holds fails before any lookup.
    if (n - 5 > kMaxAllEntries)
        outOfRange();
    QList<TrialUser> users;
    for (qsizetype i = 2; i <= n - 4; ++i) {
        // The entry is added before the line is checked, so a line of fewer than two words leaves
        // an entry with an empty name; the grid fill stops at the first such entry.
        TrialUser& user = users.emplace_back();
        const QList<QStringView> words = lines[i].split(u' ');
        if (words.size() < 2)
            continue;
        // The text between the first and second single space of the line.
        user.name = cleanName(words[1]);
        // The lookup runs before the amounts are read, so a line without "MB" has already sent its
        // SITE USER when outOfRange ends the load.
        lookUp(user);
        // Text before the first "MB" ends with the upload and the text after it with the download:
        // "  alice      512MB     1024MB" gives "512" and "1024".
        const QList<QStringView> parts = lines[i].split(QStringLiteral("MB"));
        if (parts.size() < 2)
            outOfRange();
        user.upload = amount(lastFive(parts[0]));
        user.download = amount(lastFive(parts[1]));
    }
    return users;
}

QList<TrialUser> frmTrialManagement::ParseOnlineUsersForList(const QString& reply) {
    TraceHook("ParseOnlineUsersForList");
    const QList<QStringView> lines = QStringView(reply).split(QStringLiteral("\r\n"));
    const qsizetype n = lines.size() - 1;
    // A reply with more lines than the table holds fails before any lookup.
    if (n - 17 > kMaxGroupEntries)
        outOfRange();
    QList<TrialUser> users;
    for (qsizetype i = 9; i <= n - 9; ++i) {
        TrialUser& user = users.emplace_back();
        // Lines without a "|" leave an empty entry; the grid fill stops at the first one.
        if (!lines[i].contains(u'|'))
            continue;
        const QList<QStringView> fields = lines[i].split(u'|');
        // A line holding "|" has at least two fields, so fields[1] exists here.
        user.name = cleanName(fields[1]);
        lookUp(user);
        if (fields.size() < 6)
            outOfRange();
        // Field 3 is the upload and field 5 the download, counting from the text before the first
        // "|" as field 0.
        user.upload = amount(fields[3]);
        user.download = amount(fields[5]);
    }
    return users;
}

// Reloads the grid for the group chosen in the combo box; an entry that begins with "***" stands
// for all users and sends SITE USERS, while any other must be one word and sends SITE GINFO for
// it. The delete and move actions call this again afterwards, and it uses whatever the combo box
// then shows.
void frmTrialManagement::GetUsersForGroup() {
    TraceHook("GetUsersForGroup");
    const QString group = cboListPublicUserGroups->currentText();
    if (group.isEmpty())
        return;
    const bool allUsers = group.startsWith(QLatin1String("***"));
    if (!allUsers && !CheckOneWord(group, QStringLiteral("The group name")))
        return;
    if (!CheckSiteConnected())
        return;
    SetHourglass(true);
    Timer1->start();
    // Runs on every way out, the two exception paths included, so the cursor and the blinking
    // label never stay on.
    const auto idleAgain = qScopeGuard([this] {
        Timer1->stop();
        lblPleaseWait->hide();
        SetHourglass(false);
    });
    // The cache is emptied both before and after the load, so one load never reuses another's SITE
    // USER replies.
    m_userInfo.clear();
    m_refusedLookUps.clear();
    const auto forget = qScopeGuard([this] {
        m_userInfo.clear();
        m_refusedLookUps.clear();
    });
    // Used as the caption of every message this load shows.
    const QString title = allUsers ? QStringLiteral("ParseUsersForList") : QStringLiteral("ParseOnlineUsersForList");

    // The grid keeps what it showed until the whole load was answered.
    const CommandResult listed =
        SendPrivateCommand(allUsers ? QStringLiteral("SITE USERS") : QStringLiteral("SITE GINFO ") + group);
    if (!CheckAnswered(listed, title))
        return;
    const QString& reply = listed.reply;
    // Checked before CheckAccepted, as a case-insensitive match anywhere in the reply, so this
    // refusal gets its own message and an emptied grid.
    if (reply.contains(QLatin1String("You do not have access"), Qt::CaseInsensitive)) {
        CreateFlexGridUsers();
        MsgBox(QStringLiteral("You need to be siteop and have permissions to execute the SITE GINFO or SITE USERS "
                              "command!\r\n") +
                   reply,
               QStringLiteral("Error performing SITE USERS command"), MsgIcon::Exclamation);
        return;
    }
    // Any other refusal is the site's own words, never an empty list.
    if (!CheckAccepted(listed, title))
        return;
    QList<TrialUser> users;
    try {
        users = allUsers ? ParseUsersForList(reply) : ParseOnlineUsersForList(reply);
    } catch (const Error& e) {
        CreateFlexGridUsers(); // the site's answer is no list
        MsgBox(e.description(), title, MsgIcon::Critical);
        return;
    } catch (const LookUpNotAnswered& stop) {
        TellNotAnswered(stop.result, title);
        return;
    }
    // Wiped only now, once the reply and every lookup have been answered.
    CreateFlexGridUsers();

    FlexGrid* g = lvwUserList;
    g->setRedraw(false);
    const auto redrawBack = qScopeGuard([g] { g->setRedraw(true); });
    // Rows start at 1 below the header, and the grid grows one row per user; the N° column counts
    // in parse order, before sorting.
    for (qsizetype i = 0; i < users.size() && !users[i].name.isEmpty(); ++i) {
        const TrialUser& u = users[i];
        QString created = u.created;
        try {
            // ParseDate may throw; the cell then keeps the server's text, which readDate later
            // fails to read, so the date filter hides that row.
            created = ParseDate(created);
        } catch (const Error&) {
            created = u.created; // shown as the server wrote it
        }
        const QString cells[kColumnCount] = {
            QString::number(i + 1), u.name, created, u.addedBy, u.upload, u.download, u.nukes};
        const int row = int(i) + 1;
        g->setRows(row + 1);
        for (int c = 0; c < kColumnCount; ++c) {
            g->setRow(row);
            g->setCol(c);
            g->setText(cells[c]);
            g->setCellAlignment(kColumns[c].alignment);
            g->setCellFontBold(false);
        }
    }
    // Column 1, the user name, is made current before the ascending sort.
    g->setCol(1);
    g->sort(FlexGrid::SortGenericAscending);
    // Dates and names are never cut: the widths above are minimums.
    g->fitColumnsToText();
    // The first row, current after the load, is picked and shown so: what
    // looks picked is what the actions take.
    if (g->rows() > 1 && !g->textMatrix(1, 1).isEmpty()) {
        g->setRow(1);
        g->setCol(1);
        highlightCurrentRow();
    }
    // Shown after the grid is filled, naming every user whose lookup was refused.
    if (!m_refusedLookUps.isEmpty())
        MsgBox(QStringLiteral("These users are listed without their account, which the site did not give:\r\n") +
                   m_refusedLookUps.join(QStringLiteral("\r\n")),
               title, MsgIcon::Exclamation);
}

// ---- filters ------------------------------------------------------------------

void frmTrialManagement::ApplyFilter() {
    // Applies every filter box that holds text, plus the date box, to the loaded rows; each filter
    // only hides rows, so they combine as an AND.
    TraceHook("ApplyFilter");
    struct Box {
        QLineEdit* box;
        const char* kind;
        bool from;
    };
    // from true makes a box a lower bound (>=), false an upper bound (<=).
    const Box boxes[] = {
        {txtUploadFrom, "UPLOAD", true},    {txtUploadTo, "UPLOAD", false}, {txtDownloadFrom, "DOWNLOAD", true},
        {txtDownloadTo, "DOWNLOAD", false}, {txtNukesFrom, "NUKES", true},  {txtNukesTo, "NUKES", false},
    };
    // Every box is read before a row changes, so a typing error leaves the
    // list as it was instead of filtered by half the boxes.
    for (const Box& b : boxes) {
        double value = 0;
        if (!b.box->text().isEmpty() && !readAmount(b.box->text(), &value)) {
            MsgBox(QStringLiteral("Please enter numbers in the filter boxes."), kInvalidInput, MsgIcon::Exclamation);
            return;
        }
    }
    // All rows are shown first, so clearing a box and applying again brings its rows back.
    ShowAllGridRows();
    for (const Box& b : boxes)
        if (!b.box->text().isEmpty())
            FilterResult(QString::fromLatin1(b.kind), b.box->text(), b.from);
    // The date is checked only after the amount filters have run, so a bad date leaves those
    // filters in place.
    const QString date = txtDateAdded->text();
    if (date.isEmpty())
        return;
    if (!dateTextPasses(date)) {
        MsgBox(QStringLiteral("Invalid date format (YYYY-MM-DD)"), kInvalidInput, MsgIcon::Exclamation);
        return;
    }
    FilterResult(QStringLiteral("ADDED"), date, true);
}

// Includes the empty row that CreateFlexGridUsers leaves when nothing is loaded.
void frmTrialManagement::ShowAllGridRows() {
    FlexGrid* g = lvwUserList;
    for (int r = 1; r < g->rows(); ++r)
        g->setRowHeight(r, kShownRowHeight);
}

// Hides the rows outside one bound and never shows a row again. kind chooses the column; any kind
// other than ADDED, UPLOAD or DOWNLOAD reads the nukes column.
void frmTrialManagement::FilterResult(const QString& kind, const QString& value, bool from) {
    TraceHook("FilterResult");
    FlexGrid* g = lvwUserList;
    if (kind == QLatin1String("ADDED")) {
        const QDate since = readDate(value);
        for (int r = 1; r < g->rows(); ++r) {
            const QDate added = readDate(g->textMatrix(r, 2));
            // With an invalid limit every row is hidden, as is every row whose cell is not a date.
            if (!since.isValid() || !added.isValid() || added < since)
                g->setRowHeight(r, 0);
        }
        return;
    }
    const int col = kind == QLatin1String("UPLOAD") ? 4 : kind == QLatin1String("DOWNLOAD") ? 5 : 6;
    double limit = 0;
    // An unreadable limit leaves the rows untouched; ApplyFilter has already refused such text.
    if (!readAmount(value, &limit))
        return;
    // 2.5 becomes 2 and 3.5 becomes 4; the cells themselves are compared unrounded.
    limit = std::nearbyint(limit); // half to even
    for (int r = 1; r < g->rows(); ++r) {
        const QString cell = g->textMatrix(r, col);
        double amount = 0; // the page shows a zero amount as an empty cell
        const bool number = cell.trimmed().isEmpty() || readAmount(cell, &amount);
        // An empty cell counts as 0, so ">= 100" hides it and "<= 100" keeps it; a cell holding
        // any other non-number is always hidden.
        if (!number || (from ? amount < limit : amount > limit))
            g->setRowHeight(r, 0);
    }
}

void frmTrialManagement::optAddedMonths_Click(int months) {
    // QDate::addMonths gives the month's last day where the day is missing.
    txtDateAdded->setText(Now().date().addMonths(-months).toString(QStringLiteral("yyyy-MM-dd")));
}

// ---- sorting and picking rows ---------------------------------------------------

void frmTrialManagement::SortByColumn(int col) {
    TraceHook("SortByColumn");
    // Called for a click on the header row, with the clicked column.
    SortGridByColumn(*lvwUserList, col, SortColumn, SortOrder);
}

// A row is picked exactly when its user cell's background equals the palette's highlight colour;
// highlightedRows and ToggleGridRow both go by this test.
bool frmTrialManagement::isHighlighted(int row) const {
    return lvwUserList->cellBackColor(row, 1) == lvwUserList->palette().color(QPalette::Highlight);
}

// Right clicks do nothing and header clicks sort. Otherwise a click picks rows only when inZone
// holds and it lies below the header row; any other click clears the picks and moves the current
// cell. With Shift it extends from the current row, with Ctrl it toggles the clicked row, and
// without either it picks the current row alone.
void frmTrialManagement::lvwUserList_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    FlexGrid* g = lvwUserList;
    if (button == Qt::RightButton)
        return;
    if (g->mouseRow() == 0) {
        SortByColumn(g->mouseCol());
        return;
    }
    if (g->rows() == 0 && g->cols() == 0)
        return;
    // The summed widths of the visible columns, the right edge used by inZone.
    int shownWidth = 0;
    for (int c = 0; c < g->cols(); ++c)
        if (g->colIsVisible(c))
            shownWidth += g->colWidth(c);
    const int m = g->rowHeightMin();
    // True left of column 1's width, right of the visible columns, or, when rowHeightMin is set,
    // below that height times the row count.
    const bool inZone = x < g->colWidth(1) || x > shownWidth || (m != 0 && y > m * g->rows());
    if (y <= g->rowHeight(0) || !inZone) {
        ClearGridSelection();
        if (g->mouseRow() >= g->fixedRows() && g->mouseCol() >= 0) {
            g->setRow(g->mouseRow());
            g->setCol(g->mouseCol());
        }
        return;
    }
    if (shift & Qt::ShiftModifier) {
        SelectGridRange();
    } else if (shift & Qt::ControlModifier) {
        ToggleGridRow();
    } else {
        ClearGridSelection();
        highlightCurrentRow();
    }
}

// Uncolours rows 1 to last and columns 1 to last in one FillRepeat fill, then puts the current row
// back; the current column is left at 1.
void frmTrialManagement::ClearGridSelection() {
    FlexGrid* g = lvwUserList;
    if (g->rows() < 2 || g->cols() < 2)
        return;
    const int current = g->row();
    g->setRow(1);
    g->setCol(1);
    g->setRowSel(g->rows() - 1);
    g->setColSel(g->cols() - 1);
    g->setFillStyle(FlexGrid::FillRepeat);
    g->setCellBackColor(QColor());
    g->setCellForeColor(QColor());
    g->setRow(current);
    g->setColSel(g->cols() - 1);
}

// Colours the current row from the current column to the last; the row reads as picked only when
// that range covers column 1, which is why the load sets column 1 first.
void frmTrialManagement::highlightCurrentRow() {
    FlexGrid* g = lvwUserList;
    if (g->row() < g->fixedRows())
        return;
    g->setColSel(g->cols() - 1);
    g->setFillStyle(FlexGrid::FillRepeat);
    g->setCellBackColor(g->palette().color(QPalette::Highlight));
    g->setCellForeColor(g->palette().color(QPalette::HighlightedText));
}

// Colours every row from the current row to the clicked one, either direction, on top of the picks
// already there; both must be data rows.
void frmTrialManagement::SelectGridRange() {
    FlexGrid* g = lvwUserList;
    const int anchor = g->row();
    const int to = g->mouseRow();
    if (anchor < g->fixedRows() || to < g->fixedRows())
        return;
    g->setFillStyle(FlexGrid::FillRepeat);
    g->setRow(anchor);
    g->setCol(1);
    g->setRowSel(to);
    g->setColSel(g->cols() - 1);
    g->setCellBackColor(g->palette().color(QPalette::Highlight));
    g->setCellForeColor(g->palette().color(QPalette::HighlightedText));
}

// The clicked row becomes current and flips between picked and plain, its state read before the
// fill.
void frmTrialManagement::ToggleGridRow() {
    FlexGrid* g = lvwUserList;
    const int row = g->mouseRow();
    if (row < g->fixedRows())
        return;
    g->setRow(row);
    g->setFillStyle(FlexGrid::FillRepeat);
    g->setCol(1);
    g->setColSel(g->cols() - 1);
    const bool on = !isHighlighted(row);
    g->setCellBackColor(on ? g->palette().color(QPalette::Highlight) : QColor());
    g->setCellForeColor(on ? g->palette().color(QPalette::HighlightedText) : QColor());
}

// ---- actions --------------------------------------------------------------------

namespace {

// The question, with a second line when filters hide some of the users it acts on.
QString withHiddenCount(const QString& question, int selected, int hidden) {
    // With 5 rows picked and 2 of them hidden, the question gains the line "5 user(s) selected, 2
    // of them hidden by the filters."
    if (hidden == 0)
        return question;
    return question +
           QStringLiteral("\r\n%1 user(s) selected, %2 of them hidden by the filters.").arg(selected).arg(hidden);
}

// The most users a question names one by one; more are counted.
constexpr qsizetype kUsersNamed = 10;

// The question, then who it acts on and, for a move, between which groups.
QString withWho(const QString& question, const QStringList& users, const QString& groups = {}) {
    QString text = question + QStringLiteral("\r\nUsers: ");
    text += users.size() > kUsersNamed ? QStringLiteral("%1 users").arg(users.size())
                                       : users.join(QStringLiteral(", "));
    if (!groups.isEmpty())
        text += QStringLiteral("\r\n") + groups;
    return text;
}

} // namespace

// The user cell of each row, in the order of the rows given.
QStringList frmTrialManagement::namesOf(const QList<int>& rows) const {
    QStringList names;
    for (int r : rows)
        names.append(lvwUserList->textMatrix(r, 1));
    return names;
}

// Rows in ascending order, hidden ones included, so an action also takes picked users that a
// filter has hidden; hiddenAmong counts them for the question.
QList<int> frmTrialManagement::highlightedRows() const {
    QList<int> rows;
    for (int r = 1; r < lvwUserList->rows(); ++r)
        if (isHighlighted(r))
            rows.append(r);
    return rows;
}

int frmTrialManagement::hiddenAmong(const QList<int>& rows) const {
    int hidden = 0;
    for (int r : rows)
        hidden += lvwUserList->rowHeight(r) == 0 ? 1 : 0;
    return hidden;
}

// When no row is picked, shows the message and returns false.
bool frmTrialManagement::anyUserPicked(const QList<int>& rows) const {
    // Only the highlighted rows are picked (the grid never highlights its current row).
    if (!rows.isEmpty())
        return true;
    MsgBox(QStringLiteral("Please select at least 1 user !"), kInvalidInput, MsgIcon::Exclamation);
    return false;
}

// Confirms with the names and the hidden count, deletes the one-word names through
// DeleteTrialUsers, shows whatever text it returns, then reloads so the grid shows the site's
// state and no picks.
void frmTrialManagement::DeleteSelectedUsers() {
    TraceHook("DeleteSelectedUsers");
    const QList<int> rows = highlightedRows();
    if (!anyUserPicked(rows))
        return;
    if (MsgBox(withHiddenCount(withWho(QStringLiteral("Are you sure to delete all selected users ?"), namesOf(rows)),
                               int(rows.size()), hiddenAmong(rows)),
               QStringLiteral("Delete from site"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const QString left = DeleteTrialUsers(chosenUsers(rows));
    if (!left.isEmpty())
        MsgBox(left, QStringLiteral("Delete from site"), MsgIcon::Exclamation);
    GetUsersForGroup();
}

// The checks run in this order: a destination group, then at least one picked user, then a trial
// group in the combo box. Only the first selected destination is used.
void frmTrialManagement::RemoveFromTrial() {
    TraceHook("RemoveFromTrial");
    const QList<QListWidgetItem*> chosen = lstAvailablePublicGroups->selectedItems();
    if (chosen.isEmpty()) {
        MsgBox(QStringLiteral("Please select a destination group first !"), kInvalidInput, MsgIcon::Exclamation);
        return;
    }
    const QList<int> rows = highlightedRows();
    if (!anyUserPicked(rows))
        return;
    const QString trial = cboListPublicUserGroups->currentText();
    // The first command of each pair names the group to leave; the entry
    // for all users is not a group.
    if (trial.isEmpty() || trial.startsWith(QLatin1String("***"))) {
        MsgBox(QStringLiteral("Please select a trial group first !"), kInvalidInput, MsgIcon::Exclamation);
        return;
    }
    const QString destination = chosen.first()->text();
    if (!CheckOneWord(trial, QStringLiteral("The group name")) ||
        !CheckOneWord(destination, QStringLiteral("The group name")))
        return;
    if (MsgBox(withHiddenCount(withWho(QStringLiteral("Are you sure to remove all selected users from the Trial "
                                                      "group and move them to the selected group ?"),
                                       namesOf(rows), QStringLiteral("From group %1 to group %2").arg(trial, destination)),
                               int(rows.size()), hiddenAmong(rows)),
               QStringLiteral("Remove from Trial"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // SITE CHGRP switches a membership: each user's groups are read first.
    const QString left = MoveTrialUsers(chosenUsers(rows), trial, destination);
    if (!left.isEmpty())
        MsgBox(left, QStringLiteral("Remove from Trial"), MsgIcon::Exclamation);
    GetUsersForGroup();
}

// Names failing CheckOneWord are dropped, so the returned list can be shorter than the rows, or
// empty.
QStringList frmTrialManagement::chosenUsers(const QList<int>& rows) {
    QStringList users;
    for (const QString& user : namesOf(rows)) {
        // A name of two words would name another account.
        if (CheckOneWord(user, QStringLiteral("The user name")))
            users << user;
    }
    // The grid's current cell ends on the last chosen user's name.
    if (!rows.isEmpty()) {
        lvwUserList->setCol(1);
        lvwUserList->setRow(rows.last());
    }
    return users;
}

frmTrialManagement* TrialManagementPage() {
    return qobject_cast<frmTrialManagement*>(&GetPage(PageId::TrialManagement));
}

} // namespace tb
