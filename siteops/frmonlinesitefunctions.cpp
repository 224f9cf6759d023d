#include "siteops/frmonlinesitefunctions.h"

#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "siteops/replylayouts.h"
#include "siteops/typedvalues.h"

#include <QPushButton>
#include <QScopeGuard>

namespace tb {
namespace {

constexpr int kCols = 6;
constexpr int kPidCol = 1;
constexpr int kNameCol = 2;

const QString kProgramTitle = QStringLiteral("Tollbrook");

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* b = Place<QPushButton>(parent, name, 616, y, 125, 25);
    b->setText(caption);
    b->setFont(QFont(QStringLiteral("Verdana"), 8));
    return b;
}

bool connected() {
    return SiteConnected();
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
    CreateFlexGridUsers();
}

void frmOnlineSiteFunctions::CreateFlexGridUsers() {
    TraceHook("CreateFlexGridUsers");
    FlexGrid* g = lvwOnlineSiteFunctions;
    g->clear();
    g->setRows(2);
    g->setCols(kCols);
    g->setFixedRows(1);
    g->setFixedCols(1);
    const int widths[kCols] = {0, 900, 1800, 4400, 1000, 1000};
    const char* headers[kCols] = {"N°", "PID", "Name", "Ident/IP", "Online", "Idle"};
    for (int c = 0; c < kCols; ++c)
        g->setColWidth(c, widths[c]);
    g->setRows(1);
    for (int c = 0; c < kCols; ++c)
        WriteHeaderCell(*g, c, QString::fromUtf8(headers[c]),
                        c == 0 ? FlexGrid::AlignLeftTop : FlexGrid::AlignLeftCenter);
}

void frmOnlineSiteFunctions::GetListOnlineUsersPID() {
    TraceHook("GetListOnlineUsersPID");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });

    TraceHook("GetSiteSWHOLayout");
    ReplyLayout layout;
    try {
        layout = SwhoLayoutOf(gCurrentSiteName);
    } catch (const Error& e) {
        CreateFlexGridUsers();
        MsgBox(e.boxText(), QStringLiteral("GetSiteSWHOLayout"), MsgIcon::Critical);
        return;
    }

    // The grid keeps who it showed until the site answered: a reply cut or
    // never sent is no list of who is online.
    const CommandResult r = SendPrivateCommand(QStringLiteral("SITE SWHO"));
    if (!CheckAnswered(r, QStringLiteral("ParseOnlineUsersForList")))
        return;
    const QString& reply = r.reply;
    CreateFlexGridUsers();
    if (reply.toUpper().contains(QStringLiteral("YOU DO NOT HAVE ACCESS"))) {
        MsgBox(QStringLiteral("You do not have the rights for the SITE SWHO command.\r\n") + reply, kProgramTitle,
               MsgIcon::Exclamation);
        return;
    }

    TraceHook("ParseOnlineUsersForList");
    QList<OnlineUser> users;
    QString why;
    if (!ParseOnlineUsers(reply, layout.layout, layout.firstLine, &users, &why)) {
        MsgBox(why, QStringLiteral("ParseOnlineUsersForList"), MsgIcon::Critical);
        return;
    }

    FlexGrid* g = lvwOnlineSiteFunctions;
    g->setRedraw(false);
    for (qsizetype i = 0; i < users.size() && !users[i].pid.isEmpty(); ++i) {
        const OnlineUser& u = users[i];
        const int row = int(i) + 1;
        g->setRows(row + 1);
        const QString cells[kCols] = {QString::number(row), u.pid, u.name, u.ident, u.online, u.idle};
        for (int c = 0; c < kCols; ++c) {
            g->setRow(row);
            g->setCol(c);
            g->setText(cells[c]);
            g->setCellAlignment(FlexGrid::AlignLeftTop);
            g->setCellFontBold(false);
        }
    }
    // The current row stays the last row written; the hidden column 0 keeps
    // each user's place in the reply.
    g->setCol(kPidCol);
    g->sort(FlexGrid::SortGenericAscending);
    g->setRedraw(true);
}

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
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    if (sendForCurrentRow("KICK", kNameCol, QStringLiteral("The user name")))
        GetListOnlineUsersPID();
}

void frmOnlineSiteFunctions::KillUSer() {
    TraceHook("KillUSer");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    FlexGrid* g = lvwOnlineSiteFunctions;
    if (g->row() < g->fixedRows())
        return;
    if (connected())
        sendForCurrentRow("KILL", kPidCol, QStringLiteral("The PID"));
    GetListOnlineUsersPID();
}

void frmOnlineSiteFunctions::ShowUserInfo() {
    TraceHook("ShowUserInfo");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    if (connected())
        sendForCurrentRow("USER", kNameCol, QStringLiteral("The user name"));
}

void frmOnlineSiteFunctions::ShowUserStats() {
    TraceHook("ShowUserStats");
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    if (connected())
        sendForCurrentRow("STATS", kNameCol, QStringLiteral("The user name"));
}

void frmOnlineSiteFunctions::cmdOnlSiteFunc_KickUser_Click() {
    TraceHook("cmdOnlSiteFunc_KickUser_Click");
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
    return qobject_cast<frmOnlineSiteFunctions*>(&GetPage(PageId::OnlineSiteFunctions));
}

} // namespace tb
