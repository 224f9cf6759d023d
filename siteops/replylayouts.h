#pragma once
// Readers of the two list replies of the site-operation pages, "SITE SWHO"
// (who is online) and "SITE REQUESTS" (the request board), in the server's
// default form or in the column layout the operator stored in the site
// record. They use no widgets themselves (the pages show what they
// return), but are built into this folder's page library with the two pages
// that use them.

#include <QList>
#include <QString>

namespace tb {

// One user of a "SITE SWHO" reply. An entry the reply did not set is empty.
struct OnlineUser {
    QString pid;
    QString name;
    QString ident;
    QString online;
    QString idle;
    QString ssl; // read, never shown
};

// One entry of a "SITE REQUESTS" reply.
struct SiteRequest {
    QString id; // the request's own number: the board shows it and its wipe and fill name it; the shown list stops at the first empty id
    QString requester;
    QString text; // untrimmed where the layout reads it to the line end
};

// A reply holds at most this many entries (indexes 0 to 1000).
constexpr int kMaxListEntries = 1001;

// A site's stored layout: the layout text and the number of the first reply
// line it reads ("" reads from line 1).
struct ReplyLayout {
    QString layout;
    QString firstLine;
};

// The SITESWHO (or SITEREQUEST) layout and dummy rows of the first record
// named siteName in the sites file, deciphered when the record is enciphered;
// both empty when no record has that name. Throws tb::Error for a stored
// cipher text that can't be read.
ReplyLayout SwhoLayoutOf(const QString& siteName);
ReplyLayout RequestLayoutOf(const QString& siteName);

// Parses a "SITE SWHO" reply (line 0 is the command as sent). With an empty
// layout the default "|" table on lines 4 to n - 4 is read. Returns false and
// *why when the reply holds more than 1001 users or the first-line text is
// not a whole number of 0 or more; *users is then empty. The list may hold
// entries with an empty PID; a consumer stops at the first of them.
bool ParseOnlineUsers(const QString& reply, const QString& layout, const QString& firstLine,
                      QList<OnlineUser>* users, QString* why);

// Parses a "SITE REQUESTS" reply the same way; the default form is the
// lines that begin "200-  [". Fails as ParseOnlineUsers does.
bool ParseRequests(const QString& reply, const QString& layout, const QString& firstLine,
                   QList<SiteRequest>* requests, QString* why);

// The words of a request joined into one release name: the first two with
// "-", the middle ones with ".", the last with "-" ("a b c d" gives
// "a-b.c-d"). One word comes back unchanged; blanks only give "".
QString JoinRequestWords(const QString& text);

} // namespace tb
