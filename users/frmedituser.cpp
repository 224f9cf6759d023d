#include "users/frmedituser.h"

#include "core/ini.h"
#include "core/inputcheck.h"
#include "core/logpanes.h"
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
#include "users/userparsers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tb {
namespace {

// The generator image: a small key.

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

QListWidget* hiddenList(QWidget* parent, const char* name) {
    auto* l = Place<QListWidget>(parent, name, 0, 0, 10, 10);
    l->hide();
    return l;
}

QString text(const FetchedValue& v) {
    const QString* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

QStringList listEntries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

} // namespace

frmEditUser::frmEditUser() : Page(QStringLiteral("frmEditUser"), QStringLiteral("fraEditUser"), true) {
    QWidget* f = contentFrame();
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
        y += 19;
    }
    chkGroupAdmin->setToolTip(QStringLiteral("Only available in Qorvex v1.xx"));
}

std::array<frmEditUser::FlagBox, 17> frmEditUser::flagBoxes() const {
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
        auto* b = Place<QPushButton>(fraEditUserGroups, name, 110, y, 32, 24);
        b->setText(QString::fromLatin1(text));
        return b;
    };
    cmdAddPublicGroup = mover("cmdAddPublicGroup", ">>", top + 30);
    cmdRemovePublicGroup = mover("cmdRemovePublicGroup", "<<", top + 62);
    cmdAddPrivateGroup = mover("cmdAddPrivateGroup", ">>", top + 34);
    cmdRemovePrivateGroup = mover("cmdRemovePrivateGroup", "<<", top + 66);
    connect(cmdAddPublicGroup, &QPushButton::clicked, this, [this] { cmdAddPublicGroup_Click(); });
    connect(cmdRemovePublicGroup, &QPushButton::clicked, this, [this] { cmdRemovePublicGroup_Click(); });
    connect(cmdAddPrivateGroup, &QPushButton::clicked, this, [this] { cmdAddPrivateGroup_Click(); });
    connect(cmdRemovePrivateGroup, &QPushButton::clicked, this, [this] { cmdRemovePrivateGroup_Click(); });
    alignGroupControls();
}

// ---- public members ----------------------------------------------------------

void frmEditUser::cmdEditUserGetInfo_Click() {
    TraceHook("cmdEditUserGetInfo_Click");
    if (!CheckSiteConnected())
        return;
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
    TraceHook("ClearAllEditUSerInputFields");
    lstOriginalUserPrivateGroups->clear();
    lstOriginalUserPublicGroups->clear();
    for (size_t i = 1; i < m_fetched.size(); ++i)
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
    m_fetchedUser.clear();
    m_readBackPending = false;
}

void frmEditUser::TabStrip1_Click() {
    TraceHook("TabStrip1_Click");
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
    if (name.isEmpty() || !CheckOneWord(name, QStringLiteral("The user name")))
        return;
    if (!startRun())
        return;
    const auto runEnds = qScopeGuard([this] { endRun(); });

    // The page keeps what it showed until the site answered.
    const CommandResult details = SendPublicCommand(QStringLiteral("SITE USER ") + name);
    if (!CheckAnswered(details, QStringLiteral("GetUserDetails")))
        return;
    const QString& reply = details.reply;
    CopyListGroups(lstHiddenAvailablePublicGroups, lstAvailablePublicGroups);
    CopyListGroups(lstHiddenAvailablePrivateGroups, lstAvailablePrivateGroups);
    ClearAllEditUSerInputFields();
    showUserInfo(reply, name);
}

void frmEditUser::showUserInfo(const QString& reply, const QString& name) {
    txtEditUserPassword->clear();
    m_fetched[1] = txtEditUserPassword->text();

    struct Value {
        QLineEdit* box; // null: the added-by label
        const char* label;
        int kind;
        int slot;
    };
    std::vector<Value> values;
    static const char* const ipLabels[] = {"IP0:", "IP1:", "IP2:", "IP3:", "IP4:",
                                           "IP5:", "IP6:", "IP7:", "IP8:", "IP9:"};
    for (int k = 0; k < 10; ++k)
        values.push_back({txtEditUserIP[size_t(k)], ipLabels[k], ValueWord, 2 + k});
    values.insert(values.end(), {
                                    {txtEditUserRatio, "Ratio:", ValueWord, 12},
                                    {txtEditUserMaxLogins, "Max Logins:", ValueWord, 13},
                                    {txtEditUserGroupSlots, "Gadmin/Leech Slots:", ValueWord, 14},
                                    {txtEditUserLeechSlots, "Gadmin/Leech Slots:", ValueSecondWord, 15},
                                    {txtEditUserIdleTime, "Idle time:", ValueWord, 16},
                                    {txtEditUserCredits, "Credits:", ValueUpToMb, 17},
                                    {txtEditUserTagline, "Tagline:", ValueLineLessLast, 18},
                                    {nullptr, "Added by", ValueLine, 19},
                                    {txtEditUserAllotment, "Weekly Allotment:", ValueUpToMb, 20},
                                    {txtEditUserUL, "Max Upload Speed:", ValueUpToKs, 21},
                                    {txtEditUserDL, "Max Download Speed:", ValueUpToKs, 22},
                                });
    for (const Value& v : values) {
        // Each label is read where it stands as a label: never inside the
        // tagline, whose text the user sets.
        const QString value = ParseUserInfo(reply, QString::fromLatin1(v.label), v.kind);
        if (v.box) {
            v.box->setText(value);
            m_fetched[size_t(v.slot)] = v.box->text();
        } else {
            lblEditUserAddedBy->setText(value);
            m_fetched[size_t(v.slot)] = lblEditUserAddedBy->text();
        }
    }

    QString flags;
    try {
        flags = ParseUserInfoFlags(reply, u"Flags:");
    } catch (const tb::Error& e) {
        // Not a user's flags: none is ticked, and none is sent back.
        MsgBox(e.boxText(), QStringLiteral("ParseUserInfoFlags"), MsgIcon::Critical);
    }
    const auto boxes = flagBoxes();
    for (QChar letter : flags)
        for (const FlagBox& flag : boxes)
            if (flag.letter == letter)
                flag.box->setChecked(true);
    for (size_t i = 0; i < boxes.size(); ++i)
        m_fetched[23 + i] = boxes[i].box->isChecked() ? 1 : 0;

    txtExpiresAt->setText(ParseUserInfo(reply, u"Expires:", ValueWord));
    m_fetched[40] = txtExpiresAt->text();

    for (const QString& group : ParseUserInfoGroups(reply, u"Groups:")) {
        lstAvailablePublicGroupsMemberOf->addItem(group);
        lstOriginalUserPublicGroups->addItem(group);
    }
    RemoveMemberOfGroupFromGroupList(lstAvailablePublicGroups, lstAvailablePublicGroupsMemberOf);
    for (const QString& group : ParseUserInfoGroups(reply, u"Priv Groups:")) {
        lstAvailablePrivateGroupsMemberOf->addItem(group);
        lstOriginalUserPrivateGroups->addItem(group);
    }
    RemoveMemberOfGroupFromGroupList(lstAvailablePrivateGroups, lstAvailablePrivateGroupsMemberOf);

    txtMaxSimDownloads->setText(ParseUserInfo(reply, u"Max Sim Downloads:", ValueWord));
    m_fetched[41] = txtMaxSimDownloads->text();
    txtMaxSimUploads->setText(ParseUserInfo(reply, u"Max Sim Uploads:", ValueWord));
    m_fetched[42] = txtMaxSimUploads->text();
    m_fetchedUser = name;
}

void frmEditUser::cmdEditUserUpdate_Click() {
    TraceHook("cmdEditUserUpdate_Click");
    if (CheckSiteConnected())
        UpdateUserInfo();
}

// ---- the update ----------------------------------------------------------------

namespace {

constexpr qint64 kMinMegabytes = -2097152; // times 1024 still fits a signed 32-bit number
constexpr qint64 kMaxMegabytes = 2097151;

// A whole number of megabytes in C form, blanks around allowed.
std::optional<qint64> wholeMegabytes(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < kMinMegabytes || value > kMaxMegabytes)
        return std::nullopt;
    return value;
}

// A number in C form, rounded to a whole one with a half going to the even
// neighbour; NaN and infinity are no numbers.
std::optional<qint64> roundedMegabytes(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding: half to even
    if (rounded < double(kMinMegabytes) || rounded > double(kMaxMegabytes))
        return std::nullopt;
    return qint64(rounded);
}

bool refuseNumber(const QString& what) {
    MsgBox(QStringLiteral("%1 must be a number of megabytes from %2 to %3.").arg(what).arg(kMinMegabytes).arg(
               kMaxMegabytes),
           QStringLiteral("Invalid input"), MsgIcon::Exclamation);
    return false;
}

// The counts, times and speeds of an account: whole numbers the site keeps as
// signed 32-bit values, -1 standing for "unlimited" where it knows one.
constexpr qint64 kMinCount = -1;
constexpr qint64 kMaxCount = 2147483647;

// Decimal digits with an optional leading "-", within the range above.
bool isCount(const QString& text) {
    if (!IsDecimalDigits(QStringView(text).mid(text.startsWith(u'-') ? 1 : 0)))
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok && value >= kMinCount && value <= kMaxCount;
}

// The values of the fields the update would send, checked before its first
// command: each goes into its command line as it stands, so the tagline must
// be free text and every other value one word, the counts a whole number
// the site takes. False after the box that names what is wrong. (Password,
// masks, credits and allotment have their own checks.)
bool changedValuesFit(const frmEditUser& p) {
    const auto& fetched = p.FetchedValues();
    const auto changed = [&fetched](const QLineEdit* box, int slot) {
        return box->text() != text(fetched[size_t(slot)]);
    };
    if (changed(p.txtEditUserTagline, 18) &&
        !CheckFreeText(p.txtEditUserTagline->text(), QStringLiteral("The tagline")))
        return false;
    struct Value {
        const QLineEdit* box;
        int slot;
        const char* what;
        bool count;
    };
    const Value values[] = {
        {p.txtEditUserRatio, 12, "The ratio", true},
        {p.txtEditUserMaxLogins, 13, "Max logins", true},
        {p.txtEditUserGroupSlots, 14, "The group slots", true},
        {p.txtEditUserLeechSlots, 15, "The leech slots", true},
        {p.txtEditUserIdleTime, 16, "The idle time", true},
        {p.txtEditUserUL, 21, "The upload speed", true},
        {p.txtEditUserDL, 22, "The download speed", true},
        {p.txtExpiresAt, 40, "The expiry date", false},
        {p.txtMaxSimDownloads, 41, "Simultaneous downloads", true},
        {p.txtMaxSimUploads, 42, "Simultaneous uploads", true},
    };
    for (const Value& v : values) {
        // The group slots go out with the leech slots too.
        const bool sent = changed(v.box, v.slot) || (v.slot == 14 && changed(p.txtEditUserLeechSlots, 15));
        if (!sent)
            continue;
        const QString what = QString::fromLatin1(v.what);
        if (!CheckOneWord(v.box->text(), what))
            return false;
        if (v.count && !isCount(v.box->text())) {
            MsgBox(QStringLiteral("%1 must be a whole number from %2 to %3.").arg(what).arg(kMinCount).arg(kMaxCount),
                   QStringLiteral("Invalid input"), MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

// A command of the run, sent publicly. A 421 counts as cut: the site closes
// the connection with it, and whether it acted first is not known.
CommandResult sendCommand(const QString& command) {
    CommandResult r = SendPublicCommand(command);
    if (r.answered() && r.code == 421) {
        r.outcome = Outcome::Cut;
        r.code = 0;
    }
    return r;
}

// The text fields of an account and their records.
std::vector<std::pair<QLineEdit*, int>> textFields(const frmEditUser& p) {
    std::vector<std::pair<QLineEdit*, int>> fields{{p.txtEditUserPassword, 1}};
    for (size_t k = 0; k < p.txtEditUserIP.size(); ++k)
        fields.emplace_back(p.txtEditUserIP[k], int(2 + k));
    fields.insert(fields.end(), {{p.txtEditUserRatio, 12},
                                 {p.txtEditUserMaxLogins, 13},
                                 {p.txtEditUserGroupSlots, 14},
                                 {p.txtEditUserLeechSlots, 15},
                                 {p.txtEditUserIdleTime, 16},
                                 {p.txtEditUserCredits, 17},
                                 {p.txtEditUserTagline, 18},
                                 {p.txtEditUserAllotment, 20},
                                 {p.txtEditUserUL, 21},
                                 {p.txtEditUserDL, 22},
                                 {p.txtExpiresAt, 40},
                                 {p.txtMaxSimDownloads, 41},
                                 {p.txtMaxSimUploads, 42}});
    return fields;
}

void removeEntries(QListWidget* list, const QString& name) {
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->text() == name)
            delete list->takeItem(i);
}

// The groups a member-of list joins and leaves against its record.
struct GroupEdits {
    QStringList joins;
    QStringList leaves;

    // Makes the same edits on lists that show the site's membership; an
    // edit the site already holds changes nothing.
    void applyTo(QListWidget* available, QListWidget* memberOf) const {
        for (const QString& group : leaves) {
            if (!listEntries(memberOf).contains(group))
                continue;
            removeEntries(memberOf, group);
            available->addItem(group);
        }
        for (const QString& group : joins) {
            if (listEntries(memberOf).contains(group))
                continue;
            memberOf->addItem(group);
            removeEntries(available, group);
        }
    }
};

GroupEdits groupEdits(const QListWidget* original, const QListWidget* memberOf) {
    const QStringList was = listEntries(original);
    const QStringList now = listEntries(memberOf);
    GroupEdits edits;
    for (const QString& group : now)
        if (!group.isEmpty() && !was.contains(group))
            edits.joins << group;
    for (const QString& group : was)
        if (!group.isEmpty() && !now.contains(group))
            edits.leaves << group;
    return edits;
}

} // namespace

void frmEditUser::UpdateUserInfo() {
    TraceHook("UpdateUserInfo");
    const QString user = cboEditUsername->currentText();
    if (user.isEmpty())
        return;
    // The records belong to the user last fetched: compared with another
    // account they would move its groups and IP slots by someone else's.
    if (m_fetchedUser.isEmpty() || user != m_fetchedUser) {
        MsgBox(QStringLiteral("Please press Get Details for this user first."), QStringLiteral("Insufficient Input"),
               MsgIcon::Exclamation);
        return;
    }
    if (!startRun())
        return;
    const auto runEnds = qScopeGuard([this] { endRun(); });
    // Until the account is read back the records may not be what the site
    // holds, and a change sent by them could be one the site has already.
    if (m_readBackPending && !readBackAccount()) {
        MsgBox(QStringLiteral("The page could not read %1 back from the site, so it does not know what the site "
                              "holds since the last Update. Nothing was sent; Get Details reads %1 afresh.")
                   .arg(user),
               QStringLiteral("UpdateUserInfo"), MsgIcon::Exclamation);
        return;
    }

    auto changed = [this](QLineEdit* box, int slot) { return box->text() != text(m_fetched[size_t(slot)]); };
    auto changedState = [this](QCheckBox* box, int slot) {
        const int* state = std::get_if<int>(&m_fetched[size_t(slot)]);
        return !state || *state != (box->isChecked() ? 1 : 0);
    };

    struct Field {
        QLineEdit* box;
        int slot;
        const char* keyword;
        const char* what;
    };
    const Field step5[] = {{txtEditUserRatio, 12, " ratio ", "The ratio"},
                           {txtEditUserMaxLogins, 13, " num_logins ", "Max logins"}};
    const Field step7[] = {{txtEditUserIdleTime, 16, " idle_time ", "The idle time"},
                           {txtEditUserCredits, 17, " credits ", "The credits"},
                           {txtEditUserTagline, 18, " tagline ", "The tagline"},
                           {txtEditUserAllotment, 20, " wkly_allotment ", "The allotment"},
                           {txtEditUserUL, 21, " max_ulspeed ", "The upload speed"},
                           {txtEditUserDL, 22, " max_dlspeed ", "The download speed"}};
    const Field step13[] = {{txtMaxSimDownloads, 41, " max_sim_down ", "Simultaneous downloads"},
                            {txtMaxSimUploads, 42, " max_sim_up ", "Simultaneous uploads"}};

    // Everything that would be sent is checked before the first command.
    if (changed(txtEditUserPassword, 1) && !CheckOneWord(txtEditUserPassword->text(), QStringLiteral("The password")))
        return;
    for (size_t k = 0; k < txtEditUserIP.size(); ++k)
        if (changed(txtEditUserIP[k], int(2 + k)) &&
            !CheckOneWord(txtEditUserIP[k]->text(), QStringLiteral("IP %1").arg(k)))
            return;
    if (!changedValuesFit(*this))
        return;
    if (!CheckOneWord(txtDynFlag->text(), QStringLiteral("The custom flag")))
        return;
    std::optional<qint64> credits, allotment;
    if (changed(txtEditUserCredits, 17)) {
        const QString text = txtEditUserCredits->text();
        credits = wholeMegabytes(text.left(text.indexOf(u'.') < 0 ? text.size() : text.indexOf(u'.')));
        if (!credits)
            return (void)refuseNumber(QStringLiteral("Credits"));
    }
    if (changed(txtEditUserAllotment, 20)) {
        allotment = roundedMegabytes(txtEditUserAllotment->text());
        if (!allotment)
            return (void)refuseNumber(QStringLiteral("The weekly allotment"));
    }

    const QString change = QStringLiteral("SITE CHANGE ") + user;
    // A record takes its new value when the site accepted the command. At
    // the first command that got no final reply the run stops: one that did
    // not go out is listed as not sent, and its record keeps the site's
    // value, so the next Update sends it; one that went out has an unknown
    // outcome. Its record takes the new value too, but only as a mark: the
    // account is read back before anything else is sent, and then every
    // record holds what the site holds. Sending it again instead could undo
    // it (SITE CHGRP toggles) or fill a second slot (SITE ADDIP).
    QString unknown;
    QStringList notSent;
    bool stopped = false;
    bool slotsChanged = false; // IP slots or groups: the site's slots are read back
    auto send = [&](const QString& command) {
        if (stopped) {
            notSent << MaskSecrets(command);
            return false;
        }
        const CommandResult sent = sendCommand(command);
        switch (sent.outcome) {
        case Outcome::Answered: return sent.code >= 200 && sent.code < 300;
        case Outcome::NotSent: notSent << MaskSecrets(command); break;
        case Outcome::Cut: unknown = MaskSecrets(command); break;
        }
        stopped = true;
        return sent.outcome == Outcome::Cut;
    };

    CheckEditUserIPs();
    if (changed(txtEditUserPassword, 1) &&
        send(QStringLiteral("SITE CHPASS ") + user + u' ' + txtEditUserPassword->text()))
        m_fetched[1] = txtEditUserPassword->text();
    for (size_t k = 0; k < txtEditUserIP.size(); ++k) {
        QLineEdit* ip = txtEditUserIP[k];
        const size_t slot = 2 + k;
        if (!changed(ip, int(slot)))
            continue;
        bool accepted = true;
        if (!text(m_fetched[slot]).isEmpty()) {
            accepted = send(QStringLiteral("SITE DELIP %1 %2").arg(user).arg(k));
            if (accepted)
                m_fetched[slot] = QString(); // the slot is empty on the site now
            slotsChanged = slotsChanged || accepted;
        }
        if (!ip->text().isEmpty()) {
            const bool added = send(QStringLiteral("SITE ADDIP ") + user + u' ' + ip->text());
            slotsChanged = slotsChanged || added;
            accepted = added && accepted;
        }
        if (accepted)
            m_fetched[slot] = ip->text();
    }
    auto sendField = [&](const Field& f, const QString& value) {
        if (send(change + QLatin1String(f.keyword) + value))
            m_fetched[size_t(f.slot)] = f.box->text();
    };
    for (const Field& f : step5)
        if (changed(f.box, f.slot))
            sendField(f, f.box->text());
    if (changed(txtEditUserLeechSlots, 15)) {
        if (send(change + QStringLiteral(" group_slots ") + txtEditUserGroupSlots->text() + u' ' +
                 txtEditUserLeechSlots->text())) {
            m_fetched[14] = txtEditUserGroupSlots->text();
            m_fetched[15] = txtEditUserLeechSlots->text();
        }
    } else if (changed(txtEditUserGroupSlots, 14)) {
        if (send(change + QStringLiteral(" group_slots ") + txtEditUserGroupSlots->text()))
            m_fetched[14] = txtEditUserGroupSlots->text();
    }
    for (const Field& f : step7) {
        if (!changed(f.box, f.slot))
            continue;
        if (f.box == txtEditUserCredits) {
            if (const qsizetype dot = f.box->text().indexOf(u'.'); dot >= 0)
                f.box->setText(f.box->text().left(dot));
            sendField(f, QString::number(*credits * 1024));
        } else if (f.box == txtEditUserAllotment) {
            sendField(f, QString::number(*allotment * 1024));
        } else {
            sendField(f, f.box->text());
        }
    }
    const auto boxes = flagBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const FlagBox& flag = boxes[i];
        const int slot = int(23 + i);
        if (!changedState(flag.box, slot))
            continue;
        const bool on = flag.box->isChecked();
        const bool accepted =
            flag.box == chkDeleted
                ? send((on ? QStringLiteral("SITE DELUSER ") : QStringLiteral("SITE READD ")) + user)
                : send(change + (on ? QStringLiteral(" flags +") : QStringLiteral(" flags -")) + flag.letter);
        if (accepted)
            m_fetched[size_t(slot)] = on ? 1 : 0;
    }
    if (changed(txtExpiresAt, 40)) {
        // The generation first: a generation-1 site never sees the date message.
        if (IsSiteQorvexVersion2(gCurrentSiteName) && CheckExpirationDateFormat(txtExpiresAt->text())) {
            // An emptied box clears the date with the value the check admits for "none".
            const QString date = txtExpiresAt->text().isEmpty() ? QStringLiteral("0") : txtExpiresAt->text();
            if (send(change + QStringLiteral(" expires ") + date))
                m_fetched[40] = txtExpiresAt->text();
        } else {
            m_fetched[40] = txtExpiresAt->text(); // nothing to send for it
        }
    }
    auto sendGroups = [&](QListWidget* original, QListWidget* memberOf) {
        const QStringList was = listEntries(original);
        const QStringList now = listEntries(memberOf);
        // The record keeps the groups as the site has them after the run.
        QStringList applied = was;
        auto toggle = [&](const QString& group) {
            const bool done = send(QStringLiteral("SITE CHGRP ") + user + u' ' + group);
            slotsChanged = slotsChanged || done;
            return done;
        };
        for (const QString& group : was)
            if (!group.isEmpty() && !now.contains(group) && toggle(group))
                applied.removeAll(group);
        for (const QString& group : now)
            if (!group.isEmpty() && !was.contains(group) && toggle(group))
                applied << group;
        original->clear();
        original->addItems(applied);
    };
    sendGroups(lstOriginalUserPublicGroups, lstAvailablePublicGroupsMemberOf);
    sendGroups(lstOriginalUserPrivateGroups, lstAvailablePrivateGroupsMemberOf);
    for (QChar letter : txtDynFlag->text()) {
        if (optDynFlagMinus->isChecked())
            send(change + QStringLiteral(" flags -") + letter);
        else if (optDynFlagPlus->isChecked())
            send(change + QStringLiteral(" flags +") + letter);
    }
    for (const Field& f : step13)
        if (changed(f.box, f.slot))
            sendField(f, f.box->text());

    // The site may fill another IP slot than the box's, and an unknown
    // outcome must be settled before the next Update: both are read back.
    m_readBackPending = slotsChanged || !unknown.isEmpty();
    m_readBackSite = gCurrentSiteName;
    if (m_readBackPending && SiteConnected())
        readBackAccount();
    if (unknown.isEmpty() && notSent.isEmpty() && !m_readBackPending)
        return;
    QStringList parts;
    if (!unknown.isEmpty())
        parts << QStringLiteral("No answer came from the site to this change, so whether it was applied is "
                                "unknown:\r\n") +
                     unknown;
    if (!notSent.isEmpty())
        parts << QStringLiteral("These changes were not sent:\r\n") + notSent.join(QStringLiteral("\r\n"));
    if (m_readBackPending)
        parts << QStringLiteral("The page reads %1 back from the site as soon as a session is open again; until then "
                                "Update sends nothing.")
                     .arg(user);
    else if (!unknown.isEmpty())
        parts << QStringLiteral("The page now shows what the site holds for %1.").arg(user) +
                     (notSent.isEmpty() ? QString()
                                        : QStringLiteral(" The changes that were not sent are still in their fields: "
                                                         "press Update to send them."));
    else
        parts << QStringLiteral("Press Update again to send them.");
    MsgBox(parts.join(QStringLiteral("\r\n\r\n")), QStringLiteral("UpdateUserInfo"), MsgIcon::Exclamation);
}

void frmEditUser::sessionOpened() {
    TraceHook("sessionOpened");
    if (!m_readBackPending || m_fetchedUser.isEmpty() || !startRun())
        return;
    const auto runEnds = qScopeGuard([this] { endRun(); });
    // Not read now: Update tries again before it sends anything.
    readBackAccount();
}

bool frmEditUser::readBackAccount() {
    const QString user = m_fetchedUser;
    // Another site's account of that name is another account.
    if (m_readBackPending && gCurrentSiteName != m_readBackSite)
        return false;
    const CommandResult sent = sendCommand(QStringLiteral("SITE USER ") + user);
    if (!sent.accepted())
        return false;

    // The edits that have not reached the site: a field that differs from
    // its record (an unknown change's record holds the new value as a mark,
    // so that field shows the site's value).
    std::vector<std::pair<QLineEdit*, QString>> texts;
    for (const auto& [box, slot] : textFields(*this))
        if (box->text() != text(m_fetched[size_t(slot)]))
            texts.emplace_back(box, box->text());
    std::vector<std::pair<QCheckBox*, bool>> states;
    const auto boxes = flagBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int* state = std::get_if<int>(&m_fetched[23 + i]);
        if (!state || *state != (boxes[i].box->isChecked() ? 1 : 0))
            states.emplace_back(boxes[i].box, boxes[i].box->isChecked());
    }
    const GroupEdits publicEdits = groupEdits(lstOriginalUserPublicGroups, lstAvailablePublicGroupsMemberOf);
    const GroupEdits privateEdits = groupEdits(lstOriginalUserPrivateGroups, lstAvailablePrivateGroupsMemberOf);

    CopyListGroups(lstHiddenAvailablePublicGroups, lstAvailablePublicGroups);
    CopyListGroups(lstHiddenAvailablePrivateGroups, lstAvailablePrivateGroups);
    ClearAllEditUSerInputFields();
    cboEditUsername->setEditText(user);
    showUserInfo(sent.reply, user);

    QStringList siteMasks;
    for (const QLineEdit* ip : txtEditUserIP)
        siteMasks << ip->text();
    for (const auto& [box, value] : texts) {
        // A mask the site holds already, in whatever slot, is not added again.
        const bool mask = std::find(txtEditUserIP.begin(), txtEditUserIP.end(), box) != txtEditUserIP.end();
        if (!(mask && !value.isEmpty() && siteMasks.contains(value)))
            box->setText(value);
    }
    for (const auto& [box, on] : states)
        box->setChecked(on);
    publicEdits.applyTo(lstAvailablePublicGroups, lstAvailablePublicGroupsMemberOf);
    privateEdits.applyTo(lstAvailablePrivateGroups, lstAvailablePrivateGroupsMemberOf);
    return true;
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
    if (!item || !item->isSelected())
        return;
    to->addItem(item->text());
    delete from->takeItem(from->row(item));
}

void frmEditUser::CopyListGroups(const QListWidget* source, QListWidget* target) {
    TraceHook("CopyListGroups");
    target->clear();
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
        if (ip->text().isEmpty() || ip->text() == text(m_fetched[2 + k]))
            continue;
        ip->setText(CompleteIpMask(ip->text()));
    }
}

void frmEditUser::Form_Resize() {
    TraceHook("Form_Resize");
    ArrangeFullScreenLayout(this);
    alignGroupControls();
}

void frmEditUser::alignGroupControls() {
    fraAvailablePrivateGroups->move(fraAvailablePublicGroups->pos());
    fraAvailablePrivateGroupsMemberOf->move(fraAvailablePublicGroupsMemberOf->pos());
    cmdAddPrivateGroup->move(cmdAddPublicGroup->pos());
    cmdRemovePrivateGroup->move(cmdRemovePublicGroup->pos());
    const QRect pub = lstAvailablePublicGroups->geometry();
    lstAvailablePublicGroupsMemberOf->setGeometry(pub.x(), pub.y(), lstAvailablePublicGroupsMemberOf->width(),
                                                  pub.height());
    const QRect priv = lstAvailablePrivateGroups->geometry();
    lstAvailablePrivateGroupsMemberOf->setGeometry(priv.x(), priv.y(), lstAvailablePrivateGroupsMemberOf->width(),
                                                   priv.height());
}

frmEditUser* EditUserPage() {
    return qobject_cast<frmEditUser*>(&GetPage(PageId::EditUser));
}

} // namespace tb
