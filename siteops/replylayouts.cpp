#include "siteops/replylayouts.h"

#include "core/siterecords.h"

#include <QStringList>

namespace tb {
namespace {

const QString kSkippedLine = QStringLiteral("200- ");
constexpr qsizetype kRowStart = 5; // the row text follows "200- "

// Characters start .. start + width - 1 (counted from 1) of text; those
// outside the text read as nothing, so a cut near either end is shorter.
QString cut(const QString& text, qsizetype start, qsizetype width) {
    qsizetype from = start;
    qsizetype to = start + width - 1;
    from = qMax<qsizetype>(from, 1);
    to = qMin(to, text.size());
    return to < from ? QString() : text.mid(from - 1, to - from + 1);
}

// Position (from 1) of needle in text searched from start, or 0.
qsizetype findFrom(const QString& text, qsizetype start, const QString& needle) {
    if (start < 1)
        start = 1;
    if (needle.isEmpty() || start > text.size())
        return 0;
    return text.indexOf(needle, start - 1) + 1;
}

// The first reply line a layout reads: "" is line 1.
bool firstLineNumber(const QString& firstLine, int* number, QString* why) {
    if (firstLine.trimmed().isEmpty()) {
        *number = 1;
        return true;
    }
    bool ok = false;
    const int value = firstLine.trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("The number of dummy rows \"%1\" is not a whole number.").arg(firstLine);
        return false;
    }
    if (value < 0) {
        *why = QStringLiteral("The number of dummy rows \"%1\" is negative.").arg(firstLine);
        return false;
    }
    *number = value;
    return true;
}

bool isNumeric(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// False, and *why, when list holds as many entries as a reply may give.
template <class Entry>
bool roomFor(const QList<Entry>& list, const char* what, QString* why) {
    if (list.size() < kMaxListEntries)
        return true;
    *why = QStringLiteral("The reply lists more than %1 %2.").arg(kMaxListEntries).arg(QLatin1String(what));
    return false;
}

// The rows a stored layout reads: the text after "200- " of each line from
// line first on, up to the first empty line; a line that is just "200- " is
// passed over, and a line of 1 to 4 characters gives an empty row.
QStringList layoutRows(const QStringList& lines, int first) {
    QStringList rows;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == kSkippedLine)
            continue;
        if (line.isEmpty())
            break;
        rows.append(line.mid(kRowStart));
    }
    return rows;
}

ReplyLayout layoutOf(const QString& siteName, SiteValue layoutKey, SiteValue rowsKey) {
    ReplyLayout found;
    SiteStore().replyLayout(siteName, layoutKey, rowsKey, found.layout, found.firstLine);
    return found;
}

// ---- SITE SWHO ---------------------------------------------------------------

bool parseSwhoTable(const QStringList& lines, QList<OnlineUser>* users, QString* why) {
    const qsizetype n = lines.size() - 1;
    for (qsizetype i = 4; i <= n - 4; ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('|'));
        // Every line of the table takes an entry, bar or not; only one that
        // has something to store can run past the last entry.
        if (fields.size() < 2 && users->size() == kMaxListEntries)
            continue;
        if (!roomFor(*users, "users", why))
            return false;
        OnlineUser u;
        QString* targets[] = {&u.pid, &u.name, &u.ident, &u.online, &u.idle, &u.ssl};
        for (qsizetype f = 1; f < fields.size() && f <= 6; ++f)
            *targets[f - 1] = fields[f].trimmed();
        users->append(u);
    }
    return true;
}

bool parseSwhoLayout(const QStringList& lines, const QString& layout, int first, QList<OnlineUser>* users,
                     QString* why) {
    const QStringList tokens = layout.split(QLatin1Char('|'));
    bool pidFound = false;
    OnlineUser entry;
    for (const QString& row : layoutRows(lines, first)) {
        if (pidFound && !(row.size() >= 5 && row[4].isDigit()))
            break;
        qsizetype pos = 1;
        for (const QString& token : tokens) {
            if (token.isEmpty()) {
                ++pos;
                continue;
            }
            const qsizetype width = token.size();
            const QChar letter = token[0];
            const bool hasPid = !entry.pid.isEmpty();
            if (letter == QLatin1Char('A')) {
                const QString value = cut(row, pos, width).trimmed();
                if (isNumeric(value)) {
                    if (!roomFor(*users, "users", why))
                        return false;
                    entry.pid = value;
                    pidFound = true;
                }
            } else if (letter == QLatin1Char('B')) {
                if (hasPid)
                    entry.name = cut(row, pos, width).trimmed();
            } else if (letter == QLatin1Char('C')) {
                if (hasPid)
                    entry.ident = cut(row, pos - 1, width).trimmed();
            } else if (letter == QLatin1Char('D')) {
                if (hasPid)
                    entry.online = cut(row, pos - 2, width).trimmed();
            } else if (letter == QLatin1Char('E')) {
                if (hasPid)
                    entry.idle = cut(row, pos, width).trimmed();
            } else if (letter == QLatin1Char('F')) {
                if (hasPid)
                    entry.ssl = cut(row, pos, width).trimmed();
            } else {
                break;
            }
            pos += width + 3;
        }
        if (!entry.pid.isEmpty()) {
            users->append(entry);
            entry = OnlineUser();
        }
    }
    return true;
}

// ---- SITE REQUESTS -----------------------------------------------------------

bool parseRequestLines(const QStringList& lines, QList<SiteRequest>* requests, QString* why) {
    static const QString start = QStringLiteral("200-  [");
    static const QString by = QStringLiteral("~ by");
    const qsizetype n = lines.size() - 1;
    for (qsizetype i = 1; i <= n; ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(start))
            continue;
        const qsizetype close = findFrom(line, 1, QStringLiteral("]"));
        if (close == 0)
            continue; // no id: not an entry
        if (!roomFor(*requests, "requests", why))
            return false;
        SiteRequest r;
        r.id = cut(line, 8, close - 8).trimmed();
        const qsizetype tilde = findFrom(line, close, QStringLiteral("~"));
        r.text = (tilde == 0 ? line.mid(close) : cut(line, close + 1, tilde - close - 1)).trimmed();
        const qsizetype byAt = findFrom(line, close, by);
        if (byAt != 0) {
            // Searched from "~ by" on, so a "(" in the request text is not its end.
            const qsizetype paren = findFrom(line, byAt, QStringLiteral("("));
            const qsizetype from = byAt + by.size();
            r.requester = (paren == 0 ? line.mid(from - 1) : cut(line, from, paren - from)).trimmed();
        }
        requests->append(r);
    }
    return true;
}

bool parseRequestLayout(const QStringList& lines, const QString& layout, int first, QList<SiteRequest>* requests,
                        QString* why) {
    const QStringList tokens = layout.split(QLatin1Char(' '));
    SiteRequest entry;
    for (const QString& row : layoutRows(lines, first)) {
        qsizetype pos = 1;
        bool complete = true;
        bool pairRead = false;
        for (qsizetype j = 0; j < tokens.size(); ++j) {
            const QString& token = tokens[j];
            if (token.isEmpty())
                continue;
            if (token.left(7) == QLatin1String("REQUEST")) {
                entry.text = row.mid(pos); // from position + 1 to the end
                continue;
            }
            const qsizetype open = findFrom(row, pos, token.left(1));
            // The closing character is looked for after the opening one, so
            // one-character tokens and pairs of one character work.
            const qsizetype close = findFrom(row, open != 0 ? open + 1 : pos, token.right(1));
            if (close == 0) {
                complete = false;
                break;
            }
            if (j == 0)
                entry.id = cut(row, open + 1, close - open - 1).trimmed();
            else if (j == 1)
                entry.requester = cut(row, open + 1, close - open - 1).trimmed();
            pos = close;
            pairRead = true;
        }
        if (!complete)
            continue;
        if (pairRead) {
            if (!roomFor(*requests, "requests", why))
                return false;
            requests->append(entry);
            entry = SiteRequest();
        }
    }
    // A layout without a pair token never completes an entry.
    return true;
}

// ---- the frame both readers share ---------------------------------------------

// The reply's lines read in the default form when no layout is stored, else
// in the layout from its first line on. On failure *entries is empty and
// *why (when given) says why.
template <class Entry>
bool parseReply(const QString& reply, const QString& layout, const QString& firstLine, QList<Entry>* entries,
                QString* why, bool (*byDefault)(const QStringList&, QList<Entry>*, QString*),
                bool (*byLayout)(const QStringList&, const QString&, int, QList<Entry>*, QString*)) {
    entries->clear();
    QString reason;
    const QStringList lines = reply.split(QStringLiteral("\r\n"));
    bool ok = true;
    if (layout.isEmpty()) {
        ok = byDefault(lines, entries, &reason);
    } else {
        int first = 1;
        ok = firstLineNumber(firstLine, &first, &reason) && byLayout(lines, layout, first, entries, &reason);
    }
    if (!ok) {
        entries->clear();
        if (why)
            *why = reason;
    }
    return ok;
}

} // namespace

ReplyLayout SwhoLayoutOf(const QString& siteName) {
    return layoutOf(siteName, SvSiteSwho, SvSiteSwhoDummyRows);
}

ReplyLayout RequestLayoutOf(const QString& siteName) {
    return layoutOf(siteName, SvSiteRequest, SvSiteRequestDummyRows);
}

bool ParseOnlineUsers(const QString& reply, const QString& layout, const QString& firstLine,
                      QList<OnlineUser>* users, QString* why) {
    return parseReply(reply, layout, firstLine, users, why, &parseSwhoTable, &parseSwhoLayout);
}

bool ParseRequests(const QString& reply, const QString& layout, const QString& firstLine,
                   QList<SiteRequest>* requests, QString* why) {
    return parseReply(reply, layout, firstLine, requests, why, &parseRequestLines, &parseRequestLayout);
}

QString JoinRequestWords(const QString& text) {
    const QStringList words = text.trimmed().split(QLatin1Char(' '));
    const qsizetype last = words.size() - 1;
    QString name;
    int found = 0;
    for (qsizetype place = 0; place < words.size(); ++place) {
        const QString& word = words[place];
        if (word.isEmpty())
            continue;
        if (found == 0)
            name = word;
        else if (found == 1 || place == last)
            name += QLatin1Char('-') + word;
        else
            name += QLatin1Char('.') + word;
        ++found;
    }
    return name;
}

} // namespace tb
