#include "siteops/frmfilesystembrowser.h"

#include "core/trace.h"
#include "platform/flexgrid.h"
#include "shell/fullscreen.h"
#include "shell/pages.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace tb {
namespace {

// The listing's small pictures, drawn here: a folder, a folder with an
// up-arrow, and a sheet of paper.
QIcon drawIcon(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 1 || index == 2) {
        p.setPen(QColor(0x9a, 0x6b, 0x0b));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 3);
        if (index == 2) {
            p.setPen(QPen(QColor(0x20, 0x40, 0x90), 1.6));
            p.drawLine(8, 12, 8, 6);
            p.drawLine(8, 6, 5, 9);
            p.drawLine(8, 6, 11, 9);
        }
    } else {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 14);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        p.drawLine(5, 11, 11, 11);
    }
    return QIcon(pm);
}

} // namespace

frmFileSystemBrowser::frmFileSystemBrowser()
    : Page(QStringLiteral("frmFileSystemBrowser"), QStringLiteral("fraFileSystemBrowser"), true) {
    QWidget* f = contentFrame();
    Label17 = new QLabel(QStringLiteral("SITE Command"), f);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setGeometry(8, 8, 85, 19);
    cboSiteCMD = new QComboBox(f);
    cboSiteCMD->setObjectName(QStringLiteral("cboSiteCMD"));
    cboSiteCMD->setEditable(true);
    cboSiteCMD->setGeometry(96, 6, 560, 22);
    cmdSiteCmdExecute = new QPushButton(QStringLiteral("E&xecute"), f);
    cmdSiteCmdExecute->setObjectName(QStringLiteral("cmdSiteCmdExecute"));
    cmdSiteCmdExecute->setGeometry(664, 4, 77, 25);
    lvwListing = new FlexGrid(f);
    lvwListing->setObjectName(QStringLiteral("lvwListing"));
    lvwListing->setGeometry(8, 36, 733, 301);
    CreateFlexGridBrowser();
}

QIcon frmFileSystemBrowser::imgSmallIcon(int index) const {
    static const QIcon icons[] = {drawIcon(1), drawIcon(2), drawIcon(8)};
    switch (index) {
    case 1: return icons[0];
    case 2: return icons[1];
    default: return icons[2];
    }
}

void frmFileSystemBrowser::CreateFlexGridBrowser() {
    TraceHook("CreateFlexGridBrowser");
    FlexGrid* g = lvwListing;
    g->setRedraw(false);
    g->clear();
    g->setCols(8);
    g->setRows(1);
    g->setFixedRows(1);
    g->setFixedCols(0);
    const int widths[] = {0, 300, 6500, 0, 1000, 1000, 1000, 1000};
    const char* headers[] = {"", "", "File Name", "Size", "Date", "Owner", "Group", "Permissions"};
    for (int c = 0; c < 8; ++c) {
        g->setColWidth(c, widths[c]);
        g->setTextMatrix(0, c, QString::fromLatin1(headers[c]));
        g->setCellFontBold(0, c, true);
        g->setCellAlignment(0, c, FlexGrid::AlignLeftCenter);
    }
    g->setRow(0);
    g->setRedraw(true);
    ArrangeFullScreenLayout(this);
}

frmFileSystemBrowser& FileSystemBrowserPage() {
    return static_cast<frmFileSystemBrowser&>(GetPage(PageId::FileSystemBrowser));
}

} // namespace tb

void CreateFlexGridBrowser() {
    tb::FileSystemBrowserPage().CreateFlexGridBrowser();
}
