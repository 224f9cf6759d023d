/*
 * Reads the server's CRLF-separated replies into names and values, skipping the first line. User
 * lines are read by a fixed name column, group lines by their "(" or " *" prefix, and labelled
 * account fields from where FindUserInfoLabel finds the label, with the value's end chosen by
 * kind. Small helpers trim spaces only and cut column ranges to the line's length, so short lines
 * give empty values rather than out-of-range reads. It also completes IP masks, checks expiration
 * dates, and holds the fixed group-field and flag lists that the list fillers sort.
 */
#include "users/userparsers.h"

#include "core/inputcheck.h"
#include "core/replytext.h"
#include "core/seams.h"
#include "core/trace.h"

namespace tb {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Calls f with every line from line 1 on (line 0 is the command as sent).
template <typename F> void forEachReplyLine(QStringView reply, F f) {
    // A reply with no CRLF yields no lines at all.
    qsizetype start = reply.indexOf(kCrLf);
    if (start < 0)
        return;
    start += 2;
    // The <= lets a trailing CRLF give one final empty line: "a\r\nb\r\n" calls f with "b" and
    // then "".
    while (start <= reply.size()) {
        const qsizetype end = reply.indexOf(kCrLf, start);
        if (end < 0) {
            f(reply.mid(start));
            return;
        }
        f(reply.mid(start, end - start));
        start = end + 2;
    }
}

// Trims blanks only, as the server pads its columns with them.
QStringView trimBlanks(QStringView s) {
    qsizetype a = 0, b = s.size();
    // Only U+0020 is trimmed, so "  ab \t " becomes "ab \t".
    while (a < b && s[a] == u' ')
        ++a;
    while (b > a && s[b - 1] == u' ')
        --b;
    return s.mid(a, b - a);
}

// The part of the text before its first line break.
QStringView beforeLineBreak(QStringView s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == u'\r' || s[i] == u'\n')
            return s.left(i);
    return s;
}

// Characters from a 0-based start, cut to what the text holds.
QStringView columns(QStringView line, qsizetype start, qsizetype count) {
    // A start at or past the end gives an empty view; otherwise the count is cut, so
    // columns("abc", 1, 16) gives "bc".
    if (start >= line.size())
        return {};
    return line.mid(start, qMin(count, line.size() - start));
}

// Where the label's value starts (one character after the label is
// skipped), or -1 when the label stands nowhere as a label.
qsizetype valueStart(QStringView reply, QStringView label) {
    const qsizetype at = FindUserInfoLabel(reply, label);
    // For "Flags:" found at 10, the value starts at 17.
    return at < 0 ? -1 : at + label.size() + 1;
}

// Where the name column of a user line starts and ends (0-based).
constexpr qsizetype kNameColumn = 5;
// The name column covers positions 5 to 20, 16 characters.
constexpr qsizetype kNameColumnEnd = kNameColumn + 16;

ListedUser readUserLine(QStringView line) {
    qsizetype start = kNameColumn;
    // Leading spaces inside the column are skipped; an all-blank column or a line ending inside it
    // gives an empty name, where the list fillers stop.
    while (start < kNameColumnEnd && start < line.size() && line[start] == u' ')
        ++start;
    if (start >= kNameColumnEnd || start >= line.size())
        return {};
    // The name runs to the next space and may run past the column's end.
    qsizetype end = line.indexOf(u' ', start);
    if (end < 0)
        end = line.size();
    const QStringView name = line.mid(start, end - start);
    // UL is looked for only after the name; without it the name is kept but marked in doubt.
    const qsizetype ul = line.indexOf(u"UL", end);
    if (ul < 0)
        return {name.toString(), QStringLiteral("the line holds no UL column after the name")};
    // What stands in the column after the name, up to the UL part.
    const qsizetype gapEnd = qMin(ul, kNameColumnEnd);
    // In "200- john doe       UL", end is 9 and the gap " doe…" up to position 21 is not blank, so
    // the name becomes the whole trimmed column, "john doe", with a doubt.
    if (gapEnd > end && !trimBlanks(line.mid(end, gapEnd - end)).isEmpty())
        return {trimBlanks(columns(line, kNameColumn, 16)).toString(),
                QStringLiteral("the name column holds more than one word")};
    return {name.toString(), {}};
}

} // namespace

QList<ListedUser> ParseUserLines(QStringView reply) {
    TraceHook("ParseUsers");
    QList<ListedUser> users;
    forEachReplyLine(reply, [&](QStringView line) {
        // Lines containing "UL" anywhere are taken, even ones whose name comes out empty.
        if (line.startsWith(u"200- ") && line.contains(u"UL"))
            users.append(readUserLine(line));
    });
    return users;
}

QStringList ParseUsers(QStringView reply) {
    QStringList names;
    // Doubts are dropped here; empty names stay in place.
    for (const ListedUser& user : ParseUserLines(reply))
        names.append(user.name);
    return names;
}

QString PublicGroupName(QStringView line, qsizetype close) {
    // The 19 columns start at the space of ") ", so at most 18 name characters survive the trim.
    return trimBlanks(columns(line, close + 1, 19)).toString();
}

QStringList ParseGroups(QStringView reply) {
    TraceHook("ParseGroups");
    QStringList names;
    forEachReplyLine(reply, [&](QStringView line) {
        if (line.startsWith(u"200- (")) {
            const qsizetype close = line.indexOf(u") ");
            if (close >= 0)
                names.append(PublicGroupName(line, close));
        } else if (line.startsWith(u"200-  *")) {
            // The private name keeps its "*" inside the 16 columns; fetchGroups strips it.
            names.append(trimBlanks(columns(line, line.indexOf(u'*'), 16)).toString());
        }
    });
    return names;
}

QStringList NamesUntilEmpty(const QStringList& names) {
    // Null and empty QStrings compare equal, so {a, b, "", c} gives {a, b}.
    const qsizetype end = names.indexOf(QString());
    return end < 0 ? names : names.first(end);
}

QString ParseUserInfo(QStringView reply, QStringView label, int kind) {
    TraceHook("ParseUserInfo");
    qsizetype s = valueStart(reply, label);
    // s equal to the size is let through and then finds no end, giving "".
    if (s < 0 || s > reply.size())
        return {};
    qsizetype e = -1;
    switch (kind) {
    // Stops one character short of the CRLF, dropping a closing border.
    case ValueLineLessLast:
        e = reply.indexOf(kCrLf, s);
        if (e >= 0)
            --e;
        break;
    case ValueLine: e = reply.indexOf(kCrLf, s); break;
    case ValueUpToMb: e = reply.indexOf(u"MB", s, Qt::CaseInsensitive); break;
    case ValueUpToKs: e = reply.indexOf(u"K/S", s, Qt::CaseInsensitive); break;
    // Skips the first word: a value "a b c" gives "b".
    case ValueSecondWord:
        e = reply.indexOf(u' ', s);
        if (e >= 0) {
            s = e + 1;
            e = reply.indexOf(u' ', s);
        }
        break;
    // Any other kind reads the first word, up to the next space.
    default: e = reply.indexOf(u' ', s); break;
    }
    // A missing end marker (-1) lands here and gives "".
    if (e < s)
        return {};
    // Cut at the first line break as well, because an end marker such as MB or K/S may be found on
    // a later line.
    QStringView value = trimBlanks(beforeLineBreak(trimBlanks(reply.mid(s, e - s))));
    // A whole row's value on a boxed row ends before the box's border.
    if (kind == ValueLine && value.endsWith(u'|') && IsBoxedRow(reply, s - label.size() - 1))
        value = trimBlanks(value.chopped(1));
    return value.toString();
}

QString ParseUserInfoFlags(QStringView reply, QStringView label) {
    TraceHook("ParseUserInfoFlags");
    const qsizetype s = valueStart(reply, label);
    if (s < 0 || s > reply.size())
        return {};
    // The value ends at the next blank or at its line end, whichever comes
    // first; a value that never ends is not read.
    qsizetype e = s;
    // Space, tab, CR and LF all end the value.
    while (e < reply.size() && reply[e] != u' ' && reply[e] != u'\t' && reply[e] != u'\r' && reply[e] != u'\n')
        ++e;
    if (e == reply.size())
        return {};
    return ReadUserFlags(reply, s);
}

bool HoldsUserAccount(QStringView reply) {
    // Any one of these labels is enough; none gives false.
    static const char16_t* const labels[] = {u"Flags:", u"Ratio:", u"Max Logins:", u"Credits:", u"Groups:",
                                             u"IP0:", u"Idle time:", u"Gadmin/Leech Slots:", u"Tagline:"};
    for (const char16_t* label : labels)
        if (FindUserInfoLabel(reply, QStringView(label)) >= 0)
            return true;
    return false;
}

QStringList ParseUserInfoGroups(QStringView reply, QStringView label) {
    TraceHook("ParseUserInfoGroups");
    const qsizetype at = FindUserInfoLabel(reply, label);
    if (at < 0)
        return {};
    const qsizetype s = at + label.size() + 1;
    // The line end is searched from the label's end; a label with nothing but a border after it
    // gives lineEnd - 1 <= s and an empty list.
    const qsizetype lineEnd = reply.indexOf(kCrLf, at + label.size());
    // The value stops one character before the line end (a closing border).
    if (lineEnd < 0 || lineEnd - 1 <= s)
        return {};
    // For "Groups: a b |\r\n" the value is "a b" and the result {a, b}.
    const QStringView value = trimBlanks(reply.mid(s, lineEnd - 1 - s));
    if (value.isEmpty())
        return {};
    QStringList names;
    // Split on single spaces keeps empty parts, so two spaces between names give an empty entry.
    for (QStringView name : value.split(u' '))
        names.append(name.toString());
    return names;
}

QString SetFullIP(const QString& mask) {
    TraceHook("SetFullIP");
    if (mask.isEmpty())
        return mask;
    // Missing parts are filled with "*": "10" gives "10.*.*.*", "10.1." gives "10.1.*.*", "10.1.2"
    // gives "10.1.2.*", "10.1.2." gives "10.1.2.*".
    const qsizetype dots = mask.count(u'.');
    const bool endsWithDot = mask.endsWith(u'.');
    if (dots >= 3)
        return endsWithDot ? mask + u'*' : mask;
    const QString base = endsWithDot ? mask.chopped(1) : mask;
    // Dots before the final one decide how many parts are missing.
    switch (endsWithDot ? dots - 1 : dots) {
    case 0: return base + QStringLiteral(".*.*.*");
    case 1: return base + QStringLiteral(".*.*");
    default: return base + QStringLiteral(".*");
    }
}

QString CompleteIpMask(const QString& mask) {
    if (mask.isEmpty())
        return mask;
    // Without '@' the mask gets "*@" in front: "10.1" becomes "*@10.1.*.*".
    return mask.contains(u'@') ? SetFullIP(mask) : QStringLiteral("*@") + SetFullIP(mask);
}

bool IsExpirationDateAcceptable(QStringView text) {
    if (text.isEmpty())
        return true;
    // The dated form needs '-' at positions 4 and 7; only month <= 12 and day <= 31 are checked.
    if (text.size() >= 8 && text[4] == u'-' && text[7] == u'-') {
        const QStringView month = text.mid(5, 2);
        const QStringView day = text.mid(8, qMin<qsizetype>(2, text.size() - 8));
        return IsDecimalDigits(month) && IsDecimalDigits(day) && month.toInt() <= 12 && day.toInt() <= 31;
    }
    // Any other text passes only if it is all zeros, such as "0" or "0000".
    return IsDecimalDigits(text) && text.count(u'0') == text.size();
}

bool CheckExpirationDateFormat(const QString& text) {
    TraceHook("CheckExpirationDateFormat");
    if (IsExpirationDateAcceptable(text))
        return true;
    MsgBox(QStringLiteral("Please enter a correct dateformat (YYYY-MM-DD). "), QStringLiteral("Invalid input"),
           MsgIcon::Information);
    return false;
}

const QStringList& GroupFieldNames() {
    // FillGroupFieldCombo shows these sorted, not in this order.
    static const QStringList names = {
        QStringLiteral("Slots"),       QStringLiteral("Leech Slots"), QStringLiteral("Allotement Slots"),
        QStringLiteral("Max. Allotement Size"), QStringLiteral("Max. Logins"), QStringLiteral("Comment"),
    };
    return names;
}

const QList<UserFlagChoice>& UserFlagChoices() {
    // Each entry pairs a displayed name with its keyword; FillFlagsCombo sorts by name and keeps
    // each pair at the same index.
    static const QList<UserFlagChoice> flags = {
        {QStringLiteral("Siteop"), QStringLiteral("SITEOP")},
        {QStringLiteral("GAdmin"), QStringLiteral("GADMIN")},
        {QStringLiteral("Group Lock"), QStringLiteral("GLOCK")},
        {QStringLiteral("Exempt"), QStringLiteral("EXEMPT")},
        {QStringLiteral("Deleted"), QStringLiteral("DELETED")},
        {QStringLiteral("Useredit"), QStringLiteral("USEREDIT")},
        {QStringLiteral("Anonymous"), QStringLiteral("ANONYMOUS")},
        {QStringLiteral("Nuke"), QStringLiteral("NUKE")},
        {QStringLiteral("Unnuke"), QStringLiteral("UNNUKE")},
        {QStringLiteral("Undupe"), QStringLiteral("UNDUPE")},
        {QStringLiteral("Kick"), QStringLiteral("KICK")},
        {QStringLiteral("Kill"), QStringLiteral("KILL")},
        {QStringLiteral("Take"), QStringLiteral("TAKE")},
        {QStringLiteral("Give"), QStringLiteral("GIVE")},
        {QStringLiteral("Users"), QStringLiteral("USERS")},
        {QStringLiteral("Idler"), QStringLiteral("IDLER")},
        {QStringLiteral("Leech"), QStringLiteral("LEECH")},
    };
    return flags;
}

} // namespace tb
