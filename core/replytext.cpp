#include "core/replytext.h"

#include "core/errors.h"
#include "core/inputcheck.h"
#include "core/trace.h"

namespace {

// The colour-coded form of a SITE USER label: the word, ESC "[1;36m: ",
// ESC "[1;32m", as the server writes labels for a user with the colour flag.
QString ColoredLabel(QStringView word) {
    const QChar esc(27);
    return word.toString() + esc + QStringLiteral("[1;36m: ") + esc + QStringLiteral("[1;32m");
}

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// Where the row that holds position at begins (0 for line 0) and ends
// (its line break, or the text's end).
qsizetype rowStart(QStringView reply, qsizetype at) {
    while (at > 0 && !isLineBreak(reply[at - 1]))
        --at;
    return at;
}
qsizetype rowEnd(QStringView reply, qsizetype at) {
    while (at < reply.size() && !isLineBreak(reply[at]))
        ++at;
    return at;
}

// How many blanks stand at from.
qsizetype blanksAt(QStringView s, qsizetype from) {
    qsizetype n = 0;
    while (from + n < s.size() && s[from + n] == u' ')
        ++n;
    return n;
}

// The row's text from after its reply code ("200-" or "200 ") and blanks.
QStringView rowContent(QStringView row) {
    if (row.size() >= 4 && (row[3] == u'-' || row[3] == u' ') && tb::IsDecimalDigits(row.left(3)))
        row = row.mid(4);
    return row.mid(blanksAt(row, 0));
}

// Every label of the site's user box, as the server writes it plainly.
const QStringList& userInfoLabels() {
    static const QStringList labels = [] {
        QStringList l{QStringLiteral("Username:"),
                      QStringLiteral("Created:"),
                      QStringLiteral("Times Nuked:"),
                      QStringLiteral("Flags:"),
                      QStringLiteral("Ratio:"),
                      QStringLiteral("Idle time:"),
                      QStringLiteral("Credits:"),
                      QStringLiteral("Weekly Allotment:"),
                      QStringLiteral("Max Logins:"),
                      QStringLiteral("Gadmin/Leech Slots:"),
                      QStringLiteral("Max Upload Speed:"),
                      QStringLiteral("Max Download Speed:"),
                      QStringLiteral("Max Sim Downloads:"),
                      QStringLiteral("Max Sim Uploads:"),
                      QStringLiteral("Expires:"),
                      QStringLiteral("Tagline:"),
                      QStringLiteral("Groups:"),
                      QStringLiteral("Priv Groups:"),
                      QStringLiteral("Added by")};
        for (int i = 0; i < 10; ++i)
            l.append(QStringLiteral("IP%1:").arg(i));
        return l;
    }();
    return labels;
}

// The labels whose value runs to the end of their row, plain and
// colour-coded: what follows them on that row is a value, never a label.
const QStringList& rowLongLabels() {
    static const QStringList labels = [] {
        QStringList l;
        for (const QString& word :
             {QStringLiteral("Tagline"), QStringLiteral("Groups"), QStringLiteral("Priv Groups")}) {
            l.append(word + u':');
            l.append(ColoredLabel(word));
        }
        return l;
    }();
    return labels;
}

struct Span {
    qsizetype from, to; // [from, to)
};

// The rests of rows that a row-long label claims: on each row, from the end
// of its first row-long label to the row's end.
QList<Span> claimedRests(QStringView reply) {
    QList<Span> claims;
    for (qsizetype start = 0; start <= reply.size();) {
        const qsizetype end = rowEnd(reply, start);
        const QStringView row = reply.mid(start, end - start);
        qsizetype first = -1, firstEnd = -1;
        for (const QString& label : rowLongLabels()) {
            const qsizetype at = row.indexOf(label, 0, Qt::CaseInsensitive);
            if (at >= 0 && (first < 0 || at < first)) {
                first = at;
                firstEnd = at + label.size();
            }
        }
        if (first >= 0)
            claims.append({start + firstEnd, end});
        if (end == reply.size())
            break;
        start = end + 1;
    }
    return claims;
}

// Whether the occurrence at is the end of a longer label of the box.
bool endsLongerLabel(QStringView reply, qsizetype at, QStringView label) {
    for (const QString& longer : userInfoLabels()) {
        if (longer.size() <= label.size() || !longer.endsWith(label, Qt::CaseInsensitive))
            continue;
        const qsizetype from = at - (longer.size() - label.size());
        if (from >= 0 && reply.mid(from, longer.size()).compare(longer, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether the occurrence at begins its row (after the reply code, blanks and
// a box's border), on a line after line 0.
bool beginsItsRow(QStringView reply, qsizetype at) {
    const qsizetype start = rowStart(reply, at);
    if (start == 0)
        return false;
    QStringView before = rowContent(reply.mid(start, at - start));
    if (before.startsWith(u'|'))
        before = before.mid(1);
    return blanksAt(before, 0) == before.size();
}

} // namespace

QString ColorFlagLabel() {
    return ColoredLabel(u"Flags");
}

qsizetype FindUserInfoLabel(QStringView reply, QStringView label) {
    if (label.isEmpty())
        return -1;
    const QList<Span> claims = claimedRests(reply);
    // The search ignores case in the text itself: a position found in an
    // upper-cased copy is wrong once upper-casing lengthens the text
    // ("ß" becomes "SS").
    const bool ownRow = label.compare(u"Added by", Qt::CaseInsensitive) == 0;
    qsizetype claim = 0; // the first claim that does not end before the occurrence; claims run in text order
    for (qsizetype from = 0;;) {
        const qsizetype at = reply.indexOf(label, from, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
        from = at + 1;
        while (claim < claims.size() && claims[claim].to <= at)
            ++claim;
        const bool claimed = claim < claims.size() && claims[claim].from <= at;
        if (claimed || endsLongerLabel(reply, at, label) || (ownRow && !beginsItsRow(reply, at)))
            continue;
        return at;
    }
}

bool IsBoxedRow(QStringView reply, qsizetype at) {
    const qsizetype start = rowStart(reply, qMin(at, reply.size()));
    return rowContent(reply.mid(start, rowEnd(reply, start) - start)).startsWith(u'|');
}

QString ReadUserFlags(QStringView reply, qsizetype start) {
    qsizetype end = start;
    // The value runs to the next blank or to the end of its line.
    while (end < reply.size() && reply[end] != u' ' && reply[end] != u'\t' && reply[end] != u'\r' &&
           reply[end] != u'\n')
        ++end;
    const QString value = reply.mid(start, end - start).trimmed().toString();
    if (value.size() > kMaxUserFlags)
        throw tb::Error(9, QStringLiteral("Subscript out of range: the flags \"%1\" are more than %2")
                               .arg(value.left(60))
                               .arg(kMaxUserFlags));
    return value;
}

void ParseUserInfoColorFlags(const QString& info, const QString& label, QStringList& flags) {
    TraceHook("ParseUserInfoColorFlags");
    const qsizetype p = FindUserInfoLabel(info, label);
    if (p < 0)
        return;
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Blanks between the label and the value don't hide it.
    qsizetype start = p + label.size();
    while (start < info.size() && isBlank(info[start]))
        ++start;
    const QString value = ReadUserFlags(info, start);
    while (flags.size() < 51)
        flags.append(QString());
    for (qsizetype j = 0; j < value.size(); ++j)
        flags[j + 1] = value.mid(j, 1);
}

int FinalReplyCode(const QString& replyText) {
    QStringView text(replyText);
    while (text.endsWith(u"\r\n"))
        text.chop(2);
    const qsizetype start = text.lastIndexOf(u"\r\n");
    // Line 0 is the command line: a final reply is a line after it.
    if (start < 0)
        return 0;
    const QStringView last = text.mid(start + 2);
    if (last.size() < 3 || (last.size() > 3 && last[3] != u' '))
        return 0;
    for (int i = 0; i < 3; ++i)
        if (last[i] < u'0' || last[i] > u'9')
            return 0;
    const int code = last.first(3).toInt();
    return code >= 200 && code < 600 ? code : 0; // a 1xx reply is never the last
}

QString ServerLines(QStringView reply) {
    const qsizetype end = reply.indexOf(u"\r\n");
    return end < 0 ? QString() : reply.mid(end + 2).trimmed().toString();
}
