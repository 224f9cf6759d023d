#pragma once
// Opening and closing the session to the chosen site; the listing into the
// browser grid is the browser's (siteops/browserlisting.h).

#include "core/ftpscontrol.h"
#include "shell/hourglass.h"
#include "siteops/browserlisting.h"

#include <QString>
#include <QStringList>

// Logs on to the site of that name (the current site), unless none is chosen
// or a session is open already.
void ConnectToSite(QString& siteName);
// Logs off, clears the site fields and returns to the site manager.
void DisconnectFromSite();
// Logs on to the site of that name with the TLS method given (the one the
// site manager showed as Connect was pressed).
void DoLogin(QString& siteName, tb::FtpsControl::SslStartMode tlsMethod);
void DoLogout();
// Turns off the colour flag (5) of the login user, which the console cannot show.
void DisableColorFlag(const QString& user);

// Handlers of the FTPS control's events (the listing's are in siteops/browserlisting.h).
void FTPS1_StartTransfer();
void FTPS1_EndTransfer();
void FTPS1_SSLServerAuthentication(const QByteArray& certEncoded, const QString& certSubject, const QString& certIssuer,
                                   const QString& status, bool& accept);

namespace tb {
// Connects the session's handlers to the FTPS control; once, at start.
void ConnectSessionEvents();
// The passive flag of the current login.
extern bool gPassiveMode;
} // namespace tb
