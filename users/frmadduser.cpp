/*
 * Builds the add-user page and turns its fields into one SITE GADDUSER command for the connected
 * site. The fields are filled by hand, or filled from a pasted add command line or IP list by the
 * two Parse buttons, which then complete the masks. Saving checks the connection, validates the
 * fields with DoControleInput, completes the masks with CheckIPs, and sends the command built by
 * ConstructSiteCommand. Once the site answers, two switches in the general INI may copy the new
 * name to the clipboard and open its details on the edit-user page.
 */
#include "users/frmadduser.h"

#include "core/ini.h"
#include "core/inputcheck.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/place.h"
#include "platform/sortedcombo.h"
#include "shell/pages.h"
#include "users/frmedituser.h"
#include "users/passwords.h"
#include "users/userparsers.h"

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tb {
namespace {

// Title of every box that reports a missing or unusable field.
const QString kMissing = QStringLiteral("Insufficient input");

QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w, QWidget* buddy) {
    // Placed 2 pixels lower than its row to line up with the 21-pixel boxes; the buddy makes the
    // &-letter move focus to the box.
    auto* label = Place<QLabel>(parent, name, x, y + 2, w, 18);
    label->setText(text);
    label->setBuddy(buddy);
    return label;
}


bool missing(const QString& text) {
    // Returns false so a check can end with `return missing(...)`.
    MsgBox(text, kMissing, MsgIcon::Exclamation);
    return false;
}

bool groupChosen(const QComboBox* box) {
    // A group counts as chosen only when the edit text is exactly the text of the current item.
    // With "Users" at index 0, typing "Userz" or "users" fails, and an empty list (index -1)
    // always fails.
    const int at = box->currentIndex();
    return at >= 0 && box->itemText(at) == box->currentText();
}

} // namespace

frmAddUser::frmAddUser() : Page(QStringLiteral("frmAddUser"), QStringLiteral("fraAddUser"), true) {
    QWidget* f = contentFrame();
    Frame1 = Place<QGroupBox>(f, "Frame1", 4, 2, 741, 176);
    // lx is the caption column, bx the box column and bw the box width shared by the left-hand
    // fields.
    const int lx = 10, bx = 104, bw = 170;
    txtUserName = Place<QLineEdit>(Frame1, "txtUserName", bx, 20, bw, 21);
    caption(Frame1, "lblUserName", QStringLiteral("&Username"), lx, 20, 90, txtUserName);
    // The password box is 24 pixels narrower to leave room for the generator button at its right
    // end.
    txtPassword = Place<QLineEdit>(Frame1, "txtPassword", bx, 46, bw - 24, 21);
    txtPassword->setEchoMode(QLineEdit::Password);
    caption(Frame1, "lblPassword", QStringLiteral("&Password"), lx, 46, 90, txtPassword);
    imgPassGenerator = Place<QToolButton>(Frame1, "imgPassGenerator", bx + bw - 22, 46, 22, 21);
    imgPassGenerator->setIcon(PasswordGeneratorIcon());
    imgPassGenerator->setAutoRaise(true);
    // With no focus the button is skipped by Tab; it is also left out of the tab order below.
    imgPassGenerator->setFocusPolicy(Qt::NoFocus);
    imgPassGenerator->setToolTip(QStringLiteral("Generate a password"));
    cboGroup = Place<QComboBox>(Frame1, "cboGroup", bx, 72, bw, 22);
    cboGroup->setEditable(true);
    // NoInsert keeps typed text out of the list, so groupChosen can tell a typed name from a
    // listed one.
    cboGroup->setInsertPolicy(QComboBox::NoInsert);
    caption(Frame1, "lblGroup", QStringLiteral("&Group"), lx, 72, 90, cboGroup);
    cboPrivateGroup = Place<QComboBox>(Frame1, "cboPrivateGroup", bx, 98, bw, 22);
    cboPrivateGroup->setEditable(true);
    cboPrivateGroup->setInsertPolicy(QComboBox::NoInsert);
    caption(Frame1, "lblPrivateGroup", QStringLiteral("Pri&vate group"), lx, 98, 90, cboPrivateGroup);
    for (int k = 0; k < 10; ++k) {
        // Two columns 218 pixels apart, five rows 26 apart: k = 3 gives x = 518 and y = 46, the
        // second row of the right column.
        const int x = 300 + (k % 2) * 218, y = 20 + (k / 2) * 26;
        const QByteArray name = "txtIP" + QByteArray::number(k);
        txtIP[size_t(k)] = Place<QLineEdit>(Frame1, name.constData(), x + 40, y, 170, 21);
        const QByteArray label = "lblIP" + QByteArray::number(k);
        // The caption's mnemonic is the box's digit, so Alt+3 reaches IP box 3.
        caption(Frame1, label.constData(), QStringLiteral("IP &%1").arg(k), x, y, 38, txtIP[size_t(k)]);
    }
    cmdSaveNewUser = Place<QPushButton>(Frame1, "cmdSaveNewUser", bx, 140, 100, 26);
    cmdSaveNewUser->setText(QStringLiteral("Add User"));

    fraParseSingleLineParams = Place<QGroupBox>(f, "fraParseSingleLineParams", 4, 182, 741, 92);
    fraParseSingleLineParams->setTitle(QStringLiteral("Parse Single Lines"));
    txtIPList = Place<QLineEdit>(fraParseSingleLineParams, "txtIPList", 230, 24, 420, 21);
    caption(fraParseSingleLineParams, "lblIPList", QStringLiteral("&IP list (IP IP IP  ...)"), lx, 24, 216,
            txtIPList);
    cmdParseIPList = Place<QPushButton>(fraParseSingleLineParams, "cmdParseIPList", 656, 22, 76, 25);
    cmdParseIPList->setText(QStringLiteral("Parse"));
    txtFullAddString = Place<QLineEdit>(fraParseSingleLineParams, "txtFullAddString", 230, 56, 420, 21);
    caption(fraParseSingleLineParams, "lblFullAddString", QStringLiteral("&Full add (cmd + login pass IP IP ...)"),
            lx, 56, 216, txtFullAddString);
    cmdParseFullAddString = Place<QPushButton>(fraParseSingleLineParams, "cmdParseFullAddString", 656, 54, 76, 25);
    cmdParseFullAddString->setText(QStringLiteral("Parse"));
    addSecondCommandLine(8, 282, 733);

    // Tab goes down the left column (even IP boxes), then down the right one (odd boxes), then to
    // the parse fields.
    QWidget* order[] = {txtUserName, txtPassword, cboGroup, cboPrivateGroup,
                        txtIP[0], txtIP[2], txtIP[4], txtIP[6], txtIP[8],
                        txtIP[1], txtIP[3], txtIP[5], txtIP[7], txtIP[9],
                        cmdSaveNewUser, txtIPList, cmdParseIPList, txtFullAddString, cmdParseFullAddString};
    // Chains each control to the one after it, starting at the second.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(cmdSaveNewUser, &QPushButton::clicked, this, [this] { cmdSaveNewUser_Click(); });
    connect(cmdParseFullAddString, &QPushButton::clicked, this, [this] { cmdParseFullAddString_Click(); });
    connect(cmdParseIPList, &QPushButton::clicked, this, [this] { cmdParseIPList_Click(); });
    connect(imgPassGenerator, &QToolButton::clicked, this, [this] { imgPassGenerator_Click(); });
}

void frmAddUser::cmdSaveNewUser_Click() {
    TraceHook("cmdSaveNewUser_Click");
    // Nothing is checked or sent without a connection.
    if (!CheckSiteConnected())
        return;
    if (!DoControleInput())
        return;
    // Runs before the command is built, so the site gets the completed masks, which the boxes then
    // show too.
    CheckIPs();
    // Without an answer there may be no such user: nothing is copied or fetched.
    if (!CheckAnswered(SendPublicCommand(ConstructSiteCommand())))
        return;
    // Both switches below are read from the general INI at each save, so a change to either takes
    // effect without rebuilding the page.
    const QString general = IniPath(kGeneralIni);
    const QString name = txtUserName->text();
    // Only "Y", in either case, switches it on; a missing key reads as empty and leaves the
    // clipboard alone.
    if (ReadINI(QStringLiteral("APPL"), QStringLiteral("AUTOCOPY_USERNAME_CLIPBOARD"), QString(), general).toUpper() ==
        QLatin1String("Y")) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(name);
    }
    if (ReadINI(QStringLiteral("APPL"), QStringLiteral("AUTO_SWITCH_EDITUSER"), QString(), general).toUpper() ==
        QLatin1String("Y")) {
        frmEditUser* edit = EditUserPage();
        // Null when the page registered for EditUser is not an frmEditUser; the switch is then
        // dropped.
        if (!edit)
            return;
        // The edit-user list is filled when that page is shown, so it
        // seldom holds a name just added: the name joins it first.
        int at = edit->cboEditUsername->findText(name, Qt::MatchFixedString);
        // MatchFixedString compares without case, so "bob" finds an entry "Bob"; otherwise
        // AddSorted inserts the name and gives its position.
        if (at < 0)
            at = AddSorted(edit->cboEditUsername, name);
        edit->cboEditUsername->setCurrentIndex(at);
        // The edit page's own fetch checks the connection again and may copy the name to the
        // clipboard a second time.
        edit->cmdEditUserGetInfo_Click();
    }
}

// Reports only the first problem found: empty fields first, then fields of more than one word.
bool frmAddUser::DoControleInput() {
    TraceHook("DoControleInput");
    if (txtUserName->text().isEmpty())
        return missing(QStringLiteral("Please enter the username."));
    if (txtPassword->text().isEmpty())
        return missing(QStringLiteral("Please enter a password."));
    if (!groupChosen(cboGroup))
        return missing(QStringLiteral("Please select a group for the user."));
    // At least one of the ten IP boxes must hold text.
    if (std::none_of(txtIP.begin(), txtIP.end(), [](const QLineEdit* ip) { return !ip->text().isEmpty(); }))
        return missing(QStringLiteral("Please enter at least 1 IP."));
    if (!CheckOneWord(txtUserName->text(), QStringLiteral("The user name")) ||
        !CheckOneWord(txtPassword->text(), QStringLiteral("The password")) ||
        !CheckOneWord(cboGroup->currentText(), QStringLiteral("The group")))
        return false;
    for (size_t k = 0; k < txtIP.size(); ++k)
        if (!CheckOneWord(txtIP[k]->text(), QStringLiteral("IP %1").arg(k)))
            return false;
    return true;
}

void frmAddUser::CheckIPs() {
    TraceHook("CheckIPs");
    // Empty boxes are left empty, so blank slots stay blank.
    for (QLineEdit* ip : txtIP)
        if (!ip->text().isEmpty())
            ip->setText(CompleteIpMask(ip->text()));
}

QString frmAddUser::ConstructSiteCommand() const {
    TraceHook("ConstructSiteCommand");
    // Group Users, user bob, password pw, with masks only in boxes 0 and 3, give "SITE GADDUSER
    // Users bob pw <mask0> <mask3>": empty boxes are skipped, so the masks sent close up.
    QString command = QStringLiteral("SITE GADDUSER ") + cboGroup->currentText() + u' ' + txtUserName->text() +
                      u' ' + txtPassword->text();
    for (const QLineEdit* ip : txtIP)
        if (!ip->text().isEmpty())
            command += u' ' + ip->text();
    return command;
}

void frmAddUser::ParseFullAddString() {
    TraceHook("ParseFullAddString");
    // An empty line has no words at all (not one empty word).
    const QString line = txtFullAddString->text();
    // The line is split on single spaces, so two spaces in a row give an empty word, which is put
    // into its field like any other.
    const QStringList words = line.isEmpty() ? QStringList() : line.split(u' ');
    // Word 0 is the command and word 1 the site command. "site gadduser Users bob pw m1" sets
    // group Users, user bob, password pw and IP 0 to m1; any other second word puts the user name
    // at word 2.
    const bool groupForm = words.size() > 1 && words[1].toUpper() == QLatin1String("GADDUSER");
    // The first word of the user fields: the group form has the group before them.
    const int first = groupForm ? 3 : 2;
    if (groupForm && words.size() > 2)
        cboGroup->setCurrentIndex(SetGroup(words[2]));
    for (int i = first; i < words.size(); ++i) {
        const int field = i - first;
        if (field == 0)
            txtUserName->setText(words[i]);
        else if (field == 1)
            txtPassword->setText(words[i]);
        else if (field - 2 < int(txtIP.size()))
            txtIP[size_t(field - 2)]->setText(words[i]);
    }
}

void frmAddUser::ParseIPList() {
    TraceHook("ParseIPList");
    const QString line = txtIPList->text();
    const QStringList words = line.isEmpty() ? QStringList() : line.split(u' ');
    // At most ten words are used, one per box in order; boxes past the last word keep their text.
    for (int i = 0; i < words.size() && i < int(txtIP.size()); ++i)
        txtIP[size_t(i)]->setText(words[i]);
}

int frmAddUser::SetGroup(const QString& group) const {
    TraceHook("SetGroup");
    // Both sides are upper-cased, so "users" matches an entry "Users"; the first match wins.
    const QString wanted = group.toUpper();
    for (int i = 0; i < cboGroup->count(); ++i)
        if (cboGroup->itemText(i).toUpper() == wanted)
            return i;
    return -1;
}

void frmAddUser::cmdParseFullAddString_Click() {
    TraceHook("cmdParseFullAddString_Click");
    // Parses first and then completes the masks, so the pasted masks appear completed in the
    // boxes.
    ParseFullAddString();
    CheckIPs();
}

void frmAddUser::cmdParseIPList_Click() {
    TraceHook("cmdParseIPList_Click");
    ParseIPList();
    CheckIPs();
}

void frmAddUser::imgPassGenerator_Click() {
    // Replaces whatever password was typed with a new 10-character one.
    txtPassword->setText(PasswordGenerator(10));
}

frmAddUser* AddUserPage() {
    // Null when the page registered for AddUser is not an frmAddUser.
    return qobject_cast<frmAddUser*>(&GetPage(PageId::AddUser));
}

} // namespace tb
