#pragma once
// Parsers of server replies used by the session.

#include <QString>
#include <QStringList>

// The colour-coded label that precedes the flags in a SITE USER reply.
QString ColorFlagLabel();

// The most flags a user has; a reply with more is not a user's.
constexpr int kMaxUserFlags = 50;

// The flags value of a SITE USER reply that starts at start: up to the next
// blank or line end (or the reply's end), trimmed. The one reading of the
// flags, for the session and the pages alike. Throws tb::Error 9 for a value
// of more than kMaxUserFlags flags.
QString ReadUserFlags(QStringView reply, qsizetype start);

// Puts the characters of the value that follows the label in info (found
// ignoring case) into flags, from index 1 on; flags stay as they are when
// the label does not occur. Blanks after the label are skipped; the value
// ends at the next blank or line end.
// Throws tb::Error for a value longer than the 50 flags a list holds.
// flags must hold 51 entries (index 0 unused).
void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags);

// The code of a ReplyText's final reply (its last line, when that line ends
// a reply: three digits, 2 to 5 first, and a blank or nothing); 0 when the text ends in
// no final reply.
int FinalReplyCode(const QString& replyText);
