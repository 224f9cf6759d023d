#pragma once
// Reading the site's replies about users and groups, without any widget:
// the name lists of SITE USERS and SITE GROUPS, the labelled values of
// SITE USER, and the fixed choice lists of the user pages.
//
// Every reader takes a ReplyText (lines ended by CR LF, line 0 the command
// as sent, never examined) and tolerates anything: missing labels, short
// lines, empty replies.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tb {

// ---- name lists ---------------------------------------------------------------

// A user of a SITE USERS reply line and, when the line's layout leaves the
// name in doubt, why (then the name is what the name column shows).
struct ListedUser {
    QString name;
    QString doubt; // "" when the name was read whole
};
// The users of a SITE USERS (or SITE USERS DELETED, or SITE USERS <flag>)
// reply, in reply order: every line from line 1 on that begins "200- " and
// holds "UL" gives one. The name starts in the 16-character column after
// "200- " and runs to the blank that ends it, past the column when it is
// longer. In doubt: a column holding a second word before the "UL" part, and
// a name with no "UL" after it (the line's "UL" lay inside the name, or the
// line was cut). A blank name column gives an empty name (see NamesUntilEmpty).
QList<ListedUser> ParseUserLines(QStringView reply);
// The names of ParseUserLines, in reply order.
QStringList ParseUsers(QStringView reply);
// The group names of a SITE GROUPS reply, in reply order. A public line
// ("200- (" ... ") " name) gives the 19 characters from the blank after the
// first ") ", trimmed; a private line ("200-  *" name) the 16 characters from
// its first "*", trimmed, star kept. Other lines are skipped.
QStringList ParseGroups(QStringView reply);
// The name of a public group line whose first ") " stands at close: the 19
// characters from the blank after the parenthesis, leading and trailing
// blanks removed (other white space, a tab or a no-break space, is part of
// the name). The one reading of the grid and of the choice lists.
QString PublicGroupName(QStringView line, qsizetype close);
// The names up to, not including, the first empty one: what every list
// shows of a parsed table.
QStringList NamesUntilEmpty(const QStringList& names);

// ---- labelled values of SITE USER ---------------------------------------------

// Where a value after its label ends.
enum ValueKind {
    ValueWord = 0,          // at the next blank
    ValueSecondWord = 2,    // the word after the first blank: start after it, end at the next
    ValueUpToKs = 96,       // at the next "K/S", any case
    ValueUpToMb = 97,       // at the next "MB", any case
    ValueLine = 98,         // at the line end
    ValueLineLessLast = 99, // one character before the line end (drops a closing border)
};

// Each reader finds its label where it stands as a label (FindUserInfoLabel,
// first such place, ignoring case): never inside the tagline or a group
// list, never as the end of a longer label, "Added by" only at the start of
// a row of its own (boxed or not).

// The value after the label, one character after the label skipped; trimmed
// of blanks and cut before its first line break. A whole row's value
// (ValueLine) on a boxed row ends before the box's closing "|". "" when the
// label stands nowhere, when the value's end marker is not found after its
// start, or when the value would be shorter than nothing. kind: a
// ValueKind; any number not listed reads as a word.
QString ParseUserInfo(QStringView reply, QStringView label, int kind);
// The flag characters after the label ("Flags:"): from one character after
// the label up to the next blank or line end, read by ReadUserFlags. Empty
// when the label or any end of the value is missing. Throws tb::Error for
// more than kMaxUserFlags flags.
QString ParseUserInfoFlags(QStringView reply, QStringView label);
// The group names after the label ("Groups:" or "Priv Groups:"), up to the
// character before the line end (a closing border), split at every blank;
// two blanks in a row give an empty name. Empty when the label is missing,
// when its line has no CR LF, or when the value is empty.
QStringList ParseUserInfoGroups(QStringView reply, QStringView label);

// Whether the reply describes an account: at least one of the labels the
// edit-user page reads stands in it as a label. A site answers a user it
// does not know with a line of its own, and such a reply holds none.
bool HoldsUserAccount(QStringView reply);

// ---- masks and dates --------------------------------------------------------

// An IP mask completed to four dot-separated parts, "*" for each missing
// one: counts the dots of the whole text (an ident included).
QString SetFullIP(const QString& mask);
// A mask as the server stores it: "*@" put before a mask without "@", then
// completed by SetFullIP. "" stays "".
QString CompleteIpMask(const QString& mask);

// Whether the text is acceptable as an expiry date: empty; a text whose 5th
// and 8th characters are "-" with a two-digit month (at most 12) and day (at
// most 31) after them; or a number of digits only that equals 0.
bool IsExpirationDateAcceptable(QStringView text);
// IsExpirationDateAcceptable, else the box "Please enter a correct
// dateformat (YYYY-MM-DD). " titled "Invalid input" and false.
bool CheckExpirationDateFormat(const QString& text);

// ---- choice lists -----------------------------------------------------------

// The group fields the group manager changes, in their own order.
const QStringList& GroupFieldNames();

struct UserFlagChoice {
    QString name;    // "Siteop", ...
    QString keyword; // "SITEOP", ...
};
// The 17 flags by which users are listed, in their own order.
const QList<UserFlagChoice>& UserFlagChoices();

} // namespace tb
