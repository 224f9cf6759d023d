#include "sites/session.h"

#include "core/certificates.h"
#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "core/listing.h"
#include "core/logpanes.h"
#include "core/replytext.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "core/version.h"
#include "platform/flexgrid.h"
#include "shell/antiidle.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/frmfilesystembrowser.h"
#include "sites/frmsitemanagement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QWidget>

#include <exception>
#include <iterator>
#include <optional>

namespace tb {

bool gPassiveMode = false;

namespace {
bool sessionEventsConnected = false;
}

void ConnectSessionEvents() {
    if (sessionEventsConnected)
        return;
    sessionEventsConnected = true;
    FtpsControl& ftps = FTPS1();
    QObject::connect(&ftps, &FtpsControl::DirList, &ftps, &FTPS1_DirList, Qt::DirectConnection);
    QObject::connect(&ftps, &FtpsControl::StartTransfer, &ftps, &FTPS1_StartTransfer, Qt::DirectConnection);
    QObject::connect(&ftps, &FtpsControl::EndTransfer, &ftps, &FTPS1_EndTransfer, Qt::DirectConnection);
    QObject::connect(&ftps, &FtpsControl::SSLServerAuthentication, &ftps, &FTPS1_SSLServerAuthentication,
                     Qt::DirectConnection);
}

} // namespace tb

using namespace tb;

namespace {

void errorBox(const Error& e, const char* title) {
    MsgBox(e.boxText(), QString::fromLatin1(title), MsgIcon::None);
}

int wholeNumber(const QString& text, const QString& what) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(ErrTypeMismatch,
                    QStringLiteral("Type mismatch: the %1 \"%2\" is not a whole number").arg(what, text));
    return n;
}

// An ident name is one word that no program could take for a switch or a path.
void checkIdentName(const QString& ident) {
    bool ok = !ident.startsWith(QLatin1Char('-')) && !ident.startsWith(QLatin1Char('/'));
    for (QChar c : ident)
        if (c.isSpace() || c.unicode() < 0x20 || c == QChar(0x7f))
            ok = false;
    if (!ok)
        throw Error(ErrInvalidCall, QStringLiteral("The ident name \"%1\" must be one word that does not start with "
                                                   "\"-\" or \"/\"; identd was not started")
                                        .arg(ident));
}

void startIdentd(const QString& ident) {
    checkIdentName(ident);
    const QString folder = ProgramFolder() + QStringLiteral("/ident");
    QFile list(folder + QStringLiteral("/idents.txt"));
    const QByteArray line = ident.toLocal8Bit() + "\r\n";
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(line) != line.size() || !list.flush())
        throw Error(
            ErrPathFileAccess,
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(list.fileName()), list.errorString()));
    list.close();
    QString why;
    const QString program = folder + QStringLiteral("/identd");
    if (!StartProcess(program, {ident}, &why))
        throw Error(
            ErrFileNotFound,
            QStringLiteral("The ident daemon %1 could not be started: %2").arg(QDir::toNativeSeparators(program), why));
    QCoreApplication::processEvents();
    PauseMs(1000);
}

} // namespace

void ConnectToSite(QString& siteName) {
    TraceHook("ConnectToSite");
    try {
        if (siteName.isEmpty()) {
            MsgBox(QStringLiteral("Please select a site to connect first. "), QStringLiteral("Warning"),
                   MsgIcon::Information);
            return;
        }
        if (FTPS1().Connected()) {
            MsgBox(QStringLiteral("You are still connected to a site. Disconnect first !"), QStringLiteral("Warning"),
                   MsgIcon::Information);
            return;
        }
        SetHourglass(true);
        DoLogin(siteName);
        SetHourglass(false);
    } catch (const Error& e) {
        SetHourglass(false);
        errorBox(e, "ConnectToSite");
    }
}

void DoLogin(QString& siteName) {
    TraceHook("DoLogin");
    struct CursorGuard {
        ~CursorGuard() { SetHourglass(false); }
    } cursorGuard;
    try {
        SetHourglass(true);
        ClearLog();
        CreateFlexGridBrowser();
        QString host, port, user, password, ident, passive;
        GetSiteSettingsFromINI(siteName, host, port, user, password, ident, passive);
        AddToLog(QStringLiteral("Connecting ...\r\n"));
        AddExecutedCommands(QString());
        gPassiveMode = wholeNumber(passive, QStringLiteral("passive flag")) != 0;
        if (!ident.isEmpty() && ident != QLatin1String("*"))
            startIdentd(ident);

        FtpsControl& ftps = FTPS1();
        ftps.setRemotePath(QString());
        ftps.setRemoteFile(QString());
        ftps.setRemoteHost(host);
        ftps.setUser(user);
        ftps.setPassword(password);
        ftps.setRemotePort(wholeNumber(port, QStringLiteral("port")));
        ftps.setSSLStartMode(SiteManagementPage().ChosenTlsMethod());
        ftps.setPassive(gPassiveMode);
        ftps.Logon();

        DisableColorFlag(user);
        RefreshFTPDir();
        tb::CheckTimerAntiIdle(gAntiIdle);
        ShowFileSystemBrowser(SiteManagementPage());
        GetPage(PageId::MainNew)
            .setWindowTitle(QStringLiteral("Tollbrook v") + VersionString() + QStringLiteral(" [Connected to: ") +
                            siteName + QStringLiteral("]"));
        AddToLog(QStringLiteral("Connected to Site ...\r\n"));
    } catch (const Error& e) {
        if (e.number() != FtpsErrorNumber(FtpsCertificateNotAccepted))
            errorBox(e, "DoLogin");
    }
}

void DisableColorFlag(const QString& user) {
    TraceHook("DisableColorFlag");
    try {
        const QString reply = SendPrivateCommand(QStringLiteral("SITE USER ") + user);
        QStringList flags;
        for (int i = 0; i <= 50; ++i)
            flags.append(QString());
        ParseUserInfoColorFlags(reply, ColorFlagLabel(), flags);
        bool colour = false;
        for (int i = 1; i <= 50; ++i) {
            if (flags[i].isEmpty())
                break;
            if (flags[i] == QLatin1String("5"))
                colour = true;
        }
        if (!colour)
            return;
        SendPublicCommand(QStringLiteral("SITE CHANGE ") + user + QStringLiteral(" flags -5"));
        MsgBox(QStringLiteral("Tollbrook detected flag 5 (COLOR) and has disabled it.\r\nTollbrook does not support "
                              "color flag (yet)\r\n\r\nA reconnection to the site will be made now."),
               QStringLiteral("Flag +5 (COLOR) is not supported"), MsgIcon::Information);
        DisconnectFromSite();
    } catch (const Error& e) {
        errorBox(e, "DisableColorFlag");
    }
}

void DisconnectFromSite() {
    TraceHook("DisconnectFromSite");
    try {
        DoLogout();
        SiteManagementPage().ClearSiteFields();
        ShowSiteManager(GetPage(PageId::FileSystemBrowser));
    } catch (const Error& e) {
        errorBox(e, "DisconnectFromSite");
    }
}

void DoLogout() {
    TraceHook("DoLogout");
    try {
        if (!FTPS1().Connected())
            return;
        CreateFlexGridBrowser();
        FTPS1().Logoff();
        ClearLog();
        AddToLog(QStringLiteral("Logged out ...\r\n"));
        CheckTimerAntiIdle(false);
    } catch (const Error& e) {
        errorBox(e, "DoLogout");
    }
}

void FTPS1_StartTransfer() {
    frmSiteManagement& page = SiteManagementPage();
    page.shpProg->resize(0, page.shpProg->height());
    page.shpProg->show();
    page.shpProgContainer->show();
}

void FTPS1_EndTransfer() {
    frmSiteManagement& page = SiteManagementPage();
    page.shpProg->hide();
    page.shpProgContainer->hide();
}

void RefreshFTPDir() {
    TraceHook("RefreshFTPDir");
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    try {
        CreateFlexGridBrowser();
        FtpsControl& ftps = FTPS1();
        ftps.setRemoteFile(QString());
        if (ftps.RemotePath() != QLatin1String("/")) {
            grid->setRows(grid->rows() + 1);
            const int row = grid->rows() - 1;
            grid->setRow(row);
            grid->setTextMatrix(row, 0, QStringLiteral("1"));
            grid->setCellPicture(row, 1, FileSystemBrowserPage().imgSmallIcon(2));
            grid->setCellAlignment(row, 1, FlexGrid::AlignLeftCenter);
            grid->setTextMatrix(row, 2, QStringLiteral(".."));
        }
        // Rows arrive one per entry; the grid is drawn once at the end.
        grid->setRedraw(false);
        struct RedrawGuard {
            FlexGrid* g;
            ~RedrawGuard() { g->setRedraw(true); }
        } redraw{grid};
        const ListingDateScope dates;
        // With the session's handlers connected, the entries come a block at
        // a time instead of one signal each.
        const bool blocks = sessionEventsConnected && !ftps.hasDirListSink();
        if (blocks)
            ftps.setDirListSink(&FTPS1_DirListBlock);
        struct SinkGuard {
            FtpsControl& f;
            bool on;
            ~SinkGuard() {
                if (on)
                    f.setDirListSink({});
            }
        } sinkGuard{ftps, blocks};
        ftps.ListDirectoryLong();
    } catch (const Error& e) {
        errorBox(e, "RefreshFTPDir");
    }
    // Dates and permissions are never cut: the widths of the layout are minimums.
    grid->fitColumnsToText();
}

namespace {

// The decimal digits of n, written to the end of buffer.
QStringView decimal(qint64 n, char16_t (&buffer)[24]) {
    char16_t* p = std::end(buffer);
    quint64 u = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        *--p = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = u'-';
    return QStringView(p, std::end(buffer));
}

} // namespace

namespace {

// The pictures of the listing's rows, looked up once per block.
struct ListingPictures {
    QIcon folder, file;
    ListingPictures()
        : folder(FileSystemBrowserPage().imgSmallIcon(1)), file(FileSystemBrowserPage().imgSmallIcon(8)) {}
};

// One listing entry as a row of the browser grid. A line with fewer than
// four fields adds no row; a date that cannot be read leaves the row with
// its first four columns. Either error is told once the row (if any) is there.
void listingRow(FlexGrid* grid, const ListingPictures& pictures, QStringView dirEntry, QStringView fileName, bool isDir,
                qint64 fileSize, QStringView fileTime) {
    try {
        QStringView owner, group, rights;
        OwnerGroupRights(dirEntry, owner, group, rights);
        const bool dir = IsListedDirectory(isDir, fileName);
        char16_t sizeBuffer[24];
        const QStringView size = decimal(fileSize, sizeBuffer);
        std::optional<ListingDateText> date;
        std::exception_ptr dateError;
        try {
            date.emplace(fileTime);
        } catch (const Error&) {
            dateError = std::current_exception();
        }
        const QIcon* picture = dir ? &pictures.folder : &pictures.file;
        const QStringView flag = dir ? u"1" : u"0";
        constexpr FlexGrid::Alignment left = FlexGrid::AlignLeftCenter;
        const int row = dateError
                            ? grid->appendRow({{flag, left}, {{}, {}, false, picture}, {fileName, left}, {size, left}})
                            : grid->appendRow({{flag, left},
                                               {{}, {}, false, picture},
                                               {fileName, left},
                                               {size, left},
                                               {date->text(), left},
                                               {owner, left},
                                               {group, left},
                                               {rights, left}});
        grid->setRow(row);
        if (dateError)
            std::rethrow_exception(dateError);
    } catch (const Error& e) {
        errorBox(e, "ftps1_DirList");
    }
}

} // namespace

void FTPS1_DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                   const QString& fileTime) {
    listingRow(FileSystemBrowserPage().lvwListing, ListingPictures(), dirEntry, fileName, isDir, fileSize, fileTime);
}

void FTPS1_DirListBlock(std::span<const tb::ListedEntry> entries) {
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    const ListingPictures pictures;
    for (const ListedEntry& e : entries)
        listingRow(grid, pictures, e.dirEntry, e.fileName, e.isDir, e.fileSize, e.fileTime());
}

bool blnIsDir() {
    TraceHook("blnIsDir");
    FlexGrid* grid = FileSystemBrowserPage().lvwListing;
    const int row = grid->row();
    if (row < grid->fixedRows() || row >= grid->rows())
        return false; // the header row is no entry
    return grid->textMatrix(row, 0).trimmed().toInt() != 0;
}

void FTPS1_SSLServerAuthentication(const QByteArray& certEncoded, const QString& certSubject, const QString& certIssuer,
                                   const QString& status, bool& accept) {
    Q_UNUSED(certEncoded);
    if (accept)
        return;
    const QSslCertificate cert = FTPS1().PeerCertificate();
    const QString fingerprint = CertificateFingerprint(cert.digest(QCryptographicHash::Sha256));
    switch (CheckSavedAcceptance(gCurrentSiteName, fingerprint)) {
    case SavedAcceptance::Matches: accept = true; break;
    case SavedAcceptance::Unpinned:
        accept = true;
        AddSSLCertificateAccepted(gCurrentSiteName, fingerprint);
        break;
    case SavedAcceptance::None:
    case SavedAcceptance::Different: {
        CertificateQuestion q;
        q.certificateName = certIssuer.size() > 3 ? certIssuer.mid(3) : QString();
        q.serverName = FTPS1().RemoteHost();
        q.subject = certSubject;
        q.issuer = certIssuer;
        q.validFrom = cert.effectiveDate();
        q.validTo = cert.expiryDate();
        q.fingerprint = fingerprint;
        q.status = status;
        switch (UI().certificateChoice(q)) {
        case CertAcceptAndSave:
            AddSSLCertificateAccepted(gCurrentSiteName, fingerprint);
            accept = true;
            break;
        case CertAcceptOnce: accept = true; break;
        default: accept = false; break;
        }
        break;
    }
    }
    SetHourglass(true);
}
