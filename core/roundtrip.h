#pragma once
// The session's one FTP control connection and the command round trip:
// every page sends its commands through SendPublicCommand (echoed into the
// log panes and the history) or SendPrivateCommand (collected silently) and
// gets back the ReplyText: the command line and every protocol line of its
// exchange, each ended by CR LF. Lines of a logon that the control makes
// first reach the log panes only. A command that did not go out (refused,
// not connected, the logon first failed) gives the empty text and stays out
// of the history.

#include "core/ftpscontrol.h"

#include <QString>

// The ReplyText being collected.
extern QString gReplyBuffer;
// A command is in progress.
extern bool gBusy;
// Protocol lines stay out of the log panes (set by the private call, cleared
// by the public one and when the site fields are cleared).
extern bool gPrivateCommand;

namespace tb {
// Where the session to the chosen site stands.
enum class SessionState {
    None,       // at start, after DisconnectFromSite and after a failed login
    Connecting, // the login of ConnectToSite runs
    Open,       // logged on; a connection the server closed since is opened again by the next operation
};
} // namespace tb

// The session's state; also switches the control's logging on by itself
// (only while Open, so that after a disconnection nothing reaches a site).
tb::SessionState GetSessionState();
void SetSessionState(tb::SessionState state);
// The session is Open: pages may send.
bool SiteConnected();
// The one check of a page action that needs a site: true when the session is
// open; otherwise the operator is told "Not connected to a site." and the
// caller sends nothing. Within one action (until control is back in the
// event loop) the message is shown once, however many commands are refused.
bool CheckSiteConnected();

// The one FTPS control of the session, created on first use with the
// session's settings (60-second time-out, passive data connections).
tb::FtpsControl& FTPS1();

QString SendPublicCommand(const QString& cmd);
QString SendPrivateCommand(const QString& cmd);

// Handlers of the control's events.
void FTPS1_PITrail(tb::FtpsControl::PITrailDirection direction, const QString& message);
void FTPS1_Error(int errorCode, const QString& description);
