/*
 * Page listing the users logged in to the site, with buttons acting on the user in the current
 * grid row. The list comes from LoadList with kWhoIsOnline: the reply is checked for a refusal,
 * parsed into rows, and the grid is reset through CreateFlexGridUsers. Every button first passes
 * CheckSiteConnected. Each action then reads the name or PID from the current row and sends "SITE
 * <word> <value>" publicly. Kick and kill reload the list afterwards.
 */
#include "siteops/frmonlinesitefunctions.h"

#include "core/roundtrip.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "siteops/listfill.h"
#include "siteops/typedvalues.h"

#include <QPushButton>
#include <QScopeGuard>

namespace tb {
namespace {

// Column 0 is a hidden, zero-width row number. These name the visible columns that commands read.
constexpr int kPidCol = 1;
constexpr int kNameCol = 2;

void makeGrid(FlexGrid& grid) {
    static constexpr const char* kHeaders[] = {"N°", "PID", "Name", "Ident/IP", "Online", "Idle"};
    static constexpr int kWidths[] = {0, 900, 1800, 4400, 1000, 1000};
    MakeListGrid(grid, kHeaders, kWidths, 1);
}

// Empty when the reply has no access-denied text, which is matched case-insensitively through
// toUpper. Otherwise it returns the message followed by the site's own reply.
QString refusal(const QString& reply) {
    if (!reply.toUpper().contains(QStringLiteral("YOU DO NOT HAVE ACCESS")))
        return QString();
    return QStringLiteral("You do not have the rights for the SITE SWHO command.\r\n") + reply;
}

// The users in reply order, numbered from 1 in the hidden column 0 (their
// place in the reply once the rows are sorted by PID); the list ends at
// the first entry without a PID.
bool listRows(const QString& reply, const ReplyLayout& layout, QList<QStringList>* rows, QString* why) {
    QList<OnlineUser> users;
    if (!ParseOnlineUsers(reply, layout.layout, layout.firstLine, &users, why))
        return false;
    // Stops at the first user with an empty PID. For example, if the third parsed user has no PID,
    // only two rows are added, numbered 1 and 2.
    for (qsizetype i = 0; i < users.size() && !users[i].pid.isEmpty(); ++i) {
        const OnlineUser& u = users[i];
        rows->append({QString::number(i + 1), u.pid, u.name, u.ident, u.online, u.idle});
    }
    return true;
}

// The current cell is in the PID column, and the list is sorted.
const ListSource kWhoIsOnline = {
    .layoutStep = "GetSiteSWHOLayout",
    .parseStep = "ParseOnlineUsersForList",
    .layoutOf = &SwhoLayoutOf,
    .command = QStringLiteral("SITE SWHO"),
    .refusal = &refusal,
    .rows = &listRows,
    .currentCol = kPidCol,
    .sorted = true,
};

// Every button sits at x = 616, just right of the grid, which ends at 8 + 600 = 608.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* b = Place<QPushButton>(parent, name, 616, y, 125, 25);
    b->setText(caption);
    b->setFont(QFont(QStringLiteral("Verdana"), 8));
    return b;
}

} // namespace

frmOnlineSiteFunctions::frmOnlineSiteFunctions()
    : Page(QStringLiteral("frmOnlineSiteFunctions"), QStringLiteral("fraOnlineSiteFunctions"), true) {
    QWidget* f = contentFrame();
    lvwOnlineSiteFunctions = Place<FlexGrid>(f, "lvwOnlineSiteFunctions", 8, 8, 600, 329);
    lvwOnlineSiteFunctions->setFont(QFont(QStringLiteral("Tahoma"), 8));
    cmdOnlSiteFunc_KickUser = button(f, "cmdOnlSiteFunc_KickUser", QStringLiteral("&Kick User"), 8);
    cmdOnlSiteFunc_KillPID = button(f, "cmdOnlSiteFunc_KillPID", QStringLiteral("Kill &PID"), 40);
    cmdOnlSiteFunc_ShowUser = button(f, "cmdOnlSiteFunc_ShowUser", QStringLiteral("Sho&w User"), 72);
    cmdOnlSiteFunc_UserStats = button(f, "cmdOnlSiteFunc_UserStats", QStringLiteral("User &Statistics"), 104);
    cmdOnlSiteFunc_UpdateList = button(f, "cmdOnlSiteFunc_UpdateList", QStringLiteral("&Refresh List"), 312);
    connect(cmdOnlSiteFunc_KickUser, &QPushButton::clicked, this, [this] { cmdOnlSiteFunc_KickUser_Click(); });
    connect(cmdOnlSiteFunc_KillPID, &QPushButton::clicked, this, [this] { cmdOnlSiteFunc_KillPID_Click(); });
    connect(cmdOnlSiteFunc_ShowUser, &QPushButton::clicked, this, [this] { cmdOnlSiteFunc_ShowUser_Click(); });
    connect(cmdOnlSiteFunc_UserStats, &QPushButton::clicked, this, [this] { cmdOnlSiteFunc_UserStats_Click(); });
    connect(cmdOnlSiteFunc_UpdateList, &QPushButton::clicked, this, [this] { cmdOnlSiteFunc_UpdateList_Click(); });
    // The grid starts with only its header row, until a refresh fills it.
    CreateFlexGridUsers();
}

void frmOnlineSiteFunctions::CreateFlexGridUsers() {
    TraceHook("CreateFlexGridUsers");
    makeGrid(*lvwOnlineSiteFunctions);
}

void frmOnlineSiteFunctions::GetListOnlineUsersPID() {
    TraceHook("GetListOnlineUsersPID");
    LoadList(*lvwOnlineSiteFunctions, kWhoIsOnline, [this] { CreateFlexGridUsers(); });
}

// setCol changes the grid's current column, so the text read is from the current row in column
// col. For example, user bob in the name column gives "SITE KICK bob".
bool frmOnlineSiteFunctions::sendForCurrentRow(const char* word, int col, const QString& what) {
    FlexGrid* g = lvwOnlineSiteFunctions;
    // The header row names no user: nothing to act on.
    if (g->row() < g->fixedRows())
        return false;
    g->setCol(col);
    const QString value = g->text();
    if (!CheckOneWord(value, what))
        return false;
    return CheckAnswered(SendPublicCommand(QStringLiteral("SITE %1 ").arg(QLatin1String(word)) + value));
}

void frmOnlineSiteFunctions::KickUSer() {
    TraceHook("KickUSer");
    SetHourglass(true);
    // The scope guard turns the busy pointer off on every return path.
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    // The list reloads only when the kick was answered, so a failed kick leaves the rows as they
    // were.
    if (sendForCurrentRow("KICK", kNameCol, QStringLiteral("The user name")))
        GetListOnlineUsersPID();
}

void frmOnlineSiteFunctions::KillUSer() {
    TraceHook("KillUSer");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    FlexGrid* g = lvwOnlineSiteFunctions;
    // With only the header row current, nothing is sent and no reload happens.
    if (g->row() < g->fixedRows())
        return;
    if (SiteConnected())
        sendForCurrentRow("KILL", kPidCol, QStringLiteral("The PID"));
    // Reloads even if the kill was refused or not answered, as long as a data row was current.
    GetListOnlineUsersPID();
}

void frmOnlineSiteFunctions::ShowUserInfo() {
    TraceHook("ShowUserInfo");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    // Only shows the site's answer; the list is not reloaded.
    if (SiteConnected())
        sendForCurrentRow("USER", kNameCol, QStringLiteral("The user name"));
}

void frmOnlineSiteFunctions::ShowUserStats() {
    TraceHook("ShowUserStats");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    if (SiteConnected())
        sendForCurrentRow("STATS", kNameCol, QStringLiteral("The user name"));
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_KickUser_Click() {
    TraceHook("cmdOnlSiteFunc_KickUser_Click");
    // The same gate is used for every button: no action runs unless CheckSiteConnected passes.
    if (CheckSiteConnected())
        KickUSer();
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_KillPID_Click() {
    TraceHook("cmdOnlSiteFunc_KillPID_Click");
    if (CheckSiteConnected())
        KillUSer();
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_ShowUser_Click() {
    TraceHook("cmdOnlSiteFunc_ShowUser_Click");
    if (CheckSiteConnected())
        ShowUserInfo();
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_UserStats_Click() {
    TraceHook("cmdOnlSiteFunc_UserStats_Click");
    if (CheckSiteConnected())
        ShowUserStats();
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_UpdateList_Click() {
    TraceHook("cmdOnlSiteFunc_UpdateList_Click");
    if (CheckSiteConnected())
        GetListOnlineUsersPID();
}

frmOnlineSiteFunctions* OnlineSiteFunctionsPage() {
    // qobject_cast gives null when the registered page is a different kind of widget.
    return qobject_cast<frmOnlineSiteFunctions*>(&GetPage(PageId::OnlineSiteFunctions));
}

} // namespace tb
