/*
 * Builds the welcome page and the loading window. The welcome picture is painted at the size of
 * its label. The version, IRC and web labels use the "Impact", "Arial" and "Tahoma" families,
 * which installFontSubstitutes maps to installed fonts once it has run. MainWindow reaches the
 * welcome page through the page registry. frmWait is a small frameless dialog whose message label
 * can be changed while the program starts.
 */
#include "shell/frmmainnew.h"

#include "core/constants.h"
#include "core/trace.h"
#include "core/version.h"
#include "shell/pages.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tb {
namespace {

// The welcome picture, drawn here: a quiet gradient with the program's name.
QPixmap welcomePicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x13, 0x2a, 0x4f));
    g.setColorAt(1, QColor(0x06, 0x10, 0x22));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(0x3d, 0x6f, 0xb5), 2));
    // Six parallel lines, 18 pixels apart, each rising 80 pixels across the width. At 484 by 336,
    // the first runs from (0,296) to (484,216).
    for (int i = 0; i < 6; ++i)
        p.drawLine(0, size.height() - 40 - i * 18, size.width(), size.height() - 120 - i * 18);
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(48);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xe8, 0xee, 0xf7));
    // The title is centred in the band from y 40 to 120. The subtitle's band starts at y 115, just
    // under the title's text.
    p.drawText(QRect(0, 40, size.width(), 80), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Tollbrook"));
    QFont sub = title;
    sub.setPixelSize(15);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(0xa9, 0xbd, 0xd9));
    p.drawText(QRect(0, 115, size.width(), 30), Qt::AlignHCenter,
               QStringLiteral("Remote administration of Qorvex FTP sites"));
    return pm;
}

} // namespace

frmMainNew::frmMainNew() : Page(QStringLiteral("frmMainNew"), QStringLiteral("fraWelcome"), false) {
    QWidget* f = contentFrame();
    Image1 = new QLabel(f);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(2, 8, 484, 336);
    Image1->setScaledContents(true);
    // The picture is painted at the label's own 484 by 336 size. Scaled contents stretch it if the
    // label is resized later.
    Image1->setPixmap(welcomePicture(Image1->size()));

    lblVersion = new QLabel(f);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(94, 218, 300, 36);
    QFont impact(QStringLiteral("Impact"));
    impact.setPointSize(18);
    lblVersion->setFont(impact);
    // A transparent background lets the welcome picture show behind the version text.
    lblVersion->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    // Only major and minor appear here, while the about page also shows the revision.
    lblVersion->setText(QStringLiteral("Version %1.%2").arg(kVersionMajor).arg(kVersionMinor));

    QFont arialBold(QStringLiteral("Arial"));
    arialBold.setBold(true);
    lblIRC = new QLabel(f);
    lblIRC->setObjectName(QStringLiteral("lblIRC"));
    lblIRC->setGeometry(500, 40, 245, 20);
    lblIRC->setFont(arialBold);
    lblIRC->setText(QStringLiteral("IRC (") + kIrcNetwork + QStringLiteral("): #tollbrook"));
    Label1 = new QLabel(f);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(500, 64, 245, 36);
    Label1->setFont(arialBold);
    Label1->setText(QStringLiteral("WEB: ") + kWebSite);
    // Plain text keeps the constants from being read as markup, and word wrap lets a long web
    // address break onto a second line.
    for (QLabel* l : {lblIRC, Label1}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }
    cmdCheckForUpdate = new QPushButton(QStringLiteral("Check for version update"), f);
    cmdCheckForUpdate->setObjectName(QStringLiteral("cmdCheckForUpdate"));
    cmdCheckForUpdate->setGeometry(500, 112, 200, 28);
    cmdCheckForUpdate->setFont(QFont(QStringLiteral("Tahoma")));
}

frmMainNew& MainWindow() {
    // The cast relies on GetPage returning the frmMainNew page for PageId::MainNew.
    return static_cast<frmMainNew&>(GetPage(PageId::MainNew));
}

frmWait::frmWait() {
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Loading..."));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Closing this window never counts toward ending the application when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(320, 90);
    setStyleSheet(QStringLiteral("background: #132a4f; color: #e8eef7"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Loading..."), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    lblWaitMessage = new QLabel(QStringLiteral("Please wait. Initializing program..."), this);
    // Only the message label is named and kept in a member, so its text can be changed while the
    // title stays as it is.
    lblWaitMessage->setObjectName(QStringLiteral("lblWaitMessage"));
    layout->addWidget(title);
    layout->addWidget(lblWaitMessage);
}

} // namespace tb
