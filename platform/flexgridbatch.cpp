// Rows added in one step: appendRow, and the RowBatch that a listing's
// threads fill with rows already laid out as the grid stores them (with what
// a fit needs of them), which appendRows then takes as they are. Relies on
// the slabs and cell blocks of flexgridcells_p.h and the fit's row reading of
// flexgridfit_p.h.

#include "platform/flexgrid_p.h"

#include <QScopeGuard>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace tb {

namespace {

// Copies n bytes and returns them ORed together (a byte above 0x7F in it
// means one is not ASCII), a word at a time: a row's cells are short. With
// Estimate, also adds up the advances of the n bytes in *sum, as
// AsciiAdvances::estimate does for ASCII text (for other text the sum means
// nothing), from the words it copies: each character is looked up once,
// and texts of any length take a few steps of one kind. Bytes a word holds
// twice (the last word overlaps the one before) are looked up as 0x80,
// whose advance is 0.
template <bool Estimate>
inline quint64 copyAndScan(char* out, const char* in, size_t n, const quint32* advance, quint64* sum) {
    constexpr quint64 kTops = Q_UINT64_C(0x8080808080808080);
    const auto add8 = [advance](quint64 w) {
        quint64 a = 0, b = 0;
        for (int k = 0; k < 8; k += 2) {
            a += advance[(w >> (8 * k)) & 0xFF];
            b += advance[(w >> (8 * k + 8)) & 0xFF];
        }
        return a + b;
    };
    quint64 bits = 0, total = 0;
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            quint64 word;
            std::memcpy(&word, in + i, 8);
            std::memcpy(out + i, &word, 8);
            bits |= word;
            if constexpr (Estimate)
                total += add8(word);
        }
        if (i < n) { // the last 8, again in part: its first 8 - n % 8 bytes were counted
            quint64 word;
            std::memcpy(&word, in + n - 8, 8);
            std::memcpy(out + n - 8, &word, 8);
            bits |= word;
            if constexpr (Estimate)
                total += add8(qFromLittleEndian(word) | (kTops >> (8 * (n % 8))));
        }
    } else if (n >= 4) {
        quint32 head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + n - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
        bits = head | tail;
        if constexpr (Estimate) {
            // The tail's first 8 - n bytes are the head's last.
            const quint32 counted = quint32(kTops) >> (8 * (n - 4));
            total = add8(quint64(qFromLittleEndian(head)) | quint64(qFromLittleEndian(tail) | counted) << 32);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            out[i] = in[i];
            bits |= quint8(in[i]);
            if constexpr (Estimate)
                total += advance[uchar(in[i])];
        }
    }
    if constexpr (Estimate)
        *sum = total;
    return bits;
}

inline quint64 copyAndOr(char* out, const char* in, size_t n) {
    return copyAndScan<false>(out, in, n, nullptr, nullptr);
}

inline quint64 copyAndEstimate(char* out, const char* in, size_t n, const quint32* advance, quint64* sum) {
    return copyAndScan<true>(out, in, n, advance, sum);
}

// A new block of count 8-bit cells of chars characters in all, from an
// arena, with their attributes in place; the texts and their ends are the
// caller's to write. start is null when the block is too large for a slab.
struct NarrowBlock {
    template <typename Arena> NarrowBlock(Arena& arena, int count, size_t chars, const quint16* attr) {
        bytes = sizeof(quint32) * (1 + size_t(count)) + sizeof(quint16) * size_t(count) + chars;
        start = arena.allocate(kCellsHeader + bytes);
        if (!start)
            return;
        block = reinterpret_cast<quint32*>(start + kCellsHeader);
        block[0] = quint32(count) | kNarrow;
        ends = block + 1;
        auto* attrs = reinterpret_cast<quint16*>(ends + count);
        text = reinterpret_cast<char*>(attrs + count);
        // Element by element, not by memcpy: on an Intel Xeon, memcpy of
        // these few bytes, stored one at a time just before, stalled on its
        // loads for 120 ns a row, 40% of a listing row's work. The loop does not.
        for (int i = 0; i < count; ++i)
            attrs[i] = attr[i];
    }
    size_t bytes = 0; // without the header
    char* start = nullptr;
    quint32* block = nullptr;
    quint32* ends = nullptr;
    char* text = nullptr;
};

// The block of an appended row's cells. Rows of 8-bit ASCII text (a listing's
// rows) are copied as they are, looked at once on the way.
template <typename Arena>
quint32* appendedCells(int count, const FlexGrid::NewCell* cell, const quint16* attr, Arena& arena) {
    auto general = [&] {
        return buildCells(
            count, [&](int i) { return cell[i].text; }, [&](int i) { return attr[i]; }, &arena);
    };
    size_t chars = 0;
    for (int i = 0; i < count; ++i) {
        const QAnyStringView text = cell[i].text;
        if (text.size() != 0 && !text.visit([](auto v) { return std::is_same_v<decltype(v), QLatin1StringView>; }))
            return general();
        chars += size_t(text.size());
    }
    while (count > 0 && cell[count - 1].text.size() == 0 && attr[count - 1] == 0)
        --count;
    if (count == 0)
        return nullptr;
    const NarrowBlock b(arena, count, chars, attr);
    if (!b.start) // too large for a slab
        return general();
    quint64 bits = 0;
    quint32 pos = 0;
    for (int i = 0; i < count; ++i) {
        const size_t n = size_t(cell[i].text.size());
        bits |= copyAndOr(b.text + pos, static_cast<const char*>(cell[i].text.data()), n);
        pos += quint32(n);
        b.ends[i] = pos;
    }
    if (bits & Q_UINT64_C(0x8080808080808080)) { // Latin-1 beyond ASCII: kept as UTF-16
        arena.giveBack(b.start, kCellsHeader + b.bytes);
        return general();
    }
    return b.block;
}

// The attributes of new cells; pictureOf gives a picture's number (0: none).
class NewAttrs {
public:
    template <typename PictureOf> NewAttrs(const FlexGrid::NewCell* cell, int count, PictureOf pictureOf) {
        if (count > int(std::size(m_small))) {
            m_more.resize(size_t(count));
            m_attrs = m_more.data();
        }
        for (int i = 0; i < count; ++i) {
            const FlexGrid::NewCell& c = cell[i];
            const int picture = c.picture ? pictureOf(*c.picture) : 0;
            m_attrs[i] = quint16((c.alignment ? quint16(*c.alignment + 1) : 0) | (c.bold ? kBold : 0) |
                                 (picture << kPictureShift));
        }
    }
    NewAttrs(const NewAttrs&) = delete;
    NewAttrs& operator=(const NewAttrs&) = delete;
    const quint16* data() const { return m_attrs; }

private:
    quint16 m_small[64];
    std::vector<quint16> m_more;
    quint16* m_attrs = m_small;
};

// Bytes of a block of cells, its header not included.
size_t blockBytes(const quint32* block) {
    const CellsView cells(block);
    const size_t chars = cells.count ? cells.ends[cells.count - 1] : 0;
    return sizeof(quint32) * (1 + size_t(cells.count)) + sizeof(quint16) * size_t(cells.count) +
           (cells.narrow ? 1 : sizeof(char16_t)) * chars;
}

// The slabs of every RowBatch that no row uses any more, for the next batches
// (on any thread): made once, never freed, so a batch or a row may go at any
// time, the end of the program included.
SlabPool& batchPool() {
    static SlabPool* const pool = new SlabPool;
    return *pool;
}

// Where a RowBatch lays out its rows' cells: slabs (from the batches' pool)
// that the batch holds while it is filled. A grid that takes the batch's rows
// takes their blocks as they are, counted as users of their slab, so a slab
// goes back to the pool once neither the batch nor any row uses it.
// Slabs change hands between threads only through the batch's owner: taken
// here on the thread that fills the batch, counted and given back on the grid's.
class BatchArena {
public:
    static constexpr size_t kSlabSize = 128 * 1024;

    BatchArena() = default;
    BatchArena(const BatchArena&) = delete;
    BatchArena& operator=(const BatchArena&) = delete;
    ~BatchArena() { restart(); }

    // Room for a block of cells (its header included), or null when a block
    // that large gets an allocation of its own.
    char* allocate(size_t bytes) {
        bytes = (bytes + alignof(Slab*) - 1) & ~(alignof(Slab*) - 1);
        if (bytes > kLargestBlock)
            return nullptr;
        if (m_held.empty() || m_held.back()->size - m_held.back()->used < bytes) {
            if (m_held.size() == m_held.capacity())
                m_held.reserve(std::max<size_t>(8, 2 * m_held.capacity()));
            Slab* slab = batchPool().take(kSlabSize - sizeof(Slab));
            if (!slab) {
                slab = newSlab(kSlabSize);
                slab->pool = &batchPool();
                // One call maps the slab's pages, not a fault per 4 KB.
                prefaultPages(slab->data(), slab->size);
                slab->mapped = slab->size;
            }
            m_held.push_back(slab);
        }
        Slab* slab = m_held.back();
        char* out = slab->data() + slab->used;
        slab->used += bytes;
        std::memcpy(out, &slab, sizeof slab);
        return out;
    }
    // Takes back the room allocate() gave last.
    void giveBack(char* room, size_t bytes) {
        bytes = (bytes + alignof(Slab*) - 1) & ~(alignof(Slab*) - 1);
        if (!m_held.empty() && room + bytes == m_held.back()->data() + m_held.back()->used)
            m_held.back()->used -= bytes;
    }
    // Lets go of every slab: they stay with the rows a grid took from them.
    void restart() {
        for (Slab* slab : m_held)
            releaseSlab(slab);
        m_held.clear();
    }

private:
    std::vector<Slab*> m_held; // each counts the batch as one user
};

} // namespace

int FlexGrid::appendRow(std::initializer_list<NewCell> cells) {
    FlexGridModel& m = *m_model;
    const int count = std::min(int(cells.size()), cols());
    const NewCell* cell = cells.begin();
    const NewAttrs attrs(cell, count, [&m](const QIcon& icon) {
        int picture = 0;
        return m.pictureNumber(icon, &picture) ? picture : 0;
    });
    Row row;
    row.cells.reset(appendedCells(count, cell, attrs.data(), m.appendArena));
    m.rows.push_back(std::move(row));
    if (m_row < 0) {
        m_row = m_rowSel = 0;
        changed(DirtyCurrent);
    }
    changed(DirtyRows);
    return rows() - 1;
}

// A row of a batch: its cells laid out as a grid keeps them, but with
// batch-local picture numbers (slots) in the attributes.
struct FlexGrid::RowBatch::Data {
    struct Entry {
        quint32* cells = nullptr; // null: no cells
        Slab* slab = nullptr;     // where cells lie; null: a block of its own
        quint32 bytes = 0;        // of the block
        quint32 count = 0;        // of its cells
        bool pictures = false;    // some cell has one
        bool taken = false;       // a grid took the block
    };
    ~Data() { dropRows(); }
    // Frees the blocks of their own that no grid took.
    void dropRows() {
        for (Entry& entry : rows)
            if (entry.cells && !entry.slab && !entry.taken)
                CellsDeleter()(entry.cells);
        rows.clear();
    }
    BatchArena arena;
    std::vector<Entry> rows;
    // What a grid's fit needs of the rows, by fitRule (null: nothing), a
    // part at a time: part i holds rows [parts[i].begin, parts[i + 1].begin)
    // (the last one up to the end), its columns' fits partFits[i * cols ..]
    // and its texts to measure partExact[parts[i].exact .. parts[i + 1].exact).
    struct Part {
        int begin = 0;
        size_t exact = 0;
    };
    std::shared_ptr<const FitRule::Data> fitRule;
    std::vector<Part> parts;
    std::vector<ColumnFit> partFits;
    std::vector<FitExact> partExact;
    bool partEnded = false; // the next row starts a part

    void forgetFacts() {
        parts.clear();
        partFits.clear();
        partExact.clear();
        partEnded = false;
    }
    // A row of cells whose attributes are worked out, with their pictures
    // (whether any cell has one).
    void addRow(int count, const NewCell* cell, const quint16* attr, bool pictures) {
        // Room for the entry first, so that the block is never left without one.
        reserveRow();
        quint32* block = appendedCells(count, cell, attr, arena);
        Entry entry;
        if (block) {
            std::memcpy(&entry.slab, reinterpret_cast<char*>(block) - kCellsHeader, sizeof entry.slab);
            entry.cells = block;
            entry.bytes = quint32(blockBytes(block));
            entry.count = CellsView(block).count;
            entry.pictures = pictures;
        }
        rows.push_back(entry);
        if (fitRule) {
            try {
                fitLastRow();
            } catch (...) {
                lostFacts();
                throw;
            }
        }
    }
    void reserveRow() {
        if (rows.size() == rows.capacity())
            rows.reserve(std::max<size_t>(256, 2 * rows.capacity()));
    }
    // Facts that miss a row would make a grid's fit too narrow.
    void lostFacts() {
        fitRule.reset();
        forgetFacts();
    }

    // The most cells of a row addLean takes.
    static constexpr int kLeanCells = 16;
    // addRow for a row of Latin-1 texts, when they are ASCII and the block
    // fits in a slab: the block is laid out, and its facts worked out, in
    // one pass over the texts, as addRow and fitLastRow would. False, with
    // nothing added, for any other row.
    bool addLean(int count, const QLatin1StringView* text, const quint16* attr, bool pictures) {
        while (count > 0 && text[count - 1].isEmpty() && attr[count - 1] == 0)
            --count;
        if (count == 0 || count > kLeanCells)
            return false;
        size_t chars = 0;
        for (int i = 0; i < count; ++i)
            chars += size_t(text[i].size());
        reserveRow();
        const NarrowBlock b(arena, count, chars, attr);
        if (!b.start)
            return false;
        char* const start = b.start;
        const size_t bytes = b.bytes;
        quint32* const block = b.block;
        quint32* const ends = b.ends;
        char* const out = b.text;
        // Each text is estimated as it is copied, as fitRow would estimate
        // it in the block: the estimates are offered once the row is known
        // to be ASCII. A part this row starts has no floor yet.
        constexpr quint32 kNone = ~quint32(0); // nothing to offer
        quint32 estimate[kLeanCells];
        const FitBasis* basis = fitRule.get();
        const int fitted = basis ? std::min(count, basis->cols()) : 0;
        const ColumnFit* fits = basis && !parts.empty() && !partEnded
                                    ? partFits.data() + (parts.size() - 1) * size_t(basis->cols())
                                    : nullptr;
        quint64 bits = 0;
        quint32 pos = 0;
        for (int i = 0; i < count; ++i) {
            const char* in = text[i].data();
            const size_t n = size_t(text[i].size());
            const AsciiAdvances* adv = nullptr;
            if (i < fitted) {
                estimate[i] = kNone;
                if (n != 0 && basis->shown[size_t(i)]) {
                    adv = &basis->advances[attr[i] & kBold ? 1 : 0];
                    if (fits && fits[i].topCount == kFitCandidates && quint64(n) * adv->widest <= fits[i].floor)
                        adv = nullptr; // ranks below every candidate, unread
                }
            }
            if (adv) {
                quint64 sum;
                bits |= copyAndEstimate(out + pos, in, n, adv->advance, &sum);
                estimate[i] = sum >= AsciiAdvances::kUnmeasured ? AsciiAdvances::kUnmeasured : quint32(sum);
            } else {
                bits |= copyAndOr(out + pos, in, n);
            }
            pos += quint32(n);
            ends[i] = pos;
        }
        if (bits & Q_UINT64_C(0x8080808080808080)) { // Latin-1 beyond ASCII: kept as UTF-16
            arena.giveBack(start, kCellsHeader + bytes);
            return false;
        }
        Entry entry;
        std::memcpy(&entry.slab, start, sizeof entry.slab);
        entry.cells = block;
        entry.bytes = quint32(bytes);
        entry.count = quint32(count);
        entry.pictures = pictures;
        rows.push_back(entry);
        if (!basis)
            return true;
        try {
            const size_t cols = size_t(basis->cols());
            if (parts.empty() || partEnded) {
                partFits.resize(partFits.size() + cols);
                parts.push_back({int(rows.size()) - 1, partExact.size()});
                partEnded = false;
            }
            ColumnFit* fit = partFits.data() + (parts.size() - 1) * cols;
            const int row = int(rows.size()) - 1;
            for (int c = 0; c < fitted; ++c) {
                const quint32 e = estimate[c];
                if (e == kNone)
                    continue;
                const int f = attr[c] & kBold ? 1 : 0;
                if (e >= AsciiAdvances::kUnmeasured)
                    partExact.push_back({row, c, f});
                else if (fit[c].topCount < kFitCandidates || e > fit[c].floor)
                    fit[c].offer({e, row, f});
            }
        } catch (...) {
            lostFacts();
            throw;
        }
        return true;
    }
    // Adds the facts of the last row added.
    void fitLastRow() {
        const size_t cols = size_t(fitRule->cols());
        if (parts.empty() || partEnded) {
            partFits.resize(partFits.size() + cols);
            parts.push_back({int(rows.size()) - 1, partExact.size()});
            partEnded = false;
        }
        fitRow(*fitRule, CellsView(rows.back().cells), int(rows.size()) - 1, false,
               partFits.data() + (parts.size() - 1) * cols, partExact);
    }
    // Slot i + 1 is pictures[i]; a listing has two or three, so they are
    // told apart by looking through them.
    std::vector<const QIcon*> pictures;

    int slot(const QIcon& picture) {
        // A picture met before is not asked again whether it is null.
        const auto it = std::find(pictures.begin(), pictures.end(), &picture);
        if (it != pictures.end())
            return int(it - pictures.begin()) + 1;
        if (picture.isNull())
            return 0;
        if (pictures.size() >= size_t(kMaxPictures)) {
            qWarning("FlexGrid: more than %d different pictures; picture not set", kMaxPictures);
            return 0;
        }
        pictures.push_back(&picture);
        return int(pictures.size());
    }
};

FlexGrid::RowBatch::RowBatch() noexcept = default;
FlexGrid::RowBatch::~RowBatch() = default;
FlexGrid::RowBatch::RowBatch(RowBatch&& other) noexcept = default;
FlexGrid::RowBatch& FlexGrid::RowBatch::operator=(RowBatch&& other) noexcept = default;

void FlexGrid::RowBatch::add(std::initializer_list<NewCell> cells) {
    if (!d)
        d = std::make_unique<Data>();
    const int count = int(cells.size());
    bool pictures = false;
    const NewAttrs attrs(cells.begin(), count, [&](const QIcon& icon) {
        const int slot = d->slot(icon);
        pictures = pictures || slot;
        return slot;
    });
    d->addRow(count, cells.begin(), attrs.data(), pictures);
}

FlexGrid::RowBatch::Formats FlexGrid::RowBatch::formats(std::initializer_list<NewCell> cells) {
    if (!d)
        d = std::make_unique<Data>();
    const int count = int(cells.size());
    Formats out;
    const NewAttrs attrs(cells.begin(), count, [&](const QIcon& icon) {
        const int slot = d->slot(icon);
        out.pictures = out.pictures || slot;
        return slot;
    });
    out.attrs.append(attrs.data(), count);
    return out;
}

void FlexGrid::RowBatch::addLatin1(const Formats& formats, std::initializer_list<QLatin1StringView> texts) {
    if (!d)
        d = std::make_unique<Data>();
    const int count = int(std::max(qsizetype(texts.size()), formats.attrs.size()));
    // As many texts as formats (a listing's rows) are taken where they lie.
    if (qsizetype(texts.size()) == formats.attrs.size() &&
        d->addLean(count, texts.begin(), formats.attrs.data(), formats.pictures))
        return;
    // Text beyond ASCII, a row too long for a slab, one with no cells, or
    // cells without a text or a format: as add() lays it out.
    QVarLengthArray<NewCell, 16> cells(count);
    QVarLengthArray<quint16, 16> attr(count, 0);
    for (int i = 0; i < count; ++i) {
        if (i < int(texts.size()))
            cells[i].text = texts.begin()[i];
        if (i < formats.attrs.size())
            attr[i] = formats.attrs[i];
    }
    d->addRow(count, cells.data(), attr.data(), formats.pictures);
}

void FlexGrid::RowBatch::setFitRule(const FitRule& rule) {
    if (!d)
        d = std::make_unique<Data>();
    if (!d->rows.empty())
        return;
    d->fitRule = rule.d;
    d->forgetFacts();
}

void FlexGrid::RowBatch::endPart() {
    if (d)
        d->partEnded = true;
}

void FlexGrid::RowBatch::seedPictures(std::initializer_list<const QIcon*> pictures) {
    if (!d)
        d = std::make_unique<Data>();
    if (!d->pictures.empty())
        return;
    for (const QIcon* picture : pictures)
        d->pictures.push_back(picture);
}

bool FlexGrid::RowBatch::sameAs(const RowBatch& other) const {
    if (size() != other.size())
        return false;
    if (!d || !other.d)
        return true; // no rows, no rule
    const Data& a = *d;
    const Data& b = *other.d;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const Data::Entry& x = a.rows[i];
        const Data::Entry& y = b.rows[i];
        if (!x.cells || !y.cells) {
            if (x.cells || y.cells)
                return false;
            continue;
        }
        if (x.bytes != y.bytes || x.count != y.count || x.pictures != y.pictures ||
            std::memcmp(x.cells, y.cells, x.bytes) != 0)
            return false;
    }
    if (!a.fitRule != !b.fitRule || (a.fitRule && !(*a.fitRule == *b.fitRule)))
        return false;
    const auto samePart = [](const Data::Part& p, const Data::Part& q) {
        return p.begin == q.begin && p.exact == q.exact;
    };
    const auto sameExact = [](const FitExact& p, const FitExact& q) {
        return p.row == q.row && p.col == q.col && p.font == q.font;
    };
    const auto sameFit = [](const ColumnFit& p, const ColumnFit& q) {
        if (p.topCount != q.topCount || p.floor != q.floor || p.widestEstimate != q.widestEstimate)
            return false;
        for (int i = 0; i < p.topCount; ++i)
            if (p.top[i].estimate != q.top[i].estimate || p.top[i].row != q.top[i].row ||
                p.top[i].font != q.top[i].font)
                return false;
        return true;
    };
    return std::equal(a.parts.begin(), a.parts.end(), b.parts.begin(), b.parts.end(), samePart) &&
           std::equal(a.partExact.begin(), a.partExact.end(), b.partExact.begin(), b.partExact.end(), sameExact) &&
           std::equal(a.partFits.begin(), a.partFits.end(), b.partFits.begin(), b.partFits.end(), sameFit) &&
           a.partEnded == b.partEnded && a.pictures == b.pictures;
}

int FlexGrid::RowBatch::size() const {
    return d ? int(d->rows.size()) : 0;
}

void FlexGrid::RowBatch::clear() {
    if (!d)
        return;
    d->dropRows();
    d->pictures.clear();
    d->arena.restart();
    d->forgetFacts();
}

int FlexGrid::appendRows(const RowBatch& batch, int from, int to) {
    const int size = batch.size();
    if (to < 0 || to > size)
        to = size;
    from = std::max(from, 0);
    if (from >= to)
        return -1;
    FlexGridModel& m = *m_model;
    RowBatch::Data& b = *batch.d;
    const int columns = cols();
    // The grid's numbers of the batch's pictures, in the order of their
    // slots. When each slot is its number (as a grid numbers the pictures
    // of its first batch), the blocks are taken unchanged; a picture the
    // grid refuses (too many) is none.
    QVarLengthArray<int, 8> numbers(qsizetype(b.pictures.size()) + 1, 0);
    bool sameNumbers = true;
    bool refused = false;
    for (qsizetype slot = 1; slot < numbers.size(); ++slot) {
        if (!m.pictureNumber(*b.pictures[size_t(slot - 1)], &numbers[slot]))
            refused = true;
        sameNumbers = sameNumbers && numbers[slot] == slot;
    }
    auto gridAttr = [&](quint16 attr) {
        return quint16((attr & ~kPictureMask) | (numbers[attr >> kPictureShift] << kPictureShift));
    };
    // The table grows once (and still by doubling when rows come a batch
    // at a time).
    const size_t wanted = m.rows.size() + size_t(to - from);
    if (wanted > m.rows.capacity())
        m.rows.reserve(std::max(wanted, 2 * m.rows.capacity()));
    const int before = rows();
    const auto tell = qScopeGuard([&] {
        if (rows() == before)
            return;
        if (m_row < 0) {
            m_row = m_rowSel = 0;
            changed(DirtyCurrent);
        }
        changed(DirtyRows);
    });
    for (int i = from; i < to; ++i) {
        RowBatch::Data::Entry& entry = b.rows[size_t(i)];
        Row row;
        if (!entry.cells) {
            // no cells
        } else if (!entry.taken && int(entry.count) <= columns && (!entry.pictures || (sameNumbers && !refused))) {
            // The block becomes the row's as it is, a user of its slab.
            entry.taken = true;
            if (entry.slab)
                ++entry.slab->users;
            row.cells.reset(entry.cells);
        } else {
            // Cells beyond the last column, pictures the grid numbers
            // otherwise, or a row added before: laid out again as appendRow
            // would.
            const CellsView cells(entry.cells);
            row.cells.reset(buildCells(
                std::min(int(cells.count), columns), [&](int c) { return cells.cell(c).any(); },
                [&](int c) { return gridAttr(cells.attrs[c]); }, &m.appendArena));
        }
        m.rows.push_back(std::move(row));
    }
    extendFit(b, from, to, before);
    return rows() - 1;
}

void FlexGrid::extendFit(const RowBatch::Data& b, int from, int to, int at) {
    // The rows before that the running fit does not know are read here when
    // they are few (the header rows, a ".." row); else the next fit reads
    // every row from there on.
    constexpr int kCatchUpRows = 1024;
    FlexGridModel& m = *m_model;
    if (!b.fitRule || b.parts.empty())
        return;
    const std::shared_ptr<const FitRule::Data>& rule = m.currentFitRule();
    if (b.fitRule != rule && !(*b.fitRule == *rule))
        return;
    FlexGridModel::RunningFit& fit = m.runningFit(rule);
    if (at - fit.covered > kCatchUpRows)
        return;
    // A row offered twice could take two places among its column's widest.
    auto forget = qScopeGuard([&m] { m.forgetFit(); });
    std::vector<FitExact> exact;
    m.fitRows(fit.covered, at, fit.columns.data(), exact);
    // Whole parts of the batch bring their facts; rows of a part the range
    // cuts are read here, in row order, as the floor test asks.
    const int shift = at - from;
    const size_t cols = size_t(rule->cols());
    size_t part = size_t(std::upper_bound(b.parts.begin(), b.parts.end(), from,
                                          [](int row, const RowBatch::Data::Part& p) { return row < p.begin; }) -
                         b.parts.begin() - 1);
    for (int row = from; row < to; ++part) {
        const int begin = b.parts[part].begin;
        const bool last = part + 1 == b.parts.size();
        const int end = last ? int(b.rows.size()) : b.parts[part + 1].begin;
        const int stop = std::min(end, to);
        if (row == begin && stop == end) {
            for (size_t c = 0; c < cols; ++c)
                fit.columns[c].merge(b.partFits[part * cols + c], shift);
            const size_t exactEnd = last ? b.partExact.size() : b.parts[part + 1].exact;
            for (size_t i = b.parts[part].exact; i < exactEnd; ++i) {
                const FitExact& e = b.partExact[i];
                exact.push_back({e.row + shift, e.col, e.font});
            }
        } else {
            m.fitRows(row + shift, stop + shift, fit.columns.data(), exact);
        }
        row = stop;
    }
    m.measureExact(exact);
    fit.covered = rows();
    forget.dismiss();
}

} // namespace tb
