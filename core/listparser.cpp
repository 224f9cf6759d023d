#include "core/listparser.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tb {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Left uninitialised on purpose: only the spans below the count are read.
struct Span {
    qsizetype begin;
    qsizetype end;
};

// Splits a line at runs of blanks, as far as asked and no further: a field is
// a span of the line, not a copy, and the name that follows a Unix line's date
// is never split. The date never lies beyond the first kMaxFields fields.
class Fields {
public:
    static constexpr int kMaxFields = 24;

    explicit Fields(QStringView line) : m_line(line) {}

    // Whether the line has a field number i (from 0).
    bool has(int i) {
        while (m_count <= i && splitNext()) {
        }
        return i < m_count;
    }
    // Field i; only after has(i).
    QStringView operator[](int i) const { return m_line.sliced(m_spans[i].begin, m_spans[i].end - m_spans[i].begin); }
    qsizetype end(int i) const { return m_spans[i].end; }
    QStringView line() const { return m_line; }

private:
    bool splitNext() {
        if (m_count == kMaxFields)
            return false;
        const qsizetype n = m_line.size();
        while (m_pos < n && isBlank(m_line[m_pos]))
            ++m_pos;
        if (m_pos == n)
            return false;
        const qsizetype begin = m_pos;
        while (m_pos < n && !isBlank(m_line[m_pos]))
            ++m_pos;
        m_spans[m_count++] = {begin, m_pos};
        return true;
    }

    QStringView m_line;
    qsizetype m_pos = 0;
    int m_count = 0;
    Span m_spans[kMaxFields];
};

bool allDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// A decimal size that fits in qint64.
std::optional<qint64> toSize(QStringView s) {
    if (!allDigits(s))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : s) {
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// "0x" and at least one hexadecimal digit.
bool isHexNumber(QStringView s) {
    if (s.size() < 3 || s[0] != u'0' || (s[1] != u'x' && s[1] != u'X'))
        return false;
    for (QChar c : s.sliced(2))
        if (!isDigit(c) && !((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool isMonth(QStringView s) {
    static constexpr char16_t kMonths[12][4] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    if (s.size() != 3)
        return false;
    char16_t lower[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = s[i].unicode();
        lower[i] = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    }
    for (const auto& m : kMonths)
        if (lower[0] == m[0] && lower[1] == m[1] && lower[2] == m[2])
            return true;
    return false;
}

bool isDay(QStringView s) {
    if (s.size() < 1 || s.size() > 2 || !allDigits(s))
        return false;
    const int day = s.size() == 1 ? s[0].unicode() - u'0' : (s[0].unicode() - u'0') * 10 + s[1].unicode() - u'0';
    return day >= 1 && day <= 31;
}

// "HH:MM" / "H:MM"; with ampm also a trailing "AM" or "PM" in any case.
bool isClock(QStringView s, bool ampm) {
    if (ampm && s.size() >= 2) {
        const QStringView suffix = s.last(2);
        if (suffix.compare(u"AM", Qt::CaseInsensitive) == 0 || suffix.compare(u"PM", Qt::CaseInsensitive) == 0)
            s.chop(2);
    }
    const qsizetype colon = s.indexOf(u':');
    return (colon == 1 || colon == 2) && s.size() == colon + 3 && allDigits(s.first(colon)) &&
           allDigits(s.sliced(colon + 1));
}

bool isTimeOrYear(QStringView s) {
    return (s.size() == 4 && allDigits(s)) || isClock(s, false);
}

bool isFileType(QChar c) {
    switch (c.unicode()) {
    case u'-':
    case u'd':
    case u'l':
    case u'c':
    case u'b':
    case u'p':
    case u's':
    case u'D': return true;
    default: return false;
    }
}

bool isPermissionLetter(QChar c) {
    switch (c.unicode()) {
    case u'-':
    case u'r':
    case u'w':
    case u'x':
    case u's':
    case u'S':
    case u't':
    case u'T':
    case u'l':
    case u'L': return true;
    default: return false;
    }
}

// "drwxr-xr-x", optionally followed by one ACL/attribute marker ('+', '.', '@').
bool isUnixPermissions(QStringView s) {
    if (s.size() != 10 && s.size() != 11)
        return false;
    if (!isFileType(s[0]))
        return false;
    for (int i = 1; i < 10; ++i)
        if (!isPermissionLetter(s[i]))
            return false;
    return s.size() == 10 || s[10] == u'+' || s[10] == u'.' || s[10] == u'@';
}

// "12-14-26" or "12-14-2026" ('/' accepted as separator too).
bool isDosDate(QStringView s) {
    if (s.size() != 8 && s.size() != 10)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool separator = i == 2 || i == 5;
        if (separator ? (s[i] != u'-' && s[i] != u'/') : !isDigit(s[i]))
            return false;
    }
    return true;
}

// "a b c" of three views, as one string.
QString joined(QStringView a, QStringView b, QStringView c) {
    QString out(a.size() + b.size() + c.size() + 2, Qt::Uninitialized);
    QChar* p = out.data();
    for (QStringView part : {a, b, c}) {
        std::copy(part.begin(), part.end(), p);
        p += part.size();
        if (p != out.data() + out.size())
            *p++ = u' ';
    }
    return out;
}

std::optional<ListFields> parseUnix(Fields& f) {
    const QStringView line = f.line();
    for (int i = 2; f.has(i + 2); ++i) {
        const QStringView month = f[i];
        const QStringView day = f[i + 1];
        const QStringView clock = f[i + 2];
        if (!isMonth(month) || !isDay(day) || !isTimeOrYear(clock))
            continue;

        // What stands before the date: a size, or a device's "major, minor"
        // (as "1, 3" or "1,3").
        const QStringView before = f[i - 1];
        qint64 size = 0;
        int ownerEnd = i - 1; // fields [1, ownerEnd) hold links, owner, group
        if (const qsizetype comma = before.indexOf(u','); comma >= 0) {
            if (!allDigits(before.first(comma)) || !allDigits(before.sliced(comma + 1)))
                continue;
        } else if (i - 2 >= 1 && f[i - 2].endsWith(u',') && allDigits(f[i - 2].chopped(1)) && allDigits(before)) {
            ownerEnd = i - 2;
        } else if (const auto parsed = toSize(before)) {
            size = *parsed;
        } else if (isHexNumber(before)) {
            // A device number in one field, as BSD ls writes it ("0x5e").
        } else {
            continue;
        }

        const qsizetype nameBegin = f.end(i + 2) + 1;
        if (nameBegin >= line.size())
            continue;

        ListFields e;
        const QChar type = f[0][0];
        e.isDir = type == u'd';
        e.fileSize = size;
        e.permissions = f[0];
        int first = 1;
        if (ownerEnd - first >= 2 && allDigits(f[first]))
            ++first; // the link count
        if (first < ownerEnd)
            e.owner = f[first];
        if (first + 1 < ownerEnd)
            e.group = f[first + 1];
        e.time[0] = month;
        e.time[1] = day;
        e.time[2] = clock;

        const QStringView name = line.sliced(nameBegin);
        const qsizetype arrow = type == u'l' ? name.indexOf(u" -> ") : -1;
        if (arrow >= 0) {
            e.fileName = name.first(arrow);
            e.linkTarget = name.sliced(arrow + 4);
        } else {
            e.fileName = name;
        }
        return e;
    }
    return std::nullopt;
}

std::optional<ListFields> parseDos(Fields& f) {
    const QStringView line = f.line();
    const QStringView date = f[0];
    const QStringView clock = f[1];
    const QStringView kind = f[2];
    if (!isDosDate(date) || !isClock(clock, true))
        return std::nullopt;

    ListFields e;
    qsizetype nameBegin = f.end(2);
    if (kind.compare(u"<DIR>", Qt::CaseInsensitive) == 0) {
        e.isDir = true;
        // IIS pads "<DIR>" to the name column with ten blanks; blanks beyond
        // those belong to the name.
        for (int k = 0; k < 10 && nameBegin < line.size() && isBlank(line[nameBegin]); ++k)
            ++nameBegin;
    } else if (const auto size = toSize(kind)) {
        e.fileSize = *size;
        ++nameBegin; // the size is followed by one blank
    } else {
        return std::nullopt;
    }
    if (nameBegin >= line.size())
        return std::nullopt;

    e.fileName = line.sliced(nameBegin);
    e.time[0] = date;
    e.time[1] = clock;
    return e;
}

QStringView withoutLineEnd(QStringView line) {
    while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.chop(1);
    return line;
}

std::optional<ListFields> parseFields(QStringView line) {
    Fields f(line);
    if (!f.has(3))
        return std::nullopt;
    const QStringView first = f[0];
    std::optional<ListFields> fields;
    if (isUnixPermissions(first))
        fields = parseUnix(f);
    else if (isDigit(first[0]))
        fields = parseDos(f);
    // An entry without a name (a link line whose name part begins with
    // " -> ") could be neither shown nor opened.
    if (fields && fields->fileName.isEmpty())
        return std::nullopt;
    return fields;
}

// A listing repeats its permissions, owners and groups line after line; the
// entries share one copy of each run of equal values.
QString shared(QStringView value, QString* last) {
    if (!last)
        return value.toString();
    if (*last != value)
        *last = value.toString();
    return *last;
}

// whole, when given, holds exactly line; it becomes dirEntry without a copy.
std::optional<ListEntry> parseLine(QStringView line, const QString* whole, ListParser::Repeats* repeats) {
    const std::optional<ListFields> f = parseFields(line);
    if (!f)
        return std::nullopt;
    ListEntry e;
    e.dirEntry = whole ? *whole : line.toString();
    e.fileName = f->fileName.toString();
    e.isDir = f->isDir;
    e.fileSize = f->fileSize;
    e.fileTime = f->fileTime();
    if (!f->permissions.isEmpty()) {
        e.permissions = shared(f->permissions, repeats ? &repeats->permissions : nullptr);
        if (!f->owner.isEmpty())
            e.owner = shared(f->owner, repeats ? &repeats->owner : nullptr);
        if (!f->group.isEmpty())
            e.group = shared(f->group, repeats ? &repeats->group : nullptr);
    }
    if (!f->linkTarget.isEmpty())
        e.linkTarget = f->linkTarget.toString();
    return e;
}

} // namespace

QString ListFields::fileTime() const {
    if (time[2].isNull()) { // DOS layout
        QString out;
        out.reserve(time[0].size() + 1 + time[1].size());
        out.append(time[0]).append(u' ').append(time[1]);
        return out;
    }
    return joined(time[0], time[1], time[2]);
}

std::optional<ListFields> ParseListFields(QStringView line) {
    return parseFields(withoutLineEnd(line));
}

std::optional<ListEntry> ParseListLine(QStringView line) {
    return parseLine(withoutLineEnd(line), nullptr, nullptr);
}

std::optional<ListEntry> ListParser::parseLine(const QString& line) {
    const QStringView text = withoutLineEnd(line);
    return tb::parseLine(text, text.size() == line.size() ? &line : nullptr, &m_repeats);
}

QList<ListEntry> ParseListing(const QByteArray& data) {
    QList<ListEntry> entries;
    const char* p = data.constData();
    const char* const end = p + data.size();
    if (data.startsWith("\xEF\xBB\xBF"))
        p += 3;
    qsizetype lines = 1;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q)))); ++q)
        ++lines;
    entries.reserve(lines);
    ListParser parser;
    // Decoding and the validity check in one pass; a line that is no valid
    // UTF-8 is taken as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        QByteArrayView raw(p, lineEnd - p);
        while (!raw.isEmpty() && (raw.back() == '\r' || raw.back() == '\n'))
            raw.chop(1);
        if (!raw.isEmpty()) {
            QString text = utf8.decode(raw);
            if (utf8.hasError()) {
                utf8.resetState();
                text = QString::fromLatin1(raw);
            }
            if (auto entry = parser.parseLine(text))
                entries.append(std::move(*entry));
        }
        p = nl ? nl + 1 : end;
    }
    return entries;
}

} // namespace tb
