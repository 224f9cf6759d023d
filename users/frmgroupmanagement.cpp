/*
 * The group-management page: it lays its widgets out in three columns and wires each button to a
 * handler that first checks the site connection and then sends one SITE command built from the
 * page's fields. Adding and deleting a group read SITE GROUPS before the command, keep the reply,
 * then refresh the page (which reads SITE GROUPS again), and tellGroupChange compares the list
 * from before with the list from after to decide between a success box and the server's lines.
 * ParseGroupsForList turns a SITE GROUPS reply into parallel name and description lists, and
 * readGroups turns its throw on too many groups into GroupRead::TooLong. Rename and info change
 * refresh the page too, but they report only through TellNotAnswered.
 */
#include "users/frmgroupmanagement.h"

#include "core/errors.h"
#include "core/inputcheck.h"
#include "core/replytext.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/place.h"
#include "shell/pagesend.h"
#include "users/groups.h"
#include "users/userlists.h"
#include "users/userparsers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <utility>

namespace tb {
namespace {

// The most groups the grid takes; ParseGroupsForList throws when one more qualifying line comes
// after this many names.
constexpr int kMaxGroups = 500;
constexpr int kErrSubscriptOutOfRange = 9;
const QString kProgramTitle = QStringLiteral("Tollbrook");
const QString kGen2Only = QStringLiteral("Only available in Qorvex v2.xx");
const QString kInsufficient = QStringLiteral("Insufficient Input");
const QString kChooseGroup = QStringLiteral("Please select a group first. ");

// The keyword SITE GRPCHANGE takes for each entry of cboGrpChangeFields.
QString settingKeyword(const QString& entry) {
    // Matched against the entry text exactly, spelling included, so a renamed entry in
    // cboGrpChangeFields maps to nothing.
    static const QList<std::pair<QString, QString>> keywords = {
        {QStringLiteral("Allotement Slots"), QStringLiteral("allot_slots")},
        {QStringLiteral("Comment"), QStringLiteral("comment")},
        {QStringLiteral("Leech Slots"), QStringLiteral("leech_slots")},
        {QStringLiteral("Max. Allotement Size"), QStringLiteral("max_allot_size")},
        {QStringLiteral("Max. Logins"), QStringLiteral("max_logins")},
        {QStringLiteral("Slots"), QStringLiteral("slots")},
    };
    for (const auto& [name, keyword] : keywords)
        if (name == entry)
            return keyword;
    // An entry not in the table gives an empty keyword, and GroupChange then sends nothing.
    return {};
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
    auto* box = Place<QGroupBox>(parent, name, x, y, w, h);
    box->setTitle(title);
    return box;
}

// A drop-down list with its label in front.
QComboBox* pickList(QWidget* parent, const char* name, const QString& caption, int y, int width) {
    // The caption sits at x 6 and is 74 wide, and the box starts at 82 and is width - 88 wide,
    // leaving 6 on the right: for width 245 the box is 157 wide and ends at 239. The caption is 2
    // lower so it lines up with the 21-high box.
    auto* label = new QLabel(caption, parent);
    label->setGeometry(6, y + 2, 74, 18);
    auto* box = Place<QComboBox>(parent, name, 82, y, width - 88, 21);
    box->setEditable(false);
    // The buddy lets the & mnemonic in the caption move focus to the box.
    label->setBuddy(box);
    return box;
}

// The same layout as pickList, with a line edit in place of the drop-down list.
QLineEdit* textBox(QWidget* parent, const char* name, const QString& caption, int y, int width) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(6, y + 2, 74, 18);
    auto* box = Place<QLineEdit>(parent, name, 82, y, width - 88, 21);
    label->setBuddy(box);
    return box;
}

// Every button is 22 high; only its position and width vary.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* b = Place<QPushButton>(parent, name, x, y, w, 22);
    b->setText(caption);
    return b;
}

// Whether the site accepted the command (a final reply of 2xx). Otherwise
// the operator is told: the server's own lines, or why no answer came.
bool accepted(const CommandResult& r) {
    if (r.accepted())
        return true;
    // No final reply at all: TellNotAnswered gives the reason instead of server lines.
    if (!r.answered()) {
        TellNotAnswered(r, kProgramTitle);
        return false;
    }
    // Answered but not with 2xx: the server's own lines are shown as the explanation.
    MsgBox(ServerLines(r.reply), kProgramTitle, MsgIcon::Exclamation);
    return false;
}

// What one reading of the site's groups gave.
enum class GroupRead {
    Listed,      // the list
    NotAccepted, // SITE GROUPS was not accepted: the operator was told
    TooLong,     // more than the grid holds: nothing is told
};

// The site's groups. The server answers a changed group list with a lock
// notice or the change message; the list read once more is the real one.
// The first reply is read before that check: one the grid cannot hold ends
// the reading with no second SITE GROUPS.
GroupRead readGroups(GroupList* groups, const QString& title) {
    // The same command is used for the second reading, so both replies have the same form.
    const QString command = QStringLiteral("SITE GROUPS");
    CommandResult r = SendPrivateCommand(command);
    // CheckAccepted has told the operator already, so the callers stay silent on NotAccepted.
    if (!CheckAccepted(r, title))
        return GroupRead::NotAccepted;
    try {
        *groups = ParseGroupsForList(r.reply);
        // Either phrase anywhere in the reply, in any case, means this reply does not show the
        // settled list.
        if (r.reply.contains(QLatin1String("Failed to lock"), Qt::CaseInsensitive) ||
            r.reply.contains(QLatin1String("successfully changed"), Qt::CaseInsensitive)) {
            r = SendPrivateCommand(command);
            if (!CheckAccepted(r, title))
                return GroupRead::NotAccepted;
            *groups = ParseGroupsForList(r.reply);
        }
    } catch (const Error&) {
        return GroupRead::TooLong;
    }
    return GroupRead::Listed;
}

// A missing choice or entry: the box, and false.
bool present(const QString& value, const QString& message, const QString& title = kInsufficient) {
    // An empty value shows message as information and stops the caller; any non-empty text passes.
    if (!value.isEmpty())
        return true;
    MsgBox(message, title, MsgIcon::Information);
    return false;
}

} // namespace

// Lines are split on CRLF and the first line is skipped. A line counts only if it starts with
// "200- (" and holds ") ". Any other line is skipped and does not count toward the limit.
GroupList ParseGroupsForList(QStringView reply) {
    GroupList out;
    const QList<QStringView> lines = reply.split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (!line.startsWith(u"200- ("))
            continue;
        const qsizetype p = line.indexOf(u") ");
        if (p < 0)
            continue;
        const QString name = PublicGroupName(line, p);
        // The check comes before the append, so exactly 500 groups parse and the 501st qualifying
        // line throws.
        if (out.names.size() >= kMaxGroups)
            throw Error(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        // The description starts one character past the end of name as measured from p: with ") "
        // at 7 and a five-letter name it starts at 15. A line that ends before that gives an empty
        // description, so both lists stay the same length.
        const qsizetype descriptionAt = p + 1 + name.size() + 2;
        out.names.append(name);
        out.descriptions.append(descriptionAt < line.size() ? line.mid(descriptionAt).trimmed().toString()
                                                            : QString());
    }
    return out;
}

// Three columns: the existing-groups grid fills x 0 to 246, the middle column starts at 250 and is
// 245 wide, and the right column starts at 499 and is 246 wide. The frames stack down each column
// by y.
frmGroupManagement::frmGroupManagement()
    : Page(QStringLiteral("frmGroupManagement"), QStringLiteral("fraGroupManagement"), true) {
    QWidget* f = contentFrame();

    fraChangeExistingGroups =
        frame(f, "fraChangeExistingGroups", QStringLiteral("Change Existing Groups"), 0, 0, 246, 345);
    lvwExistingGroups = Place<FlexGrid>(fraChangeExistingGroups, "lvwExistingGroups", 5, 18, 236, 322);
    CreateFlexGridGroups(lvwExistingGroups);

    // The middle column.
    lblTitle = Place<QLabel>(f, "lblTitle", 250, 0, 499, 14);
    lblTitle->setText(QStringLiteral("Extra Group Info/Group Change (Only Qorvex v2.0)"));
    lblTitle->setProperty("Index", 5);

    const int midX = 250, midW = 245;
    Frame3 = frame(f, "Frame3", QStringLiteral("Group Admin"), midX, 14, midW, 86);
    cboGroupInfo3 = pickList(Frame3, "cboGroupInfo3", QStringLiteral("G&roup Name"), 16, midW);
    cboUserName = pickList(Frame3, "cboUserName", QStringLiteral("&User Name"), 39, midW);
    cmdChangeGadmin = button(Frame3, "cmdChangeGadmin", QStringLiteral("Change Grp Admin"), 82, 62, midW - 88);
    // The tooltip marks every control whose command only a v2 site knows.
    for (QWidget* w : {static_cast<QWidget*>(cboGroupInfo3), static_cast<QWidget*>(cboUserName),
                       static_cast<QWidget*>(cmdChangeGadmin)})
        w->setToolTip(kGen2Only);

    Frame1 = frame(f, "Frame1", QStringLiteral("Extra Group Info"), midX, 101, midW, 64);
    cboGroupInfo1 = pickList(Frame1, "cboGroupInfo1", QStringLiteral("Group &Name"), 16, midW);
    cmdGROUP = button(Frame1, "cmdGROUP", QStringLiteral("Get Extra Group &Info"), 82, 39, midW - 88);
    cboGroupInfo1->setToolTip(kGen2Only);
    cmdGROUP->setToolTip(kGen2Only);

    fraGinfo = frame(f, "fraGinfo", QStringLiteral("Group Info"), midX, 166, midW, 64);
    cboGroupInfo = pickList(fraGinfo, "cboGroupInfo", QStringLiteral("Group &Name"), 16, midW);
    cmdGINFO = button(fraGinfo, "cmdGINFO", QStringLiteral("Get Group &Info"), 82, 39, midW - 88);
    cmdGINFO->setToolTip(QStringLiteral("SITE GINFO command"));

    fraChangeGroup = frame(f, "fraChangeGroup", QStringLiteral("Change Group"), midX, 231, midW, 114);
    cboOldGroupName = pickList(fraChangeGroup, "cboOldGroupName", QStringLiteral("Group &Name"), 16, midW);
    txtRenameGroup = Place<QLineEdit>(fraChangeGroup, "txtRenameGroup", 6, 40, 112, 21);
    cmdRenameGroup = button(fraChangeGroup, "cmdRenameGroup", QStringLiteral("Rename &Group"), 122, 40, midW - 128);
    txtRenameInfo = Place<QLineEdit>(fraChangeGroup, "txtRenameInfo", 6, 64, 112, 21);
    cmdChangeGroupInfo =
        button(fraChangeGroup, "cmdChangeGroupInfo", QStringLiteral("Change Group &Info"), 122, 64, midW - 128);
    cmdDeleteSelectedGroup =
        button(fraChangeGroup, "cmdDeleteSelectedGroup", QStringLiteral("&Delete Group"), 122, 88, midW - 128);

    // The right column.
    const int rightX = 499, rightW = 246;
    Frame2 = frame(f, "Frame2", QStringLiteral("Group Change"), rightX, 14, rightW, 110);
    cboGroupInfo2 = pickList(Frame2, "cboGroupInfo2", QStringLiteral("Group &Name"), 16, rightW);
    cboGrpChangeFields = pickList(Frame2, "cboGrpChangeFields", QStringLiteral("&Field Name"), 39, rightW);
    txtGrpChange = textBox(Frame2, "txtGrpChange", QStringLiteral("&Value"), 62, rightW);
    cmdGroupChange = button(Frame2, "cmdGroupChange", QStringLiteral("&Change Values"), 82, 85, rightW - 88);
    for (QWidget* w : {static_cast<QWidget*>(cboGroupInfo2), static_cast<QWidget*>(cboGrpChangeFields),
                       static_cast<QWidget*>(txtGrpChange), static_cast<QWidget*>(cmdGroupChange)})
        w->setToolTip(kGen2Only);

    fraAddNewGroup = frame(f, "fraAddNewGroup", QStringLiteral("Add New Group"), rightX, 126, rightW, 88);
    txtAddNewGroupName = textBox(fraAddNewGroup, "txtAddNewGroupName", QStringLiteral("Group &Name"), 16, rightW);
    txtAddNewGroupInfo = textBox(fraAddNewGroup, "txtAddNewGroupInfo", QStringLiteral("Group &Info"), 39, rightW);
    cmdAddNewGroup = button(fraAddNewGroup, "cmdAddNewGroup", QStringLiteral("&Add Group"), 82, 62, rightW - 88);
    cmdAddNewGroup->setToolTip(QStringLiteral("SITE GRPADD command"));

    // Each button runs only its own _Click handler; the handlers below make the connection check.
    connect(cmdAddNewGroup, &QPushButton::clicked, this, &frmGroupManagement::cmdAddNewGroup_Click);
    connect(cmdRenameGroup, &QPushButton::clicked, this, &frmGroupManagement::cmdRenameGroup_Click);
    connect(cmdChangeGroupInfo, &QPushButton::clicked, this, &frmGroupManagement::cmdChangeGroupInfo_Click);
    connect(cmdDeleteSelectedGroup, &QPushButton::clicked, this,
            &frmGroupManagement::cmdDeleteSelectedGroup_Click);
    connect(cmdGINFO, &QPushButton::clicked, this, &frmGroupManagement::cmdGINFO_Click);
    connect(cmdGROUP, &QPushButton::clicked, this, &frmGroupManagement::cmdGROUP_Click);
    connect(cmdChangeGadmin, &QPushButton::clicked, this, &frmGroupManagement::cmdChangeGadmin_Click);
    connect(cmdGroupChange, &QPushButton::clicked, this, &frmGroupManagement::cmdGroupChange_Click);
}

// Reads the site's groups, rebuilds the grid from them and returns their names for
// tellGroupChange; it returns nullopt when no list was read.
std::optional<QStringList> frmGroupManagement::FillExistingGroupsListbox() {
    TraceHook("FillExistingGroupsListbox");
    FlexGrid* g = lvwExistingGroups;
    // The grid changes only once the site accepted.
    GroupList groups;
    const GroupRead read = readGroups(&groups, QStringLiteral("FillExistingGroupsListbox"));
    // A refused SITE GROUPS leaves the grid exactly as it was.
    if (read == GroupRead::NotAccepted)
        return std::nullopt;
    ::CreateFlexGridGroups();
    // A reply of more than 500 groups: the header row alone, and the group
    // lists, which have no such bound, still show them all.
    if (read == GroupRead::TooLong)
        return std::nullopt;
    // Redraw stays off while rows are added, and the guard turns it back on on every way out of
    // the function.
    g->setRedraw(false);
    const auto redrawBack = qScopeGuard([g] { g->setRedraw(true); });
    // Rows are numbered from 1 in the site's order, before the sort, and filling stops at the
    // first empty name.
    for (qsizetype k = 0; k < groups.names.size() && !groups.names[k].isEmpty(); ++k) {
        const QString number = QString::number(k + 1);
        g->appendRow({{number, FlexGrid::AlignLeftTop},
                      {groups.names[k], FlexGrid::AlignLeftCenter},
                      {groups.descriptions[k], FlexGrid::AlignLeftCenter}});
    }
    // Row and column are set before the sort is called.
    g->setRow(g->rows() - 1);
    g->setCol(1);
    g->sort(FlexGrid::SortGenericAscending);
    // The names are returned in the site's order, not the grid's; tellGroupChange only asks
    // whether a name is contained.
    return groups.names;
}

// Returns false only when SITE GROUPS was refused, and then nothing is sent. For TooLong it
// returns true but leaves *before unset, so the change is still sent and tellGroupChange cannot
// confirm it.
bool frmGroupManagement::groupsBeforeChange(std::optional<QStringList>* before, const QString& title) {
    GroupList groups;
    const GroupRead read = readGroups(&groups, title);
    if (read == GroupRead::Listed)
        *before = groups.names;
    return read != GroupRead::NotAccepted;
}

// Does nothing when no change was sent. Otherwise a success box appears only if both lists exist
// and the group's presence flipped the right way, and the server's lines appear in every other
// case.
void frmGroupManagement::tellGroupChange(const std::optional<PendingGroupChange>& change,
                                         const std::optional<QStringList>& listed) {
    if (!change)
        return;
    // Said only when the list read afterwards shows it, whatever the reply's
    // code said: "200 Group Users already exists." adds nothing.
    bool done = false;
    if (change->before && listed) {
        const bool wasThere = change->before->contains(change->group);
        const bool isThere = listed->contains(change->group);
        // Adding "Staff": absent before and present after gives success. Present in both lists, as
        // with an "already exists" reply, gives the server's lines.
        done = change->adding ? !wasThere && isThere : wasThere && !isThere;
    }
    if (done)
        MsgBox(QStringLiteral("Group ") + change->group +
                   (change->adding ? QStringLiteral(" succesfully added.") : QStringLiteral(" succesfully deleted.")),
               kProgramTitle, MsgIcon::Information);
    else
        MsgBox(ServerLines(change->reply), kProgramTitle, MsgIcon::Exclamation);
}

// The order matters: the change records the list before the command, RefreshScreen reads the list
// after it, and only then can tellGroupChange compare the two.
void frmGroupManagement::cmdAddNewGroup_Click() {
    TraceHook("cmdAddNewGroup_Click");
    // Without a site nothing is sent, and nothing read that could refresh the page.
    if (!CheckSiteConnected())
        return;
    const std::optional<PendingGroupChange> change = AddNewGroup();
    // The refresh runs even when AddNewGroup sent nothing, so the page always shows the site's
    // current list.
    const std::optional<QStringList> listed = RefreshScreen();
    tellGroupChange(change, listed);
}

void frmGroupManagement::cmdRenameGroup_Click() {
    TraceHook("cmdRenameGroup_Click");
    // Without a site nothing is sent, and nothing read that could refresh the page.
    if (!CheckSiteConnected())
        return;
    RenameGroup();
    RefreshScreen();
}

void frmGroupManagement::cmdChangeGroupInfo_Click() {
    TraceHook("cmdChangeGroupInfo_Click");
    // Without a site nothing is sent, and nothing read that could refresh the page.
    if (!CheckSiteConnected())
        return;
    ChangeGroupInfo();
    RefreshScreen();
}

void frmGroupManagement::cmdDeleteSelectedGroup_Click() {
    TraceHook("cmdDeleteSelectedGroup_Click");
    // Without a site nothing is sent, and nothing read that could refresh the page.
    if (!CheckSiteConnected())
        return;
    // Same order as adding: the list before is read in DeleteGroup, and the list after comes from
    // RefreshScreen.
    const std::optional<PendingGroupChange> change = DeleteGroup();
    const std::optional<QStringList> listed = RefreshScreen();
    tellGroupChange(change, listed);
}

void frmGroupManagement::cmdGINFO_Click() {
    TraceHook("cmdGINFO_Click");
    if (CheckSiteConnected())
        GetGroupInfo();
}

void frmGroupManagement::cmdGROUP_Click() {
    TraceHook("cmdGROUP_Click");
    if (CheckSiteConnected())
        GetGroupInfo1();
}

void frmGroupManagement::cmdChangeGadmin_Click() {
    TraceHook("cmdChangeGadmin_Click");
    if (CheckSiteConnected())
        ChangeGadmin();
}

void frmGroupManagement::cmdGroupChange_Click() {
    TraceHook("cmdGroupChange_Click");
    if (CheckSiteConnected())
        GroupChange();
}

// Returns the pending change only when GRPADD was sent and accepted; every earlier stop returns
// nullopt, after a box has said why.
std::optional<frmGroupManagement::PendingGroupChange> frmGroupManagement::AddNewGroup() {
    TraceHook("AddNewGroup");
    const QString name = txtAddNewGroupName->text();
    const QString info = txtAddNewGroupInfo->text();
    const QString missing = QStringLiteral("Missing Information");
    // The check for the name comes first, so an empty name is reported even if the info is empty
    // too.
    if (!present(name, QStringLiteral("Please enter a groupname first."), missing) ||
        !present(info, QStringLiteral("Please enter the groupinfo first."), missing))
        return std::nullopt;
    // The name must be one word because the first space ends it in the command line; the info goes
    // last and may be free text.
    if (!CheckOneWord(name, QStringLiteral("The group name")) || !CheckFreeText(info, QStringLiteral("The group info")))
        return std::nullopt;
    // The change is judged against the list right before it.
    PendingGroupChange change{name, true, {}, {}};
    // The list is read right before the command, so the comparison is not thrown off by other
    // changes made earlier.
    if (!groupsBeforeChange(&change.before, QStringLiteral("AddNewGroup")))
        return std::nullopt;
    const CommandResult result = SendPublicCommand(QStringLiteral("SITE GRPADD ") + name + u' ' + info);
    if (!accepted(result))
        return std::nullopt;
    // The reply is kept for tellGroupChange to show when the lists cannot confirm the change.
    change.reply = result.reply;
    return change;
}

void frmGroupManagement::RenameGroup() {
    TraceHook("RenameGroup");
    // The group comes from the shared Change Group picker, which ChangeGroupInfo and DeleteGroup
    // read as well.
    const QString group = cboOldGroupName->currentText();
    const QString newName = txtRenameGroup->text();
    if (!present(group, kChooseGroup) || !CheckOneWord(group, QStringLiteral("The group name")) ||
        !CheckOneWord(newName, QStringLiteral("The new group name")))
        return;
    TellNotAnswered(SendPublicCommand(QStringLiteral("SITE GRPREN ") + group + u' ' +
                                      newName)); // the reply itself is in the log pane
}

void frmGroupManagement::ChangeGroupInfo() {
    TraceHook("ChangeGroupInfo");
    const QString group = cboOldGroupName->currentText();
    const QString info = txtRenameInfo->text();
    if (!present(group, kChooseGroup) || !CheckOneWord(group, QStringLiteral("The group name")) ||
        !CheckFreeText(info, QStringLiteral("The group info")))
        return;
    TellNotAnswered(
        SendPublicCommand(QStringLiteral("SITE GRPNFO ") + group + u' ' + info)); // the reply itself is in the log pane
}

std::optional<frmGroupManagement::PendingGroupChange> frmGroupManagement::DeleteGroup() {
    TraceHook("DeleteGroup");
    const QString group = cboOldGroupName->currentText();
    if (!present(group, kChooseGroup) || !CheckOneWord(group, QStringLiteral("The group name")))
        return std::nullopt;
    // Anything but Yes stops the delete before SITE GROUPS is read or anything is sent.
    if (MsgBox(QStringLiteral("Are you sure to delete ") + group + QStringLiteral(" ?"), kProgramTitle,
               MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return std::nullopt;
    PendingGroupChange change{group, false, {}, {}};
    if (!groupsBeforeChange(&change.before, QStringLiteral("DeleteGroup")))
        return std::nullopt;
    const CommandResult result = SendPublicCommand(QStringLiteral("SITE GRPDEL ") + group);
    if (!accepted(result))
        return std::nullopt;
    change.reply = result.reply;
    return change;
}

void frmGroupManagement::GetGroupInfo() {
    TraceHook("GetGroupInfo");
    const QString group = cboGroupInfo->currentText();
    if (!present(group, kChooseGroup) || !CheckOneWord(group, QStringLiteral("The group name")))
        return;
    // The reply is not examined here; SendShowingHourglass takes care of it.
    SendShowingHourglass(QStringLiteral("SITE GINFO ") + group);
}

void frmGroupManagement::GetGroupInfo1() {
    TraceHook("GetGroupInfo1");
    const QString group = cboGroupInfo1->currentText();
    if (!present(group, kChooseGroup) || !CheckOneWord(group, QStringLiteral("The group name")))
        return;
    // The same checks as GetGroupInfo, but the group comes from the Extra Group Info picker and
    // the command is SITE GRP.
    SendShowingHourglass(QStringLiteral("SITE GRP ") + group);
}

void frmGroupManagement::ChangeGadmin() {
    TraceHook("ChangeGadmin");
    const QString group = cboGroupInfo3->currentText();
    const QString user = cboUserName->currentText();
    // Both choices must be present before either is checked as one word, and the user name then
    // goes through CheckUserNameWhole.
    if (!present(group, kChooseGroup) || !present(user, QStringLiteral("Please select an existing user first. ")) ||
        !CheckOneWord(group, QStringLiteral("The group name")) || !CheckOneWord(user, QStringLiteral("The user name")) ||
        !CheckUserNameWhole(cboUserName, user))
        return;
    // The user comes before the group in this command.
    SendShowingHourglass(QStringLiteral("SITE CHGADMIN ") + user + u' ' + group);
}

void frmGroupManagement::GroupChange() {
    TraceHook("GroupChange");
    const QString group = cboGroupInfo2->currentText();
    const QString field = cboGrpChangeFields->currentText();
    const QString value = txtGrpChange->text();
    // The value is the last word of the command, so it may be free text; the group must be one
    // word.
    if (!present(group, kChooseGroup) || !present(field, QStringLiteral("Please select a field first. ")) ||
        !present(value, QStringLiteral("Please enter a value first. ")) ||
        !CheckOneWord(group, QStringLiteral("The group name")) || !CheckFreeText(value, QStringLiteral("The value")))
        return;
    const QString keyword = settingKeyword(field);
    if (keyword.isEmpty())
        return; // not one of the six entries FillGroupFieldCombo gives
    // For example, group "Staff", field "Slots" and value 5 send "SITE GRPCHANGE Staff slots 5".
    SendShowingHourglass(QStringLiteral("SITE GRPCHANGE ") + group + u' ' + keyword + u' ' + value);
}

// Runs after every add, rename, info change and delete. It refills the grid, the five group
// pickers and the field picker, and it clears the rename and info boxes. It returns the list it
// read, or nullopt, for tellGroupChange.
std::optional<QStringList> frmGroupManagement::RefreshScreen() {
    TraceHook("RefreshScreen");
    std::optional<QStringList> listed = FillExistingGroupsListbox();
    for (QComboBox* box : {cboGroupInfo, cboGroupInfo1, cboGroupInfo2, cboGroupInfo3, cboOldGroupName})
        FillGroupsCombo(box, nullptr);
    FillGroupFieldCombo(cboGrpChangeFields);
    txtRenameGroup->clear();
    txtRenameInfo->clear();
    return listed;
}

} // namespace tb
