#include "core/roundtrip.h"

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/replytext.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <exception>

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

// What the action that runs has met (see CheckSiteConnected and the gate of
// sendCommand); forgotten once control is back in the event loop the action
// started from.
struct ActionState {
    bool told = false;        // a message was shown
    bool unreachable = false; // a command could not reach the site
    QString why;              // why not, for the commands that follow
    bool endPosted = false;
    int loopLevel = 0; // the event loop level the action runs at
};
ActionState action;

void endActionWhenBack() {
    // The control's wait and a modal box run nested event loops within the
    // action: the action is over only once its own loop runs again.
    if (QThread::currentThread()->loopLevel() > action.loopLevel) {
        QTimer::singleShot(10, &endActionWhenBack);
        return;
    }
    EndAction();
}

// A key or mouse button pressed where the action runs (not in a box it
// shows, nor while the control waits) is the operator's next action.
class NextActionFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (action.endPosted && !gBusy && QThread::currentThread()->loopLevel() <= action.loopLevel)
                EndAction();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Installed as the application starts: a filter added while an event passes
// the application's filters would show that event to the others twice.
void installNextActionFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new NextActionFilter(app));
}
Q_COREAPP_STARTUP_FUNCTION(installNextActionFilter)

// Marks that the action that runs has state to forget at its end.
void actionStarted() {
    if (action.endPosted)
        return;
    action.endPosted = true;
    action.loopLevel = QThread::currentThread()->loopLevel();
    QTimer::singleShot(0, &endActionWhenBack);
}

// True the first time in an action; false for the rest of it.
bool firstInAction() {
    actionStarted();
    if (action.told)
        return false;
    action.told = true;
    return true;
}
} // namespace

void EndAction() {
    action = ActionState{};
}

tb::SessionState GetSessionState() {
    return sessionState;
}

void SetSessionState(tb::SessionState state) {
    sessionState = state;
    // A new login or a disconnect: what the action met of the old session
    // no longer keeps commands back.
    action.unreachable = false;
    FTPS1().setAutoLogon(state == tb::SessionState::Open);
}

bool SiteConnected() {
    return sessionState == tb::SessionState::Open;
}

QString SessionNotOpenText() {
    if (sessionState == tb::SessionState::Connecting)
        return QStringLiteral("Still connecting to %1; wait until the logon is done, or press F12 to stop it.")
            .arg(gCurrentSiteName);
    return QStringLiteral("Not connected to a site.");
}

bool CheckSiteConnected() {
    if (SiteConnected())
        return true;
    if (firstInAction())
        tb::MsgBox(SessionNotOpenText(), QStringLiteral("Warning"), tb::MsgIcon::Information);
    return false;
}

QString NotAnsweredText(const tb::CommandResult& r) {
    switch (r.outcome) {
    case tb::Outcome::Accepted:
    case tb::Outcome::Refused: return {};
    case tb::Outcome::NotSent: return QStringLiteral("Not sent: %1\r\n%2").arg(r.command, r.why);
    case tb::Outcome::Cut:
        return QStringLiteral("No whole reply came to: %1\r\n%2\r\n"
                              "The site may have carried it out: check on the site before sending it again.")
            .arg(r.command, r.why);
    }
    return {};
}

QString RefusedText(const tb::CommandResult& r) {
    return r.refused() ? ServerLines(r.reply) : QString();
}

void TellNotAnswered(const tb::CommandResult& r, const QString& title) {
    if (r.answered() || r.disconnected || !firstInAction())
        return;
    if (r.noSession)
        tb::MsgBox(r.why, QStringLiteral("Warning"), tb::MsgIcon::Information);
    else
        tb::MsgBox(NotAnsweredText(r), title.isEmpty() ? QStringLiteral("Warning") : title, tb::MsgIcon::Exclamation);
}

QString NotAcceptedText(const tb::CommandResult& r) {
    if (r.accepted())
        return {};
    if (!r.answered())
        return NotAnsweredText(r);
    return QStringLiteral("The site refused: %1\r\n%2").arg(r.command, RefusedText(r));
}

bool CheckAnswered(const tb::CommandResult& r, const QString& title) {
    if (r.answered())
        return true;
    TellNotAnswered(r, title);
    return false;
}

bool CheckAccepted(const tb::CommandResult& r, const QString& title) {
    if (r.accepted())
        return true;
    if (!r.answered()) {
        TellNotAnswered(r, title);
    } else if (firstInAction()) {
        tb::MsgBox(NotAcceptedText(r), title.isEmpty() ? QStringLiteral("Warning") : title, tb::MsgIcon::Exclamation);
    }
    return false;
}

void QuietRestOfAction() {
    firstInAction();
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

// What the operator is told of a command that the operator's disconnect ended.
const QString kDisconnected = QStringLiteral("The session was disconnected.");

tb::CommandResult sendCommand(const QString& cmd, bool isPrivate) {
    actionStarted();
    tb::CommandResult r;
    r.command = visibleBreaks(tb::MaskSecrets(cmd));
    if (action.unreachable) {
        // An earlier command of this action could not reach the site, and
        // the operator was told: no second logon, nothing more sent or told.
        r.why = action.why;
        r.noSession = !SiteConnected();
        return r;
    }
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
    int failure = 0;
    QString description;
    try {
        FTPS1().Command(cmd);
    } catch (const tb::Error& e) {
        failure = e.number();
        description = e.description();
    } catch (const std::exception& e) {
        // Whatever else a handler of the control let through.
        failure = -1;
        description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = -1;
        description = QStringLiteral("The command failed.");
    }
    const auto failed = [failure](int code) { return failure == tb::FtpsErrorNumber(code); };

    const bool sent = commandOut;
    // Refused here, before anything reached the site.
    const bool localRefusal = failed(tb::FtpsBusy) || failed(tb::FtpsBadCommandText) || failure == 0;
    if (!sent) {
        r.outcome = tb::Outcome::NotSent;
        if (failed(tb::FtpsNotConnected)) {
            r.noSession = true;
            r.why = SessionNotOpenText();
        } else if (failed(tb::FtpsAborted)) {
            r.disconnected = true;
            r.why = kDisconnected;
        } else if (localRefusal || failed(tb::FtpsFolderLost)) {
            r.why = description;
        } else {
            // The connection had closed, and the control's logon failed.
            r.why = QStringLiteral("Logging on to the site again failed: ") + description;
        }
    } else if (failure == 0 || failed(tb::FtpsServerReply)) {
        r.reply = gReplyBuffer;
        r.code = FinalReplyCode(r.reply);
        r.outcome = r.code >= 400 ? tb::Outcome::Refused : tb::Outcome::Accepted;
    } else {
        r.outcome = tb::Outcome::Cut;
        r.reply = gReplyBuffer;
        r.disconnected = failed(tb::FtpsAborted);
        r.why = r.disconnected ? kDisconnected : description;
    }

    // No session, the logon the control made first failed, or it could not
    // go back to the session's folder: the rest of the action leaves the
    // site alone.
    if (!sent && !localRefusal && !r.disconnected) {
        action.unreachable = true;
        action.why = r.why;
    }

    if (failed(tb::FtpsBusy)) {
        gReplyBuffer = savedBuffer;
        gPrivateCommand = savedPrivate;
        commandOut = savedOut;
    }
    // The history lists only what went out.
    if (!isPrivate && sent)
        AddExecutedCommands(cmd);
    // The log pane says what became of a public command that got no answer
    // (the rest of an action the operator ended by disconnecting stays
    // quiet); a refused text is named for a private one too.
    if (r.disconnected)
        QuietRestOfAction();
    else if (!r.answered() && !isPrivate)
        AddToLog(NotAnsweredText(r) + QStringLiteral("\r\n"));
    else if (failed(tb::FtpsBadCommandText))
        AddToLog(description + QStringLiteral("\r\n"));
    gBusy = failed(tb::FtpsBusy) ? savedBusy : false;
    return r;
}

} // namespace

tb::CommandResult SendPublicCommand(const QString& cmd) {
    TraceHook("SendPublicCommand");
    return sendCommand(cmd, false);
}

tb::CommandResult SendPrivateCommand(const QString& cmd) {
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
