#include "sites/session.h"

#include "core/certificates.h"
#include "core/errors.h"
#include "core/ftpscontrol.h"
#include "core/identdcopy.h"
#include "core/listing.h"
#include "core/listparser.h"
#include "core/logpanes.h"
#include "core/replytext.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "core/version.h"
#include "platform/flexgrid.h"
#include "shell/antiidle.h"
#include "shell/caption.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/frmfilesystembrowser.h"
#include "sites/frmsitemanagement.h"
#include "users/userpages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <iterator>

namespace tb {

bool gPassiveMode = false;

namespace {
bool sessionEventsConnected = false;
}

void ConnectSessionEvents() {
    if (sessionEventsConnected)
        return;
    sessionEventsConnected = true;
    ConnectListingEvents();
    FtpsControl& ftps = FTPS1();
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
    if (!StartLoginIdentd(program, {ident}, &why))
        throw Error(
            ErrFileNotFound,
            QStringLiteral("The ident daemon %1 could not be started: %2").arg(QDir::toNativeSeparators(program), why));
    QCoreApplication::processEvents();
    PauseMs(1000);
}

} // namespace

namespace {
// Counts the logins and the disconnections: a login whose number is no
// longer the last was abandoned (the operator disconnected, maybe connected
// again) and does nothing more.
quint64 sessionSerial = 0;

void loginGuarded(QString& siteName, FtpsControl::SslStartMode tlsMethod) {
    try {
        SetHourglass(true);
        DoLogin(siteName, tlsMethod);
        SetHourglass(false);
    } catch (const Error& e) {
        SetHourglass(false);
        errorBox(e, "ConnectToSite");
    }
}

// The login of a Connect that came while an operation the operator's
// disconnect ended was still returning to its caller (Connect pressed right
// after F12): it starts once that operation is out of the way, unless the
// operator disconnected again meanwhile. Until then the session is connecting.
// The TLS method is the one the list showed as Connect was pressed: a site
// chosen meanwhile fills the editor only.
void loginOnceIdle(const QString& siteName, FtpsControl::SslStartMode tlsMethod, quint64 login) {
    QTimer::singleShot(10, qApp, [siteName, tlsMethod, login] {
        if (sessionSerial != login)
            return;
        if (FTPS1().Busy()) {
            loginOnceIdle(siteName, tlsMethod, login);
            return;
        }
        QString name = siteName;
        loginGuarded(name, tlsMethod);
    });
}
} // namespace

void ConnectToSite(QString& siteName) {
    TraceHook("ConnectToSite");
    // Taken as Connect is pressed: a site chosen in the list while the login
    // waits (for identd, say) refills the list for the editor only.
    FtpsControl::SslStartMode tlsMethod{};
    try {
        if (siteName.isEmpty()) {
            MsgBox(QStringLiteral("Please select a site to connect first. "), QStringLiteral("Warning"),
                   MsgIcon::Information);
            return;
        }
        // The same words as a page action gets while the logon runs.
        if (GetSessionState() == SessionState::Connecting) {
            MsgBox(SessionNotOpenText(), QStringLiteral("Warning"), MsgIcon::Information);
            return;
        }
        // A connection still there is the old session's: the operator's
        // disconnect ended it, and the logon closes whatever is left of it.
        if (GetSessionState() != SessionState::None) {
            MsgBox(QStringLiteral("You are still connected to a site. Disconnect first !"), QStringLiteral("Warning"),
                   MsgIcon::Information);
            return;
        }
        // The login takes the TLS method from the list, not from the record:
        // with none chosen it could only fail with an index error.
        if (!SiteManagementPage().HasTlsMethod()) {
            MsgBox(QStringLiteral("Please choose the SSL Method of the site \"%1\" in the site manager (Implicit SSL, "
                                  "Auth SSL or Standard (No SSL)), then connect again.")
                       .arg(siteName),
                   QStringLiteral("Warning"), MsgIcon::Information);
            return;
        }
        tlsMethod = SiteManagementPage().ChosenTlsMethod();
        if (FTPS1().Busy()) {
            // Nothing but an operation that the disconnect ended runs now.
            FTPS1().Abort();
            SetSessionState(SessionState::Connecting);
            ShowSessionInCaptions();
            loginOnceIdle(siteName, tlsMethod, ++sessionSerial);
            return;
        }
    } catch (const Error& e) {
        errorBox(e, "ConnectToSite");
        return;
    }
    loginGuarded(siteName, tlsMethod);
}

void DoLogin(QString& siteName, FtpsControl::SslStartMode tlsMethod) {
    TraceHook("DoLogin");
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    const quint64 login = ++sessionSerial;
    // F12 (or Disconnect) pressed while a step waited ends the login there.
    const auto abandoned = [login] { return sessionSerial != login; };
    // Until its logon succeeded the session is not open; when the login
    // ends without one, no site is connected (nothing is sent by itself).
    SetSessionState(SessionState::Connecting);
    const auto notOpen = qScopeGuard([abandoned] {
        if (!abandoned() && GetSessionState() == SessionState::Connecting) {
            SetSessionState(SessionState::None);
            ShowSessionInCaptions();
        }
    });
    try {
        SetHourglass(true);
        StopLoginIdentd(); // an earlier login's copy would answer this site with that site's name
        ClearLog();
        CreateFlexGridBrowser();
        QString host, port, user, password, ident, passive;
        GetSiteSettingsFromINI(siteName, host, port, user, password, ident, passive);
        // A port the control would cut to 16 bits reaches another service,
        // which would be sent the user name and password.
        QString portRefusal;
        const int remotePort = SitePort(port, &portRefusal);
        if (remotePort < 0) {
            MsgBox(portRefusal + QStringLiteral("\r\nNothing was sent. Correct the port of the site \"%1\" in the site "
                                                "manager, save it and connect again.")
                                     .arg(siteName),
                   QStringLiteral("Warning"), MsgIcon::Exclamation);
            return;
        }
        AddToLog(QStringLiteral("Connecting ...\r\n"));
        AddExecutedCommands(QString());
        gPassiveMode = wholeNumber(passive, QStringLiteral("passive flag")) != 0;
        if (!ident.isEmpty() && ident != QLatin1String("*"))
            startIdentd(ident);
        if (abandoned())
            return;

        FtpsControl& ftps = FTPS1();
        ftps.setRemotePath(QString());
        ftps.setRemoteFile(QString());
        ftps.setRemoteHost(host);
        ftps.setUser(user);
        ftps.setPassword(password);
        ftps.setRemotePort(remotePort);
        ftps.setSSLStartMode(tlsMethod);
        ftps.setPassive(gPassiveMode);
        ShowSessionInCaptions();
        ftps.Logon();
        if (abandoned()) {
            // Disconnected while the logon ran: that stays so.
            ftps.Abort();
            return;
        }
        SetSessionState(SessionState::Open);

        DisableColorFlag(user);
        if (abandoned())
            return;
        RefreshFTPDir();
        if (abandoned())
            return;
        if (!ftps.Connected()) {
            // The colour flag's logon again, or the listing, left no session:
            // nothing may say "Connected".
            SetSessionState(SessionState::None);
            ShowSessionInCaptions();
            AddToLog(QStringLiteral("Not connected: the logon to %1 ended without a session.\r\n").arg(siteName));
            return;
        }
        tb::CheckTimerAntiIdle(gAntiIdle);
        ShowFileSystemBrowser(SiteManagementPage());
        GetPage(PageId::MainNew)
            .setWindowTitle(QStringLiteral("Tollbrook v") + VersionString() + QStringLiteral(" [Connected to: ") +
                            siteName + QStringLiteral("]"));
        ShowSessionInCaptions();
        AddToLog(QStringLiteral("Connected to Site ...\r\n"));
        // A change an update left unknown is settled as soon as a session is open.
        EditUserSessionOpened();
    } catch (const Error& e) {
        // Ended by the operator's disconnect: he asked for it. A declined
        // certificate is the operator's choice too.
        if (abandoned() || e.number() == FtpsErrorNumber(FtpsAborted) ||
            e.number() == FtpsErrorNumber(FtpsCertificateNotAccepted))
            return;
        // The log pane keeps the failure beside the lines that came.
        AddToLog(e.boxText() + QStringLiteral("\r\n"));
        errorBox(e, "DoLogin");
    }
}

namespace {
// Whether a SITE USER reply shows the colour flag among the user's flags.
// Throws tb::Error for a flags value longer than a list holds.
bool showsColourFlag(const QString& reply) {
    QStringList flags;
    for (int i = 0; i <= 50; ++i)
        flags.append(QString());
    ParseUserInfoColorFlags(reply, ColorFlagLabel(), flags);
    for (int i = 1; i <= 50; ++i) {
        if (flags[i].isEmpty())
            break;
        if (flags[i] == QLatin1String("5"))
            return true;
    }
    return false;
}

// The colour flag is not shown off: the operator is told the site's lines
// once, and the login goes on as it is.
void tellColourFlagKept(const QString& user, const QString& lines) {
    MsgBox(QStringLiteral("Tollbrook detected flag 5 (COLOR) of %1, but the site does not show it disabled:\r\n%2"
                          "\r\n\r\nTollbrook does not support color flag (yet); the session goes on as it is.")
               .arg(user, lines),
           QStringLiteral("Flag +5 (COLOR) is not supported"), MsgIcon::Exclamation);
}
} // namespace

void DisableColorFlag(const QString& user) {
    TraceHook("DisableColorFlag");
    const QString title = QStringLiteral("DisableColorFlag");
    try {
        const CommandResult info = SendPrivateCommand(QStringLiteral("SITE USER ") + user);
        // Without the user's flags nothing is known: the login goes on.
        if (!info.accepted()) {
            // A refusal shows no colour flag; no answer at all is told.
            TellNotAnswered(info, title);
            return;
        }
        if (!showsColourFlag(info.reply))
            return;
        const CommandResult change =
            SendPublicCommand(QStringLiteral("SITE CHANGE ") + user + QStringLiteral(" flags -5"));
        if (!CheckAnswered(change, title))
            return;
        if (!change.accepted()) {
            tellColourFlagKept(user, ServerLines(change.reply));
            return;
        }
        // "Disabled" is what the site shows afterwards, whatever the reply's code said.
        const CommandResult after = SendPrivateCommand(QStringLiteral("SITE USER ") + user);
        if (!CheckAnswered(after, title))
            return;
        if (!after.accepted()) {
            tellColourFlagKept(user, ServerLines(change.reply) + QStringLiteral("\r\n") + ServerLines(after.reply));
            return;
        }
        if (showsColourFlag(after.reply)) {
            tellColourFlagKept(user, ServerLines(change.reply));
            return;
        }
        MsgBox(QStringLiteral("Tollbrook detected flag 5 (COLOR) and has disabled it.\r\nTollbrook does not support "
                              "color flag (yet)\r\n\r\nA reconnection to the site will be made now."),
               QStringLiteral("Flag +5 (COLOR) is not supported"), MsgIcon::Information);
        // The site stays chosen and the session open: the login's listing
        // logs on again to the same site.
        DoLogout();
    } catch (const Error& e) {
        errorBox(e, "DisableColorFlag");
    }
}

// Nothing more reaches the site after a disconnect (F12 or Disconnect),
// until the next ConnectToSite; tests/console/tst_disconnectwins.cpp checks
// it. No one line keeps that; these guards do, each for its own way back to
// the site:
// - The running operation ends at once: DoLogout (below) calls
//   FtpsControl::Abort (core/ftpscontrolops.cpp), which closes the control
//   connection and makes the operation throw FtpsAborted, so no command,
//   listing or logon in progress sends another line.
// - The control logs on by itself only while the session is open:
//   SetSessionState (core/roundtrip.cpp) sets AutoLogon for Open alone, so
//   a command after the disconnect fails with FtpsNotConnected instead of
//   logging on again.
// - A page action that needs a site asks first: CheckSiteConnected
//   (core/roundtrip.cpp), and the pages' set-ups fetch only while
//   SiteConnected() (siteops/pagesetup.cpp, users/pagesetup.cpp).
// - A login that runs is abandoned: sessionSerial (here) counts logins and
//   disconnects, and DoLogin and loginOnceIdle stop at their next step once
//   their number is no longer the last.
// - The anti-idle keep-alive stays quiet: DisconnectFromSite and DoLogout
//   stop its timer (CheckTimerAntiIdle, shell/antiidle.cpp), and
//   SendAntiIdle sends only while the session is open and nothing runs.
// - One action reaches for the site at most once: sendCommand
//   (core/roundtrip.cpp) sends none of an action's further commands once
//   one could not reach the site, and a command the disconnect ended keeps
//   the rest of the action quiet (QuietRestOfAction).
// - Runs of several commands stop at the first one with no answer: the
//   edit-user update (frmEditUser::UpdateUserInfo, users/frmedituser_update.cpp)
//   and the trial page's Move and Delete (users/trialactions.cpp).
// - The identd copy started for the login is stopped (StopLoginIdentd,
//   core/identdcopy.cpp), so it answers no site's ident query afterwards.
void DisconnectFromSite() {
    TraceHook("DisconnectFromSite");
    // From here until the next ConnectToSite nothing reaches a site, and a
    // login that runs is abandoned (see the guards above).
    ++sessionSerial;
    SetSessionState(SessionState::None);
    StopLoginIdentd();
    CheckTimerAntiIdle(false);
    try {
        DoLogout();
        SiteManagementPage().ClearSiteFields();
        ShowSiteManager(GetPage(PageId::FileSystemBrowser));
        ShowSessionInCaptions();
    } catch (const Error& e) {
        errorBox(e, "DisconnectFromSite");
    }
}

void DoLogout() {
    TraceHook("DoLogout");
    try {
        FtpsControl& ftps = FTPS1();
        if (!ftps.Connected() && !ftps.Busy())
            return;
        CreateFlexGridBrowser();
        // A command, listing or logon that runs ends at once: the operator
        // asked to disconnect, not to wait for it (nor for QUIT behind it, nor
        // for the answer to QUIT: Connect may follow at once).
        if (ftps.Busy())
            ftps.Abort();
        else
            ftps.LogoffAtOnce();
        ClearLog();
        AddToLog(QStringLiteral("Logged out ...\r\n"));
        CheckTimerAntiIdle(false);
    } catch (const Error& e) {
        if (e.number() != FtpsErrorNumber(FtpsAborted)) // a second disconnect ended the first one's QUIT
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

void FTPS1_SSLServerAuthentication(const QByteArray& certEncoded, const QString& certSubject, const QString& certIssuer,
                                   const QString& status, bool& accept) {
    Q_UNUSED(certEncoded);
    const QSslCertificate cert = FTPS1().PeerCertificate();
    const QString fingerprint = CertificateFingerprint(cert.digest(QCryptographicHash::Sha256));
    const SavedAcceptance saved = CheckSavedAcceptance(gCurrentSiteName, fingerprint);
    // A saved certificate is the only one taken without a question: another
    // one asks again, even when the system's authorities vouch for it.
    if (accept && saved != SavedAcceptance::Different) {
        if (saved == SavedAcceptance::Unpinned)
            AddSSLCertificateAccepted(gCurrentSiteName, fingerprint);
        return;
    }
    switch (saved) {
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
        q.status = accept ? QString() : status;
        if (saved == SavedAcceptance::Different) {
            const QString notSaved = QStringLiteral("It is not the certificate saved for this site.");
            q.status = q.status.isEmpty() ? notSaved : q.status + QStringLiteral("; ") + notSaved;
        }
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
