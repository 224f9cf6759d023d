#pragma once
// The text rules of a LIST reply that the line parser (listparser.cpp), the
// listing's dates (listing.cpp) and the control's listing paths
// (ftpscontrollisting.cpp) share: digits and DOS dates, the month names,
// the line end, the "total" line, and the cutting of the data into the
// lines that may be entries. Inline, as they run for every line of a
// listing.

#include "core/listparser.h"

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

#include <array>
#include <cstring>

namespace tb {
namespace listingtext {

// The value of one character of a line, bytes taken as unsigned.
constexpr quint32 unitOf(char c) {
    return quint8(c);
}
constexpr quint32 unitOf(quint8 c) {
    return c;
}
constexpr quint32 unitOf(char16_t c) {
    return c;
}
constexpr quint32 unitOf(QChar c) {
    return c.unicode();
}

// ---- digits and DOS dates

template <typename Char> constexpr bool isDigit(Char c) {
    return unitOf(c) >= '0' && unitOf(c) <= '9';
}

// "12-14-26" or "12-14-2026" ('/' accepted as separator too).
template <typename View> bool isDosDate(View s) {
    if (s.size() != 8 && s.size() != 10)
        return false;
    for (decltype(s.size()) i = 0; i < s.size(); ++i) {
        const bool separator = i == 2 || i == 5;
        if (separator ? (unitOf(s[i]) != '-' && unitOf(s[i]) != '/') : !isDigit(s[i]))
            return false;
    }
    return true;
}

// ---- the month names

// The months as a listing names them (in any case), January first.
inline constexpr char kMonthNames[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};

// Three characters as one number, the low byte of each with bit 5 set: a
// character below 0x80 gives a month name's letter exactly when it is that
// letter in either case. A byte from 0x80 on never does (bit 7 stays); of a
// wider character only the low byte counts, so monthIndex rules those out.
template <typename Char> constexpr quint32 monthKey(const Char* s) {
    const auto low = [](Char c) { return quint32(quint8(unitOf(c)) | 0x20); };
    return low(s[0]) << 16 | low(s[1]) << 8 | low(s[2]);
}

// Where a month's key lies in a table of 32: each month's on a slot of its own.
constexpr int monthSlot(quint32 key) {
    return int((key * 2590u) >> 20) & 31;
}

// The month (0 for January) on each slot; -1 on the others.
inline constexpr std::array<qint8, 32> kMonthBySlot = [] {
    std::array<qint8, 32> table{};
    for (qint8& m : table)
        m = -1;
    for (int m = 0; m < 12; ++m)
        table[size_t(monthSlot(monthKey(kMonthNames[m])))] = qint8(m);
    return table;
}();
static_assert(
    [] {
        int months = 0;
        for (qint8 m : kMonthBySlot)
            months += m >= 0;
        return months == 12;
    }(),
    "two months share a slot");

// The key of the month on each slot; 0 (no key: each of its bytes has bit 5
// set) on the others.
inline constexpr std::array<quint32, 32> kMonthKeyBySlot = [] {
    std::array<quint32, 32> table{};
    for (size_t slot = 0; slot < table.size(); ++slot)
        table[slot] = kMonthBySlot[slot] >= 0 ? monthKey(kMonthNames[kMonthBySlot[slot]]) : 0;
    return table;
}();

// The month (0 for January) whose name the three characters at s are, in
// any case; -1 when they are none. Read without a branch on which month:
// the month differs from line to line, and a search would guess wrong.
template <typename Char> inline int monthIndex(const Char* s) {
    const quint32 key = monthKey(s);
    const int slot = monthSlot(key);
    const bool ascii = (unitOf(s[0]) | unitOf(s[1]) | unitOf(s[2])) < 0x80;
    return kMonthKeyBySlot[size_t(slot)] == key && ascii ? kMonthBySlot[size_t(slot)] : -1;
}

// ---- lines

// Only views: a QString given to these as a template argument would be
// copied, and a view of the copy would outlive it.
namespace detail {

template <typename View> View withoutLineEnd(View line) {
    while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.chop(1);
    return line;
}

template <typename View> bool isTotalLine(View line) {
    // Nearly every line starts with another letter: that is seen first.
    if (line.size() < 6 || (unitOf(line[0]) | 0x20) != 't')
        return false;
    for (int i = 1; i < 5; ++i)
        if ((unitOf(line[i]) | 0x20) != quint32("total"[i]))
            return false;
    return unitOf(line[5]) == ' ';
}

} // namespace detail

// A line without the CRs and LFs that end it; a view of the same text.
inline QStringView withoutLineEnd(QStringView line) {
    return detail::withoutLineEnd(line);
}
inline QByteArrayView withoutLineEnd(QByteArrayView line) {
    return detail::withoutLineEnd(line);
}

// Whether a line is the "total 123" line that heads a Unix listing, in any
// case: it is not an entry.
inline bool isTotalLine(QStringView line) {
    return detail::isTotalLine(line);
}
inline bool isTotalLine(QByteArrayView line) {
    return detail::isTotalLine(line);
}

// White space as QByteArrayView::trimmed() has it.
constexpr bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What of a line of listing data (without its LF) may be an entry: the line
// without its line end; empty when it is longer than kLongestListingLine
// or blank (nothing or white space only).
inline QByteArrayView entryText(QByteArrayView line) {
    if (line.size() > kLongestListingLine)
        return {};
    line = withoutLineEnd(line);
    // Only a line that starts with white space can be all of it.
    if (!line.isEmpty() && isWhite(line.front()) && line.trimmed().isEmpty())
        return {};
    return line;
}

// Calls take(line) for each line of data, in order, without its LF; the last
// one may lack its LF (data that ends in one has no line after it).
template <typename Take> inline void forEachLine(QByteArrayView data, Take&& take) {
    const char* p = data.data();
    const char* const end = p + data.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        take(QByteArrayView(p, lineEnd - p));
        p = nl ? nl + 1 : end;
    }
}

// Calls take(text) with the entryText of each line of data that has one.
template <typename Take> inline void forEachEntryText(QByteArrayView data, Take&& take) {
    forEachLine(data, [&take](QByteArrayView line) {
        const QByteArrayView text = entryText(line);
        if (!text.isEmpty())
            take(text);
    });
}

} // namespace listingtext
} // namespace tb
