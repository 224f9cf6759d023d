// The edit-user page: its controls, the fetch (Get Details) and the moves
// between the group lists. The update and the read-back of the account are
// in frmedituser_update.cpp; what both use is in frmedituser_p.h.

#include "users/frmedituser.h"
#include "users/frmedituser_p.h"

#include "core/ini.h"
#include "core/inputcheck.h"
#include "core/replytext.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/place.h"
#include "platform/readablelabel.h"
#include "shell/fullscreen.h"
#include "shell/pages.h"
#include "users/passwords.h"
#include "users/userlists.h"
#include "users/userparsers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <vector>

namespace tb {
namespace {

QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                QWidget* buddy = nullptr) {
    auto* label = Place<QLabel>(parent, name, x, y + 2, w, 18);
    label->setText(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QLineEdit* box(QWidget* parent, const char* name, int x, int y, int w) {
    return Place<QLineEdit>(parent, name, x, y, w, 21);
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
    auto* f = Place<QGroupBox>(parent, name, x, y, w, h);
    f->setTitle(title);
    return f;
}

// Never shown: these lists only store names. The hidden available lists are copied into the
// visible ones at each fetch, and the original lists keep the groups as fetched.
QListWidget* hiddenList(QWidget* parent, const char* name) {
    auto* l = Place<QListWidget>(parent, name, 0, 0, 10, 10);
    l->hide();
    return l;
}

} // namespace

frmEditUser::frmEditUser() : Page(QStringLiteral("frmEditUser"), QStringLiteral("fraEditUser"), true) {
    QWidget* f = contentFrame();
    // After the controls are built, TabStrip1_Click runs once with tab 0 current, so the page
    // opens with only the public group controls showing.
    buildUserRow(f);
    buildValues(f);
    buildIps(f);
    buildFlags(f);
    buildGroups(f);
    TabStrip1_Click();
}

void frmEditUser::buildUserRow(QWidget* f) {
    cboEditUsername = Place<QComboBox>(f, "cboEditUsername", 44, 4, 170, 22);
    cboEditUsername->setEditable(true);
    cboEditUsername->setInsertPolicy(QComboBox::NoInsert);
    cboEditUsername->setEditText(QStringLiteral("Select a username"));
    lblEditUserName = caption(f, "lblEditUserName", QStringLiteral("&User"), 6, 4, 36, cboEditUsername);
    cmdEditUserGetInfo = Place<QPushButton>(f, "cmdEditUserGetInfo", 220, 3, 90, 24);
    cmdEditUserGetInfo->setText(QStringLiteral("&Get Details"));
    cmdEditUserUpdate = Place<QPushButton>(f, "cmdEditUserUpdate", 314, 3, 90, 24);
    cmdEditUserUpdate->setText(QStringLiteral("Update User"));
    // Yellow where it reads (the dark full-screen page), the page's text
    // colour on the light skin.
    auto* addedBy = Place<ReadableLabel>(f, "lblEditUserAddedBy", 412, 6, 330, 18);
    addedBy->setPreferredColor(Qt::yellow);
    lblEditUserAddedBy = addedBy;
    connect(cmdEditUserGetInfo, &QPushButton::clicked, this, [this] { cmdEditUserGetInfo_Click(); });
    connect(cmdEditUserUpdate, &QPushButton::clicked, this, [this] { cmdEditUserUpdate_Click(); });
    // The server's text, shown as it stands: never read as markup.
    lblEditUserAddedBy->setTextFormat(Qt::PlainText);
}

void frmEditUser::buildValues(QWidget* f) {
    // Two columns of a caption and a box, 24 pixels a row.
    const int x1 = 6, b1 = 84, x2 = 160, b2 = 238, w = 70;
    // Row r is at 32 + 24·r, so row 8, the custom-flag frame, starts at 224 (plus 4).
    auto row = [](int r) { return 32 + 24 * r; };
    txtEditUserPassword = box(f, "txtEditUserPassword", b1, row(0), w - 20);
    txtEditUserPassword->setEchoMode(QLineEdit::Password);
    caption(f, "lblEditUserPassword", QStringLiteral("&Password"), x1, row(0), 76, txtEditUserPassword);
    imgPassGenerator = Place<QToolButton>(f, "imgPassGenerator", b1 + w - 18, row(0), 20, 21);
    imgPassGenerator->setIcon(PasswordGeneratorIcon());
    imgPassGenerator->setAutoRaise(true);
    imgPassGenerator->setToolTip(QStringLiteral("Generate a password"));
    connect(imgPassGenerator, &QToolButton::clicked, this, [this] { imgPassGenerator_Click(); });

    txtEditUserRatio = box(f, "txtEditUserRatio", b2, row(0), w);
    caption(f, "lblEditUserRatio", QStringLiteral("&Ratio"), x2, row(0), 76, txtEditUserRatio);
    txtEditUserMaxLogins = box(f, "txtEditUserMaxLogins", b1, row(1), w);
    caption(f, "lblEditUserMaxLogins", QStringLiteral("&Max Logins"), x1, row(1), 76, txtEditUserMaxLogins);
    txtEditUserIdleTime = box(f, "txtEditUserIdleTime", b2, row(1), w);
    caption(f, "lblEditUserIdleTime", QStringLiteral("&Idle Time [min]"), x2, row(1), 76, txtEditUserIdleTime);
    txtEditUserGroupSlots = box(f, "txtEditUserGroupSlots", b1, row(2), w);
    txtEditUserGroupSlots->setToolTip(QStringLiteral("Only available in Qorvex v1.xx"));
    lblEditUserGroupSlots =
        caption(f, "lblEditUserGroupSlots", QStringLiteral("Group &Slots"), x1, row(2), 76, txtEditUserGroupSlots);
    txtEditUserLeechSlots = box(f, "txtEditUserLeechSlots", b2, row(2), w);
    txtEditUserLeechSlots->setToolTip(QStringLiteral("Only available in Qorvex v1.xx"));
    lblEditUserLeechSlots =
        caption(f, "lblEditUserLeechSlots", QStringLiteral("&Leech Slots"), x2, row(2), 76, txtEditUserLeechSlots);
    txtEditUserCredits = box(f, "txtEditUserCredits", b1, row(3), w);
    caption(f, "lblEditUserCredits", QStringLiteral("&Credits [MB]"), x1, row(3), 76, txtEditUserCredits);
    txtEditUserAllotment = box(f, "txtEditUserAllotment", b2, row(3), w);
    caption(f, "lblEditUserAllotment", QStringLiteral("&Allotment [MB]"), x2, row(3), 76, txtEditUserAllotment);
    txtEditUserUL = box(f, "txtEditUserUL", b1, row(4), w);
    caption(f, "lblEditUserUL", QStringLiteral("&UL [Kb/s]"), x1, row(4), 76, txtEditUserUL);
    txtEditUserDL = box(f, "txtEditUserDL", b2, row(4), w);
    caption(f, "lblEditUserDL", QStringLiteral("&DL [Kb/s]"), x2, row(4), 76, txtEditUserDL);
    txtMaxSimDownloads = box(f, "txtMaxSimDownloads", b1, row(5), w);
    caption(f, "lblMaxSimDownloads", QStringLiteral("Simul. DL's"), x1, row(5), 76, txtMaxSimDownloads);
    txtMaxSimUploads = box(f, "txtMaxSimUploads", b2, row(5), w);
    caption(f, "lblMaxSimUploads", QStringLiteral("Simul. UL's"), x2, row(5), 76, txtMaxSimUploads);
    txtExpiresAt = box(f, "txtExpiresAt", b1, row(6), w);
    txtExpiresAt->setToolTip(QStringLiteral("Only available in Qorvex v2.xx"));
    lblExpiresAt = caption(f, "lblExpiresAt", QStringLiteral("Exp. Date"), x1, row(6), 76, txtExpiresAt);
    // The tagline spans both columns: 238 + 70 − 84 = 224 pixels wide.
    txtEditUserTagline = box(f, "txtEditUserTagline", b1, row(7), b2 + w - b1);
    caption(f, "lblEditUserTagline", QStringLiteral("&Tagline"), x1, row(7), 76, txtEditUserTagline);

    fraDynFlag = frame(f, "fraDynFlag", QStringLiteral("Custom flag"), x1, row(8) + 4, b2 + w - x1, 46);
    optDynFlagPlus = Place<QRadioButton>(fraDynFlag, "optDynFlagPlus", 8, 20, 40, 20);
    optDynFlagPlus->setText(QStringLiteral("+"));
    optDynFlagMinus = Place<QRadioButton>(fraDynFlag, "optDynFlagMinus", 52, 20, 40, 20);
    optDynFlagMinus->setText(QStringLiteral("-"));
    txtDynFlag = box(fraDynFlag, "txtDynFlag", 100, 19, 180);
}

void frmEditUser::buildIps(QWidget* f) {
    fraEditUserIPs = frame(f, "fraEditUserIPs", QStringLiteral("User IP's"), 318, 28, 252, 142);
    for (int k = 0; k < 10; ++k) {
        // Two columns 124 apart and five rows 24 apart: k = 5 gives x = 130, y = 66, with the box
        // 34 pixels right of its caption.
        const int x = (k % 2) * 124 + 6, y = 18 + (k / 2) * 24;
        const QByteArray name = "txtEditUserIP" + QByteArray::number(k);
        txtEditUserIP[size_t(k)] = box(fraEditUserIPs, name.constData(), x + 34, y, 86);
        const QByteArray label = "lblEditUserIP" + QByteArray::number(k);
        caption(fraEditUserIPs, label.constData(), QStringLiteral("IP &%1").arg(k), x, y, 32, txtEditUserIP[size_t(k)]);
    }
}

void frmEditUser::buildFlags(QWidget* f) {
    fraEditUserFlags = frame(f, "fraEditUserFlags", QString(), 574, 0, 172, 343);
    struct Def {
        // A pointer to the member that receives the box, so one loop can build all 17 boxes and
        // store each one.
        QCheckBox* frmEditUser::*member;
        const char* name;
        const char* caption;
    };
    const Def defs[] = {
        {&frmEditUser::chkSiteop, "chkSiteop", "[&1] Siteop"},
        {&frmEditUser::chkGroupAdmin, "chkGroupAdmin", "[&2] Group Admin"},
        {&frmEditUser::chkGroupLock, "chkGroupLock", "[3] Group Lock"},
        {&frmEditUser::chkExempt, "chkExempt", "[4] Exempt"},
        {&frmEditUser::chkColor, "chkColor", "[5] Color"},
        {&frmEditUser::chkDeleted, "chkDeleted", "[6] Deleted"},
        {&frmEditUser::chkUserEdit, "chkUserEdit", "[7] Useredit"},
        {&frmEditUser::chkAnonymous, "chkAnonymous", "[8] Anonymous"},
        {&frmEditUser::chkNuke, "chkNuke", "[A] Nuke"},
        {&frmEditUser::chkUnnuke, "chkUnnuke", "[B] Unnuke"},
        {&frmEditUser::chkUndupe, "chkUndupe", "[C] Undupe"},
        {&frmEditUser::chkKick, "chkKick", "[D] Kick"},
        {&frmEditUser::chkKill, "chkKill", "[E] Kill"},
        {&frmEditUser::chkTake, "chkTake", "[F] Take"},
        {&frmEditUser::chkGive, "chkGive", "[G] Give"},
        {&frmEditUser::chkUsers, "chkUsers", "[H] Users"},
        {&frmEditUser::chkIdler, "chkIdler", "[I] Idler"},
    };
    int y = 6;
    for (const Def& d : defs) {
        QCheckBox* c = Place<QCheckBox>(fraEditUserFlags, d.name, 8, y, 158, 19);
        c->setText(QString::fromLatin1(d.caption));
        this->*d.member = c;
        // 19 pixels a box: the 17th starts at 6 + 16·19 = 310 and ends at 329, inside the
        // 343-pixel frame.
        y += 19;
    }
    chkGroupAdmin->setToolTip(QStringLiteral("Only available in Qorvex v1.xx"));
}

// The fetched records keep one flag slot per flag box and one IP slot per IP box; if a box is
// added without a slot, or the other way round, the build stops here.
static_assert(UvFlagLast - UvFlag0 + 1 == 17, "one slot for each flag box");
static_assert(UvIpLast - UvIp0 + 1 == 10, "one slot for each IP box");

std::array<frmEditUser::FlagBox, 17> frmEditUser::flagBoxes() const {
    // Pairs each box with its letter in the reply's flags; position i here is record slot
    // uvFlag(i), so the order must match the slots.
    return {{{chkSiteop, u'1'},  {chkGroupAdmin, u'2'}, {chkGroupLock, u'3'}, {chkExempt, u'4'},
             {chkColor, u'5'},   {chkDeleted, u'6'},    {chkUserEdit, u'7'},  {chkAnonymous, u'8'},
             {chkNuke, u'A'},    {chkUnnuke, u'B'},     {chkUndupe, u'C'},    {chkKick, u'D'},
             {chkKill, u'E'},    {chkTake, u'F'},       {chkGive, u'G'},      {chkUsers, u'H'},
             {chkIdler, u'I'}}};
}

void frmEditUser::buildGroups(QWidget* f) {
    fraEditUserGroups = frame(f, "fraEditUserGroups", QStringLiteral("User Groups"), 318, 172, 252, 171);
    TabStrip1 = Place<QTabBar>(fraEditUserGroups, "TabStrip1", 4, 16, 244, 22);
    TabStrip1->addTab(QStringLiteral("Public User Groups"));
    TabStrip1->addTab(QStringLiteral("Private User Groups"));
    TabStrip1->setExpanding(true);
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });

    auto groupList = [](QGroupBox* parent, const char* name) {
        // Each list fills its frame, 4 pixels in from the sides and below the 16-pixel title.
        auto* l = Place<QListWidget>(parent, name, 4, 16, parent->width() - 8, parent->height() - 20);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        return l;
    };
    const int top = 40, h = 127, w = 100;
    fraAvailablePublicGroups =
        frame(fraEditUserGroups, "fraAvailablePublicGroups", QStringLiteral("Available Groups"), 6, top, w, h);
    fraAvailablePublicGroupsMemberOf =
        frame(fraEditUserGroups, "fraAvailablePublicGroupsMemberOf", QStringLiteral("Member of"), 146, top, w, h);
    // The private tab's controls stand elsewhere until the alignment puts
    // them on the public ones' places.
    fraAvailablePrivateGroups =
        frame(fraEditUserGroups, "fraAvailablePrivateGroups", QStringLiteral("Available Groups"), 8, top + 2, w, h - 2);
    fraAvailablePrivateGroupsMemberOf = frame(fraEditUserGroups, "fraAvailablePrivateGroupsMemberOf",
                                              QStringLiteral("Member of"), 144, top + 2, w, h - 2);
    lstAvailablePublicGroups = groupList(fraAvailablePublicGroups, "lstAvailablePublicGroups");
    lstAvailablePublicGroupsMemberOf = groupList(fraAvailablePublicGroupsMemberOf, "lstAvailablePublicGroupsMemberOf");
    lstAvailablePrivateGroups = groupList(fraAvailablePrivateGroups, "lstAvailablePrivateGroups");
    lstAvailablePrivateGroupsMemberOf =
        groupList(fraAvailablePrivateGroupsMemberOf, "lstAvailablePrivateGroupsMemberOf");
    lstHiddenAvailablePublicGroups = hiddenList(fraEditUserGroups, "lstHiddenAvailablePublicGroups");
    lstHiddenAvailablePrivateGroups = hiddenList(fraEditUserGroups, "lstHiddenAvailablePrivateGroups");
    lstOriginalUserPublicGroups = hiddenList(fraEditUserGroups, "lstOriginalUserPublicGroups");
    lstOriginalUserPrivateGroups = hiddenList(fraEditUserGroups, "lstOriginalUserPrivateGroups");

    auto mover = [&](const char* name, const char* text, int y) {
        // The move buttons stand in the 40-pixel gap between the available and member-of frames.
        auto* b = Place<QPushButton>(fraEditUserGroups, name, 110, y, 32, 24);
        b->setText(QString::fromLatin1(text));
        return b;
    };
    cmdAddPublicGroup = mover("cmdAddPublicGroup", ">>", top + 30);
    cmdRemovePublicGroup = mover("cmdRemovePublicGroup", "<<", top + 62);
    // Like the private frames, these start lower and are moved onto the public buttons' places.
    cmdAddPrivateGroup = mover("cmdAddPrivateGroup", ">>", top + 34);
    cmdRemovePrivateGroup = mover("cmdRemovePrivateGroup", "<<", top + 66);
    connect(cmdAddPublicGroup, &QPushButton::clicked, this, [this] { cmdAddPublicGroup_Click(); });
    connect(cmdRemovePublicGroup, &QPushButton::clicked, this, [this] { cmdRemovePublicGroup_Click(); });
    connect(cmdAddPrivateGroup, &QPushButton::clicked, this, [this] { cmdAddPrivateGroup_Click(); });
    connect(cmdRemovePrivateGroup, &QPushButton::clicked, this, [this] { cmdRemovePrivateGroup_Click(); });
    // Must run after all four frames and buttons exist; Form_Resize runs it again after each
    // full-screen layout.
    alignGroupControls();
}

// ---- public members ----------------------------------------------------------

void frmEditUser::cmdEditUserGetInfo_Click() {
    TraceHook("cmdEditUserGetInfo_Click");
    if (!CheckSiteConnected())
        return;
    // The clipboard copy below follows the switch whether or not the fetch found an account.
    GetUserDetails();
    const QString copy = ReadINI(QStringLiteral("APPL"), QStringLiteral("AUTOCOPY_USERNAME_CLIPBOARD"), QString(),
                                 IniPath(kGeneralIni));
    if (copy.toUpper() == QLatin1String("Y")) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(cboEditUsername->currentText());
    }
}

void frmEditUser::ClearAllEditUSerInputFields() {
    // clearFields empties the page but keeps the fetched account's name and read-back state; this
    // adds forgetAccount, so Update needs a new fetch.
    clearFields();
    forgetAccount();
}

void frmEditUser::clearFields() {
    // Traced under the public method's name, also when showUserInfo calls it.
    TraceHook("ClearAllEditUSerInputFields");
    lstOriginalUserPrivateGroups->clear();
    lstOriginalUserPublicGroups->clear();
    // Record slots from UvPassword onward are blanked along with the boxes; the slots before it
    // are kept.
    for (size_t i = UvPassword; i < m_fetched.size(); ++i)
        m_fetched[i] = QString();
    for (QLineEdit* ip : txtEditUserIP)
        ip->clear();
    for (QLineEdit* b : {txtEditUserAllotment, txtEditUserCredits, txtEditUserDL, txtEditUserGroupSlots,
                         txtEditUserIdleTime, txtEditUserLeechSlots, txtEditUserMaxLogins, txtEditUserPassword,
                         txtEditUserRatio, txtEditUserTagline, txtEditUserUL})
        b->clear();
    for (const FlagBox& flag : flagBoxes())
        flag.box->setChecked(false);
    lstAvailablePublicGroupsMemberOf->clear();
    lstAvailablePrivateGroupsMemberOf->clear();
    txtExpiresAt->clear();
}

void frmEditUser::clearForPageSwitch() {
    // An account read back at a logon stays until the page has been shown;
    // one that waits for the next Connect to be read back stays for it.
    if (m_readBackUnseen || (m_readBackPending && !SiteConnected())) {
        TraceHook("ClearAllEditUSerInputFields");
        // The switch to this page fills the user list first, which puts
        // another name in the box.
        cboEditUsername->setEditText(m_fetchedUser);
        return;
    }
    ClearAllEditUSerInputFields();
}

void frmEditUser::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Once shown, a read-back account no longer counts as unseen, so the next page switch clears
    // it unless it is still pending.
    m_readBackUnseen = false;
}

void frmEditUser::TabStrip1_Click() {
    TraceHook("TabStrip1_Click");
    // Index 0 is the public tab. The other tab's controls are hidden first, then this tab's are
    // shown.
    const bool publicTab = TabStrip1->currentIndex() + 1 == 1;
    const QList<QWidget*> publicControls{fraAvailablePublicGroups, fraAvailablePublicGroupsMemberOf,
                                         cmdAddPublicGroup, cmdRemovePublicGroup};
    const QList<QWidget*> privateControls{fraAvailablePrivateGroups, fraAvailablePrivateGroupsMemberOf,
                                          cmdAddPrivateGroup, cmdRemovePrivateGroup};
    for (QWidget* w : publicTab ? privateControls : publicControls)
        w->hide();
    for (QWidget* w : publicTab ? publicControls : privateControls)
        w->show();
}

// ---- the fetch -----------------------------------------------------------------

bool frmEditUser::startRun() {
    // One fetch or update at a time: while one waits for the site, a second is refused and both
    // buttons stay disabled.
    if (m_running)
        return false;
    m_running = true;
    cmdEditUserGetInfo->setEnabled(false);
    cmdEditUserUpdate->setEnabled(false);
    return true;
}

void frmEditUser::endRun() {
    m_running = false;
    cmdEditUserGetInfo->setEnabled(true);
    cmdEditUserUpdate->setEnabled(true);
}

void frmEditUser::GetUserDetails() {
    TraceHook("GetUserDetails");
    const QString name = cboEditUsername->currentText();
    // An empty name returns without a message; a name of several words, or one that
    // CheckUserNameWhole rejects, stops here too.
    if (name.isEmpty() || !CheckOneWord(name, QStringLiteral("The user name")) ||
        !CheckUserNameWhole(cboEditUsername, name))
        return;
    if (!startRun())
        return;
    // Re-enables the buttons on every way out below, including the early returns.
    const auto runEnds = qScopeGuard([this] { endRun(); });

    const QString title = QStringLiteral("GetUserDetails");
    // The page keeps what it showed until the site answered.
    const CommandResult details = SendPublicCommand(QStringLiteral("SITE USER ") + name);
    // With no answer nothing is cleared, so the account fetched before stays and Update may still
    // use it.
    if (!CheckAnswered(details, title))
        return;
    // An answer replaces the account fetched before, and whatever of it was
    // left to read back.
    forgetAccount();
    // A refusal, or a reply that holds no account, leaves nothing to update:
    // records of no account would make every field a change, and SITE CHGRP
    // (a toggle) would take the user out of the groups it holds. Update then
    // asks for Get Details, as before any fetch.
    if (!details.accepted()) {
        CheckAccepted(details, title); // the site's own words
        return;
    }
    // The reply is shown even when it holds no account; only m_fetchedUser, set below, lets Update
    // go on.
    showUserInfo(details.reply);
    if (!HoldsUserAccount(details.reply)) {
        MsgBox(QStringLiteral("The site's reply holds no account for %1:\r\n%2").arg(name, ServerLines(details.reply)),
               title, MsgIcon::Exclamation);
        return;
    }
    // Set last, only after the reply proved to hold an account.
    m_fetchedUser = name;
}

void frmEditUser::forgetAccount() {
    m_fetchedUser.clear();
    m_readBackPending = false;
    m_readBackUnseen = false;
}

void frmEditUser::showUserInfo(const QString& reply) {
    // The available lists are refilled from the hidden stores first, so the groups the last fetch
    // removed from them come back before this user's are removed.
    CopyListGroups(lstHiddenAvailablePublicGroups, lstAvailablePublicGroups);
    CopyListGroups(lstHiddenAvailablePrivateGroups, lstAvailablePrivateGroups);
    clearFields();
    txtEditUserPassword->clear();
    // The password is never fetched: the box is empty and its record holds that empty text.
    m_fetched[UvPassword] = txtEditUserPassword->text();

    struct Value {
        QLineEdit* box; // null: the added-by label
        const char* label;
        int kind;
        UserValue slot;
    };
    std::vector<Value> values;
    static const char* const ipLabels[] = {"IP0:", "IP1:", "IP2:", "IP3:", "IP4:",
                                           "IP5:", "IP6:", "IP7:", "IP8:", "IP9:"};
    // One entry for each IP box, read from labels "IP0:" to "IP9:".
    for (int k = 0; k < 10; ++k)
        values.push_back({txtEditUserIP[size_t(k)], ipLabels[k], ValueWord, uvIp(size_t(k))});
    values.insert(values.end(), {
                                    {txtEditUserRatio, "Ratio:", ValueWord, UvRatio},
                                    {txtEditUserMaxLogins, "Max Logins:", ValueWord, UvMaxLogins},
                                    {txtEditUserGroupSlots, "Gadmin/Leech Slots:", ValueWord, UvGroupSlots},
                                    {txtEditUserLeechSlots, "Gadmin/Leech Slots:", ValueSecondWord, UvLeechSlots},
                                    {txtEditUserIdleTime, "Idle time:", ValueWord, UvIdleTime},
                                    {txtEditUserCredits, "Credits:", ValueUpToMb, UvCredits},
                                    {txtEditUserTagline, "Tagline:", ValueLineLessLast, UvTagline},
                                    {nullptr, "Added by", ValueLine, UvAddedBy},
                                    {txtEditUserAllotment, "Weekly Allotment:", ValueUpToMb, UvAllotment},
                                    {txtEditUserUL, "Max Upload Speed:", ValueUpToKs, UvUploadSpeed},
                                    {txtEditUserDL, "Max Download Speed:", ValueUpToKs, UvDownloadSpeed},
                                });
    for (const Value& v : values) {
        // Each label is read where it stands as a label: never inside the
        // tagline, whose text the user sets.
        const QString value = ParseUserInfo(reply, QString::fromLatin1(v.label), v.kind);
        if (v.box) {
            v.box->setText(value);
            // The record takes the box's text after setText, so a box left alone always equals its
            // record.
            m_fetched[v.slot] = v.box->text();
        } else {
            lblEditUserAddedBy->setText(value);
            m_fetched[v.slot] = lblEditUserAddedBy->text();
        }
    }

    QString flags;
    // When the flags cannot be parsed the text stays empty, so every flag box stays unticked and
    // is recorded as 0.
    try {
        flags = ParseUserInfoFlags(reply, u"Flags:");
    } catch (const tb::Error& e) {
        // Not a user's flags: none is ticked, and none is sent back.
        MsgBox(e.boxText(), QStringLiteral("ParseUserInfoFlags"), MsgIcon::Critical);
    }
    const auto boxes = flagBoxes();
    // Each letter ticks the box with that letter. Flags "13A" tick Siteop, Group Lock and Nuke;
    // letters with no box are ignored and repeats do no harm.
    for (QChar letter : flags)
        for (const FlagBox& flag : boxes)
            if (flag.letter == letter)
                flag.box->setChecked(true);
    // Records 1 or 0 per box in flagBoxes order, so a later comparison can tell which boxes
    // changed.
    for (size_t i = 0; i < boxes.size(); ++i)
        m_fetched[uvFlag(i)] = boxes[i].box->isChecked() ? 1 : 0;

    txtExpiresAt->setText(ParseUserInfo(reply, u"Expires:", ValueWord));
    m_fetched[UvExpires] = txtExpiresAt->text();

    // Each group goes both to the visible member-of list and to the hidden store of the groups as
    // fetched.
    for (const QString& group : ParseUserInfoGroups(reply, u"Groups:")) {
        lstAvailablePublicGroupsMemberOf->addItem(group);
        lstOriginalUserPublicGroups->addItem(group);
    }
    // Leaves in the available list only the groups the user is not in.
    RemoveMemberOfGroupFromGroupList(lstAvailablePublicGroups, lstAvailablePublicGroupsMemberOf);
    for (const QString& group : ParseUserInfoGroups(reply, u"Priv Groups:")) {
        lstAvailablePrivateGroupsMemberOf->addItem(group);
        lstOriginalUserPrivateGroups->addItem(group);
    }
    RemoveMemberOfGroupFromGroupList(lstAvailablePrivateGroups, lstAvailablePrivateGroupsMemberOf);

    txtMaxSimDownloads->setText(ParseUserInfo(reply, u"Max Sim Downloads:", ValueWord));
    m_fetched[UvMaxSimDownloads] = txtMaxSimDownloads->text();
    txtMaxSimUploads->setText(ParseUserInfo(reply, u"Max Sim Uploads:", ValueWord));
    m_fetched[UvMaxSimUploads] = txtMaxSimUploads->text();
}

void frmEditUser::cmdEditUserUpdate_Click() {
    TraceHook("cmdEditUserUpdate_Click");
    if (CheckSiteConnected())
        UpdateUserInfo();
}

void frmEditUser::imgPassGenerator_Click() {
    txtEditUserPassword->setText(PasswordGenerator(10));
}

// ---- group lists and IP masks ---------------------------------------------------

void frmEditUser::cmdAddPublicGroup_Click() {
    TraceHook("cmdAddPublicGroup_Click");
    MovePublicToPrivate(lstAvailablePublicGroups, lstAvailablePublicGroupsMemberOf);
}

void frmEditUser::cmdRemovePublicGroup_Click() {
    TraceHook("cmdRemovePublicGroup_Click");
    MovePublicToPrivate(lstAvailablePublicGroupsMemberOf, lstAvailablePublicGroups);
}

void frmEditUser::cmdAddPrivateGroup_Click() {
    TraceHook("cmdAddPrivateGroup_Click");
    MovePublicToPrivate(lstAvailablePrivateGroups, lstAvailablePrivateGroupsMemberOf);
}

void frmEditUser::cmdRemovePrivateGroup_Click() {
    TraceHook("cmdRemovePrivateGroup_Click");
    MovePublicToPrivate(lstAvailablePrivateGroupsMemberOf, lstAvailablePrivateGroups);
}

void frmEditUser::MovePublicToPrivate(QListWidget* from, QListWidget* to) {
    TraceHook("MovePublicToPrivate");
    QListWidgetItem* item = from->currentItem();
    // With no current item, or one that is not selected, nothing moves.
    if (!item || !item->isSelected())
        return;
    to->addItem(item->text());
    // The name is added at the end of the target list; the item taken from the source is freed.
    delete from->takeItem(from->row(item));
}

void frmEditUser::CopyListGroups(const QListWidget* source, QListWidget* target) {
    TraceHook("CopyListGroups");
    target->clear();
    // The target is emptied first; empty names in the source are skipped.
    for (int i = 0; i < source->count(); ++i)
        if (const QString name = source->item(i)->text(); !name.isEmpty())
            target->addItem(name);
}

void frmEditUser::RemoveMemberOfGroupFromGroupList(QListWidget* available, const QListWidget* memberOf) {
    TraceHook("RemoveMemberOfGroupFromGroupList");
    QSet<QString> members;
    for (int i = 0; i < memberOf->count(); ++i)
        if (const QString name = memberOf->item(i)->text(); !name.isEmpty())
            members.insert(name);
    // Runs from the end, so removing a row never shifts one not yet visited. Names must match
    // exactly, case included.
    for (int i = available->count() - 1; i >= 0; --i)
        if (members.contains(available->item(i)->text()))
            delete available->takeItem(i);
}

// A mask fetched from the site and left alone is never rewritten: the
// completion counts the dots of a host name too, and would otherwise turn
// the site's "*@host.example.com" into a new mask that replaces it.
void frmEditUser::CheckEditUserIPs() {
    TraceHook("CheckEditUserIPs");
    for (size_t k = 0; k < txtEditUserIP.size(); ++k) {
        QLineEdit* ip = txtEditUserIP[k];
        // Skips empty boxes and boxes still equal to their fetched record: a mask fetched and left
        // alone stays as it is, while a typed "10.1" is completed.
        if (ip->text().isEmpty() || ip->text() == recordText(m_fetched[uvIp(k)]))
            continue;
        ip->setText(CompleteIpMask(ip->text()));
    }
}

void frmEditUser::Form_Resize() {
    TraceHook("Form_Resize");
    ArrangeFullScreenLayout(this);
    // The full-screen layout may move the public controls, so the private ones are moved onto them
    // again.
    alignGroupControls();
}

void frmEditUser::alignGroupControls() {
    // The public controls are the reference; the private ones take their positions.
    fraAvailablePrivateGroups->move(fraAvailablePublicGroups->pos());
    fraAvailablePrivateGroupsMemberOf->move(fraAvailablePublicGroupsMemberOf->pos());
    cmdAddPrivateGroup->move(cmdAddPublicGroup->pos());
    cmdRemovePrivateGroup->move(cmdRemovePublicGroup->pos());
    const QRect pub = lstAvailablePublicGroups->geometry();
    // Each member-of list gets its available list's position and height inside its own frame, and
    // keeps its own width.
    lstAvailablePublicGroupsMemberOf->setGeometry(pub.x(), pub.y(), lstAvailablePublicGroupsMemberOf->width(),
                                                  pub.height());
    const QRect priv = lstAvailablePrivateGroups->geometry();
    lstAvailablePrivateGroupsMemberOf->setGeometry(priv.x(), priv.y(), lstAvailablePrivateGroupsMemberOf->width(),
                                                   priv.height());
}

frmEditUser* EditUserPage() {
    // Null when the page registered for EditUser is not an frmEditUser.
    return qobject_cast<frmEditUser*>(&GetPage(PageId::EditUser));
}

} // namespace tb
