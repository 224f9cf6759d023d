/*
 * Page for the site's request board. LoadList with kRequestBoard fills the grid from "SITE
 * REQUESTS". Add sends the text from the box as a new request. Wipe and fill send the site's own
 * request number from the current row. Each answered change reloads the list, and every button
 * first passes CheckSiteConnected.
 */
#include "siteops/frmsiterequests.h"

#include "core/inputcheck.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "siteops/listfill.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace tb {
namespace {

// The number column is visible here, unlike on the online-users page. Its text is what wipe and
// fill send.
constexpr int kNumberCol = 0;

void makeGrid(FlexGrid& grid) {
    static constexpr const char* kHeaders[] = {"N°", "Requested By", "Request"};
    static constexpr int kWidths[] = {800, 1700, 6500};
    MakeListGrid(grid, kHeaders, kWidths, 0);
}

// The requests in reply order, as the site lists them; the list ends at the
// first entry without a number. Column 0 holds the number the site gave the
// request: what wipe and fill send, so that a line the parse skips never
// shifts their target.
bool listRows(const QString& reply, const ReplyLayout& layout, QList<QStringList>* rows, QString* why) {
    QList<SiteRequest> requests;
    if (!ParseRequests(reply, layout.layout, layout.firstLine, &requests, why))
        return false;
    // The requester and request text are trimmed; the number is trimmed later, when it is read
    // back.
    for (qsizetype i = 0; i < requests.size() && !requests[i].id.isEmpty(); ++i)
        rows->append({requests[i].id, requests[i].requester.trimmed(), requests[i].text.trimmed()});
    return true;
}

// There is no refusal check and no sorting here: those members are left at their defaults, and
// rows stay in reply order.
const ListSource kRequestBoard = {
    .layoutStep = "GetSiteRequestLayout",
    .parseStep = "ParseSiteRequests",
    .layoutOf = &RequestLayoutOf,
    .command = QStringLiteral("SITE REQUESTS"),
    .rows = &listRows,
    .currentCol = kNumberCol,
};

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* b = Place<QPushButton>(parent, name, 616, y, 125, 25);
    b->setText(caption);
    b->setFont(QFont(QStringLiteral("Tahoma"), 8));
    return b;
}

// Used by both Add and Parse when the box is empty.
void askForRequest() {
    MsgBox(QStringLiteral("Please enter a request first. "), QStringLiteral("Insufficient Input"),
           MsgIcon::Information);
}

} // namespace

frmSiteRequests::frmSiteRequests() : Page(QStringLiteral("frmSiteRequests"), QStringLiteral("fraSiteRequests"), true) {
    QWidget* f = contentFrame();
    const QFont tahoma(QStringLiteral("Tahoma"), 8);
    lvwSiteRequests = Place<FlexGrid>(f, "lvwSiteRequests", 8, 8, 600, 297);
    lvwSiteRequests->setFont(tahoma);
    Label1 = Place<QLabel>(f, "Label1", 8, 314, 80, 18);
    Label1->setText(QStringLiteral("Add Request"));
    Label1->setFont(tahoma);
    txtAddRequest = Place<QLineEdit>(f, "txtAddRequest", 92, 312, 516, 21);
    txtAddRequest->setToolTip(QStringLiteral("Enter the request you want to make"));
    txtAddRequest->setFont(tahoma);
    Label1->setBuddy(txtAddRequest);
    cmdAddRequest = button(f, "cmdAddRequest", QStringLiteral("&Add Request"), 8);
    cmdParseRequest = button(f, "cmdParseRequest", QStringLiteral("Parse &Request"), 40);
    cmdWipeRequest = button(f, "cmdWipeRequest", QStringLiteral("&Wipe Request"), 72);
    cmdReqfilled = button(f, "cmdReqfilled", QStringLiteral("&Fill Marked Requests"), 104);
    cmdSiteRequests_UpdateList = button(f, "cmdSiteRequests_UpdateList", QStringLiteral("&Update List"), 312);
    connect(cmdAddRequest, &QPushButton::clicked, this, [this] { cmdAddRequest_Click(); });
    connect(cmdParseRequest, &QPushButton::clicked, this, [this] { cmdParseRequest_Click(); });
    connect(cmdWipeRequest, &QPushButton::clicked, this, [this] { cmdWipeRequest_Click(); });
    connect(cmdReqfilled, &QPushButton::clicked, this, [this] { cmdReqfilled_Click(); });
    connect(cmdSiteRequests_UpdateList, &QPushButton::clicked, this, [this] { cmdSiteRequests_UpdateList_Click(); });
    // The grid starts with only its header row, until a refresh fills it.
    CreateFlexGridRequests();
}

void frmSiteRequests::CreateFlexGridRequests() {
    TraceHook("CreateFlexGridRequests");
    makeGrid(*lvwSiteRequests);
}

void frmSiteRequests::GetSiteRequests() {
    TraceHook("GetSiteRequests");
    // Loads nothing when the site is not connected, so callers need no check of their own.
    if (SiteConnected())
        LoadList(*lvwSiteRequests, kRequestBoard, [this] { CreateFlexGridRequests(); });
}

void frmSiteRequests::AddRequest() {
    TraceHook("AddRequest");
    const QString text = txtAddRequest->text();
    if (text.isEmpty()) {
        askForRequest();
        return;
    }
    // The empty check comes first, so an empty box gets the short prompt rather than the free-text
    // message.
    if (!CheckFreeText(text, QStringLiteral("The request")))
        return;
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    // Sent as typed: the server keeps the request's own blanks. A request
    // that got no answer stays in the box, to be sent again.
    if (!CheckAnswered(SendPublicCommand(QStringLiteral("SITE REQUEST ") + text)))
        return;
    // Cleared only after an answer, then the list is reloaded to show the new entry.
    txtAddRequest->clear();
    GetSiteRequests();
}

void frmSiteRequests::sendForCurrentRow(const char* word) {
    FlexGrid* g = lvwSiteRequests;
    // The header row holds no request.
    if (g->row() < g->fixedRows())
        return;
    g->setCol(kNumberCol);
    const QString id = g->text().trimmed();
    // toULongLong also clears ok on overflow. A number too large for 64 bits is therefore refused
    // too, instead of being sent wrong.
    bool ok = IsDecimalDigits(id);
    const qulonglong number = ok ? id.toULongLong(&ok) : 0;
    if (!ok) {
        MsgBox(QStringLiteral("The site gave this request no number (\"%1\"); nothing was sent.").arg(id),
               QStringLiteral("Warning"), MsgIcon::Exclamation);
        return;
    }
    // The number is formatted again, so "007" is sent as "SITE REQWIPE 7". The list reloads only
    // when the command was answered.
    if (CheckAnswered(SendPublicCommand(QStringLiteral("SITE %1 %2").arg(QLatin1String(word)).arg(number))))
        GetSiteRequests();
}

void frmSiteRequests::WipeRequest() {
    TraceHook("WipeRequest");
    sendForCurrentRow("REQWIPE");
}

void frmSiteRequests::PerformRequestFill() {
    TraceHook("PerformRequestFill");
    sendForCurrentRow("REQFILLED");
}

void frmSiteRequests::cmdAddRequest_Click() {
    TraceHook("cmdAddRequest_Click");
    if (CheckSiteConnected())
        AddRequest();
}

void frmSiteRequests::cmdParseRequest_Click() {
    TraceHook("cmdParseRequest_Click");
    if (!CheckSiteConnected())
        return;
    if (txtAddRequest->text().isEmpty()) {
        askForRequest();
        return;
    }
    // Rewrites the box in place; the request is sent only by Add Request.
    txtAddRequest->setText(JoinRequestWords(txtAddRequest->text()));
}

void frmSiteRequests::cmdWipeRequest_Click() {
    TraceHook("cmdWipeRequest_Click");
    if (CheckSiteConnected())
        WipeRequest();
}

void frmSiteRequests::cmdReqfilled_Click() {
    TraceHook("cmdReqfilled_Click");
    if (CheckSiteConnected())
        PerformRequestFill();
}

void frmSiteRequests::cmdSiteRequests_UpdateList_Click() {
    TraceHook("cmdSiteRequests_UpdateList_Click");
    if (CheckSiteConnected())
        GetSiteRequests();
}

frmSiteRequests* SiteRequestsPage() {
    // qobject_cast gives null when the registered page is a different kind of widget.
    return qobject_cast<frmSiteRequests*>(&GetPage(PageId::SiteRequests));
}

} // namespace tb
