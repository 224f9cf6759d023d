#pragma once
// The session's one FTP control connection and the command round trip:
// every page sends its commands through SendPublicCommand (echoed into the
// log panes and the history) or SendPrivateCommand (collected silently) and
// gets back a CommandResult: whether the command was accepted, refused, not
// sent or cut, and its ReplyText (the command line and every protocol line of
// its exchange, each ended by CR LF). Lines of a logon that the control makes
// first reach the log panes only. A command that did not go out stays out of
// the history. Pages act only on an accepted command: CheckAccepted (and,
// for a command whose refusal the log pane already shows, TellNotAnswered)
// is the one place that tells the operator about the others.
//
// One operator action (a click, a key, a page switch: everything until
// control is back in the event loop the action started from) tells at most
// one message and makes at most one attempt to reach the site: once a
// command of the action could not reach it (not sent: no session, the logon
// the control made first failed, or the session's folder could not be
// entered again), the action's further commands are not sent and tell
// nothing. A cut command holds nothing back.

#include "core/ftpscontrol.h"

#include <QString>

// The ReplyText being collected.
extern QString gReplyBuffer;
// A command sent through SendPublicCommand or SendPrivateCommand is in
// progress: set just before the command is handed to FTPS1().Command and
// cleared once it returned (a call refused because another operation runs
// leaves it as it was). While set, the control's lines are collected into
// gReplyBuffer, and the anti-idle keep-alive sends nothing. A plain flag, not
// a lock: nothing waits on it. The control's own FtpsControl::Busy is wider:
// it marks any operation of the control (a logon, a listing) too.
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

// What became of a command.
enum class Outcome {
    Accepted, // its final reply came and was not a refusal (2xx or 3xx; only 2xx is accepted())
    Refused,  // its final reply came with a 4xx or 5xx code (421 included)
    NotSent,  // nothing went out (CommandResult::why says why)
    Cut,      // the line went out but no final reply came: the site may have carried it out
};

// What SendPublicCommand and SendPrivateCommand give back. An empty reply
// never stands for "not sent" or "cut": the outcome says which it was.
struct CommandResult {
    Outcome outcome = Outcome::NotSent;
    // The ReplyText. Empty when not sent; when cut, the lines that came.
    QString reply;
    // Why it was not sent or was cut, in words for the operator: no session
    // (or one still connecting), another operation running, a refused text,
    // the logon the control made first failed (with the server's reason),
    // the site could not be reached earlier in the same action, the
    // connection lost or silent, the operator disconnected. Empty when a
    // final reply came.
    QString why;
    // The final reply's code (200 to 599) when a final reply came; 0 otherwise.
    int code = 0;
    // The command as the log panes show it (secrets masked, breaks named).
    QString command;
    // Not sent because no session is open or it is still connecting.
    bool noSession = false;
    // The operator's disconnect ended it: he knows why, nothing is told.
    bool disconnected = false;

    // A final reply came (accepted or refused).
    bool answered() const { return outcome == Outcome::Accepted || outcome == Outcome::Refused; }
    // Accepted with a final reply of 2xx: the only outcome a page reads as data or success.
    bool accepted() const { return outcome == Outcome::Accepted && code >= 200 && code < 300; }
    bool refused() const { return outcome == Outcome::Refused; }
    // The line went out (answered or cut).
    bool wentOut() const { return outcome != Outcome::NotSent; }
};
} // namespace tb

// The session's state; also switches the control's logging on by itself
// (only while Open, so that after a disconnection nothing reaches a site).
tb::SessionState GetSessionState();
void SetSessionState(tb::SessionState state);
// The session is Open: pages may send.
bool SiteConnected();
// The one check of a page action that needs a site: true when the session is
// open; otherwise the operator is told SessionNotOpenText() and the caller
// sends nothing. Within one action (until control is back in the event loop)
// one message is shown, however many commands are refused or not answered.
bool CheckSiteConnected();
// What an action that needs a site is told while the session is not open:
// "Not connected to a site.", or while its logon runs that it is still
// connecting to the site (named).
QString SessionNotOpenText();

// The one FTPS control of the session, created on first use with the
// session's settings (60-second time-out, passive data connections).
tb::FtpsControl& FTPS1();

tb::CommandResult SendPublicCommand(const QString& cmd);
tb::CommandResult SendPrivateCommand(const QString& cmd);

// The words for a command that got no answer: why it was not sent, or that
// no whole reply came to it, why, and that the site may have carried it out.
// Empty for a command that got its final reply.
QString NotAnsweredText(const tb::CommandResult& r);
// The server's lines of a refused command (its ReplyText without the
// command line); empty for any other outcome.
QString RefusedText(const tb::CommandResult& r);
// The words for a command that was not accepted: "The site refused: <command>"
// with the server's lines, or NotAnsweredText. Empty for an accepted command.
QString NotAcceptedText(const tb::CommandResult& r);
// Tells the operator why a command got no answer, in a box titled title
// ("Warning" when empty; the session's own warning for no session), once per
// action as CheckSiteConnected does. Nothing for a command that got its
// final reply (a refused public command shows its lines in the log pane),
// nor for one that the operator's disconnect ended.
void TellNotAnswered(const tb::CommandResult& r, const QString& title = {});
// True when r got its final reply, whatever its code; otherwise
// TellNotAnswered(r, title) and false. For commands whose refusal the page
// handles itself.
bool CheckAnswered(const tb::CommandResult& r, const QString& title = {});
// The one check of a reply that a page reads or reports as a success: true
// when r was accepted. Otherwise the operator is told once per action (a
// refusal in a box titled title with the server's lines, the rest as
// TellNotAnswered) and false: the page keeps what it showed.
bool CheckAccepted(const tb::CommandResult& r, const QString& title = {});
// The operator disconnected in the middle of the action that runs: nothing
// more of it is told until control is back in the event loop.
void QuietRestOfAction();
// Forgets what the action that runs met (a message told, the site out of
// reach): done by itself once control is back in the event loop the action
// started from; a caller with no event loop between its actions (a test)
// calls it between them.
void EndAction();

// Handlers of the control's events.
void FTPS1_PITrail(tb::FtpsControl::PITrailDirection direction, const QString& message);
void FTPS1_Error(int errorCode, const QString& description);
