#pragma once
// The session's one FTP control connection and the command round trip:
// every page sends its commands through SendPublicCommand (echoed into the
// log panes and the history) or SendPrivateCommand (collected silently) and
// gets back the ReplyText: every protocol line of the exchange, each ended
// by CR LF.

#include "core/ftpscontrol.h"

#include <QString>

// The ReplyText being collected.
extern QString gReplyBuffer;
// A command is in progress.
extern bool gBusy;
// Protocol lines stay out of the log panes (set by the private call, cleared
// by the public one and when the site fields are cleared).
extern bool gPrivateCommand;

// The one FTPS control of the session, created on first use with the
// session's settings (60-second time-out, passive data connections).
tb::FtpsControl& FTPS1();

QString SendPublicCommand(const QString& cmd);
QString SendPrivateCommand(const QString& cmd);

// Handlers of the control's events.
void FTPS1_PITrail(tb::FtpsControl::PITrailDirection direction, const QString& message);
void FTPS1_Error(int errorCode, const QString& description);
