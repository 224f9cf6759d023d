#include "core/listparser.h"
#include "core/listingtext_p.h"
#include "core/listparser_p.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tb {
namespace {

using namespace listingtext;

// The parser reads UTF-16 text and raw bytes alike: every character it looks
// at is ASCII, and the bytes of a non-ASCII character (UTF-8 or Latin-1)
// never are, so a line's fields lie at the same places either way.
template <typename Char> using Text = std::basic_string_view<Char>;

template <typename Char> bool isBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <typename Char> Char asciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// Whether s equals the lower-case ASCII word in any case.
template <typename Char> bool equalsNoCase(Text<Char> s, const char* lower) {
    const size_t n = std::strlen(lower);
    if (s.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (asciiLower(s[i]) != Char(lower[i]))
            return false;
    return true;
}

// Left uninitialised on purpose: only the spans below the count are read.
struct Span {
    qsizetype begin;
    qsizetype end;
};

// Splits a line at runs of blanks, as far as asked and no further: a field is
// a span of the line, not a copy, and the name that follows a Unix line's date
// is never split. The date never lies beyond the first kMaxFields fields.
template <typename Char> class Fields {
public:
    static constexpr int kMaxFields = 24;

    explicit Fields(Text<Char> line) : m_line(line) {}

    // Whether the line has a field number i (from 0).
    bool has(int i) {
        while (m_count <= i && splitNext()) {
        }
        return i < m_count;
    }
    // Field i; only after has(i).
    Text<Char> operator[](int i) const {
        return m_line.substr(size_t(m_spans[i].begin), size_t(m_spans[i].end - m_spans[i].begin));
    }
    qsizetype begin(int i) const { return m_spans[i].begin; }
    qsizetype end(int i) const { return m_spans[i].end; }
    Text<Char> line() const { return m_line; }

private:
    bool splitNext() {
        if (m_count == kMaxFields)
            return false;
        const qsizetype n = qsizetype(m_line.size());
        while (m_pos < n && isBlank(m_line[size_t(m_pos)]))
            ++m_pos;
        if (m_pos == n)
            return false;
        const qsizetype begin = m_pos;
        while (m_pos < n && !isBlank(m_line[size_t(m_pos)]))
            ++m_pos;
        m_spans[m_count++] = {begin, m_pos};
        return true;
    }

    Text<Char> m_line;
    qsizetype m_pos = 0;
    int m_count = 0;
    Span m_spans[kMaxFields];
};

template <typename Char> bool allDigits(Text<Char> s) {
    if (s.empty())
        return false;
    for (Char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// A decimal size that fits in qint64.
template <typename Char> std::optional<qint64> toSize(Text<Char> s) {
    if (!allDigits(s))
        return std::nullopt;
    qint64 value = 0;
    for (Char c : s) {
        const int digit = int(c - Char('0'));
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// "0x" and at least one hexadecimal digit.
template <typename Char> bool isHexNumber(Text<Char> s) {
    if (s.size() < 3 || s[0] != Char('0') || (s[1] != Char('x') && s[1] != Char('X')))
        return false;
    for (Char c : s.substr(2))
        if (!isDigit(c) && !((c >= Char('a') && c <= Char('f')) || (c >= Char('A') && c <= Char('F'))))
            return false;
    return true;
}

template <typename Char> bool isMonth(Text<Char> s) {
    return s.size() == 3 && monthIndex(s.data()) >= 0;
}

template <typename Char> bool isDay(Text<Char> s) {
    if (s.size() < 1 || s.size() > 2 || !allDigits(s))
        return false;
    const int day = s.size() == 1 ? int(s[0] - Char('0')) : int(s[0] - Char('0')) * 10 + int(s[1] - Char('0'));
    return day >= 1 && day <= 31;
}

// "HH:MM" / "H:MM"; with ampm also a trailing "AM" or "PM" in any case.
template <typename Char> bool isClock(Text<Char> s, bool ampm) {
    if (ampm && s.size() >= 2) {
        const Text<Char> suffix = s.substr(s.size() - 2);
        if (equalsNoCase(suffix, "am") || equalsNoCase(suffix, "pm"))
            s.remove_suffix(2);
    }
    const size_t colon = s.find(Char(':'));
    return (colon == 1 || colon == 2) && s.size() == colon + 3 && allDigits(s.substr(0, colon)) &&
           allDigits(s.substr(colon + 1));
}

template <typename Char> bool isTimeOrYear(Text<Char> s) {
    return (s.size() == 4 && allDigits(s)) || isClock(s, false);
}

template <typename Char> constexpr bool isFileType(Char c) {
    switch (c) {
    case Char('-'):
    case Char('d'):
    case Char('l'):
    case Char('c'):
    case Char('b'):
    case Char('p'):
    case Char('s'):
    case Char('D'): return true;
    default: return false;
    }
}

template <typename Char> constexpr bool isPermissionLetter(Char c) {
    switch (c) {
    case Char('-'):
    case Char('r'):
    case Char('w'):
    case Char('x'):
    case Char('s'):
    case Char('S'):
    case Char('t'):
    case Char('T'):
    case Char('l'):
    case Char('L'): return true;
    default: return false;
    }
}

// "drwxr-xr-x", optionally followed by one ACL/attribute marker ('+', '.', '@').
template <typename Char> bool isUnixPermissions(Text<Char> s) {
    if (s.size() != 10 && s.size() != 11)
        return false;
    if (!isFileType(s[0]))
        return false;
    for (int i = 1; i < 10; ++i)
        if (!isPermissionLetter(s[size_t(i)]))
            return false;
    return s.size() == 10 || s[10] == Char('+') || s[10] == Char('.') || s[10] == Char('@');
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

template <typename Char> ListSpan spanOf(Text<Char> line, Text<Char> part) {
    return {qsizetype(part.data() - line.data()), qsizetype(part.size())};
}

// The name is the rest of the line from nameBegin; a symlink's ("l" type)
// is "name -> target".
template <typename Char> void setName(ListSpans& e, Text<Char> line, qsizetype nameBegin, Char type) {
    const Text<Char> name = line.substr(size_t(nameBegin));
    static constexpr Char kArrow[] = {Char(' '), Char('-'), Char('>'), Char(' ')};
    const size_t arrow = type == Char('l') ? name.find(Text<Char>(kArrow, 4)) : Text<Char>::npos;
    if (arrow != Text<Char>::npos) {
        e.fileName = spanOf(line, name.substr(0, arrow));
        e.linkTarget = spanOf(line, name.substr(arrow + 4));
    } else {
        e.fileName = spanOf(line, name);
    }
}

template <typename Char> std::optional<ListSpans> parseUnix(Fields<Char>& f) {
    const Text<Char> line = f.line();
    for (int i = 2; f.has(i + 2); ++i) {
        const Text<Char> month = f[i];
        const Text<Char> day = f[i + 1];
        const Text<Char> clock = f[i + 2];
        if (!isMonth(month) || !isDay(day) || !isTimeOrYear(clock))
            continue;

        // What stands before the date: a size, or a device's "major, minor"
        // (as "1, 3" or "1,3").
        const Text<Char> before = f[i - 1];
        qint64 size = 0;
        int ownerEnd = i - 1; // fields [1, ownerEnd) hold links, owner, group
        if (const size_t comma = before.find(Char(',')); comma != Text<Char>::npos) {
            if (!allDigits(before.substr(0, comma)) || !allDigits(before.substr(comma + 1)))
                continue;
        } else if (const Text<Char> prev = f[i - 2]; i - 2 >= 1 && !prev.empty() && prev.back() == Char(',') &&
                                                     allDigits(prev.substr(0, prev.size() - 1)) && allDigits(before)) {
            ownerEnd = i - 2;
        } else if (const auto parsed = toSize(before)) {
            size = *parsed;
        } else if (isHexNumber(before)) {
            // A device number in one field, as BSD ls writes it ("0x5e").
        } else {
            continue;
        }

        const qsizetype nameBegin = f.end(i + 2) + 1;
        if (nameBegin >= qsizetype(line.size()))
            continue;

        ListSpans e;
        const Char type = f[0][0];
        e.isDir = type == Char('d');
        e.fileSize = size;
        e.permissions = spanOf(line, f[0]);
        int first = 1;
        if (ownerEnd - first >= 2 && allDigits(f[first]))
            ++first; // the link count
        if (first < ownerEnd)
            e.owner = spanOf(line, f[first]);
        if (first + 1 < ownerEnd)
            e.group = spanOf(line, f[first + 1]);
        e.time[0] = spanOf(line, month);
        e.time[1] = spanOf(line, day);
        e.time[2] = spanOf(line, clock);

        setName(e, line, nameBegin, type);
        return e;
    }
    return std::nullopt;
}

template <typename Char> std::optional<ListSpans> parseDos(Fields<Char>& f) {
    const Text<Char> line = f.line();
    const Text<Char> date = f[0];
    const Text<Char> clock = f[1];
    const Text<Char> kind = f[2];
    if (!isDosDate(date) || !isClock(clock, true))
        return std::nullopt;

    ListSpans e;
    qsizetype nameBegin = f.end(2);
    if (equalsNoCase(kind, "<dir>")) {
        e.isDir = true;
        // IIS pads "<DIR>" to the name column with ten blanks; blanks beyond
        // those belong to the name.
        for (int k = 0; k < 10 && nameBegin < qsizetype(line.size()) && isBlank(line[size_t(nameBegin)]); ++k)
            ++nameBegin;
    } else if (const auto size = toSize(kind)) {
        e.fileSize = *size;
        ++nameBegin; // the size is followed by one blank
    } else {
        return std::nullopt;
    }
    if (nameBegin >= qsizetype(line.size()))
        return std::nullopt;

    e.fileName = {nameBegin, qsizetype(line.size()) - nameBegin};
    e.time[0] = spanOf(line, date);
    e.time[1] = spanOf(line, clock);
    return e;
}

template <typename Char> std::optional<ListSpans> parseSpansGeneral(Text<Char> line) {
    Fields<Char> f(line);
    if (!f.has(3))
        return std::nullopt;
    const Text<Char> first = f[0];
    std::optional<ListSpans> fields;
    if (isUnixPermissions(first))
        fields = parseUnix(f);
    else if (isDigit(first[0]))
        fields = parseDos(f);
    // An entry without a name (a link line whose name part begins with
    // " -> ") could be neither shown nor opened.
    if (fields && fields->fileName.size <= 0)
        return std::nullopt;
    return fields;
}

// The first 64 characters of a line as bytes, and which of them are blanks
// and which digits, one bit each (bit i for character i). Places past the
// line's end are blanks. A UTF-16 character beyond Latin-1 becomes 0 or 0xFF,
// so every ASCII byte here stands for that same character in the line.
struct Window {
    // '0's before the line, for readDigits, and blanks after it, so that a
    // check may look a few places past a short last field without a branch
    // on its length.
    static constexpr int kLead = 16, kTail = 16;
    alignas(16) quint8 bytes[kLead + 64 + kTail];
    quint64 blank = 0, digit = 0;
    bool tab = false; // whether a blank is a tab
    const quint8* at(qsizetype i) const { return bytes + kLead + i; }
};

template <typename Char> void fillWindow(Window& w, const Char* s, qsizetype n) {
    Char padded[64];
    if (n < 64) {
        std::fill(std::copy(s, s + n, padded), padded + 64, Char(' '));
        s = padded;
    }
    std::memset(w.bytes, '0', Window::kLead);
    std::memset(w.bytes + Window::kLead + 64, ' ', Window::kTail);
#if defined(__SSE2__)
    __m128i tabs = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
        const auto load = [](const Char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        __m128i c;
        if constexpr (sizeof(Char) == 1)
            c = load(s + 16 * part);
        else
            c = _mm_packus_epi16(load(s + 16 * part), load(s + 16 * part + 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(w.bytes + Window::kLead + 16 * part), c);
        const __m128i tab = _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'));
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), tab);
        // Signed compares: bytes from 0x80 on are below '0'.
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
        w.blank |= quint64(quint16(_mm_movemask_epi8(blank))) << (16 * part);
        w.digit |= quint64(quint16(_mm_movemask_epi8(digit))) << (16 * part);
        tabs = _mm_or_si128(tabs, tab);
    }
    w.tab = _mm_movemask_epi8(tabs) != 0;
#else
    for (int i = 0; i < 64; ++i) {
        const auto u = std::make_unsigned_t<Char>(s[i]);
        const quint8 c = u > 0xFF ? 0xFF : quint8(u);
        w.bytes[Window::kLead + i] = c;
        w.blank |= quint64(isBlank(c)) << i;
        w.digit |= quint64(isDigit(c)) << i;
        w.tab = w.tab || c == '\t';
    }
#endif
}

// The value of the count (at most 18) digits that end at end, eight at a time:
// each step turns neighbouring digits into one number of twice as many, for
// all of them at once.
qint64 readDigits(const Window& w, qsizetype end, qsizetype count) {
    const auto eight = [&](qsizetype last, qsizetype digits) -> quint64 {
        quint64 v;
        std::memcpy(&v, w.at(last - 8), 8);
        v = qFromLittleEndian(v); // the first character in the lowest byte
        // Characters before the digits count as '0'. How many digits there
        // are differs from line to line, so no branch on it: two shifts of at
        // most 32 each clear all 64 bits when there are eight.
        const int shift = 4 * int(std::clamp<qsizetype>(digits, 0, 8));
        const quint64 before = ~quint64(0) >> shift >> shift;
        v = (v & ~before) | (0x3030303030303030ULL & before);
        v -= 0x3030303030303030ULL;
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
        return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
    };
    quint64 value = eight(end, count) + eight(end - 8, count - 8) * 100000000ULL;
    if (count > 16) // next to never, so the guess is right
        value += eight(end - 16, count - 16) * 10000000000000000ULL;
    return qint64(value);
}

// isFileType and isPermissionLetter as tables, read without branches.
struct LetterTables {
    bool fileType[256] = {}, permission[256] = {};
    constexpr LetterTables() {
        for (int c = 0; c < 256; ++c) {
            fileType[c] = isFileType(char16_t(c));
            permission[c] = isPermissionLetter(char16_t(c));
        }
    }
};
constexpr LetterTables kLetters;

// The usual `ls -l` line, read without the general search: permissions from
// the first character on, a link count, owner, group, a decimal size of at
// most 18 digits (so it can't overflow), month, day, time or year, and the
// blank after it among the first 63 characters, then a non-empty name. The fields
// are found from bit masks of the line's blanks, not character by character:
// field lengths vary from line to line, and a loop per field would guess
// its end wrong on nearly every one.
//
// False means "not such a line", never "not an entry"; the general path then
// decides. A line taken here is one the general path reads the same way: its
// first eight fields are these, it tries the month, day, time or year triple
// from the owner column on and takes the first one after a size (see below
// why that is this one), and it reads the same columns and size.
template <typename Char> bool parseUsualUnix(Text<Char> line, ListSpans& e) {
    const qsizetype n = qsizetype(line.size());
    if (n < 20)
        return false;
    Window w;
    fillWindow(w, line.data(), n);
    const quint8* const c = w.at(0);
    const quint64 filled = ~w.blank;
    quint64 starts = filled & (w.blank << 1 | 1); // first character of a field
    quint64 ends = w.blank & (filled << 1);       // first blank after one
    // Bit 63 stands in for every missing field end (and start), so that no
    // step needs to ask whether one was left.
    constexpr quint64 kLast = quint64(1) << 63;
    qsizetype begin[8], end[8];
    for (int f = 0; f < 8; ++f) {
        begin[f] = std::countr_zero(starts | kLast);
        end[f] = std::countr_zero(ends | kLast);
        starts &= starts - 1;
        ends &= ends - 1;
    }
    // The blank after the time or year must be the line's own, and a name
    // must follow it; an end at 63 may be a missing one.
    const qsizetype nameBegin = end[7] + 1;
    if ((w.blank & 1) || end[7] >= 63 || nameBegin >= n)
        return false;
    const auto length = [&](int f) { return end[f] - begin[f]; };
    // Which characters of field f are digits, as the low bits.
    const auto digitsOf = [&](int f) { return (w.digit >> begin[f]) & ((quint64(1) << length(f)) - 1); };
    const auto allDigits = [&](int f) { return digitsOf(f) == (quint64(1) << length(f)) - 1; };

    if (!(length(0) == 10 || (length(0) == 11 && (c[10] == '+' || c[10] == '.' || c[10] == '@'))))
        return false;
    bool letters = kLetters.fileType[c[0]];
    for (int i = 1; i < 10; ++i)
        letters &= kLetters.permission[c[i]];
    if (!letters)
        return false;
    // A group "8," is a device's major number, with the minor as the size.
    if (!allDigits(1) || c[end[3] - 1] == ',' || !allDigits(4) || length(4) > 18)
        return false;
    if (length(5) != 3 || monthIndex(c + begin[5]) < 0)
        return false;
    // The character after a one-digit day is a blank inside the line. One
    // digit or two differ from line to line: no branch on which.
    const int two = int(length(6) == 2);
    const int day = (c[begin[6]] - '0') * (1 + 9 * two) + (c[begin[6] + 1] - '0') * two;
    if (!allDigits(6) || length(6) > 2 || day < 1 || day > 31)
        return false;
    // "2004", "1:23" or "12:34".
    const quint64 clockDigits = digitsOf(7);
    const quint8* const clock = c + begin[7];
    const bool year = (length(7) == 4) & (clockDigits == 0b1111);
    const bool shortTime = (length(7) == 4) & (clockDigits == 0b1101) & (clock[1] == ':');
    const bool longTime = (length(7) == 5) & (clockDigits == 0b11011) & (clock[2] == ':');
    if (!(year | shortTime | longTime))
        return false;

    // Of the triples the general path tries before this one, those from the
    // group column on can't be dates: the group's would have the size as its
    // time or year, and a month name as its day; the size's would have
    // digits for a month. The owner's can: "may 12 2004" of owner, group and
    // a four-digit size.
    if (length(4) == 4 && length(2) == 3 && isMonth(line.substr(size_t(begin[2]), size_t(length(2)))) &&
        isDay(line.substr(size_t(begin[3]), size_t(length(3)))))
        return false;

    const Char type = line[0];
    e.isDir = type == Char('d');
    e.fileSize = readDigits(w, end[4], length(4));
    e.permissions = {0, length(0)};
    e.owner = {begin[2], length(2)};
    e.group = {begin[3], length(3)};
    // Split at spaces alone (as the line's first 64 characters hold no tab).
    e.spacedFields = !w.tab;
    for (int t = 0; t < 3; ++t)
        e.time[t] = {begin[5 + t], length(5 + t)};
    setName(e, line, nameBegin, type);
    return e.fileName.size > 0;
}

// The usual Unix line by its own quick reading, any other by the general path.
template <typename Char> std::optional<ListSpans> parseSpans(Text<Char> line) {
    std::optional<ListSpans> e(std::in_place);
    if (!parseUsualUnix(line, *e))
        e = parseSpansGeneral(line);
    return e;
}

QStringView viewOf(QStringView line, ListSpan span) {
    return span.size < 0 ? QStringView() : line.sliced(span.begin, span.size);
}

std::optional<ListFields> parseFields(QStringView line) {
    const std::optional<ListSpans> s =
        parseSpans(Text<char16_t>(reinterpret_cast<const char16_t*>(line.utf16()), size_t(line.size())));
    if (!s)
        return std::nullopt;
    ListFields f;
    f.fileName = viewOf(line, s->fileName);
    f.linkTarget = viewOf(line, s->linkTarget);
    f.isDir = s->isDir;
    f.fileSize = s->fileSize;
    f.permissions = viewOf(line, s->permissions);
    f.owner = viewOf(line, s->owner);
    f.group = viewOf(line, s->group);
    for (int i = 0; i < 3; ++i)
        f.time[i] = viewOf(line, s->time[i]);
    return f;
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
    e.listedTime = f->listedTime();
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

QString ListFields::listedTime() const {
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

namespace {
// A line without its line end, as the parser reads it.
Text<char> textOf(QByteArrayView line) {
    line = withoutLineEnd(line);
    return Text<char>(line.data(), size_t(line.size()));
}
Text<char16_t> textOf(QStringView line) {
    line = withoutLineEnd(line);
    return Text<char16_t>(reinterpret_cast<const char16_t*>(line.utf16()), size_t(line.size()));
}
} // namespace

std::optional<ListSpans> ParseListSpans(QByteArrayView line) {
    return parseSpans(textOf(line));
}

std::optional<ListSpans> ParseListSpans(QStringView line) {
    return parseSpans(textOf(line));
}

bool ParseListSpans(QByteArrayView line, ListSpans& fields) {
    const Text<char> text = textOf(line);
    if (parseUsualUnix(text, fields))
        return true;
    const std::optional<ListSpans> general = parseSpansGeneral(text);
    if (general)
        fields = *general;
    return general.has_value();
}

std::optional<ListSpans> ParseListSpansGeneral(QByteArrayView line) {
    return parseSpansGeneral(textOf(line));
}

std::optional<ListSpans> ParseListSpansGeneral(QStringView line) {
    return parseSpansGeneral(textOf(line));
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
    QByteArrayView lines(data);
    if (lines.startsWith("\xEF\xBB\xBF"))
        lines = lines.sliced(3);
    entries.reserve(lines.count('\n') + 1);
    ListParser parser;
    // Decoding and the validity check in one pass; a line that is no valid
    // UTF-8 is taken as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    forEachEntryText(lines, [&](QByteArrayView raw) {
        QString text = utf8.decode(raw);
        if (utf8.hasError()) {
            utf8.resetState();
            text = QString::fromLatin1(raw);
        }
        if (auto entry = parser.parseLine(text))
            entries.append(std::move(*entry));
    });
    return entries;
}

} // namespace tb
