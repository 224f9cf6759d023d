#include "core/roundtrip.h"

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "core/trace.h"

#include <QTimer>

QString gReplyBuffer;
bool gBusy = false;
bool gPrivateCommand = false;

namespace {
tb::SessionState sessionState = tb::SessionState::None;
// The command line of the command in progress went out (see CommandGoesOut).
bool commandOut = false;

void commandGoesOut() {
    if (!gBusy)
        return;
    // What came before was a logon the control made first: the log panes
    // have it, the ReplyText starts with the command.
    gReplyBuffer.clear();
    commandOut = true;
}
} // namespace

tb::SessionState GetSessionState() {
    return sessionState;
}

void SetSessionState(tb::SessionState state) {
    sessionState = state;
    FTPS1().setAutoLogon(state == tb::SessionState::Open);
}

bool SiteConnected() {
    return sessionState == tb::SessionState::Open;
}

bool CheckSiteConnected() {
    static bool told = false;
    if (SiteConnected())
        return true;
    if (told)
        return false;
    told = true;
    tb::MsgBox(QStringLiteral("Not connected to a site."), QStringLiteral("Warning"), tb::MsgIcon::Information);
    // Posted after the box: it runs once the action's handler has returned.
    QTimer::singleShot(0, [] { told = false; });
    return false;
}

tb::FtpsControl& FTPS1() {
    static tb::FtpsControl* control = [] {
        auto* c = new tb::FtpsControl;
        c->setObjectName(QStringLiteral("FTPS1"));
        c->setTimeout(60);
        c->setPassive(true);
        c->setSSLStartMode(tb::FtpsControl::SslAutomatic);
        c->setTransferMode(tb::FtpsControl::TransferDefault);
        c->setOverwrite(false);
        // Nothing reaches a site before the first login.
        c->setAutoLogon(false);
        QObject::connect(c, &tb::FtpsControl::PITrail, c, &FTPS1_PITrail, Qt::DirectConnection);
        QObject::connect(c, &tb::FtpsControl::Error, c, &FTPS1_Error, Qt::DirectConnection);
        QObject::connect(c, &tb::FtpsControl::CommandGoesOut, c, &commandGoesOut, Qt::DirectConnection);
        return c;
    }();
    return *control;
}

namespace {

// The line as one line of the log pane, its breaks and NULs shown by name.
QString visibleBreaks(QString line) {
    line.replace(QLatin1Char('\r'), QStringLiteral("<CR>"));
    line.replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
    line.replace(QChar(u'\0'), QStringLiteral("<NUL>"));
    return line;
}

QString sendCommand(const QString& cmd, bool isPrivate) {
    // A call refused because another operation runs must leave the running
    // command's state alone, so that it still returns its whole reply.
    const QString savedBuffer = gReplyBuffer;
    const bool savedBusy = gBusy;
    const bool savedPrivate = gPrivateCommand;
    const bool savedOut = commandOut;

    gPrivateCommand = isPrivate;
    gReplyBuffer.clear();
    gBusy = true;
    commandOut = false;
    bool refused = false;
    try {
        FTPS1().Command(cmd);
    } catch (const tb::Error& e) {
        // Not reported here: the lines that came are in the ReplyText and the
        // log panes, and the caller judges the command by them.
        refused = e.number() == tb::FtpsErrorNumber(tb::FtpsBusy);
        if (e.number() == tb::FtpsErrorNumber(tb::FtpsNotConnected))
            CheckSiteConnected();
        if (e.number() == tb::FtpsErrorNumber(tb::FtpsBadCommandText)) {
            // Nothing went out, and no page could tell from an empty reply why.
            if (!isPrivate)
                AddToLog(QStringLiteral("Not sent: ") + visibleBreaks(tb::MaskSecrets(cmd)) + QStringLiteral("\r\n"));
            AddToLog(e.description() + QStringLiteral("\r\n"));
            tb::MsgBox(e.boxText(), isPrivate ? QStringLiteral("SendPrivateCommand") : QStringLiteral("SendPublicCommand"));
        }
    } catch (...) {
        // The same for anything else the control's handlers let through.
    }
    const bool sent = commandOut;
    QString result = sent ? gReplyBuffer : QString();
    if (refused) {
        gReplyBuffer = savedBuffer;
        gPrivateCommand = savedPrivate;
        commandOut = savedOut;
    }
    // The history lists only what went out.
    if (!isPrivate && sent)
        AddExecutedCommands(cmd);
    gBusy = refused ? savedBusy : false;
    return result;
}

} // namespace

QString SendPublicCommand(const QString& cmd) {
    TraceHook("SendPublicCommand");
    return sendCommand(cmd, false);
}

QString SendPrivateCommand(const QString& cmd) {
    TraceHook("SendPrivateCommand");
    return sendCommand(cmd, true);
}

void FTPS1_PITrail(tb::FtpsControl::PITrailDirection direction, const QString& message) {
    QString line;
    switch (direction) {
    case tb::FtpsControl::PISent:
    case tb::FtpsControl::PIReceived: line = message + QStringLiteral("\r\n"); break;
    case tb::FtpsControl::PIInfo: line = QStringLiteral("INFO:   ") + message + QStringLiteral("\r\n"); break;
    }
    if (gBusy)
        gReplyBuffer += message + QStringLiteral("\r\n");
    else
        gReplyBuffer.clear();
    if (!gPrivateCommand)
        AddToLog(line);
}

void FTPS1_Error(int errorCode, const QString& description) {
    if (errorCode != tb::FtpsCertificateUntrusted)
        AddToLog(description + QStringLiteral("\r\n"));
}
