/*
 * Builds the about page: its picture is painted in code, its labels are placed at fixed positions
 * in the page's content frame, and the title, version and description are filled on each
 * Form_Load. QLabel emits no click signal, so the page filters the e-mail label's events and turns
 * a left-button release into lblEmail_Click, which opens a mailto link. AboutDescription gives the
 * description text on its own, joined with CR LF.
 */
#include "shell/frmabout.h"

#include "core/constants.h"
#include "core/seams.h"
#include "core/trace.h"
#include "core/version.h"
#include "platform/place.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace tb {
namespace {

// The page's picture, drawn here: a toll gate's barrier over a brook.
QPixmap iconPicture() {
    // A 64 by 64 transparent pixmap, so the page shows through outside the rounded square.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x13, 0x2a, 0x4f));
    p.drawRoundedRect(2, 2, 60, 60, 10, 10);
    p.setPen(QPen(QColor(0x5f, 0xa8, 0xe8), 3));
    // Two water lines from x 10 to 54, each rising 4 pixels: the first runs from (10,40) to
    // (54,36).
    for (int y : {40, 48})
        p.drawLine(10, y, 54, y - 4);
    p.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 5));
    p.drawLine(14, 30, 52, 18);
    p.setBrush(QColor(0xe8, 0xee, 0xf7));
    p.setPen(Qt::NoPen);
    // The pivot is drawn last, over the barrier's left end at (14,30), so it covers the line's
    // end.
    p.drawEllipse(QPoint(14, 30), 5, 5);
    return pm;
}

// Plain text, so a value with markup characters shows as written. The height defaults to 18 unless
// the caller passes one.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 18) {
    QLabel* l = Place<QLabel>(parent, name, x, y, w, h);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

} // namespace

QString AboutDescription() {
    const QStringList lines = {
        QStringLiteral("Tollbrook grew out of requests from operators of Qorvex FTP sites, who wanted "),
        QStringLiteral("an easier way to look after their servers. It follows the idea of an earlier "),
        QStringLiteral("console by other makers and codes it anew, and as the operators kept asking "),
        QStringLiteral("for more functions, more of them found their way in. "),
        QStringLiteral("I will code the basic FTP functions as: "),
        QStringLiteral("File System Browser: Browse the Server    "),
        QStringLiteral("User Management: Add/Edit/Misc User funcs"),
        QStringLiteral("Group Management: "),
        QStringLiteral("Site Functions: Specific Site functions  "),
        QStringLiteral("Site Statistics: Specific upload/download statistics "),
        QStringLiteral("IRC: chat with us in #tollbrook on ") + kIrcNetwork + QLatin1Char(' '),
        QStringLiteral(" "),
        QStringLiteral("And a lot more ........ "),
    };
    // The trailing blanks in some lines are kept; only the separators are added.
    return lines.join(QStringLiteral("\r\n"));
}

frmAbout::frmAbout() : Page(QStringLiteral("frmAbout"), QStringLiteral("fraAbout"), true) {
    QWidget* f = contentFrame();
    picIcon = Place<QLabel>(f, "picIcon", 12, 10, 64, 64);
    picIcon->setPixmap(iconPicture());
    lblTitleApp = label(f, "lblTitleApp", QString(), 90, 10, 400, 30);
    QFont title = lblTitleApp->font();
    title.setPointSize(18);
    title.setBold(true);
    lblTitleApp->setFont(title);
    lblVersion = label(f, "lblVersion", QString(), 90, 44, 400, 22);
    lblDescription = label(f, "lblDescription", QString(), 12, 84, 729, 200);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Both entries of Label2 share the object name "Label2", so a lookup by name cannot tell them
    // apart.
    Label2[0] = label(f, "Label2", QStringLiteral("IRC Network :"), 12, 290, 110);
    Label3 = label(f, "Label3", kIrcNetwork, 126, 290, 250);
    Label2[1] = label(f, "Label2", QStringLiteral("IRC Chan :"), 12, 308, 110);
    Label35 = label(f, "Label35", QStringLiteral("#tollbrook"), 126, 308, 250);
    Label33 = label(f, "Label33", QStringLiteral("Website :"), 390, 290, 80);
    Label34 = label(f, "Label34", kWebSite, 474, 290, 267);
    Label1 = label(f, "Label1", QStringLiteral("Email bugs or suggestions to"), 390, 308, 180);
    lblEmail = label(f, "lblEmail", kSupportMail, 574, 308, 167);
    lblEmail->setToolTip(QStringLiteral("Click here to email the coder :)"));
    lblEmail->setCursor(Qt::PointingHandCursor);
    lblEmail->setStyleSheet(QStringLiteral("color: #1c4fa8; text-decoration: underline;"));
    // The page filters lblEmail's events so that a click on it reaches lblEmail_Click.
    lblEmail->installEventFilter(this);
}

void frmAbout::Form_Load() {
    // The frame's own load runs before the labels are filled.
    Page::Form_Load();
    FillAbout();
}

void frmAbout::FillAbout() {
    TraceHook("FillAbout");
    lblVersion->setText(
        QStringLiteral("Version %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));
    lblTitleApp->setText(kProgramTitle);
    lblDescription->setText(AboutDescription());
}

void frmAbout::lblEmail_Click() {
    TraceHook("lblEmail_Click");
    OpenUrl(QStringLiteral("Mailto:") + lblEmail->text()); // no mail program: nothing to report
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblEmail && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        lblEmail_Click();
        return true;
    }
    return Page::eventFilter(watched, e);
}

} // namespace tb
