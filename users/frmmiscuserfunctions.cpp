/*
 * Builds the page of miscellaneous user commands, turning each button into a SITE command: listing
 * users and groups; showing, stat-ing, seeing, deleting, re-adding, renaming and purging users;
 * moving credits; and exporting every user's record or last-seen line to a text file. Each click
 * handler checks the session first, then hands over to a command method. That method reads its
 * input from the page's widgets, checks it, and sends one command through SendPublicCommand or
 * SendPrivateCommand. The user drop-down cboMiscUserCmdUsername is shared state: most commands act
 * on its selection, name checks test against it, the exports take their user list from it, and
 * refillUsers refills it and clears its selection. On generation-2 sites the credit command's
 * unit, the amount range and the purge-all form change.
 */
#include "users/frmmiscuserfunctions.h"

#include "core/inputcheck.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "users/userexports.h"
#include "users/userlists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace tb {
namespace {

// Splits the replies into lines and ends each line written to the log and to the export files.
const QString kCrLf = QStringLiteral("\r\n");
// Box titles: the first is used by RenameUser's input checks, the second by both exports.
const QString kInsufficient = QStringLiteral("Insufficient Input");
const QString kExportNotPossible = QStringLiteral("Export not possible");

// The hourglass from now until the guard goes, whichever way its scope ends.
[[nodiscard]] auto hourglass() {
    SetHourglass(true);
    // The guard is returned, so the caller has to bind it (hence [[nodiscard]]); a discarded guard
    // would be destroyed at the end of the statement and clear the hourglass at once.
    return qScopeGuard([] { SetHourglass(false); });
}

// Asked anew on each call, so it follows whichever site gCurrentSiteName names at that moment.
bool generation2() {
    return IsSiteQorvexVersion2(gCurrentSiteName);
}

// A styled panel holding one section's controls; Place gets the object name and pixel geometry.
QFrame* area(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* frame = Place<QFrame>(parent, name, x, y, w, h);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// Labels are fixed at 18 pixels high; with a buddy, the label's & mnemonic moves focus to that
// widget.
QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w, QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 18);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// Buttons are fixed at 25 pixels high; an & in the text marks the mnemonic.
QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* b = Place<QPushButton>(parent, name, x, y, w, 25);
    b->setText(text);
    return b;
}

// A drop-down list that sorts: nothing chosen until the operator picks,
// also after a fill (a list without a placeholder would choose its first
// entry by itself, and the page would act on a user nobody picked).
QComboBox* dropDown(QWidget* parent, const char* name, int x, int y, int w) {
    auto* box = Place<QComboBox>(parent, name, x, y, w, 22);
    box->setEditable(false);
    box->setPlaceholderText(QStringLiteral(" "));
    return box;
}

// The entries of a list, in list order.
QStringList entries(const QComboBox* box) {
    QStringList out;
    out.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

} // namespace

// Builds every widget at fixed pixel positions inside contentFrame and connects the signals only
// after the initial states are set, so the setChecked calls here run no handler.
frmMiscUserFunctions::frmMiscUserFunctions()
    : Page(QStringLiteral("frmMiscUserFunctions"), QStringLiteral("fraMiscUserFunctions"), true) {
    QWidget* f = contentFrame();
    const char* titles[] = {"Export Functions", "List User Commands", "Rename User", "Re-Add User"};
    // The four title labels share one object name and are told apart by their Index property, 0 to
    // 3 in the order of titles; each is positioned later beside the section it heads.
    for (int i = 0; i < 4; ++i) {
        lblTitle[i] = new QLabel(QString::fromLatin1(titles[i]), f);
        lblTitle[i]->setObjectName(QStringLiteral("lblTitle"));
        lblTitle[i]->setProperty("Index", i);
        lblTitle[i]->setStyleSheet(QStringLiteral("font-weight: bold"));
    }

    // List User Commands.
    lblTitle[1]->setGeometry(6, 2, 230, 18);
    fraListUserCommands = area(f, "fraListUserCommands", 4, 20, 236, 150);
    QWidget* a = fraListUserCommands;
    cmdListUsers = button(a, "cmdListUsers", QStringLiteral("&List Users"), 6, 6, 108);
    cmdListShort = button(a, "cmdListShort", QStringLiteral("List (S&hort)"), 120, 6, 108);
    optListGroup = Place<QRadioButton>(a, "optListGroup", 6, 38, 80, 20);
    optListGroup->setText(QStringLiteral("Gr&oup"));
    // Group is the starting choice, so the public list stays enabled and the private lists are
    // disabled by hand below, matching what optListGroup_Click would leave.
    optListGroup->setChecked(true);
    optListFlags = Place<QRadioButton>(a, "optListFlags", 120, 38, 80, 20);
    optListFlags->setText(QStringLiteral("&Flag"));
    cboListPublicUserGroups = dropDown(a, "cboListPublicUserGroups", 6, 62, 222);
    cboListPrivateUserGroups = dropDown(a, "cboListPrivateUserGroups", 6, 88, 222);
    cboListPrivateUserGroups->setEnabled(false);
    // A hidden twin placed over the private list: entry k holds the keyword that SiteGinfo sends
    // for the display name at entry k of cboListPrivateUserGroups.
    cboInvisibleListPrivateUserGroups = dropDown(a, "cboInvisibleListPrivateUserGroups", 6, 88, 222);
    cboInvisibleListPrivateUserGroups->setEnabled(false);
    cboInvisibleListPrivateUserGroups->hide();
    cmdListSpecial = button(a, "cmdListSpecial", QStringLiteral("List &Special"), 6, 118, 222);

    // The user commands.
    fraMiscUserCmd = area(f, "fraMiscUserCmd", 248, 20, 496, 178);
    QWidget* u = fraMiscUserCmd;
    cboMiscUserCmdUsername = dropDown(u, "cboMiscUserCmdUsername", 80, 6, 160);
    caption(u, QStringLiteral("&User"), 6, 8, 70, cboMiscUserCmdUsername);
    chkOnlyDeletedUsers = Place<QCheckBox>(u, "chkOnlyDeletedUsers", 250, 7, 200, 20);
    chkOnlyDeletedUsers->setText(QStringLiteral("Only deleted users"));
    chkOnlyDeletedUsers->setToolTip(QStringLiteral("This will only show deleted users in the user list"));
    cmdShowUser = button(u, "cmdShowUser", QStringLiteral("&Show User"), 6, 36, 116);
    cmdUserStats = button(u, "cmdUserStats", QStringLiteral("User &Stats"), 128, 36, 116);
    cmdDeleteUser = button(u, "cmdDeleteUser", QStringLiteral("&Delete User"), 250, 36, 116);
    cmdSeenUser = button(u, "cmdSeenUser", QStringLiteral("Se&en User"), 372, 36, 116);
    txtMiscUserCmdsAmount = Place<QLineEdit>(u, "txtMiscUserCmdsAmount", 80, 70, 90, 21);
    // The starting amount; creditAmount treats exactly this text as no amount at all.
    txtMiscUserCmdsAmount->setText(QStringLiteral("0.0"));
    caption(u, QStringLiteral("&Amount"), 6, 72, 70, txtMiscUserCmdsAmount);
    // The two unit options share one parent, so Qt keeps exactly one checked; Megabytes is the
    // default.
    chkMegaBytes = Place<QRadioButton>(u, "chkMegaBytes", 180, 71, 100, 20);
    chkMegaBytes->setText(QStringLiteral("Megabytes"));
    chkMegaBytes->setChecked(true);
    chkGigaBytes = Place<QRadioButton>(u, "chkGigaBytes", 284, 71, 100, 20);
    chkGigaBytes->setText(QStringLiteral("Gigabytes"));
    for (QWidget* w : {static_cast<QWidget*>(chkMegaBytes), static_cast<QWidget*>(chkGigaBytes)})
        w->setToolTip(QStringLiteral("Only available in Qorvex v2.xx"));
    txtMiscUserCmdsOptMsg = Place<QLineEdit>(u, "txtMiscUserCmdsOptMsg", 120, 98, 368, 21);
    caption(u, QStringLiteral("Optional Message"), 6, 100, 110, txtMiscUserCmdsOptMsg);
    cmdGiveCredits = button(u, "cmdGiveCredits", QStringLiteral("&Give Credits"), 6, 128, 116);
    cmdTakeCredits = button(u, "cmdTakeCredits", QStringLiteral("&Take Credits"), 128, 128, 116);
    cmdPurgeUsers = button(u, "cmdPurgeUsers", QStringLiteral("&Purge User(s)"), 250, 128, 116);
    cmdPurgeUsers->setToolTip(QStringLiteral(
        "When a user is selected, this will purge only the selected user. If no user selected, this will purge all "
        "users with a deleted flag"));
    // Shows the site totals through GetTotalSiteUsers.
    cboSiteTotal = button(u, "cboSiteTotal", QStringLiteral("Total Site Users"), 372, 128, 116);
    cboSiteTotal->setToolTip(
        QStringLiteral("This function will get the total users, total siteops, total leeches and total gadmins"));

    // Rename User.
    lblTitle[2]->setGeometry(6, 174, 230, 18);
    fraRenameUser = area(f, "fraRenameUser", 4, 192, 236, 88);
    QWidget* r = fraRenameUser;
    cboOldUserName = dropDown(r, "cboOldUserName", 80, 4, 148);
    caption(r, QStringLiteral("&Old Name"), 6, 6, 70, cboOldUserName);
    txtNewUserName = Place<QLineEdit>(r, "txtNewUserName", 80, 30, 148, 21);
    caption(r, QStringLiteral("&New name"), 6, 32, 70, txtNewUserName);
    cboRenameUser = button(r, "cboRenameUser", QStringLiteral("&Ren&ame User"), 80, 56, 148);

    // Re-Add User.
    lblTitle[3]->setGeometry(6, 284, 230, 18);
    fraReaddUser = area(f, "fraReaddUser", 4, 302, 236, 38);
    txtReAddUser = Place<QLineEdit>(fraReaddUser, "txtReAddUser", 50, 8, 80, 21);
    caption(fraReaddUser, QStringLiteral("&User"), 6, 10, 40, txtReAddUser);
    cmdReaddUser = button(fraReaddUser, "cmdReaddUser", QStringLiteral("&Re-Add User"), 136, 6, 92);

    // Export Functions.
    lblTitle[0]->setGeometry(250, 202, 230, 18);
    fraReports = area(f, "fraReports", 248, 220, 496, 40);
    cmdCreateUserlist = button(fraReports, "cmdCreateUserlist", QStringLiteral("Create User&list"), 6, 7, 160);
    cmdCreateUserlist->setToolTip(QStringLiteral("Export all the users info to a txt file"));
    cmdLastSeenAllUsers = button(fraReports, "cmdLastSeenAllUsers", QStringLiteral("See&n All Users"), 172, 7, 160);
    cmdLastSeenAllUsers->setToolTip(QStringLiteral("Export last seen info of all users to a file"));

    // Each button's clicked signal calls the handler of the same name followed by _Click.
    connect(cmdListUsers, &QPushButton::clicked, this, [this] { cmdListUsers_Click(); });
    connect(cmdListShort, &QPushButton::clicked, this, [this] { cmdListShort_Click(); });
    connect(cmdListSpecial, &QPushButton::clicked, this, [this] { cmdListSpecial_Click(); });
    // An option button's click comes when it becomes the chosen one.
    connect(optListGroup, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optListGroup_Click();
    });
    connect(optListFlags, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optListFlags_Click();
    });
    // activated comes only from the operator's own pick, not from setCurrentIndex, so the clears
    // elsewhere in this file do not re-sync the hidden list.
    connect(cboListPrivateUserGroups, &QComboBox::activated, this, [this] { cboListPrivateUserGroups_Click(); });
    // Refilling on every toggle makes the user list match the box: only deleted users when
    // checked, all users otherwise.
    connect(chkOnlyDeletedUsers, &QCheckBox::toggled, this, [this] { chkOnlyDeletedUsers_Click(); });
    connect(cmdShowUser, &QPushButton::clicked, this, [this] { cmdShowUser_Click(); });
    connect(cmdUserStats, &QPushButton::clicked, this, [this] { cmdUserStats_Click(); });
    connect(cmdSeenUser, &QPushButton::clicked, this, [this] { cmdSeenUser_Click(); });
    connect(cmdDeleteUser, &QPushButton::clicked, this, [this] { cmdDeleteUser_Click(); });
    connect(cmdGiveCredits, &QPushButton::clicked, this, [this] { cmdGiveCredits_Click(); });
    connect(cmdTakeCredits, &QPushButton::clicked, this, [this] { cmdTakeCredits_Click(); });
    connect(cmdPurgeUsers, &QPushButton::clicked, this, [this] { cmdPurgeUsers_Click(); });
    connect(cboSiteTotal, &QPushButton::clicked, this, [this] { cboSiteTotal_Click(); });
    connect(cboRenameUser, &QPushButton::clicked, this, [this] { cboRenameUser_Click(); });
    connect(cmdReaddUser, &QPushButton::clicked, this, [this] { cmdReaddUser_Click(); });
    connect(cmdCreateUserlist, &QPushButton::clicked, this, [this] { cmdCreateUserlist_Click(); });
    connect(cmdLastSeenAllUsers, &QPushButton::clicked, this, [this] { cmdLastSeenAllUsers_Click(); });
}

// ---- handlers -------------------------------------------------------------------

void frmMiscUserFunctions::cmdListUsers_Click() {
    TraceHook("cmdListUsers_Click");
    // Every command handler returns before reading any input when CheckSiteConnected reports
    // false.
    if (!CheckSiteConnected())
        return;
    SiteUsers();
}

void frmMiscUserFunctions::cmdListShort_Click() {
    TraceHook("cmdListShort_Click");
    if (!CheckSiteConnected())
        return;
    SiteUser();
}

void frmMiscUserFunctions::cmdListSpecial_Click() {
    TraceHook("cmdListSpecial_Click");
    if (!CheckSiteConnected())
        return;
    SiteGinfo();
}

void frmMiscUserFunctions::optListGroup_Click() {
    TraceHook("optListGroup_Click");
    cboListPublicUserGroups->setEnabled(true);
    cboListPrivateUserGroups->setEnabled(false);
    // Clearing both private lists drops a keyword chosen under the flag option, so SiteGinfo finds
    // nothing to send from them.
    cboListPrivateUserGroups->setCurrentIndex(-1);
    cboInvisibleListPrivateUserGroups->setCurrentIndex(-1);
}

void frmMiscUserFunctions::optListFlags_Click() {
    TraceHook("optListFlags_Click");
    cboListPrivateUserGroups->setEnabled(true);
    cboListPublicUserGroups->setEnabled(false);
    // Only the public choice is cleared here; the private lists keep their entries and index.
    cboListPublicUserGroups->setCurrentIndex(-1);
}

void frmMiscUserFunctions::cboListPrivateUserGroups_Click() {
    TraceHook("cboListPrivateUserGroups_Click");
    // Keeps the hidden keyword list on the same index as the visible pick, which is -1 when
    // nothing is picked.
    cboInvisibleListPrivateUserGroups->setCurrentIndex(cboListPrivateUserGroups->currentIndex());
}

void frmMiscUserFunctions::chkOnlyDeletedUsers_Click() {
    TraceHook("chkOnlyDeletedUsers_Click");
    refillUsers();
}

void frmMiscUserFunctions::cmdShowUser_Click() {
    TraceHook("cmdShowUser_Click");
    if (!CheckSiteConnected())
        return;
    // wholeSelectedUser yields empty when nothing is chosen or the name fails its check, and then
    // nothing is sent.
    if (const QString user = wholeSelectedUser(); !user.isEmpty())
        ShowUser(user);
}

void frmMiscUserFunctions::cmdUserStats_Click() {
    TraceHook("cmdUserStats_Click");
    if (!CheckSiteConnected())
        return;
    if (const QString user = wholeSelectedUser(); !user.isEmpty())
        StatsUser(user);
}

void frmMiscUserFunctions::cmdSeenUser_Click() {
    TraceHook("cmdSeenUser_Click");
    if (!CheckSiteConnected())
        return;
    if (const QString user = wholeSelectedUser(); !user.isEmpty())
        SeenUser(user);
}

void frmMiscUserFunctions::cmdDeleteUser_Click() {
    TraceHook("cmdDeleteUser_Click");
    if (!CheckSiteConnected())
        return;
    // No question: re-adding the user undoes it.
    if (const QString user = wholeSelectedUser(); !user.isEmpty())
        DeleteUser(user);
}

void frmMiscUserFunctions::cmdGiveCredits_Click() {
    TraceHook("cmdGiveCredits_Click");
    if (!CheckSiteConnected())
        return;
    // The member to call is passed as a pointer, so both credit buttons share the checks in
    // moveCredits.
    moveCredits(&frmMiscUserFunctions::GiveUser);
}

void frmMiscUserFunctions::cmdTakeCredits_Click() {
    TraceHook("cmdTakeCredits_Click");
    if (!CheckSiteConnected())
        return;
    moveCredits(&frmMiscUserFunctions::TakeUser);
}

void frmMiscUserFunctions::cmdPurgeUsers_Click() {
    TraceHook("cmdPurgeUsers_Click");
    if (!CheckSiteConnected())
        return;
    PurgeUsers();
}

void frmMiscUserFunctions::cboSiteTotal_Click() {
    TraceHook("cboSiteTotal_Click");
    if (!CheckSiteConnected())
        return;
    GetTotalSiteUsers();
}

void frmMiscUserFunctions::cboRenameUser_Click() {
    TraceHook("cboRenameUser_Click");
    if (!CheckSiteConnected())
        return;
    RenameUser();
}

void frmMiscUserFunctions::cmdReaddUser_Click() {
    TraceHook("cmdReaddUser_Click");
    if (!CheckSiteConnected())
        return;
    // The name is typed here, not picked: an empty box ends silently, and a name of more than one
    // word, or one CheckUserNameWhole rejects with the user drop-down, ends the click unsent.
    const QString user = txtReAddUser->text();
    if (user.isEmpty() || !CheckOneWord(user, QStringLiteral("The user name")) ||
        !CheckUserNameWhole(cboMiscUserCmdUsername, user))
        return;
    ReaddUser(user);
}

void frmMiscUserFunctions::cmdCreateUserlist_Click() {
    TraceHook("cmdCreateUserlist_Click");
    // No session check in the two export handlers; CreateUsersList and SeenAllUsers check it
    // themselves.
    CreateUsersList();
}

void frmMiscUserFunctions::cmdLastSeenAllUsers_Click() {
    TraceHook("cmdLastSeenAllUsers_Click");
    SeenAllUsers();
}

// ---- commands -------------------------------------------------------------------

void frmMiscUserFunctions::SiteUsers() {
    TraceHook("SiteUsers");
    // Each command method sends one line through SendPublicCommand and hands the result to
    // TellNotAnswered.
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE USERS")));
}

void frmMiscUserFunctions::SiteUser() {
    TraceHook("SiteUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE USER")));
}

void frmMiscUserFunctions::SiteGinfo() {
    TraceHook("SiteGinfo");
    // Under the group option, the chosen public group name is sent as it stands; an empty choice
    // sends nothing.
    if (optListGroup->isChecked()) {
        const QString group = cboListPublicUserGroups->currentText();
        if (group.isEmpty())
            return;
        TellNotAnswered(SendPublicCommand(QStringLiteral("SITE GINFO ") + group));
        return;
    }
    if (cboListPrivateUserGroups->currentText().isEmpty())
        return;
    // The keyword of the pair the chosen display name belongs to.
    const int chosen = cboListPrivateUserGroups->currentIndex();
    // Nothing is sent when no item is picked (-1) or when the hidden list has no entry at that
    // index.
    if (chosen < 0 || chosen >= cboInvisibleListPrivateUserGroups->count())
        return;
    // The hidden list is moved to the same index before it is read, in case only the visible list
    // moved.
    cboInvisibleListPrivateUserGroups->setCurrentIndex(chosen);
    TellNotAnswered(
        SendPublicCommand(QStringLiteral("SITE USERS ") + cboInvisibleListPrivateUserGroups->itemText(chosen)));
}

void frmMiscUserFunctions::ShowUser(const QString& user) {
    TraceHook("ShowUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE USER ") + user));
}

void frmMiscUserFunctions::StatsUser(const QString& user) {
    TraceHook("StatsUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE STATS ") + user));
}

void frmMiscUserFunctions::SeenUser(const QString& user) {
    TraceHook("SeenUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE SEEN ") + user));
}

void frmMiscUserFunctions::DeleteUser(const QString& user) {
    TraceHook("DeleteUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE DELUSER ") + user));
}

void frmMiscUserFunctions::ReaddUser(const QString& user) {
    TraceHook("ReaddUser");
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE READD ") + user));
}

namespace {
QString creditCommand(const QString& verb, const QString& user, const QString& amount, const QString& message,
                      bool megabytes) {
    // Example: on generation 1, SITE GIVE u1 2048 hi; on generation 2 in megabytes, SITE GIVE u1 2
    // m hi. An empty message leaves the trailing blank in place.
    QString cmd = QStringLiteral("SITE ") + verb + QLatin1Char(' ') + user + QLatin1Char(' ') + amount;
    if (!generation2())
        cmd += QLatin1Char(' ');
    else
        cmd += megabytes ? QStringLiteral("m ") : QStringLiteral("g ");
    return cmd + message;
}
} // namespace

void frmMiscUserFunctions::GiveUser(const QString& user, const QString& amount, const QString& message,
                                    bool megabytes) {
    TraceHook("GiveUser");
    TellNotAnswered(SendPublicCommand(creditCommand(QStringLiteral("GIVE"), user, amount, message, megabytes)));
}

void frmMiscUserFunctions::TakeUser(const QString& user, const QString& amount, const QString& message,
                                    bool megabytes) {
    TraceHook("TakeUser");
    TellNotAnswered(SendPublicCommand(creditCommand(QStringLiteral("TAKE"), user, amount, message, megabytes)));
}

void frmMiscUserFunctions::PurgeUsers() {
    TraceHook("PurgeUsers");
    // The list is refilled whatever the answer: a purged user leaves it, and
    // the selection is empty afterwards.
    const auto refill = qScopeGuard([this] { refillUsers(); });
    // The raw selection, not wholeSelectedUser: an empty selection here means purge all, so the
    // name check applies only when a name is chosen.
    const QString user = selectedUser();
    if (!user.isEmpty()) {
        if (!CheckUserNameWhole(cboMiscUserCmdUsername, user))
            return;
        // Purging one user asks first; a No still refills the list through the guard above.
        if (MsgBox(QStringLiteral("Are you sure you want to purge the user: ") + user + QStringLiteral(" ? "),
                   QStringLiteral("Purge user"), MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes)
            TellNotAnswered(SendPublicCommand(QStringLiteral("SITE PURGE ") + user));
        return;
    }
    // Purging every deleted user cannot be undone: asked as well.
    if (MsgBox(QStringLiteral("Are you sure you want to purge all users with a deleted flag ?"),
               QStringLiteral("Purge user"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // Generation 2 takes * for every user with the deleted flag; generation 1 takes the bare
    // command.
    TellNotAnswered(SendPublicCommand(generation2() ? QStringLiteral("SITE PURGE *") : QStringLiteral("SITE PURGE")));
}

void frmMiscUserFunctions::RenameUser() {
    TraceHook("RenameUser");
    // Checks run in order: old name present, old name whole, new name present, new name one word.
    // The first failure ends without sending.
    const QString oldName = cboOldUserName->currentText();
    if (oldName.isEmpty()) {
        MsgBox(QStringLiteral("Please select an existing user first. "), kInsufficient, MsgIcon::Information);
        return;
    }
    if (!CheckUserNameWhole(cboOldUserName, oldName))
        return;
    const QString newName = txtNewUserName->text();
    if (newName.isEmpty()) {
        MsgBox(QStringLiteral("Please enter a new username first. "), kInsufficient, MsgIcon::Information);
        return;
    }
    if (!CheckOneWord(newName, QStringLiteral("The new user name")))
        return;
    // The hourglass covers only the send and goes when the method returns.
    const auto pointerBack = hourglass();
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE RENUSER ") + oldName + QLatin1Char(' ') + newName));
}

void frmMiscUserFunctions::GetTotalSiteUsers() {
    TraceHook("GetTotalSiteUsers");
    // Filled inside the block, so the hourglass and the log switch are back before the total
    // reaches AddToLog.
    QString total;
    {
        const auto pointerBack = hourglass();
        // Keeps the SITE USERS exchange out of the log; the guard sets logging on again on every
        // way out of the block, also when the reply is not accepted.
        gLogEnabled = false;
        const auto panesBack = qScopeGuard([] { gLogEnabled = true; });
        const CommandResult r = SendPrivateCommand(QStringLiteral("SITE USERS"));
        if (!CheckAccepted(r, QStringLiteral("GetTotalSiteUsers")))
            return;
        total = GetUsersTotal(r.reply);
    }
    AddToLog(total + kCrLf);
}

QString frmMiscUserFunctions::GetUsersTotal(const QString& reply) {
    TraceHook("GetUsersTotal");
    const QStringList lines = reply.split(kCrLf);
    QString result;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("200- SITEOPS")))
            continue;
        result += lines[i].mid(4).trimmed() + kCrLf;
        // The line after it, never tested itself; past the last line there is none.
        if (++i < lines.size())
            result += lines[i].mid(3).trimmed();
    }
    return result;
}

// ---- exports ----------------------------------------------------------------------

QString frmMiscUserFunctions::ExportFileName(const QString& siteName, const QString& ending) {
    // Slashes of either kind become _, then each .. becomes _. Example: site a/b..c with ending
    // .txt gives a_b..c, then a_b_c, then a_b_c.txt.
    QString name = siteName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1String(".."), QLatin1String("_"));
    return name + ending;
}

void frmMiscUserFunctions::CreateUsersList() {
    TraceHook("CreateUsersList");
    // Without a session no file is written (nor named after no site).
    if (!CheckSiteConnected())
        return;
    // The site name is read once, so the file name, the folder prompt and the header all name the
    // same site.
    const QString site = gCurrentSiteName;
    const QString fileName = ExportFileName(site, QStringLiteral(".txt"));
    if (MsgBox(QStringLiteral("Exporting the full Userlist can take a while (depending on your connection speed).\r\n"
                              "Are you sure you want to create the Userlist ?"),
               QStringLiteral("Export Userlist"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QString folder;
    // A cancelled browse ends the export before any command is sent.
    if (!BrowseForFolder(
            QStringLiteral("Select a location where to save the UserList (") + site + QStringLiteral(".txt)"), folder))
        return;
    // From here, every exchange stays out of the log; the guard sets logging on again at each
    // return, including the empty-list and name-check exits.
    gLogEnabled = false;
    const auto panesBack = qScopeGuard([] { gLogEnabled = true; });
    // Taken once: a refill of the list during the export changes nothing here.
    const QStringList users = entries(cboMiscUserCmdUsername);
    if (users.isEmpty()) {
        MsgBox(QStringLiteral("There are currently no users defined for this site. Export is not possible."),
               kExportNotPossible, MsgIcon::Information);
        return;
    }
    // Every name in the list is checked before any command goes out; one failure stops the whole
    // export.
    if (!CheckUserNamesWhole(cboMiscUserCmdUsername))
        return;
    const QString header = QStringLiteral("Export Userlist of ") + site + kCrLf + QStringLiteral("Export made on ") +
                           ExportDate() + kCrLf + QStringLiteral(" ") + kCrLf;
    const QString rule = QStringLiteral("---------") + kCrLf;
    // The first lambda sends SITE USER for one name through SendPrivateCommand. The second lays
    // out one block: a rule of nine dashes, Username: and the name, the rule again, then the reply
    // and a line end.
    const QString path = WriteUserExport(
        QStringLiteral("The Userlist"), folder, fileName, header, users,
        [](const QString& user) { return SendPrivateCommand(QStringLiteral("SITE USER ") + user); },
        [&rule](const QString& user, const QString& reply) {
            return rule + QStringLiteral("Username: ") + user + kCrLf + rule + reply + kCrLf;
        });
    // An empty path ends the export without the success box.
    if (path.isEmpty())
        return;
    MsgBox(QStringLiteral("The Userlist is succesfully saved to  ") + QDir::toNativeSeparators(path),
           QStringLiteral("Export succesful"), MsgIcon::Information);
}

void frmMiscUserFunctions::SeenAllUsers() {
    TraceHook("SeenAllUsers");
    if (!CheckSiteConnected())
        return;
    const QString site = gCurrentSiteName;
    const QString fileName = ExportFileName(site, QStringLiteral("_lastseen.txt"));
    if (MsgBox(QStringLiteral("Creating the last seen data for all users can take a while (depending on your "
                              "connection speed).\r\nAre you sure you want to continue ?"),
               QStringLiteral("Export Last Seen User Data"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QString folder;
    if (!BrowseForFolder(QStringLiteral("Select a location where to save the last seen userdata (") + site +
                             QStringLiteral("_lastseen.txt)"),
                         folder))
        return;
    // The exchanges of this export show in the log pane.
    gLogEnabled = true;
    const auto panesBack = qScopeGuard([] { gLogEnabled = true; });
    const QStringList users = entries(cboMiscUserCmdUsername);
    if (users.isEmpty()) {
        MsgBox(QStringLiteral("There are currently no users defined for this site. Export of last seen user data is "
                              "not possible."),
               kExportNotPossible, MsgIcon::Information);
        return;
    }
    if (!CheckUserNamesWhole(cboMiscUserCmdUsername))
        return;
    // The header closes with a rule of 43 dashes; each user then takes a single line of the form
    // Username : name => Last Seen: reply.
    const QString header = QStringLiteral("Export Last Seen User data of ") + site + kCrLf +
                           QStringLiteral("Export made on ") + ExportDate() + kCrLf + QStringLiteral(" ") + kCrLf +
                           QString(43, QLatin1Char('-')) + kCrLf;
    // Here each SITE SEEN goes through SendPublicCommand, unlike the userlist export's private
    // SITE USER.
    const QString path = WriteUserExport(
        QStringLiteral("The last seen data"), folder, fileName, header, users,
        [](const QString& user) { return SendPublicCommand(QStringLiteral("SITE SEEN ") + user); },
        [](const QString& user, const QString& reply) {
            return QStringLiteral("Username : ") + user + QStringLiteral(" => Last Seen: ") + reply + kCrLf;
        });
    if (path.isEmpty())
        return;
    MsgBox(QStringLiteral("The last seen data for all users is succesfully saved to  ") +
               QDir::toNativeSeparators(path),
           QStringLiteral("Export succesful"), MsgIcon::Information);
}

// ---- helpers ------------------------------------------------------------------------

void frmMiscUserFunctions::moveCredits(CreditCommand send) {
    // Checks run in order: user, amount, message. Any failure ends without sending. The unit flag
    // is the Megabytes option, which creditCommand ignores on generation 1.
    const QString user = wholeSelectedUser();
    if (user.isEmpty())
        return;
    const QString amount = creditAmount();
    if (amount.isEmpty())
        return;
    const QString message = txtMiscUserCmdsOptMsg->text();
    if (!CheckFreeText(message, QStringLiteral("The optional message")))
        return;
    (this->*send)(user, amount, message, chkMegaBytes->isChecked());
}

QString frmMiscUserFunctions::selectedUser() const {
    // The current text unchecked, empty when nothing is chosen.
    return cboMiscUserCmdUsername->currentText();
}

QString frmMiscUserFunctions::wholeSelectedUser() const {
    const QString user = selectedUser();
    return user.isEmpty() || !CheckUserNameWhole(cboMiscUserCmdUsername, user) ? QString() : user;
}

QString frmMiscUserFunctions::creditAmount() {
    // Returns the amount as the integer text to send, or empty when there is none or it is
    // refused.
    const QString text = txtMiscUserCmdsAmount->text();
    // The untouched starting text counts as no amount, with no message to the operator.
    if (text == QLatin1String("0.0"))
        return {};
    // C form only: "1,5", "1,000", NaN and infinity are not amounts.
    QLocale cForm = QLocale::c();
    cForm.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = cForm.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return {};
    const bool gen2 = generation2();
    // Generation 1 counts in KB: the amount times 1024 must fit 32 bits too.
    const qint64 lowest = gen2 ? std::numeric_limits<qint32>::min() : -2097152;
    const qint64 highest = gen2 ? std::numeric_limits<qint32>::max() : 2097151;
    // Half to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(value);
    if (rounded < double(lowest) || rounded > double(highest)) {
        MsgBox(QStringLiteral("Please enter an amount between %1 and %2.").arg(lowest).arg(highest),
               QStringLiteral("Invalid input"), MsgIcon::Exclamation);
        return {};
    }
    // Multiplied in qint64; the range check above keeps the product within qint32.
    const qint64 amount = qint64(rounded) * (gen2 ? 1 : 1024);
    return QString::number(amount);
}

void frmMiscUserFunctions::refillUsers() {
    // Fills from FillDeletedUsers or FillUsers by the checkbox, then clears the selection, so no
    // command acts on a name the refill happened to leave chosen.
    if (chkOnlyDeletedUsers->isChecked())
        FillDeletedUsers(cboMiscUserCmdUsername);
    else
        FillUsers(cboMiscUserCmdUsername);
    cboMiscUserCmdUsername->setCurrentIndex(-1);
}

frmMiscUserFunctions& MiscUserFunctionsPage() {
    // Returns the page stored under PageId::MiscUserFunctions, cast by static_cast with no
    // run-time check of its type.
    return static_cast<frmMiscUserFunctions&>(GetPage(PageId::MiscUserFunctions));
}

} // namespace tb
