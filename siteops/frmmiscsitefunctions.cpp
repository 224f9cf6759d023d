/*
 * Builds the misc site commands page and turns its clicks into SITE commands sent with the
 * hourglass up. The constructor places frames, boxes and buttons on the content frame, takes each
 * table button's object name and caption from kCommandButtons, and connects every button and
 * option to its handler. Most handlers trace themselves and pass their own member pointer to
 * SendCommandOf, which finds that button's row, checks the connection and the box's text, and
 * sends the row's command. The system log and message buttons assemble their arguments in
 * SiteSysLog and SiteMSGSend, and the three options only switch which list is enabled.
 */
#include "siteops/frmmiscsitefunctions.h"

#include "core/inputcheck.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/pages.h"
#include "shell/pagesend.h"
#include "users/userlists.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <iterator>

namespace tb {
namespace {

// The title of the boxes SiteMSGSend shows when no user or group, or no message, is given.
const QString kInsufficientInput = QStringLiteral("Insufficient Input");
// Shared by the days box and the Syslog Log button as their tooltip.
const QString kDaysTip =
    QStringLiteral("If you do specify a number, it will only show changes that number of days old");

// The page's plain command buttons, one row per button: its name and
// caption (the constructor only places it), the procedure it runs, and what
// that sends: the command word and, for a button with a value, the box whose
// text follows it after one blank, exactly as typed (SendCommandOf). The
// system log and the message buttons ask more and have procedures of their
// own (SiteSysLog, SiteMSGSend). A new button of this kind is a new row, a
// member, a click handler, its place and its entry in the constructor's
// clicks.
struct CommandButton {
    // The page member this row describes; commandButton matches rows by this member pointer, so if
    // two rows held the same member the first would win.
    QPushButton* frmMiscSiteFunctions::*button;
    const char* name; // the button's object name
    const char* caption;
    // SendCommandOf traces it after the click handler's own trace, so one click traces two names,
    // e.g. cmdMiscSiteCommands_Version_Click and then SiteVers.
    const char* procedure; // traced as the procedure's own name
    const char* command;
    // Read through this->* at click time, so the command carries the box's text as it stands then,
    // not as it was at construction.
    QLineEdit* frmMiscSiteFunctions::*box = nullptr; // nullptr: the command alone
    // Handed to CheckFreeText as the name of the refused value; read only when box is set.
    const char* what = nullptr;                      // the box's value, as a refusal names it
};

using Misc = frmMiscSiteFunctions;

// clang-format off
const CommandButton kCommandButtons[] = {
    {&Misc::cmdMiscSiteCommands_SiteHelp, "cmdMiscSiteCommands_SiteHelp", "Site &Help", "SiteHelp", "SITE HELP"},
    {&Misc::cmdMiscSiteCommands_Version, "cmdMiscSiteCommands_Version", "&Version", "SiteVers", "SITE VERS"},
    {&Misc::cmdMiscSiteCommands_SiteRules, "cmdMiscSiteCommands_SiteRules", "Site &Rules", "SiteRules", "SITE RULES"},
    {&Misc::cmdMiscSiteCommands_SiteTime, "cmdMiscSiteCommands_SiteTime", "&Site Time", "SiteTime", "SITE TIME"},
    {&Misc::cmdMiscSiteCommands_Welcome, "cmdMiscSiteCommands_Welcome", "&Welcome message", "SiteWelcome", "SITE WELCOME"},
    {&Misc::cmdMiscSiteCommands_LoginLog, "cmdMiscSiteCommands_LoginLog", "Login &Log", "SiteLogins", "SITE LOGINS"},
    {&Misc::cmdMiscSiteCommands_LastUsers, "cmdMiscSiteCommands_LastUsers", "Last &Users", "SiteLaston", "SITE LASTON"},
    {&Misc::cmdViewMessages, "cmdViewMessages", "&View Messages", "SiteMSGRead", "SITE MSG READ"},
    {&Misc::cmdListOneLiners, "cmdListOneLiners", "Show Oneliners", "ShowOneLiners", "SITE ONEL"},
    {&Misc::cmdAddOneLiner, "cmdAddOneLiner", "Add Oneliner", "AddOneLiner", "SITE ONEL",
     &Misc::txtOneLiner, "The oneliner"},
    {&Misc::cmdNewDirectories, "cmdNewDirectories", "New &Directories", "SiteNewDirs", "SITE NEW",
     &Misc::txtNewDirectoriesNukesAmount, "The amount"},
    {&Misc::cmdListNukes, "cmdListNukes", "List &Nukes", "SiteListNukes", "SITE NUKES",
     &Misc::txtNewDirectoriesNukesAmount, "The amount"},
    {&Misc::cmdListUNNukes, "cmdListUNNukes", "List &Unnukes", "SiteListUNNukes", "SITE UNNUKES",
     &Misc::txtNewDirectoriesNukesAmount, "The amount"},
    {&Misc::cmdDupeCheck_Search_Dir, "cmdDupeCheck_Search_Dir", "Search &Release", "SiteListSearch", "SITE SEARCH",
     &Misc::txtDupecheckRelease, "The release"},
    {&Misc::cmdDupeCheck_Dupecheck, "cmdDupeCheck_Dupecheck", "D&upe Release", "SiteListDupe", "SITE DUPE",
     &Misc::txtDupecheckRelease, "The release"},
    {&Misc::cmdDupeCheck_Undupe, "cmdDupeCheck_Undupe", "Un&dupe Release", "SiteListUNDupe", "SITE UNDUPE",
     &Misc::txtDupecheckRelease, "The release"},
};
// clang-format on

// The row of that button; nullptr for a button the table does not hold.
const CommandButton* commandButton(QPushButton* frmMiscSiteFunctions::*button) {
    // A linear search over the sixteen rows comparing member pointers, not widget pointers, so it
    // works before the buttons exist, as placeButton needs while the page is built.
    const auto row = std::find_if(std::begin(kCommandButtons), std::end(kCommandButtons),
                                  [button](const CommandButton& r) { return r.button == button; });
    // The iterator of a built-in array is a plain pointer into kCommandButtons, returned as is;
    // the end position means the member has no row.
    return row == std::end(kCommandButtons) ? nullptr : row;
}

// A framed group box at x, y with size w by h inside parent; the other helpers below place their
// widgets the same way.
QGroupBox* frame(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* f = Place<QGroupBox>(parent, name, x, y, w, h);
    f->setFlat(false);
    return f;
}

// Buttons are 25 high and 100 wide unless a width is given.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 100) {
    auto* b = Place<QPushButton>(parent, name, x, y, w, 25);
    b->setText(caption);
    return b;
}

// Placed 2 pixels lower and 18 high, so at the same y as a 21-high textBox it sits inside the
// box's height: y 26 gives 28 to 46 against the box's 26 to 47.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* l = Place<QLabel>(parent, name, x, y + 2, w, 18);
    l->setText(caption);
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* t = Place<QLineEdit>(parent, name, x, y, w, 21);
    t->setText(text);
    return t;
}

} // namespace

// All coordinates below are relative to each widget's parent frame, and every frame lives in the
// page's content frame.
frmMiscSiteFunctions::frmMiscSiteFunctions()
    : Page(QStringLiteral("frmMiscSiteFunctions"), QStringLiteral("fraMiscSiteFunctions"), true) {
    QWidget* content = contentFrame();

    // A bold title across its frame with an 8-pixel margin on each side (the 733-wide one-liner
    // frame gets a 717-wide label at x 8), kept in lblTitle under element and also as the label's
    // Index property; a second call with the same element would replace the map entry.
    auto title = [this](QWidget* parent, int element, const QString& caption) {
        QLabel* l = label(parent, "lblTitle", caption, 8, 2, parent->width() - 16);
        l->setProperty("Index", element);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        lblTitle[element] = l;
    };
    // A button of the table of plain commands, with its row's name and caption.
    auto placeButton = [this](QWidget* parent, QPushButton* frmMiscSiteFunctions::*member, int x, int y, int w = 100) {
        // The member must have a row in kCommandButtons; Q_ASSERT checks that only in debug
        // builds.
        const CommandButton* row = commandButton(member);
        Q_ASSERT(row);
        // Stores the new button in the member itself, so the clicks table at the end of the
        // constructor finds it there.
        this->*member = button(parent, row->name, QString::fromLatin1(row->caption), x, y, w);
    };

    // Top row: the commands without an argument (left), the system log (right).
    fraMiscSiteCommands = frame(content, "fraMiscSiteCommands", 8, 4, 436, 74);
    // f is reused as the parent of each group in turn.
    QWidget* f = fraMiscSiteCommands;
    placeButton(f, &Misc::cmdMiscSiteCommands_LoginLog, 8, 8);
    placeButton(f, &Misc::cmdMiscSiteCommands_Version, 114, 8);
    placeButton(f, &Misc::cmdMiscSiteCommands_LastUsers, 220, 8);
    placeButton(f, &Misc::cmdMiscSiteCommands_SiteRules, 326, 8);
    placeButton(f, &Misc::cmdMiscSiteCommands_SiteHelp, 8, 40);
    placeButton(f, &Misc::cmdMiscSiteCommands_Welcome, 114, 40, 112);
    placeButton(f, &Misc::cmdMiscSiteCommands_SiteTime, 232, 40);

    // Starts at x 452, 8 pixels right of the first frame's right edge (8 + 436 = 444).
    Frame1 = frame(content, "Frame1", 452, 4, 289, 74);
    f = Frame1;
    label(f, "lblSysLogDays", QStringLiteral("Days"), 8, 8, 40);
    // Starts at 10, so by default the system log asks no question and sends a days argument.
    txtSysLogDays = textBox(f, "txtSysLogDays", QStringLiteral("10"), 52, 8, 40);
    txtSysLogDays->setToolTip(kDaysTip);
    // Not in kCommandButtons: its command takes two optional values and may ask first, so
    // SiteSysLog builds it.
    cmdMiscSiteCommands_SyslogLog = button(f, "cmdMiscSiteCommands_SyslogLog", QStringLiteral("S&yslog Log"), 180, 6);
    cmdMiscSiteCommands_SyslogLog->setToolTip(kDaysTip);
    label(f, "lblSysLogSearchString", QStringLiteral("Searchstring"), 8, 40, 80);
    txtSysLogSearchString = textBox(f, "txtSysLogSearchString", QString(), 92, 40, 188);
    txtSysLogSearchString->setToolTip(
        QStringLiteral("If you specify a searchstring, only entries containing that string will be shown"));

    // The one-liners across the page.
    fraOneLiner = frame(content, "fraOneLiner", 8, 82, 733, 56);
    f = fraOneLiner;
    title(f, 0, QStringLiteral("Oneliners"));
    label(f, "lblOneLiner", QStringLiteral("Oneliner"), 8, 26, 60);
    txtOneLiner = textBox(f, "txtOneLiner", QString(), 72, 26, 437);
    placeButton(f, &Misc::cmdAddOneLiner, 517, 24);
    placeButton(f, &Misc::cmdListOneLiners, 623, 24);

    // Third row: the dupe check (left), new directories and nukes (right).
    fraDupechecker = frame(content, "fraDupechecker", 8, 142, 436, 86);
    f = fraDupechecker;
    title(f, 7, QStringLiteral("Dupecheck Release"));
    label(f, "lblDupecheckRelease", QStringLiteral("Release"), 8, 26, 56);
    txtDupecheckRelease = textBox(f, "txtDupecheckRelease", QString(), 68, 26, 358);
    placeButton(f, &Misc::cmdDupeCheck_Search_Dir, 8, 54, 130);
    placeButton(f, &Misc::cmdDupeCheck_Dupecheck, 150, 54, 130);
    placeButton(f, &Misc::cmdDupeCheck_Undupe, 292, 54, 130);

    fraNewDirsNukes = frame(content, "fraNewDirsNukes", 452, 142, 289, 86);
    f = fraNewDirsNukes;
    title(f, 4, QStringLiteral("New Directories/Nuke"));
    txtNewDirectoriesNukesAmount = textBox(f, "txtNewDirectoriesNukesAmount", QStringLiteral("10"), 68, 26, 40);
    // The label returns itself, so the buddy is set in the same statement; the & in Amoun&t then
    // moves focus to the amount box.
    label(f, "lblNewDirectoriesNukesAmount", QStringLiteral("Amoun&t"), 8, 26, 56)
        ->setBuddy(txtNewDirectoriesNukesAmount);
    placeButton(f, &Misc::cmdNewDirectories, 8, 54, 88);
    placeButton(f, &Misc::cmdListNukes, 100, 54, 88);
    placeButton(f, &Misc::cmdListUNNukes, 192, 54, 88);

    // The messages along the bottom.
    fraMessageCommands = frame(content, "fraMessageCommands", 8, 232, 733, 86);
    f = fraMessageCommands;
    title(f, 8, QStringLiteral("Message Commands"));
    // The three options share this frame as parent and so, as Qt radio buttons, exclude one
    // another.
    optMsgCommandsUsername = Place<QRadioButton>(f, "optMsgCommandsUsername", 8, 26, 90, 20);
    optMsgCommandsUsername->setText(QStringLiteral("&Username"));
    cboMsgCommandsUsername = Place<QComboBox>(f, "cboMsgCommandsUsername", 100, 25, 180, 22);
    optMsgCommandsGroup = Place<QRadioButton>(f, "optMsgCommandsGroup", 296, 26, 70, 20);
    optMsgCommandsGroup->setText(QStringLiteral("&Group"));
    cboMsgCommandsGroup = Place<QComboBox>(f, "cboMsgCommandsGroup", 368, 25, 180, 22);
    optMsgCommandsAllUsers = Place<QRadioButton>(f, "optMsgCommandsAllUsers", 564, 26, 100, 20);
    optMsgCommandsAllUsers->setText(QStringLiteral("&All Users"));
    txtSendMessage = textBox(f, "txtSendMessage", QString(), 8, 56, 501);
    cmdSendMessage = button(f, "cmdSendMessage", QStringLiteral("Send &Message"), 517, 54);
    placeButton(f, &Misc::cmdViewMessages, 623, 54);
    // Matches the state optMsgCommandsUsername_Click sets; the lists are set by hand because
    // setChecked does not emit clicked.
    optMsgCommandsUsername->setChecked(true);
    cboMsgCommandsUsername->setEnabled(true);
    cboMsgCommandsGroup->setEnabled(false);

    // Read after every button above exists, since it copies the widget pointers; a button missing
    // from this list would do nothing when clicked.
    const std::pair<QPushButton*, void (frmMiscSiteFunctions::*)()> clicks[] = {
        {cmdMiscSiteCommands_SiteHelp, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteHelp_Click},
        {cmdMiscSiteCommands_Version, &frmMiscSiteFunctions::cmdMiscSiteCommands_Version_Click},
        {cmdMiscSiteCommands_SiteRules, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteRules_Click},
        {cmdMiscSiteCommands_SiteTime, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteTime_Click},
        {cmdMiscSiteCommands_Welcome, &frmMiscSiteFunctions::cmdMiscSiteCommands_Welcome_Click},
        {cmdMiscSiteCommands_LoginLog, &frmMiscSiteFunctions::cmdMiscSiteCommands_LoginLog_Click},
        {cmdMiscSiteCommands_LastUsers, &frmMiscSiteFunctions::cmdMiscSiteCommands_LastUsers_Click},
        {cmdMiscSiteCommands_SyslogLog, &frmMiscSiteFunctions::cmdMiscSiteCommands_SyslogLog_Click},
        {cmdViewMessages, &frmMiscSiteFunctions::cmdViewMessages_Click},
        {cmdListOneLiners, &frmMiscSiteFunctions::cmdListOneLiners_Click},
        {cmdAddOneLiner, &frmMiscSiteFunctions::cmdAddOneLiner_Click},
        {cmdNewDirectories, &frmMiscSiteFunctions::cmdNewDirectories_Click},
        {cmdListNukes, &frmMiscSiteFunctions::cmdListNukes_Click},
        {cmdListUNNukes, &frmMiscSiteFunctions::cmdListUNNukes_Click},
        {cmdDupeCheck_Search_Dir, &frmMiscSiteFunctions::cmdDupeCheck_Search_Dir_Click},
        {cmdDupeCheck_Dupecheck, &frmMiscSiteFunctions::cmdDupeCheck_Dupecheck_Click},
        {cmdDupeCheck_Undupe, &frmMiscSiteFunctions::cmdDupeCheck_Undupe_Click},
        {cmdSendMessage, &frmMiscSiteFunctions::cmdSendMessage_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, handler);
    // Tied to clicked rather than toggled, so only a user click (or click()) changes which list is
    // enabled.
    connect(optMsgCommandsUsername, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsUsername_Click);
    connect(optMsgCommandsGroup, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsGroup_Click);
    connect(optMsgCommandsAllUsers, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsAllUsers_Click);
}

// ---- click handlers ---------------------------------------------------------

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteHelp_Click() {
    // Each plain button's handler has this shape: its own trace, then SendCommandOf with the
    // member that names its row, so what it sends comes only from kCommandButtons.
    TraceHook("cmdMiscSiteCommands_SiteHelp_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_SiteHelp);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_Version_Click() {
    TraceHook("cmdMiscSiteCommands_Version_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_Version);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteRules_Click() {
    TraceHook("cmdMiscSiteCommands_SiteRules_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_SiteRules);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteTime_Click() {
    TraceHook("cmdMiscSiteCommands_SiteTime_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_SiteTime);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_Welcome_Click() {
    TraceHook("cmdMiscSiteCommands_Welcome_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_Welcome);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_LoginLog_Click() {
    TraceHook("cmdMiscSiteCommands_LoginLog_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_LoginLog);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_LastUsers_Click() {
    TraceHook("cmdMiscSiteCommands_LastUsers_Click");
    SendCommandOf(&Misc::cmdMiscSiteCommands_LastUsers);
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SyslogLog_Click() {
    TraceHook("cmdMiscSiteCommands_SyslogLog_Click");
    // SiteSysLog does its own connection check and trace.
    SiteSysLog();
}

void frmMiscSiteFunctions::cmdViewMessages_Click() {
    TraceHook("cmdViewMessages_Click");
    SendCommandOf(&Misc::cmdViewMessages);
}

void frmMiscSiteFunctions::cmdListOneLiners_Click() {
    TraceHook("cmdListOneLiners_Click");
    SendCommandOf(&Misc::cmdListOneLiners);
}

void frmMiscSiteFunctions::cmdAddOneLiner_Click() {
    TraceHook("cmdAddOneLiner_Click");
    // Sends the same word as Show Oneliners, but with the box's text: typing "hi all" sends "SITE
    // ONEL hi all".
    SendCommandOf(&Misc::cmdAddOneLiner);
}

void frmMiscSiteFunctions::cmdNewDirectories_Click() {
    TraceHook("cmdNewDirectories_Click");
    // With the default amount 10 this sends "SITE NEW 10"; List Nukes and List Unnukes read the
    // same box.
    SendCommandOf(&Misc::cmdNewDirectories);
}

void frmMiscSiteFunctions::cmdListNukes_Click() {
    TraceHook("cmdListNukes_Click");
    SendCommandOf(&Misc::cmdListNukes);
}

void frmMiscSiteFunctions::cmdListUNNukes_Click() {
    TraceHook("cmdListUNNukes_Click");
    SendCommandOf(&Misc::cmdListUNNukes);
}

void frmMiscSiteFunctions::cmdDupeCheck_Search_Dir_Click() {
    TraceHook("cmdDupeCheck_Search_Dir_Click");
    // The release box feeds all three dupe buttons, so one typed release can be searched, duped
    // and unduped in turn.
    SendCommandOf(&Misc::cmdDupeCheck_Search_Dir);
}

void frmMiscSiteFunctions::cmdDupeCheck_Dupecheck_Click() {
    TraceHook("cmdDupeCheck_Dupecheck_Click");
    SendCommandOf(&Misc::cmdDupeCheck_Dupecheck);
}

void frmMiscSiteFunctions::cmdDupeCheck_Undupe_Click() {
    TraceHook("cmdDupeCheck_Undupe_Click");
    SendCommandOf(&Misc::cmdDupeCheck_Undupe);
}

void frmMiscSiteFunctions::cmdSendMessage_Click() {
    TraceHook("cmdSendMessage_Click");
    // The target and the message are checked in SiteMSGSend, not here.
    SiteMSGSend();
}

// A disabled list keeps its chosen entry; only the list of the selected
// option is read when a message is sent.
void frmMiscSiteFunctions::optMsgCommandsUsername_Click() {
    TraceHook("optMsgCommandsUsername_Click");
    cboMsgCommandsUsername->setEnabled(true);
    cboMsgCommandsGroup->setEnabled(false);
}

void frmMiscSiteFunctions::optMsgCommandsGroup_Click() {
    TraceHook("optMsgCommandsGroup_Click");
    cboMsgCommandsUsername->setEnabled(false);
    cboMsgCommandsGroup->setEnabled(true);
}

void frmMiscSiteFunctions::optMsgCommandsAllUsers_Click() {
    TraceHook("optMsgCommandsAllUsers_Click");
    // With neither list enabled, SiteMSGSend sends to "*" without reading either list.
    cboMsgCommandsUsername->setEnabled(false);
    cboMsgCommandsGroup->setEnabled(false);
}

// ---- the commands -----------------------------------------------------------

void frmMiscSiteFunctions::SendCommandOf(QPushButton* frmMiscSiteFunctions::*button) {
    // A member without a row returns here before any trace or connection check.
    const CommandButton* row = commandButton(button);
    if (!row)
        return;
    TraceHook(row->procedure);
    // Without a connection the button sends nothing.
    if (!CheckSiteConnected())
        return;
    const QString command = QString::fromLatin1(row->command);
    // A row without a box sends its command word alone, e.g. "SITE RULES".
    if (!row->box) {
        SendShowingHourglass(command);
        return;
    }
    // An empty box sends nothing and shows nothing.
    const QString text = (this->*row->box)->text();
    // The text goes out exactly as typed, leading and trailing blanks included; CheckFreeText may
    // still refuse it, naming it by the row's what.
    if (text.isEmpty() || !CheckFreeText(text, QString::fromLatin1(row->what)))
        return;
    // One blank joins word and value: "Some.Release" on D&upe Release sends "SITE DUPE
    // Some.Release".
    SendShowingHourglass(command + QLatin1Char(' ') + text);
}

void frmMiscSiteFunctions::SiteSysLog() {
    TraceHook("SiteSysLog");
    if (!CheckSiteConnected())
        return;
    // Checked before the question, so that a refused value is not asked about first.
    if (!CheckFreeText(txtSysLogDays->text(), QStringLiteral("The number of days")) ||
        !CheckFreeText(txtSysLogSearchString->text(), QStringLiteral("The searchstring")))
        return;
    // Only an empty days box asks; an empty search string alone does not.
    if (txtSysLogDays->text().isEmpty()) {
        const MsgResult answer =
            MsgBox(QStringLiteral("You choose to retrieve the whole syslog ? You can also fill in the # days to reduce "
                                  "the result.\r\nDo you want to continue ?"),
                   QStringLiteral("Syslog"), MsgIcon::Question, MsgButtons::YesNo);
        // Any answer other than Yes, including closing the box, sends nothing.
        if (answer != MsgResult::Yes)
            return;
    }
    // The boxes as they stand after the question; an empty days box leaves
    // the first argument place to the search text.
    QString command = QStringLiteral("SITE SYSLOG");
    // Days "10" with no search sends "SITE SYSLOG 10"; an empty days box with "login" sends "SITE
    // SYSLOG login" after a Yes; both empty sends "SITE SYSLOG".
    for (const QString& part : {txtSysLogDays->text(), txtSysLogSearchString->text()})
        if (!part.isEmpty())
            command += QLatin1Char(' ') + part;
    SendShowingHourglass(command);
}

void frmMiscSiteFunctions::SiteMSGSend() {
    TraceHook("SiteMSGSend");
    if (!CheckSiteConnected())
        return;
    // The same prompt serves both the user and the group case.
    const QString noTarget = QStringLiteral("Please select a user or group first. ");
    QString target;
    if (optMsgCommandsUsername->isChecked()) {
        target = cboMsgCommandsUsername->currentText();
        if (target.isEmpty()) {
            MsgBox(noTarget, kInsufficientInput, MsgIcon::Information);
            return;
        }
        // The user name must pass both checks; CheckUserNameWhole also gets the list itself, and
        // either refusal ends the send.
        if (!CheckOneWord(target, QStringLiteral("The user name")) || !CheckUserNameWhole(cboMsgCommandsUsername, target))
            return;
    } else if (optMsgCommandsGroup->isChecked()) {
        const QString group = cboMsgCommandsGroup->currentText();
        if (group.isEmpty()) {
            MsgBox(noTarget, kInsufficientInput, MsgIcon::Information);
            return;
        }
        if (!CheckOneWord(group, QStringLiteral("The group")))
            return;
        // A group target carries a leading '=': group "admins" with message "hello" sends "SITE
        // MSG =admins hello".
        target = QLatin1Char('=') + group;
    } else {
        // Reached whenever neither the Username nor the Group option is checked, which, with
        // Username checked at construction and the options exclusive, means All Users.
        target = QStringLiteral("*");
    }
    // Read only after a target is settled, so a missing target is reported before a missing
    // message.
    const QString message = txtSendMessage->text();
    if (message.isEmpty()) {
        MsgBox(QStringLiteral("Please enter a message first. "), kInsufficientInput, MsgIcon::Information);
        return;
    }
    if (!CheckFreeText(message, QStringLiteral("The message")))
        return;
    // User "user1" with message "hi there" sends "SITE MSG user1 hi there"; the message keeps its
    // blanks as typed.
    SendShowingHourglass(QStringLiteral("SITE MSG ") + target + QLatin1Char(' ') + message);
}

frmMiscSiteFunctions& MiscSiteFunctionsPage() {
    // The downcast is unchecked: GetPage must hold a frmMiscSiteFunctions under
    // PageId::MiscSiteFunctions.
    return static_cast<frmMiscSiteFunctions&>(GetPage(PageId::MiscSiteFunctions));
}

} // namespace tb
