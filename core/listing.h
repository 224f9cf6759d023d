#pragma once
// Text routines of the directory listing: the owner, group and rights of a
// listing line, and the listing's date in the form YYYY-MM-DD.

#include <QString>

// Fields 0, 2 and 3 of the line (runs of blanks count as one). Throws
// tb::Error when the line has fewer than four fields.
void GetOwnerGroupRights(const QString& line, QString& owner, QString& group, QString& rights);

// " YYYY-MM-DD" for "Jun  5 12:34", "Dec 31 2001" or "06-15-04"; "UNKNOWN"
// for "unknown" or "0"; " " for "". Every two blanks of s become " 0" (so s
// changes). Throws tb::Error for a date it cannot read (no month name, no
// day, no calendar date).
QString ParseDate(QString& s);

namespace tb {
// The browser's directory test of an entry.
bool IsListedDirectory(bool isDir, const QString& fileName);
} // namespace tb
