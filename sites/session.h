#pragma once
// Opening and closing the session to the chosen site, and filling the
// browser grid from the site's directory listing.

#include "shell/hourglass.h"

#include <QString>
#include <QStringList>

#include <span>

namespace tb {
struct ListedEntry;
}

// Logs on to the site of that name (the current site), unless none is chosen
// or a session is open already.
void ConnectToSite(QString& siteName);
// Logs off, clears the site fields and returns to the site manager.
void DisconnectFromSite();
void DoLogin(QString& siteName);
void DoLogout();
// Turns off the colour flag (5) of the login user, which the console cannot show.
void DisableColorFlag(const QString& user);

// Lists the session's current directory into the browser grid.
void RefreshFTPDir();
// Handlers of the FTPS control's events.
void FTPS1_DirList(const QString& dirEntry, const QString& fileName, bool isDir, qint64 fileSize,
                   const QString& fileTime);
// FTPS1_DirList for a block of entries, as RefreshFTPDir has them delivered:
// the same rows and the same messages, in the same order.
void FTPS1_DirListBlock(std::span<const tb::ListedEntry> entries);
void FTPS1_StartTransfer();
void FTPS1_EndTransfer();
void FTPS1_SSLServerAuthentication(const QByteArray& certEncoded, const QString& certSubject, const QString& certIssuer,
                                   const QString& status, bool& accept);
// The current row of the browser grid is a directory (false on the header row).
bool blnIsDir();

namespace tb {
// Connects the session's handlers to the FTPS control; once, at start.
void ConnectSessionEvents();
// The passive flag of the current login.
extern bool gPassiveMode;
} // namespace tb
