#include "core/listing.h"

#include "core/errors.h"
#include "core/listingtext_p.h"
#include "core/seams.h"
#include "core/trace.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QDate>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>

namespace {

[[noreturn]] void conversionError(const QString& what) {
    throw tb::Error(tb::ErrTypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

bool isAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// Whether s, with its ASCII letters made capitals, is upper (which holds
// capitals only).
bool equalsUpper(QStringView s, QLatin1StringView upper) {
    if (s.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (asciiUpper(s[i].unicode()) != char16_t(upper[i].unicode()))
            return false;
    return true;
}

int twoDigitNumber(QStringView text, QStringView date) {
    // One or two digits are by far the most common; anything else is read
    // as a number the long way (blanks around, a sign).
    if ((text.size() == 1 || text.size() == 2) && text[0] >= u'0' && text[0] <= u'9' &&
        (text.size() == 1 || (text[1] >= u'0' && text[1] <= u'9')))
        return text.size() == 1 ? text[0].unicode() - u'0' : (text[0].unicode() - u'0') * 10 + text[1].unicode() - u'0';
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 99)
        conversionError(QStringLiteral("\"%1\" in the date \"%2\" is not a number").arg(text, date));
    return n;
}

bool isUnknown(QStringView s) {
    if (s == u"0")
        return true;
    // Upper-casing can turn a non-ASCII letter into an ASCII one ("ſ" into
    // "S"), so such texts take the long way.
    if (!isAscii(s))
        return s.toString().toUpper() == QLatin1String("UNKNOWN");
    return equalsUpper(s, QLatin1StringView("UNKNOWN"));
}

// The month number (1 to 12) of a listing's month name in any case; 0 for
// no month.
int monthNumber(QStringView word) {
    // As in isUnknown, a word beyond ASCII is upper-cased first: "ſep"
    // becomes "SEP".
    const QString upper = isAscii(word) ? QString() : word.toString().toUpper();
    const QStringView name = upper.isNull() ? word : QStringView(upper);
    return name.size() == 3 ? tb::listingtext::monthIndex(name.utf16()) + 1 : 0;
}

void putDigits(char16_t* out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

// The day that dates without a year, or with two digits of it, are read
// against, while a listing is read.
struct ListingDay {
    int depth = 0;
    QDate day;
};
thread_local ListingDay tListingDay;

QDate today() {
    return tListingDay.depth > 0 ? tListingDay.day : tb::Now().date();
}

// The century of a DOS-form date's two-digit year yy: 20yy, unless that
// date lies more than a year after today, which no listed file does; then
// 19yy ("12-14-98" read in 2026 is 1998-12-14). Compared as year, month and
// day, so a month or day that is no calendar date's still counts.
int dosCentury(int yy, int month, int day) {
    const QDate now = today();
    const bool beyond = std::tuple(2000 + yy, month, day) > std::tuple(now.year() + 1, now.month(), now.day());
    return beyond ? 19 : 20;
}

// The year of a word of four digits; -1 for any other word.
template <typename View> int fourDigitYear(View word) {
    if (word.size() != 4)
        return -1;
    int year = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = char16_t(word[i].unicode());
        if (c < u'0' || c > u'9')
            return -1;
        year = year * 10 + (c - u'0');
    }
    return year;
}

bool hasTwoBlanks(QStringView s) {
    for (qsizetype i = 1; i < s.size(); ++i)
        if (s[i] == u' ' && s[i - 1] == u' ')
            return true;
    return false;
}

} // namespace

namespace tb {

// The date of s, once every two blanks have become " 0" and s is no
// "unknown" date.
void ListingDateText::read(QStringView s) {
    char16_t* p = m_short;
    if (s.size() == 8 || (s.size() == 10 && tb::listingtext::isDosDate(s))) {
        // MM?DD?YY or MM-DD-YYYY: a four-digit year is the year; the year's
        // characters are written as listed.
        const int month = twoDigitNumber(s.first(2), s);
        const int day = twoDigitNumber(s.sliced(3, 2), s);
        p[0] = u' ';
        if (s.size() == 10) {
            std::copy(s.utf16() + 6, s.utf16() + 10, p + 1);
        } else {
            const bool digits = tb::listingtext::isDigit(s[6]) && tb::listingtext::isDigit(s[7]);
            const int century =
                digits ? dosCentury((s[6].unicode() - u'0') * 10 + (s[7].unicode() - u'0'), month, day) : 20;
            putDigits(p + 1, century, 2);
            p[3] = s[6].unicode();
            p[4] = s[7].unicode();
        }
        p[5] = u'-';
        putDigits(p + 6, month, 2);
        p[8] = u'-';
        putDigits(p + 9, day, 2);
        m_size = 11;
        return;
    }
    if (s.isEmpty()) {
        p[0] = u' ';
        m_size = 1;
        return;
    }
    // The words of s as splitting at each blank gives them: the month name,
    // then the day.
    const qsizetype blank = s.indexOf(u' ');
    const QStringView first = blank < 0 ? s : s.first(blank);
    const int month = monthNumber(first);
    if (month == 0)
        conversionError(QStringLiteral("\"%1\" is no month of a listing date").arg(first));
    if (blank < 0)
        conversionError(QStringLiteral("the listing date \"%1\" has no day").arg(s));
    const qsizetype next = s.indexOf(u' ', blank + 1);
    const QStringView dayWord = s.sliced(blank + 1, (next < 0 ? s.size() : next) - blank - 1);
    const int day = twoDigitNumber(dayWord, s);
    // The third word is the time ("12:34") of a recent file, or the year
    // ("2004") of an older one. Without a year, the date lies within the
    // last twelve months.
    QStringView third;
    if (next >= 0) {
        const qsizetype after = s.indexOf(u' ', next + 1);
        third = s.sliced(next + 1, (after < 0 ? s.size() : after) - next - 1);
    }
    int year = fourDigitYear(third);
    if (year < 0) {
        const QDate now = today();
        year = now.year();
        if (month > now.month())
            --year;
    }
    // Checked in the year the date is given: "Feb 29" seen in 2025 is no
    // date, seen in January 2025 it is 2024-02-29.
    if (!QDate::isValid(year, month, day))
        conversionError(QStringLiteral("\"%1\" is no calendar date").arg(s));
    if (year < 0 || year > 9999) {
        m_long = QLatin1Char(' ') + QStringLiteral("%1-%2-%3")
                                        .arg(year, 4, 10, QLatin1Char('0'))
                                        .arg(month, 2, 10, QLatin1Char('0'))
                                        .arg(day, 2, 10, QLatin1Char('0'));
        m_size = -1;
        return;
    }
    p[0] = u' ';
    putDigits(p + 1, year, 4);
    p[5] = u'-';
    putDigits(p + 6, month, 2);
    p[8] = u'-';
    putDigits(p + 9, day, 2);
    m_size = 11;
}

ListingDateText::ListingDateText(QStringView s) {
    TraceHook("ParseDate");
    if (isUnknown(s)) {
        static constexpr char16_t kUnknown[] = u"UNKNOWN";
        std::copy(kUnknown, kUnknown + 7, m_short);
        m_size = 7;
    } else if (hasTwoBlanks(s)) {
        QString blanks = s.toString();
        blanks.replace(QStringLiteral("  "), QStringLiteral(" 0"));
        read(blanks);
    } else {
        read(s);
    }
}

} // namespace tb

void GetOwnerGroupRights(const QString& line, QString& owner, QString& group, QString& rights) {
    QStringView o, g, r;
    tb::OwnerGroupRights(line, o, g, r);
    rights = r.toString();
    owner = o.toString();
    group = g.toString();
}

QString ParseDate(QString& s) {
    if (!isUnknown(s) && s.contains(QLatin1StringView("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" 0"));
    return tb::ListingDateText(s).text().toString();
}

namespace {

// The bytes of x that are 0, each marked by its top bit (and no other).
quint64 zeroBytes(quint64 x) {
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// IsListedDirectory for a name that is not a directory: "./" or
// "INCOMPLETE" (in any case) in it. Returns -1 when the name holds a
// character beyond ASCII (see isUnknown): it is then looked at as a whole.
template <typename Char> int incompleteOrDotSlash(const Char* p, qsizetype n) {
    static constexpr char16_t kWord[] = u"INCOMPLETE";
    constexpr qsizetype kLength = 10;
    const auto incompleteAt = [&](qsizetype i) {
        if (n - i < kLength)
            return false;
        qsizetype k = 1;
        while (k < kLength && asciiUpper(char16_t(std::make_unsigned_t<Char>(p[i + k]))) == kWord[k])
            ++k;
        return k == kLength;
    };
    qsizetype i = 0;
    if constexpr (sizeof(Char) == 1) {
        // Eight characters at a time, each with the one after it: only
        // "./" and "in" (in any case) can begin a match. Names hold dots and
        // i's all over, and a test per character would guess wrong on them.
        // A character beyond ASCII ends this: the rest is read one at a time.
        constexpr quint64 kOnes = 0x0101010101010101ULL;
        for (; i + 9 <= n; i += 8) {
            // The first character in the lowest byte, on any machine.
            const quint64 here = qFromLittleEndian<quint64>(p + i);
            const quint64 next = qFromLittleEndian<quint64>(p + i + 1);
            if (here & (0x80 * kOnes))
                break;
            if (zeroBytes(here ^ ('.' * kOnes)) & zeroBytes(next ^ ('/' * kOnes)))
                return 1;
            quint64 in =
                zeroBytes((here | 0x20 * kOnes) ^ ('i' * kOnes)) & zeroBytes((next | 0x20 * kOnes) ^ ('n' * kOnes));
            for (; in; in &= in - 1)
                if (incompleteAt(i + std::countr_zero(in) / 8))
                    return 1;
        }
    }
    for (; i < n; ++i) {
        const char16_t c = char16_t(std::make_unsigned_t<Char>(p[i]));
        if (c >= 0x80)
            return -1;
        if (c == u'.') {
            if (i + 1 < n && p[i + 1] == Char('/'))
                return 1;
        } else if ((c | 0x20) == u'i' && incompleteAt(i)) {
            return 1;
        }
    }
    return 0;
}

// Where the first four fields of an 8-bit line begin and end, read off a
// mask of its blanks: false when they don't all lie in its first 64 bytes
// (or the line has fewer), for the caller to read it a character at a time.
bool firstFourFields(const char* text, qsizetype n, qsizetype (&begin)[4], qsizetype (&end)[4]) {
#ifdef __SSE2__
    constexpr qsizetype kWindow = 64;
    const qsizetype w = std::min(n, kWindow);
    // A line of 64 bytes or more is read where it lies: a copy's small
    // stores would hold up the wide loads that follow them.
    alignas(16) char window[kWindow];
    const char* bytesAt = text;
    if (w < kWindow) {
        std::memcpy(window, text, size_t(w));
        std::memset(window + w, 0, size_t(kWindow - w)); // NUL is no blank
        bytesAt = window;
    }
    quint64 blanks = 0;
    const __m128i blank = _mm_set1_epi8(' ');
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytesAt + 16 * k));
        blanks |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))) << (16 * k);
    }
    const quint64 inLine = w == kWindow ? ~quint64(0) : (quint64(1) << w) - 1;
    const quint64 others = ~blanks & inLine;
    const bool whole = w == n; // the window holds the line's end
    // The first bit of mask at or after from: n when there is none and the
    // window holds the line's end; false when the line goes on past it.
    auto first = [&](quint64 mask, qsizetype from, qsizetype* at) {
        const quint64 ahead = from < kWindow ? mask & (~quint64(0) << from) : 0;
        if (ahead)
            *at = qCountTrailingZeroBits(ahead);
        else if (whole)
            *at = n;
        else
            return false;
        return true;
    };
    qsizetype pos = 0;
    for (int k = 0; k < 4; ++k) {
        qsizetype e;
        if (!first(blanks, pos, &e))
            return false;
        begin[k] = pos;
        end[k] = e;
        if (k == 3)
            return true;
        if (e == n)
            return false; // fewer than four fields: told the long way
        if (!first(others, e, &pos))
            return false;
    }
    return true;
#else
    Q_UNUSED(text);
    Q_UNUSED(n);
    Q_UNUSED(begin);
    Q_UNUSED(end);
    return false;
#endif
}

} // namespace

namespace tb {

bool IsListedDirectory(bool isDir, QStringView fileName) {
    if (isDir)
        return true;
    const int found = incompleteOrDotSlash(reinterpret_cast<const char16_t*>(fileName.utf16()), fileName.size());
    if (found >= 0)
        return found == 1;
    return fileName.contains(u"./") || fileName.toString().toUpper().contains(u"INCOMPLETE");
}

template <typename View> void ownerGroupRights(View line, View& owner, View& group, View& rights) {
    TraceHook("GetOwnerGroupRights");
    // The first four fields as splitting at single blanks gives them once
    // runs of blanks have become one: a leading blank makes an empty first
    // field, a trailing one an empty last field.
    using Char = std::remove_cv_t<std::remove_pointer_t<decltype(line.data())>>;
    const Char* const text = line.data();
    const qsizetype n = line.size();
    qsizetype begin[4], end[4];
    bool found = false;
    if constexpr (std::is_same_v<Char, char>)
        found = firstFourFields(text, n, begin, end);
    qsizetype pos = 0;
    for (int k = 0; k < 4 && !found; ++k) {
        qsizetype e = pos;
        while (e < n && text[e] != Char(' '))
            ++e;
        begin[k] = pos;
        end[k] = e;
        if (k == 3)
            break;
        if (e == n)
            throw tb::Error(9,
                            QStringLiteral("Subscript out of range: the listing line \"%1\" has fewer than four fields")
                                .arg(line.left(80)));
        pos = e;
        while (pos < n && text[pos] == Char(' '))
            ++pos;
    }
    rights = line.sliced(begin[0], end[0] - begin[0]);
    owner = line.sliced(begin[2], end[2] - begin[2]);
    group = line.sliced(begin[3], end[3] - begin[3]);
}

void OwnerGroupRights(QStringView line, QStringView& owner, QStringView& group, QStringView& rights) {
    ownerGroupRights(line, owner, group, rights);
}

void OwnerGroupRights(QLatin1StringView line, QLatin1StringView& owner, QLatin1StringView& group,
                      QLatin1StringView& rights) {
    ownerGroupRights(line, owner, group, rights);
}

bool IsListedDirectory(bool isDir, QLatin1StringView fileName) {
    if (isDir)
        return true;
    const int found = incompleteOrDotSlash(fileName.data(), fileName.size());
    if (found >= 0)
        return found == 1;
    return IsListedDirectory(false, QStringView(QString(fileName)));
}

} // namespace tb

namespace tb {

using listingtext::kMonthNames;

// The month (0 for January) and day of a listing's month name in any case
// and one or two digits; false when they are none.
bool ListingDates::monthAndDay(QLatin1StringView month, QLatin1StringView day, int* m, int* d) {
    if (gTraceOn || month.size() != 3 || day.isEmpty() || day.size() > 2)
        return false;
    // The month's number from its three letters in any case, and the day's
    // one or two digits, read without a branch on which.
    *m = listingtext::monthIndex(month.data());
    const unsigned first = uchar(day.data()[0]) - unsigned('0');
    const unsigned last = uchar(day.data()[day.size() - 1]) - unsigned('0');
    *d = int(day.size() == 2 ? first * 10 + last : first);
    return *m >= 0 && first <= 9 && last <= 9 && *d >= 1 && *d <= 31;
}

QLatin1StringView ListingDates::text(QLatin1StringView month, QLatin1StringView day, QLatin1StringView third,
                                     char (&room)[11]) {
    const int year = fourDigitYear(third);
    if (year < 0)
        return text(month, day);
    // Only 29 February depends on the year (and there is no year 0).
    static constexpr int kLongest[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0, d = 0;
    if (!monthAndDay(month, day, &m, &d) || d > kLongest[m] || year == 0 ||
        (m == 1 && d == 29 && !QDate::isLeapYear(year)))
        return {};
    room[0] = ' ';
    std::copy(third.data(), third.data() + 4, room + 1);
    room[5] = '-';
    room[6] = char('0' + (m + 1) / 10);
    room[7] = char('0' + (m + 1) % 10);
    room[8] = '-';
    room[9] = char('0' + d / 10);
    room[10] = char('0' + d % 10);
    return QLatin1StringView(room, qsizetype(std::size(room)));
}

QLatin1StringView ListingDates::text(QLatin1StringView month, QLatin1StringView day) {
    int m = 0, d = 0;
    if (!monthAndDay(month, day, &m, &d))
        return {};
    Entry& e = m_entries[m][d];
    if (e.state == 0)
        workOut(e, m, d);
    return e.state > 0 ? QLatin1StringView(e.text, qsizetype(std::size(e.text))) : QLatin1StringView();
}

void ListingDates::workOut(Entry& e, int m, int d) {
    // Worked out as ListingDateText does it, once.
    const char* const name = kMonthNames[m];
    char16_t words[6] = {char16_t(name[0] - 0x20), char16_t(name[1] - 0x20), char16_t(name[2] - 0x20), u' ',
                         char16_t(u'0' + d / 10),  char16_t(u'0' + d % 10)};
    try {
        const ListingDateText date(QStringView(words, 6));
        const QStringView text = date.text();
        if (text.size() != qsizetype(std::size(e.text))) {
            e.state = -1;
        } else {
            for (qsizetype i = 0; i < text.size(); ++i)
                e.text[i] = char(text[i].unicode()); // digits and '-'
            e.state = 1;
        }
    } catch (const Error&) {
        e.state = -1; // the caller reads the date the long way, for the message
    }
}

void ListingDates::workOutAll() {
    // A day past these is no date in any year: marked so without reading
    // it, which fails by an exception each.
    static constexpr int kLongest[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 0; m < 12; ++m)
        for (int d = 1; d <= 31; ++d) {
            if (d > kLongest[m]) {
                m_entries[m][d].state = -1;
                continue;
            }
            const char day[2] = {char('0' + d / 10), char('0' + d % 10)};
            text(QLatin1StringView(kMonthNames[m], 3), QLatin1StringView(day, 2));
        }
}

ListingDateScope::ListingDateScope() : ListingDateScope(tListingDay.depth == 0 ? Now().date() : QDate()) {}

ListingDateScope::ListingDateScope(QDate day) {
    if (tListingDay.depth == 0)
        tListingDay.day = day;
    ++tListingDay.depth;
}

QDate ListingDateScope::day() {
    return today();
}

ListingDateScope::~ListingDateScope() {
    --tListingDay.depth;
}

} // namespace tb
