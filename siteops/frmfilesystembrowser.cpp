#include "siteops/frmfilesystembrowser.h"

#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "shell/fullscreen.h"
#include "shell/hourglass.h"
#include "shell/pages.h"
#include "siteops/browserlisting.h"
#include "siteops/frmnuke.h"
#include "siteops/nfotext.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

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

const QString kProgramTitle = QStringLiteral("Tollbrook");
const QString kNukeMarker = QStringLiteral("NUKED-");
// The name of the parent-directory row a listing starts with.
const QString kParentRow = QStringLiteral("..");
// The name of the row for the directory itself, which a server that lists
// hidden entries sends.
const QString kSelfRow = QStringLiteral(".");

QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

// "X.nfo" and "X.DIZ" in any case: the texts the viewer shows.
bool isTextFileName(const QString& name) {
    const QString end = name.right(4).toUpper();
    return end == QLatin1String(".NFO") || end == QLatin1String(".DIZ");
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
    connect(lvwListing, &FlexGrid::rowDoubleClicked, this, [this](int) { lvwListing_DblClick(); });
    connect(lvwListing, &FlexGrid::mouseUp, this, &frmFileSystemBrowser::lvwListing_MouseUp);

    mnuPopUpMenu = new QMenu(QStringLiteral("Popup Menu"), this);
    mnuPopUpMenu->setObjectName(QStringLiteral("mnuPopUpMenu"));
    mnuHiddenMenuNukeDir = menuItem(mnuPopUpMenu, "mnuHiddenMenuNukeDir", QStringLiteral("Site Nuke Directory"));
    mnuHiddenMenuUnNukeDir =
        menuItem(mnuPopUpMenu, "mnuHiddenMenuUnNukeDir", QStringLiteral("Site Unnuke Directory"));
    mnuPopUpMenu->addSeparator();
    mnuHiddenSiteWipeDir = menuItem(mnuPopUpMenu, "mnuHiddenSiteWipeDir", QStringLiteral("Site Wipe Directory"));
    mnuPopUpMenu->addSeparator();
    mnuHiddenDeleteDir = menuItem(mnuPopUpMenu, "mnuHiddenDeleteDir", QStringLiteral("Delete Directory"));
    mnuPopUpMenu->addSeparator();
    mnuHiddenRescanSFV = menuItem(mnuPopUpMenu, "mnuHiddenRescanSFV", QStringLiteral("Rescan .sfv "));
    connect(mnuHiddenMenuNukeDir, &QAction::triggered, this, &frmFileSystemBrowser::mnuHiddenMenuNukeDir_Click);
    connect(mnuHiddenMenuUnNukeDir, &QAction::triggered, this, &frmFileSystemBrowser::mnuHiddenMenuUnNukeDir_Click);
    connect(mnuHiddenSiteWipeDir, &QAction::triggered, this, &frmFileSystemBrowser::mnuHiddenSiteWipeDir_Click);
    connect(mnuHiddenDeleteDir, &QAction::triggered, this, &frmFileSystemBrowser::mnuHiddenDeleteDir_Click);
    connect(mnuHiddenRescanSFV, &QAction::triggered, this, &frmFileSystemBrowser::mnuHiddenRescanSFV_Click);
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
    g->setCols(BrowserColumnCount);
    g->setRows(1);
    g->setFixedRows(1);
    g->setFixedCols(0);
    const int widths[BrowserColumnCount] = {0, 300, 6500, 0, 1000, 1000, 1000, 1000};
    const char* headers[BrowserColumnCount] = {"", "", "File Name", "Size", "Date", "Owner", "Group", "Permissions"};
    for (int c = 0; c < BrowserColumnCount; ++c) {
        g->setColWidth(c, widths[c]);
        g->setTextMatrix(0, c, QString::fromLatin1(headers[c]));
        g->setCellFontBold(0, c, true);
        g->setCellAlignment(0, c, FlexGrid::AlignLeftCenter);
    }
    g->setRow(0);
    // The headers are never cut; a listing fits the columns to its texts again.
    g->fitColumnsToText();
    g->setRedraw(true);
    ArrangeFullScreenLayout(this);
}

void frmFileSystemBrowser::lvwListing_DblClick() {
    TraceHook("lvwListing_DblClick");
    if (!CheckSiteConnected())
        return;
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    FlexGrid* g = lvwListing;
    if (g->row() < g->fixedRows() || g->row() >= g->rows())
        return; // the header row is no entry
    const QString name = g->textMatrix(g->row(), BrowserName);
    const bool isDir = name.contains(QLatin1Char('/')) || blnIsDir();
    if (isDir && !name.toUpper().contains(QLatin1String("INCOMPLETE"))) {
        // Joined as they are: ".." moves up on the server, and at the root
        // the path begins with two slashes; a link moves to its target.
        try {
            FtpsControl& ftps = FTPS1();
            const qsizetype slash = name.indexOf(QLatin1Char('/'));
            ftps.setRemotePath(slash >= 0 ? name.mid(slash) : SessionPath() + QLatin1Char('/') + name);
        } catch (const Error& e) {
            if (e.number() != FtpsErrorNumber(FtpsAborted)) // the operator disconnected meanwhile
                MsgBox(e.boxText(), QStringLiteral("lvwListing_DblClick"));
            return;
        }
        RefreshFTPDir();
        return; // a directory entered is not also a text file
    }
    if (isTextFileName(name))
        DoRetrieve(name);
}

void frmFileSystemBrowser::DoRetrieve(const QString& fileName) {
    TraceHook("DoRetrieve");
    const QString local = ProgramFolder() + QStringLiteral("/tmp.nfo");
    QFile previous(local);
    if (previous.exists() && !previous.remove()) {
        // Never show the text of an earlier download as this file's.
        AddToLog(QStringLiteral("Cannot remove %1: %2\r\n").arg(local, previous.errorString()));
        return;
    }
    try {
        if (blnIsDir()) {
            MsgBox(QStringLiteral("You cannot download directories"), kProgramTitle);
        } else {
            FtpsControl& ftps = FTPS1();
            ftps.setTransferMode(FtpsControl::TransferAscii);
            ftps.setRemoteFile(fileName);
            ftps.setLocalFile(local);
            // The file name is no argument of the next listing.
            const auto forget = qScopeGuard([&ftps] { ftps.setRemoteFile(QString()); });
            ftps.Download();
        }
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(ErrFileNotFound, QStringLiteral("File not found"));
        // Read up to the bound and one byte more: a bigger file is no
        // release's text, and decoding and laying it out would hold the
        // window far longer than its transfer did.
        const QByteArray bytes = file.read(kNfoMaxBytes + 1);
        if (file.error() != QFileDevice::NoError)
            throw Error(ErrPathFileAccess, QStringLiteral("Cannot read %1: %2").arg(local, file.errorString()));
        if (bytes.size() > kNfoMaxBytes) {
            MsgBox(
                QStringLiteral("%1 is larger than 1 MiB (%2 bytes) and is not shown.").arg(fileName).arg(kNfoMaxBytes),
                QStringLiteral("View NFO"), MsgIcon::Information);
            return;
        }
        const QString text = NfoText(bytes);
        if (text.isEmpty())
            return;
        frmNFO viewer;
        viewer.SetText(text);
        viewer.exec();
    } catch (const Error& e) {
        if (TellFolderLost(e, QStringLiteral("RETR ") + fileName))
            RefreshFTPDir();
        else if (e.number() != FtpsErrorNumber(FtpsAborted)) // the operator disconnected meanwhile
            AddToLog(e.description() + QStringLiteral("\r\n"));
    }
}

void frmFileSystemBrowser::lvwListing_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (!SiteConnected())
        return;
    FlexGrid* g = lvwListing;
    const int row = g->mouseRow();
    if (button == Qt::RightButton) {
        // The menu acts on the row the operator pointed at, not on the row
        // that happened to be current.
        if (row < g->fixedRows() || row >= g->rows())
            return;
        g->setRow(row);
        QStringList entries;
        for (const QAction* item : mnuPopUpMenu->actions())
            entries << (item->isSeparator() ? QStringLiteral("-") : item->text());
        QCoreApplication::processEvents();
        const int choice = UI().popupMenu(entries);
        if (choice >= 0 && choice < mnuPopUpMenu->actions().size())
            mnuPopUpMenu->actions().at(choice)->trigger();
        return;
    }
    if (row == 0 && g->mouseCol() >= 0)
        SortByColumn(g->mouseCol());
}

void frmFileSystemBrowser::SortByColumn(int c) {
    TraceHook("SortByColumn");
    SortGridByColumn(*lvwListing, c, SortColumn, SortOrder);
}

std::optional<QString> frmFileSystemBrowser::selectedName() {
    FlexGrid* g = lvwListing;
    if (g->row() < g->fixedRows() || g->row() >= g->rows())
        return std::nullopt;
    g->setCol(BrowserName);
    const QString name = g->textMatrix(g->row(), BrowserName);
    if (!checkEntryName(name))
        return std::nullopt;
    return name;
}

bool frmFileSystemBrowser::checkEntryName(const QString& name) {
    // ".." names the folder above and "." the folder the operator is in: a
    // command on either acts on a whole folder, never on an entry the
    // operator sees here (a wipe of "." empties the folder shown). A site
    // that cuts the blanks around an argument reads " .." or ". " as the
    // same, and a name of blanks only as no name, that is this folder.
    const QString cut = name.trimmed();
    QString why;
    if (cut == kParentRow)
        why = QStringLiteral("\"..\" is the parent directory, not an entry of this one: please select another entry.");
    else if (cut == kSelfRow)
        why = QStringLiteral("\".\" is this directory itself, not an entry of it: please select another entry.");
    else if (cut.isEmpty())
        why = QStringLiteral("\"%1\" is no name the site can tell from this directory itself: please select another "
                             "entry.")
                  .arg(name);
    else
        return true;
    MsgBox(why, QStringLiteral("Incorrect file selection"), MsgIcon::Exclamation);
    return false;
}

void frmFileSystemBrowser::sendAndRefresh(const QString& command) {
    {
        SetHourglass(true);
        const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
        // Without an answer the listing stays as it was, unless the
        // session is no longer in the folder it shows.
        if (!CheckAnswered(SendPublicCommand(command)) && !ShownFolderLost())
            return;
    }
    RefreshFTPDir();
}

void frmFileSystemBrowser::DeleteDirectory() {
    TraceHook("DeleteDirectory");
    const auto name = selectedName();
    if (!name)
        return;
    // A file deleted cannot be brought back, and the entry sits one line
    // below Wipe: asked first, No unless the operator says Yes. A row shown
    // as a folder is asked for too: the listing marks files as folders by
    // their names ("x-INCOMPLETE.txt"), and DELE deletes such a file.
    if (!UI().yesNoPrompt(QStringLiteral("Delete File"),
                          QStringLiteral("Are you sure you want to delete the file: %1 ? It is removed from the site "
                                         "and cannot be brought back.")
                              .arg(*name)))
        return;
    sendAndRefresh(QStringLiteral("DELE ") + *name);
}

void frmFileSystemBrowser::WipeSelectedDir() {
    TraceHook("WipeSelectedDir");
    const auto name = selectedName();
    if (!name)
        return;
    // A wipe removes the whole tree and cannot be undone, and its menu entry
    // sits beside Nuke: asked first, No unless the operator says Yes.
    if (!UI().yesNoPrompt(QStringLiteral("Site Wipe Directory"),
                          QStringLiteral("Are you sure you want to wipe the directory: %1 ? Everything in it is "
                                         "removed from the site and cannot be brought back.")
                              .arg(*name)))
        return;
    sendAndRefresh(QStringLiteral("SITE WIPE -R ") + *name);
}

void frmFileSystemBrowser::RescanSFV() {
    TraceHook("RescanSFV");
    const auto name = selectedName();
    if (!name)
        return;
    if (name->right(4).toUpper() != QLatin1String(".SFV")) {
        MsgBox(QStringLiteral("Please select a .sfv file."), QStringLiteral("Incorrect file selection"),
               MsgIcon::Exclamation);
        return;
    }
    sendAndRefresh(QStringLiteral("SITE RESCAN -f ") + *name);
}

void frmFileSystemBrowser::NukeSelectedDir() {
    TraceHook("NukeSelectedDir");
    const auto name = selectedName();
    if (!name)
        return;
    frmNuke& dialog = NukeDialog();
    frmNuke::blnUnnuke = false;
    dialog.SetTitle(QStringLiteral("Nuke Directory"));
    dialog.SetDirname(*name);
    dialog.exec();
    const QString command = dialog.blnOK
                                ? QStringLiteral("SITE NUKE %1 %2 %3")
                                      .arg(*name, dialog.cboNukeMultiplier->currentText(), dialog.txtNukeReason->text())
                                : QString();
    dialog.Unload();
    if (command.isEmpty())
        RefreshFTPDir();
    else
        sendAndRefresh(command);
}

void frmFileSystemBrowser::UnNukeSelectedDir() {
    TraceHook("UnNukeSelectedDir");
    const auto name = selectedName();
    if (!name)
        return;
    const qsizetype marker = name->indexOf(kNukeMarker);
    const QString directory = marker >= 0 ? name->mid(marker + kNukeMarker.size()) : *name;
    frmNuke& dialog = NukeDialog();
    frmNuke::blnUnnuke = true;
    dialog.SetTitle(QStringLiteral("UnNuke Directory"));
    dialog.SetDirname(directory);
    dialog.exec();
    const QString typed = dialog.txtDirectory->text();
    const QString command =
        dialog.blnOK ? QStringLiteral("SITE UNNUKE %1 %2").arg(typed, dialog.txtNukeReason->text()) : QString();
    dialog.Unload();
    // The directory sent is the one in the box, as the operator left it:
    // held to the same rule as a selected name.
    if (command.isEmpty())
        RefreshFTPDir();
    else if (checkEntryName(typed))
        sendAndRefresh(command);
}

void frmFileSystemBrowser::mnuHiddenMenuNukeDir_Click() {
    if (CheckSiteConnected())
        NukeSelectedDir();
}

void frmFileSystemBrowser::mnuHiddenMenuUnNukeDir_Click() {
    if (CheckSiteConnected())
        UnNukeSelectedDir();
}

void frmFileSystemBrowser::mnuHiddenSiteWipeDir_Click() {
    if (CheckSiteConnected())
        WipeSelectedDir();
}

void frmFileSystemBrowser::mnuHiddenDeleteDir_Click() {
    if (CheckSiteConnected())
        DeleteDirectory();
}

void frmFileSystemBrowser::mnuHiddenRescanSFV_Click() {
    if (CheckSiteConnected())
        RescanSFV();
}

frmFileSystemBrowser& FileSystemBrowserPage() {
    return static_cast<frmFileSystemBrowser&>(GetPage(PageId::FileSystemBrowser));
}

} // namespace tb

void CreateFlexGridBrowser() {
    tb::FileSystemBrowserPage().CreateFlexGridBrowser();
}
