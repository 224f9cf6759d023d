#pragma once
// What a fit of columns to their texts knows of rows, for the grid's own
// files: the advances of a font's ASCII characters, the widest few estimates
// of a column's texts, and the reading of one row's texts into them (on the
// grid's thread or a listing's). Relies on the cell blocks of flexgridcells_p.h.

#include "platform/flexgridcells_p.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tb::flexgrid {

// The advances of the ASCII characters in one font, for estimates: a text's
// width is close to the sum of its characters' advances (kerning and
// ligatures move it by far less than a character). They are kept in 64ths
// of a pixel, as Qt keeps them: whole numbers add up to the same sums as
// pixels would, with no float's rounding and no waiting for each addition.
struct AsciiAdvances {
    // Of the ASCII characters; 0 for the bytes from 0x80 on, which
    // copyAndEstimate puts in place of characters it has counted already.
    quint32 advance[256] = {};
    quint32 widest = 0; // the widest advance
    explicit AsciiAdvances(const QFont& font) {
        const QFontMetricsF metrics(font);
        quint32 most = 0;
        for (int c = 0; c < 128; ++c) {
            // Control characters (tabs) are measured exactly instead.
            if (c < 0x20 || c == 0x7F) {
                advance[c] = kUnmeasured;
                continue;
            }
            advance[c] = quint32(std::max(0LL, qRound64(metrics.horizontalAdvance(QChar(c)) * 64)));
            most = std::max(most, advance[c]);
        }
        widest = most;
    }
    static constexpr quint32 kUnmeasured = 1u << 30;
    // The estimate of ASCII text, in the advances' units; kUnmeasured when
    // it holds a control character (or is too long to add up).
    template <typename Char> quint32 estimate(const Char* p, qsizetype n) const {
        quint64 even = 0, odd = 0;
        qsizetype i = 0;
        for (; i + 1 < n; i += 2) {
            even += advance[uchar(p[i]) & 0x7F];
            odd += advance[uchar(p[i + 1]) & 0x7F];
        }
        if (i < n)
            even += advance[uchar(p[i]) & 0x7F];
        const quint64 sum = even + odd;
        return sum >= kUnmeasured ? kUnmeasured : quint32(sum);
    }
};

inline QFont boldOf(QFont font) {
    font.setBold(true);
    return font;
}

// What texts are estimated by: the advances of a grid's font and of the same
// in bold, and which columns are shown (a hidden column is not fitted).
// Facts worked out by equal bases are the same.
struct FitBasis {
    AsciiAdvances advances[2];
    std::vector<quint8> shown; // per column: 1 when shown

    FitBasis(const QFont& font, std::vector<quint8> shownColumns)
        : advances{AsciiAdvances(font), AsciiAdvances(boldOf(font))}, shown(std::move(shownColumns)) {}
    int cols() const { return int(shown.size()); }
    bool operator==(const FitBasis& other) const {
        return shown == other.shown && std::memcmp(advances, other.advances, sizeof advances) == 0;
    }
};

// The texts of a column whose estimates are the widest few are measured
// exactly (and the column is never narrower than its widest estimate).
constexpr int kFitCandidates = 8;

// A text whose estimate may be among its column's widest; font 1 is the bold one.
struct FitCandidate {
    quint32 estimate; // in 64ths of a pixel
    int row;
    int font;
};

// Whether a ranks below b: narrower, or as wide and in a later row. Ranks
// never tie, so a column's widest few are the same texts however its rows
// were read: in one pass, in parts on several threads, or batch by batch.
inline bool ranksBelow(const FitCandidate& a, const FitCandidate& b) {
    return a.estimate < b.estimate || (a.estimate == b.estimate && a.row > b.row);
}

// What is known of one column's texts in some rows: the widest few
// estimates and the widest estimate.
struct ColumnFit {
    FitCandidate top[kFitCandidates];
    int topCount = 0;
    quint32 floor = 0; // with top full, a text of a later row estimated at or below this cannot enter
    quint32 widestEstimate = 0;

    void offer(const FitCandidate& candidate) {
        if (topCount == kFitCandidates && candidate.estimate < floor)
            return; // (no wider than widestEstimate either)
        widestEstimate = std::max(widestEstimate, candidate.estimate);
        if (topCount < kFitCandidates) {
            top[topCount++] = candidate;
        } else {
            FitCandidate* lowest = std::min_element(top, top + topCount, ranksBelow);
            if (!ranksBelow(*lowest, candidate))
                return;
            *lowest = candidate;
        }
        if (topCount == kFitCandidates)
            floor = std::min_element(top, top + topCount, ranksBelow)->estimate;
    }
    // Adds what other knows of other rows, whose numbers there are rowShift less than here.
    void merge(const ColumnFit& other, int rowShift) {
        widestEstimate = std::max(widestEstimate, other.widestEstimate);
        for (int i = 0; i < other.topCount; ++i)
            offer({other.top[i].estimate, other.top[i].row + rowShift, other.top[i].font});
    }
};

// A text that is measured exactly, not estimated (beyond ASCII, or with a
// control character); only the grid's thread can measure.
struct FitExact {
    int row, col, font;
};

// Offers the texts of one row (of the basis' columns) to fits, one per
// column, and those that are measured exactly to exact. Every row offered to
// fits before must come earlier: a text no wider than the floor is passed
// over unread, as it ranks below every candidate. fixed: a fixed row, drawn
// bold.
inline void fitRow(const FitBasis& basis, const CellsView& cells, int row, bool fixed, ColumnFit* fits,
                   std::vector<FitExact>& exact) {
    const int last = std::min(int(cells.count), basis.cols());
    for (int c = 0; c < last; ++c) {
        if (!basis.shown[size_t(c)])
            continue;
        const CellText text = cells.cell(c);
        if (text.isEmpty())
            continue;
        ColumnFit& fit = fits[c];
        const int f = fixed || (cells.attr(c) & kBold) ? 1 : 0;
        const AsciiAdvances& adv = basis.advances[f];
        quint32 estimate;
        if (text.narrow) {
            if (fit.topCount == kFitCandidates && quint64(text.size) * adv.widest <= fit.floor)
                continue;
            estimate = adv.estimate(text.narrow, text.size);
        } else if (asciiOnly(text.wide, text.size)) {
            estimate = adv.estimate(text.wide, text.size);
        } else {
            exact.push_back({row, c, f});
            continue;
        }
        if (estimate >= AsciiAdvances::kUnmeasured)
            exact.push_back({row, c, f});
        else if (fit.topCount < kFitCandidates || estimate > fit.floor) // as wide and later: below all
            fit.offer({estimate, row, f});
    }
}

} // namespace tb::flexgrid
