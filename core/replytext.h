#pragma once
// Parsers of server replies used by the session.

#include <QString>
#include <QStringList>

// The colour-coded label that precedes the flags in a SITE USER reply.
QString ColorFlagLabel();

// Puts the characters of the value that follows the label in info (found
// ignoring case) into flags, from index 1 on; flags stay as they are when
// the label does not occur. Blanks after the label are skipped; the value
// ends at the next blank or line end.
// Throws tb::Error for a value longer than the 50 flags a list holds.
// flags must hold 51 entries (index 0 unused).
void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags);
