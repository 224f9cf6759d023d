#include "users/frmtrialmanagement.h"

#include "core/errors.h"
#include "core/inputcheck.h"
#include "core/listing.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "core/ui/session.h"
#include "platform/flexgrid.h"
#include "platform/place.h"
#include "shell/pages.h"
#include "users/userparsers.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLocale>
#include <QScopeGuard>

#include <cmath>

namespace tb {
namespace {

constexpr int kErrSubscriptOutOfRange = 9;
constexpr int kMaxGroupEntries = 1001; // entries 0 to 1000
constexpr int kMaxAllEntries = 2001;   // entries 0 to 2000

[[noreturn]] void outOfRange() {
    throw Error(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

// A user name as the lists give it: without blanks around and without the
// marks of group administrators ("*") and siteops ("+").
QString cleanName(QStringView field) {
    QString name = field.trimmed().toString();
    name.remove(u'*');
    name.remove(u'+');
    return name;
}

// A zero amount shows as an empty cell.
QString amount(QStringView text) {
    const QString value = text.trimmed().toString();
    return value == QLatin1String("0") ? QString() : value;
}

QString lastFive(QStringView text) {
    return text.right(5).trimmed().toString();
}

struct Column {
    const char* header;
    int width;
    FlexGrid::Alignment alignment;
};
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


} // namespace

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
    const int x = 458, w = 291;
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

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &frmTrialManagement::Timer1_Timer);
    connect(cmdGetUsers, &QPushButton::clicked, this, &frmTrialManagement::GetUsersForGroup);

    CreateFlexGridUsers();
}

bool frmTrialManagement::eventFilter(QObject* watched, QEvent* event) {
    return Page::eventFilter(watched, event);
}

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
    for (int c = 0; c < kColumnCount; ++c) {
        g->setRow(0);
        g->setCol(c);
        g->setText(QString::fromUtf8(kColumns[c].header));
        g->setCellAlignment(kColumns[c].alignment);
        g->setCellFontBold(true);
    }
    g->setRedraw(true);
}

void frmTrialManagement::Timer1_Timer() {
    lblPleaseWait->setVisible(lblPleaseWait->isHidden());
}

QString frmTrialManagement::GetUserCreated(const QString& name) {
    return ParseUserInfo(SendPrivateCommand(QStringLiteral("SITE USER ") + name), u"Created:", ValueWord);
}

QString frmTrialManagement::GetUserTimesNuked(const QString& name) {
    return ParseUserInfo(SendPrivateCommand(QStringLiteral("SITE USER ") + name), u"Times Nuked:", ValueWord);
}

QString frmTrialManagement::GetUserAddedBy(const QString& name) {
    return ParseUserInfo(SendPrivateCommand(QStringLiteral("SITE USER ") + name), u"Added by", ValueWord);
}

QList<TrialUser> frmTrialManagement::ParseUsersForList(const QString& reply) {
    TraceHook("ParseUsersForList");
    const QList<QStringView> lines = QStringView(reply).split(QStringLiteral("\r\n"));
    const qsizetype n = lines.size() - 1;
    QList<TrialUser> users;
    for (qsizetype i = 2; i <= n - 4; ++i) {
        if (users.size() >= kMaxAllEntries)
            outOfRange();
        TrialUser& user = users.emplace_back();
        const QList<QStringView> words = lines[i].split(u' ');
        if (words.size() < 2)
            continue;
        user.name = cleanName(words[1]);
        user.created = GetUserCreated(user.name);
        const QList<QStringView> parts = lines[i].split(QStringLiteral("MB"));
        if (parts.size() < 2)
            outOfRange();
        user.upload = amount(lastFive(parts[0]));
        user.download = amount(lastFive(parts[1]));
        user.nukes = GetUserTimesNuked(user.name);
        user.addedBy = GetUserAddedBy(user.name);
    }
    return users;
}

QList<TrialUser> frmTrialManagement::ParseOnlineUsersForList(const QString& reply) {
    TraceHook("ParseOnlineUsersForList");
    const QList<QStringView> lines = QStringView(reply).split(QStringLiteral("\r\n"));
    const qsizetype n = lines.size() - 1;
    QList<TrialUser> users;
    for (qsizetype i = 9; i <= n - 9; ++i) {
        if (users.size() >= kMaxGroupEntries)
            outOfRange();
        TrialUser& user = users.emplace_back();
        if (!lines[i].contains(u'|'))
            continue;
        const QList<QStringView> fields = lines[i].split(u'|');
        user.name = cleanName(fields[1]);
        user.created = GetUserCreated(user.name);
        if (fields.size() < 6)
            outOfRange();
        user.upload = amount(fields[3]);
        user.download = amount(fields[5]);
        user.nukes = GetUserTimesNuked(user.name);
        user.addedBy = GetUserAddedBy(user.name);
    }
    return users;
}

void frmTrialManagement::GetUsersForGroup() {
    TraceHook("GetUsersForGroup");
    const QString group = cboListPublicUserGroups->currentText();
    if (group.isEmpty())
        return;
    const bool allUsers = group.startsWith(QLatin1String("***"));
    if (!allUsers && !CheckOneWord(group, QStringLiteral("The group name")))
        return;
    SetHourglass(true);
    Timer1->start();
    const auto idleAgain = qScopeGuard([this] {
        Timer1->stop();
        lblPleaseWait->hide();
        SetHourglass(false);
    });
    CreateFlexGridUsers();

    const QString reply =
        SendPrivateCommand(allUsers ? QStringLiteral("SITE USERS") : QStringLiteral("SITE GINFO ") + group);
    if (reply.contains(QLatin1String("You do not have access"), Qt::CaseInsensitive)) {
        MsgBox(QStringLiteral("You need to be siteop and have permissions to execute the SITE GINFO or SITE USERS "
                              "command!\r\n") +
                   reply,
               QStringLiteral("Error performing SITE USERS command"), MsgIcon::Exclamation);
        return;
    }
    QList<TrialUser> users;
    try {
        users = allUsers ? ParseUsersForList(reply) : ParseOnlineUsersForList(reply);
    } catch (const Error& e) {
        MsgBox(e.description(), allUsers ? QStringLiteral("ParseUsersForList") : QStringLiteral("ParseOnlineUsersForList"),
               MsgIcon::Critical);
        return;
    }

    FlexGrid* g = lvwUserList;
    g->setRedraw(false);
    const auto redrawBack = qScopeGuard([g] { g->setRedraw(true); });
    for (qsizetype i = 0; i < users.size() && !users[i].name.isEmpty(); ++i) {
        const TrialUser& u = users[i];
        QString created = u.created;
        try {
            created = ParseDate(created);
        } catch (const Error&) {
            created = u.created; // shown as the server wrote it
        }
        const QString cells[kColumnCount] = {QString::number(i + 1), u.name, created, u.addedBy,
                                             u.upload, u.download, u.nukes};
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
    g->setCol(1);
    g->sort(FlexGrid::SortGenericAscending);
}

frmTrialManagement* TrialManagementPage() {
    return qobject_cast<frmTrialManagement*>(&GetPage(PageId::TrialManagement));
}

} // namespace tb
