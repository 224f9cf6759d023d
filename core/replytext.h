#pragma once
// Parsers of server replies shared by the session and the pages: the labels
// of SITE USER and where they stand, the flags, the final reply code, the
// server's lines of a reply.

#include <QString>
#include <QStringList>
#include <QStringView>

// The server's lines of a ReplyText: everything after line 0 (the command
// as sent), blanks and line ends around trimmed; empty when there are none.
QString ServerLines(QStringView reply);

// The colour-coded label that precedes the flags in a SITE USER reply: "Flags",
// ESC "[1;36m: ", ESC "[1;32m", as the server writes labels for a user with
// the colour flag.
QString ColorFlagLabel();

// Where the label (found ignoring case) stands as a label in a SITE USER
// reply, or -1 when it stands nowhere. The one rule of every reader of the
// reply, the session's colour check and the user pages alike:
// - a label whose value runs to the end of its row (the tagline, free text
//   its user sets, and the group lists; plain or colour-coded) claims the
//   rest of that row: no label is read inside it;
// - the end of a longer label is not the label ("Groups:" in "Priv Groups:");
// - "Added by", which the site writes at the start of a row of its own
//   (after the box, or as the box's own row), is read only there, never on
//   line 0 (the command as sent).
// The first occurrence that passes counts. An empty label stands nowhere.
qsizetype FindUserInfoLabel(QStringView reply, QStringView label);
// Whether the row that holds position at is a boxed row: after its reply
// code and blanks it begins with "|". Its closing "|" is then the box's.
bool IsBoxedRow(QStringView reply, qsizetype at);

// The most flags a user has; a reply with more is not a user's.
constexpr int kMaxUserFlags = 50;

// The flags value of a SITE USER reply that starts at start: up to the next
// blank or line end (or the reply's end), trimmed. The one reading of the
// flags, for the session and the pages alike. Throws tb::Error 9 for a value
// of more than kMaxUserFlags flags.
QString ReadUserFlags(QStringView reply, qsizetype start);

// Puts the characters of the value that follows the label in info (where it
// stands as a label, FindUserInfoLabel) into flags, from index 1 on; flags
// stay as they are when the label does not occur. Blanks after the label
// are skipped; the value ends at the next blank or line end.
// Throws tb::Error for a value longer than the 50 flags a list holds.
// flags must hold 51 entries (index 0 unused).
void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags);

// The code of a ReplyText's final reply (its last line, when that line ends
// a reply: three digits, 2 to 5 first, and a blank or nothing); 0 when the text ends in
// no final reply.
int FinalReplyCode(const QString& replyText);
