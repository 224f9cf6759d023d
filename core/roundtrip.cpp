#include "core/roundtrip.h"

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/trace.h"

QString gReplyBuffer;
bool gBusy = false;
bool gPrivateCommand = false;

tb::FtpsControl& FTPS1() {
    static tb::FtpsControl* control = [] {
        auto* c = new tb::FtpsControl;
        c->setObjectName(QStringLiteral("FTPS1"));
        c->setTimeout(60);
        c->setPassive(true);
        c->setSSLStartMode(tb::FtpsControl::SslAutomatic);
        c->setTransferMode(tb::FtpsControl::TransferDefault);
        c->setOverwrite(false);
        QObject::connect(c, &tb::FtpsControl::PITrail, c, &FTPS1_PITrail, Qt::DirectConnection);
        QObject::connect(c, &tb::FtpsControl::Error, c, &FTPS1_Error, Qt::DirectConnection);
        return c;
    }();
    return *control;
}

namespace {

QString sendCommand(const QString& cmd, bool isPrivate) {
    // A call refused because another operation runs must leave the running
    // command's state alone, so that it still returns its whole reply.
    const QString savedBuffer = gReplyBuffer;
    const bool savedBusy = gBusy;
    const bool savedPrivate = gPrivateCommand;

    gPrivateCommand = isPrivate;
    gReplyBuffer.clear();
    gBusy = true;
    bool refused = false;
    try {
        FTPS1().Command(cmd);
    } catch (const tb::Error& e) {
        // Not reported here: the lines that came are in the ReplyText and the
        // log panes, and the caller judges the command by them.
        refused = e.number() == tb::FtpsErrorNumber(tb::FtpsBusy);
    } catch (...) {
        // The same for anything else the control's handlers let through.
    }
    QString result = gReplyBuffer;
    if (refused) {
        result.clear();
        gReplyBuffer = savedBuffer;
        gPrivateCommand = savedPrivate;
    }
    if (!isPrivate)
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
