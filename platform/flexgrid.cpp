#include "platform/flexgrid.h"

#include <QAbstractTableModel>
#include <QAnyStringView>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVarLengthArray>
#include <QtEndian>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tb {

namespace {

// Cell attributes, 16 bits per stored cell.
constexpr quint16 kAlignMask = 0x000F; // alignment + 1; 0: the column's
constexpr quint16 kBold = 0x0010;
constexpr int kPictureShift = 5; // picture number; 0: none
constexpr quint16 kPictureMask = quint16(0xFFFF << kPictureShift);
constexpr int kMaxPictures = 0xFFFF >> kPictureShift;

constexpr quint16 kDefaultHeight = 0xFFFF; // a row height nobody has set
constexpr int kMaxHeight = 0xFFFE;

// Shortest time between two updates of the view while changes keep coming.
constexpr qint64 kSyncInterval = 40; // ms

int twipsToPixels(int twips) {
    return (twips + FlexGrid::kTwipsPerPixel / 2) / FlexGrid::kTwipsPerPixel;
}

struct SlabPool;

// Blocks of cells appended a row after another are cut from slabs, one
// allocation for many rows; a slab goes with the last row that uses it (and
// once the grid stops appending to it): back to its grid's pool, or freed.
// Every block of cells is preceded by the slab it lies in, or null for a
// block of its own.
struct Slab {
    SlabPool* pool = nullptr; // where it goes when unused; null: freed
    size_t users = 1;         // live blocks, plus one while it is the grid's open slab
    size_t used = 0;
    size_t size = 0;   // bytes of blocks
    size_t mapped = 0; // bytes of blocks whose pages are known to be there
    size_t unused = 0; // keeps the blocks aligned
    char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(Slab) % alignof(std::max_align_t) == 0);
constexpr size_t kCellsHeader = sizeof(Slab*);
// Slabs grow from the first size to the last while a grid keeps appending;
// a block larger than kLargestBlock gets an allocation of its own.
constexpr size_t kFirstSlab = 64 * 1024;
constexpr size_t kLastSlab = 4 * 1024 * 1024;
constexpr size_t kLargestBlock = 8 * 1024;
constexpr size_t kMapAhead = 256 * 1024;

// The slabs of a grid that no row uses any more, kept for its next rows:
// a folder listed again fills memory whose pages are there already, where
// fresh memory costs a page fault per 4 KB. It keeps at most what a large
// listing uses, and frees the rest.
struct SlabPool {
    static constexpr size_t kMaxBytes = 32 * 1024 * 1024;
    std::mutex mutex; // the pool of batches is shared by threads
    std::vector<Slab*> spare;
    size_t bytes = 0;

    SlabPool() = default;
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() {
        for (Slab* slab : spare)
            std::free(slab);
    }
    // Whether the pool keeps the unused slab (else the caller frees it).
    bool keep(Slab* slab) noexcept {
        const std::lock_guard lock(mutex);
        if (bytes + slab->size > kMaxBytes)
            return false;
        try {
            spare.push_back(slab);
        } catch (...) {
            return false;
        }
        bytes += slab->size;
        return true;
    }
    // The smallest spare slab of at least size bytes of blocks, or null.
    Slab* take(size_t size) noexcept {
        const std::lock_guard lock(mutex);
        auto best = spare.end();
        for (auto it = spare.begin(); it != spare.end(); ++it)
            if ((*it)->size >= size && (best == spare.end() || (*it)->size < (*best)->size))
                best = it;
        if (best == spare.end())
            return nullptr;
        Slab* slab = *best;
        *best = spare.back();
        spare.pop_back();
        bytes -= slab->size;
        slab->users = 1;
        slab->used = 0;
        return slab;
    }
};

void releaseSlab(Slab* slab) noexcept {
    if (slab && --slab->users == 0 && !(slab->pool && slab->pool->keep(slab)))
        std::free(slab);
}

// Gives advice on the whole pages (of unit bytes) inside a range of memory.
void adviseWholePages(void* memory, size_t size, quintptr unit, int advice) {
    const quintptr begin = (quintptr(memory) + unit - 1) & ~(unit - 1);
    const quintptr end = (quintptr(memory) + size) & ~(unit - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), size_t(end - begin), advice);
}

// Asks for the whole huge pages inside a large allocation where the system
// has them: filling it then costs a few page faults instead of one per 4 KB.
void preferHugePages(void* memory, size_t size) {
#ifdef MADV_HUGEPAGE
    adviseWholePages(memory, size, 2 * 1024 * 1024, MADV_HUGEPAGE);
#else
    Q_UNUSED(memory);
    Q_UNUSED(size);
#endif
}

// Maps the whole pages inside a range of fresh memory in one call where the
// system can (Linux 5.14 and later): one call is much cheaper than a page
// fault per 4 KB, above all in a virtual machine. Without it the pages come
// one fault at a time, as before.
void prefaultPages(void* memory, size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    adviseWholePages(memory, size, page, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(memory);
    Q_UNUSED(size);
#endif
}

Slab* newSlab(size_t size) {
    void* memory = std::malloc(size);
    if (!memory)
        throw std::bad_alloc();
    if (size >= kLastSlab)
        preferHugePages(memory, size);
    auto* slab = new (memory) Slab;
    slab->size = size - sizeof(Slab);
    return slab;
}

// Memory of the size of the largest slab or more prefers huge pages (see newSlab):
// the grid's table of rows grows with a large listing.
template <typename T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        void* memory = std::malloc(bytes);
        if (!memory)
            throw std::bad_alloc();
        if (bytes >= kLastSlab)
            preferHugePages(memory, bytes);
        // A table grows by doubling: its rows move in at once and new rows
        // fill the rest.
        if (bytes >= kFirstSlab)
            prefaultPages(memory, bytes);
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    template <typename U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

struct CellsDeleter {
    void operator()(quint32* block) const noexcept {
        char* start = reinterpret_cast<char*>(block) - kCellsHeader;
        Slab* slab;
        std::memcpy(&slab, start, sizeof slab);
        if (slab)
            releaseSlab(slab);
        else
            std::free(start);
    }
};

// Where appended rows take their cells from.
class SlabArena {
public:
    SlabArena() = default;
    SlabArena(const SlabArena&) = delete;
    SlabArena& operator=(const SlabArena&) = delete;
    ~SlabArena() { releaseSlab(m_open); }

    // Room for a block of cells (its header included), or null when a block
    // that large gets an allocation of its own.
    char* allocate(size_t bytes) {
        bytes = (bytes + alignof(Slab*) - 1) & ~(alignof(Slab*) - 1);
        if (bytes > kLargestBlock)
            return nullptr;
        if (!m_open || m_open->size - m_open->used < bytes) {
            const size_t wanted = m_nextSize - sizeof(Slab);
            Slab* slab = m_pool.take(wanted);
            if (!slab) {
                slab = newSlab(m_nextSize);
                slab->pool = &m_pool;
            }
            m_nextSize = std::min(m_nextSize * 2, kLastSlab);
            releaseSlab(m_open);
            m_open = slab;
        }
        char* out = m_open->data() + m_open->used;
        m_open->used += bytes;
        if (m_open->used > m_open->mapped) {
            // The slab's pages are mapped a stretch ahead of the rows, so
            // memory the grid never uses stays unmapped.
            const size_t to = std::min(m_open->size, m_open->used + kMapAhead);
            prefaultPages(m_open->data() + m_open->mapped, to - m_open->mapped);
            m_open->mapped = to;
        }
        ++m_open->users;
        Slab* slab = m_open;
        std::memcpy(out, &slab, sizeof slab);
        return out;
    }
    // Takes back the room allocate() gave last.
    void giveBack(char* room, size_t bytes) {
        bytes = (bytes + alignof(Slab*) - 1) & ~(alignof(Slab*) - 1);
        if (m_open && room + bytes == m_open->data() + m_open->used) {
            m_open->used -= bytes;
            --m_open->users;
        }
    }
    // The next rows start small again.
    void restart() {
        releaseSlab(std::exchange(m_open, nullptr));
        m_nextSize = kFirstSlab;
    }

private:
    // Declared first, so it goes last: rows given back on the way refer to it.
    SlabPool m_pool;
    Slab* m_open = nullptr;
    size_t m_nextSize = kFirstSlab;
};

// The text of one stored cell: ASCII bytes (rows whose every cell is ASCII
// keep their text 8-bit) or UTF-16. A cell that exists has a non-null
// pointer, also when empty; a cell beyond the row's last has none.
struct CellText {
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    qsizetype size = 0;

    bool isEmpty() const { return size == 0; }
    bool isNull() const { return !narrow && !wide; }
    QString toString() const {
        if (narrow)
            return QString::fromLatin1(narrow, size);
        return QStringView(wide, size).toString();
    }
    QAnyStringView any() const {
        if (narrow)
            return QLatin1StringView(narrow, size);
        return QStringView(wide, size);
    }
    char16_t at(qsizetype i) const { return narrow ? char16_t(uchar(narrow[i])) : wide[i]; }
};

bool asciiOnly(const char* p, qsizetype n) {
    quint64 bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        bits |= word;
    }
    for (; n > 0; ++p, --n)
        bits |= quint8(*p);
    return (bits & Q_UINT64_C(0x8080808080808080)) == 0;
}

bool asciiOnly(const char16_t* p, qsizetype n) {
    char16_t bits = 0;
    for (qsizetype i = 0; i < n; ++i)
        bits |= p[i];
    return bits < 0x80;
}

// The cells of one row live in one allocation:
//   quint32 head; quint32 end[count]; quint16 attr[count]; text[];
// head holds count, and kNarrow when the text is ASCII, one byte per
// character (else UTF-16). end[i] is the text offset just past cell i.
// Cells from count on are empty and unformatted; a row without any such cell
// has no allocation at all.
constexpr quint32 kNarrow = 0x80000000u;

struct CellsView {
    quint32 count = 0;
    bool narrow = false;
    const quint32* ends = nullptr;
    const quint16* attrs = nullptr;
    const void* text = nullptr;

    explicit CellsView(const quint32* block) {
        if (!block)
            return;
        count = block[0] & ~kNarrow;
        narrow = block[0] & kNarrow;
        ends = block + 1;
        attrs = reinterpret_cast<const quint16*>(ends + count);
        text = attrs + count;
    }
    CellText cell(int i) const {
        if (i < 0 || quint32(i) >= count)
            return {};
        const quint32 start = i ? ends[i - 1] : 0;
        CellText out;
        out.size = qsizetype(ends[i] - start);
        if (narrow)
            out.narrow = static_cast<const char*>(text) + start;
        else
            out.wide = static_cast<const char16_t*>(text) + start;
        return out;
    }
    quint16 attr(int i) const { return i >= 0 && quint32(i) < count ? attrs[i] : 0; }
};

// A cell's text on its way into a row: whether it is ASCII, and its length
// in UTF-16 units. UTF-8 with other characters is decoded into decoded.
struct CellSource {
    QAnyStringView text;
    QString decoded;
    qsizetype length = 0;
    bool ascii = true;

    void take(QAnyStringView t) {
        text = t;
        t.visit([this](auto v) {
            using View = decltype(v);
            if constexpr (std::is_same_v<View, QStringView>) {
                ascii = asciiOnly(reinterpret_cast<const char16_t*>(v.utf16()), v.size());
                length = v.size();
            } else {
                ascii = asciiOnly(reinterpret_cast<const char*>(v.data()), v.size());
                length = v.size();
                if constexpr (!std::is_same_v<View, QLatin1StringView>) {
                    if (!ascii) { // UTF-8
                        decoded = v.toString();
                        text = decoded;
                        length = decoded.size();
                    }
                }
            }
        });
    }
    void copyNarrow(char* out) const {
        text.visit([out](auto v) {
            if constexpr (std::is_same_v<decltype(v), QStringView>) {
                const char16_t* in = reinterpret_cast<const char16_t*>(v.utf16());
                for (qsizetype i = 0; i < v.size(); ++i)
                    out[i] = char(in[i]);
            } else if (v.size() > 0) {
                std::memcpy(out, v.data(), size_t(v.size()));
            }
        });
    }
    void copyWide(char16_t* out) const {
        text.visit([out](auto v) {
            if constexpr (std::is_same_v<decltype(v), QStringView>) {
                if (v.size() > 0)
                    std::memcpy(out, v.utf16(), sizeof(char16_t) * size_t(v.size()));
            } else { // Latin-1, or ASCII UTF-8 (other UTF-8 arrives decoded)
                const auto* in = reinterpret_cast<const uchar*>(v.data());
                for (qsizetype i = 0; i < v.size(); ++i)
                    out[i] = char16_t(in[i]);
            }
        });
    }
};

// Room for a block of cells of its own (its header included), outside any slab.
char* ownBlock(size_t bytes) {
    char* start = static_cast<char*>(std::malloc(bytes));
    if (!start)
        throw std::bad_alloc();
    const Slab* none = nullptr;
    std::memcpy(start, &none, sizeof none);
    return start;
}

// Arena: SlabArena, or a RowBatch's (whose rows are copied into a grid later).
template <typename TextAt, typename AttrAt, typename Arena = SlabArena>
quint32* buildCells(int count, TextAt textAt, AttrAt attrAt, Arena* arena = nullptr) {
    while (count > 0 && textAt(count - 1).size() == 0 && attrAt(count - 1) == 0)
        --count;
    if (count == 0)
        return nullptr;
    CellSource small[16];
    std::vector<CellSource> more;
    CellSource* src = small;
    if (count > int(std::size(small))) {
        more.resize(size_t(count));
        src = more.data();
    }
    size_t chars = 0;
    bool narrow = true;
    for (int i = 0; i < count; ++i) {
        src[i].take(textAt(i));
        chars += size_t(src[i].length);
        narrow = narrow && src[i].ascii;
    }
    const size_t bytes = sizeof(quint32) * (1 + size_t(count)) + sizeof(quint16) * size_t(count) +
                         (narrow ? 1 : sizeof(char16_t)) * chars;
    char* start = arena ? arena->allocate(kCellsHeader + bytes) : nullptr;
    if (!start)
        start = ownBlock(kCellsHeader + bytes);
    auto* block = reinterpret_cast<quint32*>(start + kCellsHeader);
    block[0] = quint32(count) | (narrow ? kNarrow : 0);
    quint32* ends = block + 1;
    auto* attrs = reinterpret_cast<quint16*>(ends + count);
    void* text = attrs + count;
    quint32 pos = 0;
    for (int i = 0; i < count; ++i) {
        if (narrow)
            src[i].copyNarrow(static_cast<char*>(text) + pos);
        else
            src[i].copyWide(static_cast<char16_t*>(text) + pos);
        pos += quint32(src[i].length);
        ends[i] = pos;
        attrs[i] = attrAt(i);
    }
    return block;
}

struct Row {
    std::unique_ptr<quint32, CellsDeleter> cells;
    quint16 height = kDefaultHeight; // twips; 0 hides the row
    qint32 colors = -1;              // slot of cell colours, -1: none
    bool hidden() const { return height == 0; }
};

struct Column {
    int width = -1;    // twips; -1: the default width
    int fitPixels = 0; // the widest text when fitted (fitColumnsToText); the width is a minimum then
    FlexGrid::Alignment alignment = FlexGrid::AlignGeneral;
};

// Text that counts as a number for alignment and sorting: an optional sign,
// digits with an optional decimal point and exponent, blanks around.
bool readNumber(QStringView text, double* value) {
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (!first.isDigit() && first != u'-' && first != u'+' && first != u'.')
        return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (ok && value)
        *value = d;
    return ok;
}

bool readNumber(const CellText& cell, double* value) {
    if (!cell.narrow)
        return readNumber(QStringView(cell.wide, cell.size), value);
    // Only text that begins (after blanks) like a number is widened.
    qsizetype first = 0;
    while (first < cell.size && QChar::isSpace(uchar(cell.narrow[first])))
        ++first;
    if (first == cell.size)
        return false;
    const char c = cell.narrow[first];
    if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != '.')
        return false;
    char16_t buffer[64];
    if (cell.size <= qsizetype(std::size(buffer))) {
        for (qsizetype i = 0; i < cell.size; ++i)
            buffer[i] = char16_t(uchar(cell.narrow[i]));
        return readNumber(QStringView(buffer, cell.size), value);
    }
    return readNumber(QStringView(cell.toString()), value);
}

template <typename Text> Qt::Alignment qtAlignment(FlexGrid::Alignment alignment, const Text& text) {
    switch (alignment) {
    case FlexGrid::AlignLeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case FlexGrid::AlignLeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case FlexGrid::AlignLeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case FlexGrid::AlignCenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case FlexGrid::AlignCenterCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case FlexGrid::AlignCenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case FlexGrid::AlignRightTop: return Qt::AlignRight | Qt::AlignTop;
    case FlexGrid::AlignRightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case FlexGrid::AlignRightBottom: return Qt::AlignRight | Qt::AlignBottom;
    case FlexGrid::AlignGeneral: break;
    }
    return (readNumber(text, nullptr) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Paints the current row highlighted or not, as the grid's HighLight says.
class FlexGridDelegate : public QStyledItemDelegate {
public:
    explicit FlexGridDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const FlexGrid::HighLight mode = m_grid->highLight();
        if (mode == FlexGrid::HighlightNever || (mode == FlexGrid::HighlightWithFocus && !m_grid->hasFocus()))
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }

private:
    FlexGrid* m_grid;
};

// --- What a fit knows of rows ---------------------------------------------------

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

QFont boldOf(QFont font) {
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
bool ranksBelow(const FitCandidate& a, const FitCandidate& b) {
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
void fitRow(const FitBasis& basis, const CellsView& cells, int row, bool fixed, ColumnFit* fits,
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

} // namespace

struct FlexGrid::FitRule::Data : FitBasis {
    using FitBasis::FitBasis;
};

// The grid's store, and the face it shows the view: the view sees the data
// rows (fixed rows excluded, hidden rows left out) as they were at the last
// synchronisation; the store always holds the latest state.
class FlexGridModel : public QAbstractTableModel {
public:
    explicit FlexGridModel(FlexGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}
    // The rows go before the arena whose pool their slabs return to.
    ~FlexGridModel() override { rows.clear(); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : viewRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : viewCols; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    CellText cell(int r, int c) const { return CellsView(rows[size_t(r)].cells.get()).cell(c); }
    quint16 attr(int r, int c) const { return CellsView(rows[size_t(r)].cells.get()).attr(c); }
    FlexGrid::Alignment alignment(int r, int c) const {
        const int own = attr(r, c) & kAlignMask;
        return own ? FlexGrid::Alignment(own - 1) : columns[size_t(c)].alignment;
    }
    QIcon picture(int r, int c) const { return pictures.value(attr(r, c) >> kPictureShift); }
    QColor color(int r, int c, bool fore) const;

    void setCellText(int r, int c, QStringView text);
    void setAttr(int r, int c, quint16 mask, quint16 value);
    bool setPicture(int r, int c, const QIcon& icon);
    // The number of a picture, numbering a new one; false when the grid
    // holds too many different ones.
    bool pictureNumber(const QIcon& icon, int* number);
    void setColor(int r, int c, const QColor& color, bool fore);
    void truncateCells(Row& row, int count);
    void releaseColors(Row& row);
    void clearContents();

    void resetView(int dataRows);
    void appendView(int from, int to);
    void removeView(int from, int to);
    void cellsChanged();
    void headerChanged();

    // The store.
    std::vector<Row, LargeAllocator<Row>> rows;
    std::vector<Column> columns;
    int fixedRows = 0;
    int fixedCols = 0;
    int hiddenRows = 0;
    QList<QIcon> pictures{QIcon()}; // number 0: no picture
    QHash<qint64, int> pictureNumbers;
    // The two pictures last looked up (a listing's rows take turns with a
    // folder's and a file's); number 0: none.
    struct RecentPicture {
        qint64 key = 0;
        int number = 0;
    };
    RecentPicture recentPictures[2];
    SlabArena appendArena;                                          // cells of appended rows
    std::vector<std::vector<std::pair<QColor, QColor>>> colorSlots; // (back, fore) per cell
    std::vector<int> freeColorSlots;

    // The rule of the grid's font and shown columns; made anew once either changed.
    using FitRuleData = FlexGrid::FitRule::Data;
    const std::shared_ptr<const FitRuleData>& currentFitRule();
    // What the fits so far, and the rows appendRows added since with their
    // facts, tell of rows [0, covered), by rule and font: a fit reads only
    // the rows after. Rows that changed, moved or went make it start again.
    struct RunningFit {
        std::shared_ptr<const FitRuleData> rule; // null: nothing known
        QFont font;
        std::vector<ColumnFit> columns;
        std::vector<int> widestExact; // per column: the widest text measured exactly, in pixels
        int covered = 0;
    };
    RunningFit fit;
    // The running fit for the rule, started afresh unless it holds an equal
    // rule's facts of the grid's present font.
    RunningFit& runningFit(const std::shared_ptr<const FitRuleData>& rule);
    void forgetFit() {
        fit.rule.reset();
        fit.covered = 0;
    }
    // Rows from row on changed or moved.
    void changedFrom(int row) {
        if (row < fit.covered)
            forgetFit();
    }
    // Offers the texts of rows [from, to) to fits, one per column of the
    // running fit's rule (see fitRow). Only reads, so threads may share it.
    void fitRows(int from, int to, ColumnFit* fits, std::vector<FitExact>& exact) const;
    // Measures the texts exact names into the running fit.
    void measureExact(const std::vector<FitExact>& exact);

    // What the view was last told.
    int viewRows = 0;
    int viewCols = 0;
    int syncedRows = 0;       // store rows at that time
    bool mapped = false;      // some rows are hidden: view rows map through visible
    std::vector<int> visible; // store row of each view row, when mapped

private:
    FlexGrid* m_grid;
    std::shared_ptr<const FitRuleData> m_fitRule;
    QFont m_fitRuleFont;
};

QColor FlexGridModel::color(int r, int c, bool fore) const {
    const Row& row = rows[size_t(r)];
    if (row.colors < 0)
        return {};
    const auto& slot = colorSlots[size_t(row.colors)];
    if (size_t(c) >= slot.size())
        return {};
    return fore ? slot[size_t(c)].second : slot[size_t(c)].first;
}

void FlexGridModel::setCellText(int r, int c, QStringView text) {
    changedFrom(r);
    Row& row = rows[size_t(r)];
    const CellsView old(row.cells.get());
    if (quint32(c) < old.count && old.cell(c).size == text.size()) {
        const CellText cell = old.cell(c);
        const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
        if (!old.narrow) {
            if (!text.isEmpty())
                std::memcpy(const_cast<char16_t*>(cell.wide), in, sizeof(char16_t) * size_t(text.size()));
            return;
        }
        if (asciiOnly(in, text.size())) {
            auto* out = const_cast<char*>(cell.narrow);
            for (qsizetype i = 0; i < text.size(); ++i)
                out[i] = char(in[i]);
            return;
        }
    }
    if (text.isEmpty() && quint32(c) >= old.count)
        return;
    const int count = std::max(int(old.count), c + 1);
    row.cells.reset(buildCells(
        count, [&](int i) { return i == c ? QAnyStringView(text) : old.cell(i).any(); },
        [&](int i) { return old.attr(i); }));
}

void FlexGridModel::setAttr(int r, int c, quint16 mask, quint16 value) {
    Row& row = rows[size_t(r)];
    const CellsView old(row.cells.get());
    if ((old.attr(c) ^ value) & mask & kBold)
        changedFrom(r);
    if (quint32(c) < old.count) {
        auto* attrs = const_cast<quint16*>(old.attrs);
        attrs[c] = quint16((attrs[c] & ~mask) | (value & mask));
        return;
    }
    if ((value & mask) == 0)
        return;
    row.cells.reset(buildCells(
        c + 1, [&](int i) { return old.cell(i).any(); },
        [&](int i) { return i == c ? quint16(value & mask) : old.attr(i); }));
}

bool FlexGridModel::pictureNumber(const QIcon& icon, int* number) {
    *number = 0;
    if (icon.isNull())
        return true;
    const qint64 key = icon.cacheKey();
    for (const RecentPicture& recent : recentPictures) {
        if (recent.number && recent.key == key) {
            *number = recent.number;
            return true;
        }
    }
    const auto it = pictureNumbers.constFind(key);
    if (it != pictureNumbers.constEnd()) {
        *number = *it;
        recentPictures[1] = recentPictures[0];
        recentPictures[0] = {key, *number};
        return true;
    }
    if (pictures.size() > kMaxPictures) {
        qWarning("FlexGrid: more than %d different pictures; picture not set", kMaxPictures);
        return false;
    }
    pictures.append(icon);
    *number = int(pictures.size() - 1);
    pictureNumbers.insert(key, *number);
    return true;
}

bool FlexGridModel::setPicture(int r, int c, const QIcon& icon) {
    int number = 0;
    if (!pictureNumber(icon, &number))
        return false;
    setAttr(r, c, kPictureMask, quint16(number << kPictureShift));
    return true;
}

void FlexGridModel::setColor(int r, int c, const QColor& color, bool fore) {
    Row& row = rows[size_t(r)];
    if (row.colors < 0) {
        if (!color.isValid())
            return;
        if (!freeColorSlots.empty()) {
            row.colors = freeColorSlots.back();
            freeColorSlots.pop_back();
        } else {
            row.colors = qint32(colorSlots.size());
            colorSlots.emplace_back();
        }
    }
    auto& slot = colorSlots[size_t(row.colors)];
    if (slot.size() <= size_t(c))
        slot.resize(size_t(c) + 1);
    (fore ? slot[size_t(c)].second : slot[size_t(c)].first) = color;
}

void FlexGridModel::truncateCells(Row& row, int count) {
    const CellsView old(row.cells.get());
    if (old.count > quint32(count)) {
        row.cells.reset(buildCells(
            count, [&](int i) { return old.cell(i).any(); }, [&](int i) { return old.attr(i); }));
    }
    if (row.colors >= 0 && colorSlots[size_t(row.colors)].size() > size_t(count))
        colorSlots[size_t(row.colors)].resize(size_t(count));
}

void FlexGridModel::releaseColors(Row& row) {
    if (row.colors < 0)
        return;
    colorSlots[size_t(row.colors)] = {};
    freeColorSlots.push_back(row.colors);
    row.colors = -1;
}

void FlexGridModel::clearContents() {
    forgetFit();
    appendArena.restart();
    // Letting go of a row's cells reads the slab named just before them:
    // a row further on is fetched meanwhile, so that a large grid's rows
    // are not read one wait for memory at a time (clearing a grid of
    // 100,000 listed rows took about 0.5 ms more without).
    constexpr size_t kAhead = 16;
    const size_t count = rows.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            if (const quint32* ahead = rows[i + kAhead].cells.get())
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) - kCellsHeader);
        Row& row = rows[i];
        row.cells.reset();
        row.height = kDefaultHeight;
        row.colors = -1;
    }
    hiddenRows = 0;
    colorSlots.clear();
    freeColorSlots.clear();
    pictures = {QIcon()};
    pictureNumbers.clear();
    recentPictures[0] = recentPictures[1] = {};
}

const std::shared_ptr<const FlexGridModel::FitRuleData>& FlexGridModel::currentFitRule() {
    const QFont& font = m_grid->font();
    bool same = m_fitRule && m_fitRule->shown.size() == columns.size() && m_fitRuleFont == font;
    for (size_t c = 0; same && c < columns.size(); ++c)
        same = m_fitRule->shown[c] == (columns[c].width != 0 ? 1 : 0);
    if (!same) {
        std::vector<quint8> shown(columns.size());
        for (size_t c = 0; c < columns.size(); ++c)
            shown[c] = columns[c].width != 0 ? 1 : 0;
        m_fitRule = std::make_shared<const FitRuleData>(font, std::move(shown));
        m_fitRuleFont = font;
    }
    return m_fitRule;
}

FlexGridModel::RunningFit& FlexGridModel::runningFit(const std::shared_ptr<const FitRuleData>& rule) {
    const QFont& font = m_grid->font();
    if (!fit.rule || !(fit.rule == rule || *fit.rule == *rule) || fit.font != font) {
        fit.rule = rule;
        fit.font = font;
        fit.columns.assign(size_t(rule->cols()), ColumnFit());
        fit.widestExact.assign(size_t(rule->cols()), 0);
        fit.covered = 0;
    }
    return fit;
}

void FlexGridModel::fitRows(int from, int to, ColumnFit* fits, std::vector<FitExact>& exact) const {
    for (int r = from; r < to; ++r)
        fitRow(*fit.rule, CellsView(rows[size_t(r)].cells.get()), r, r < fixedRows, fits, exact);
}

void FlexGridModel::measureExact(const std::vector<FitExact>& exact) {
    if (exact.empty())
        return;
    const QFontMetrics metrics[2] = {QFontMetrics(fit.font), QFontMetrics(boldOf(fit.font))};
    for (const FitExact& e : exact) {
        int& widest = fit.widestExact[size_t(e.col)];
        widest = std::max(widest, metrics[e.font].horizontalAdvance(cell(e.row, e.col).toString()));
    }
}

QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int r = m_grid->viewToStore(index.row());
    const int c = index.column();
    if (r < 0 || size_t(r) >= rows.size() || size_t(c) >= columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return cell(r, c).toString();
    case Qt::ToolTipRole: {
        const CellText text = cell(r, c);
        if (text.isEmpty())
            return {};
        // A tool tip that looks like markup is drawn as markup; a cell's text
        // (a server's, often) is shown as it stands, on one line as plain
        // tips are.
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toString().toHtmlEscaped());
    }
    case Qt::DecorationRole: {
        const int number = attr(r, c) >> kPictureShift;
        return number ? QVariant::fromValue(pictures.value(number)) : QVariant();
    }
    case Qt::TextAlignmentRole: return qtAlignment(alignment(r, c), cell(r, c)).toInt();
    case Qt::FontRole:
        if (attr(r, c) & kBold) {
            QFont font = m_grid->font();
            font.setBold(true);
            return QVariant::fromValue(font);
        }
        return {};
    case Qt::BackgroundRole: {
        const QColor back = color(r, c, false);
        if (back.isValid())
            return QVariant::fromValue(QBrush(back));
        return c < fixedCols ? QVariant::fromValue(m_grid->palette().button()) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor fore = color(r, c, true);
        if (fore.isValid())
            return QVariant::fromValue(QBrush(fore));
        return c < fixedCols ? QVariant::fromValue(m_grid->palette().buttonText()) : QVariant();
    }
    default: return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns.size() || fixedRows == 0 ||
        rows.size() < size_t(fixedRows))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString text = cell(0, section).toString();
        for (int r = 1; r < fixedRows; ++r)
            text += QLatin1Char('\n') + cell(r, section).toString();
        return text;
    }
    case Qt::DecorationRole: {
        const QIcon icon = picture(0, section);
        return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
    }
    case Qt::TextAlignmentRole: return qtAlignment(alignment(0, section), cell(0, section)).toInt();
    case Qt::FontRole:
        for (int r = 0; r < fixedRows; ++r) {
            if (attr(r, section) & kBold) {
                QFont font = m_grid->font();
                font.setBold(true);
                return QVariant::fromValue(font);
            }
        }
        return {};
    case Qt::BackgroundRole: {
        const QColor back = color(0, section, false);
        return back.isValid() ? QVariant::fromValue(QBrush(back)) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor fore = color(0, section, true);
        return fore.isValid() ? QVariant::fromValue(QBrush(fore)) : QVariant();
    }
    default: return {};
    }
}

void FlexGridModel::resetView(int dataRows) {
    beginResetModel();
    mapped = hiddenRows > 0;
    visible.clear();
    if (mapped) {
        visible.reserve(size_t(dataRows));
        for (int r = fixedRows; size_t(r) < rows.size(); ++r) {
            if (!rows[size_t(r)].hidden())
                visible.push_back(r);
        }
        viewRows = int(visible.size());
    } else {
        visible.shrink_to_fit();
        viewRows = dataRows;
    }
    viewCols = int(columns.size());
    syncedRows = int(rows.size());
    endResetModel();
}

void FlexGridModel::appendView(int from, int to) {
    // Store rows [from, to) are new and shown.
    const int first = viewRows;
    const int count = to - from;
    if (count <= 0)
        return;
    beginInsertRows({}, first, first + count - 1);
    if (mapped) {
        for (int r = from; r < to; ++r)
            visible.push_back(r);
    }
    viewRows += count;
    endInsertRows();
}

void FlexGridModel::removeView(int from, int to) {
    beginRemoveRows({}, from, to - 1);
    viewRows = from;
    endRemoveRows();
}

void FlexGridModel::cellsChanged() {
    if (viewRows > 0 && viewCols > 0)
        emit dataChanged(index(0, 0), index(viewRows - 1, viewCols - 1));
}

void FlexGridModel::headerChanged() {
    if (viewCols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, viewCols - 1);
}

// --- FlexGrid --------------------------------------------------------------

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), m_model(new FlexGridModel(this)) {
    setModel(m_model);
    setItemDelegate(new FlexGridDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    setMouseTracking(true);

    QHeaderView* vertical = verticalHeader();
    vertical->hide();
    vertical->setMinimumSectionSize(1);
    vertical->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->viewport()->setMouseTracking(true);
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // Only the operator's resizing; ours happens while synchronising.
        if (!m_syncing && col >= 0 && size_t(col) < m_model->columns.size())
            m_model->columns[size_t(col)].width = size * kTwipsPerPixel;
    });
    updateRowHeight();
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &FlexGrid::syncView);

    // A new grid has the shape of a new FlexGrid: 2 x 2 with one fixed row
    // and one fixed column, the current cell the first data cell.
    setRows(2);
    setCols(2);
    setFixedRows(1);
    setFixedCols(1);
    m_row = m_rowSel = 1;
    m_col = m_colSel = 1;
    syncView();
}

FlexGrid::~FlexGrid() {
    horizontalHeader()->viewport()->removeEventFilter(this);
    disconnect(horizontalHeader(), nullptr, this, nullptr);
}

// --- Shape -----------------------------------------------------------------

int FlexGrid::rows() const {
    return int(m_model->rows.size());
}

void FlexGrid::setRows(int rows) {
    FlexGridModel& m = *m_model;
    rows = std::max(0, rows);
    const int old = int(m.rows.size());
    if (rows == old)
        return;
    if (rows > old) {
        m.rows.resize(size_t(rows));
        if (m_row < 0) {
            m_row = m_rowSel = 0;
            changed(DirtyCurrent);
        }
        changed(DirtyRows);
        return;
    }
    m.changedFrom(rows);
    int dropHidden = 0;
    for (int r = rows; r < old; ++r) {
        Row& row = m.rows[size_t(r)];
        dropHidden += row.hidden() ? 1 : 0;
        m.releaseColors(row);
    }
    m.rows.resize(size_t(rows));
    // The table keeps its room for the next rows (a folder listed again),
    // unless it is much larger than a large listing needs.
    if (m.rows.capacity() * sizeof(Row) > SlabPool::kMaxBytes && m.rows.capacity() > 4 * m.rows.size() + 1024)
        m.rows.shrink_to_fit();
    m.hiddenRows -= dropHidden;
    if (m.fixedRows > rows) {
        m.fixedRows = rows;
        changed(DirtyReset);
    }
    m_row = std::min(m_row, rows - 1);
    m_rowSel = std::min(m_rowSel, rows - 1);
    // Rows that come back later are new rows, so the cells must be redrawn.
    changed(DirtyRows | DirtyCells | DirtyCurrent | (dropHidden || m.mapped ? DirtyReset : 0));
}

int FlexGrid::cols() const {
    return int(m_model->columns.size());
}

void FlexGrid::setCols(int cols) {
    FlexGridModel& m = *m_model;
    cols = std::max(0, cols);
    const int old = int(m.columns.size());
    if (cols == old)
        return;
    m.forgetFit();
    if (cols < old) {
        for (Row& row : m.rows)
            m.truncateCells(row, cols);
        m.fixedCols = std::min(m.fixedCols, cols);
        m_col = std::min(m_col, cols - 1);
        m_colSel = std::min(m_colSel, cols - 1);
    } else if (m_col < 0) {
        m_col = m_colSel = 0;
    }
    m.columns.resize(size_t(cols));
    changed(DirtyReset);
}

int FlexGrid::fixedRows() const {
    return m_model->fixedRows;
}

void FlexGrid::setFixedRows(int rows) {
    rows = std::clamp(rows, 0, this->rows());
    if (rows == m_model->fixedRows)
        return;
    m_model->forgetFit(); // fixed rows are fitted in bold
    m_model->fixedRows = rows;
    changed(DirtyReset);
}

int FlexGrid::fixedCols() const {
    return m_model->fixedCols;
}

void FlexGrid::setFixedCols(int cols) {
    cols = std::clamp(cols, 0, this->cols());
    if (cols == m_model->fixedCols)
        return;
    m_model->fixedCols = cols;
    changed(DirtyCells);
}

int FlexGrid::colWidth(int col) const {
    if (col < 0 || col >= cols())
        return 0;
    const int width = m_model->columns[size_t(col)].width;
    return width >= 0 ? width : horizontalHeader()->defaultSectionSize() * kTwipsPerPixel;
}

void FlexGrid::setColWidth(int col, int twips) {
    if (col < 0 || col >= cols())
        return;
    m_model->columns[size_t(col)].width = std::max(-1, twips);
    changed(DirtyColumns);
}

FlexGrid::Alignment FlexGrid::colAlignment(int col) const {
    if (col < 0 || col >= cols())
        return AlignGeneral;
    return m_model->columns[size_t(col)].alignment;
}

void FlexGrid::setColAlignment(int col, Alignment alignment) {
    if (col < 0 || col >= cols())
        return;
    m_model->columns[size_t(col)].alignment = alignment;
    changed(DirtyCells | DirtyHeader);
}

int FlexGrid::rowHeight(int row) const {
    if (row < 0 || row >= rows())
        return 0;
    const quint16 height = m_model->rows[size_t(row)].height;
    return height == kDefaultHeight ? verticalHeader()->defaultSectionSize() * kTwipsPerPixel : height;
}

void FlexGrid::setRowHeight(int row, int twips) {
    if (row < 0 || row >= rows())
        return;
    Row& r = m_model->rows[size_t(row)];
    const bool wasHidden = r.hidden();
    r.height = twips < 0 ? kDefaultHeight : quint16(std::min(twips, kMaxHeight));
    if (r.hidden() != wasHidden) {
        m_model->hiddenRows += r.hidden() ? 1 : -1;
        changed(DirtyReset);
    }
}

int FlexGrid::rowHeightMin() const {
    return m_rowHeightMin;
}

void FlexGrid::setRowHeightMin(int twips) {
    m_rowHeightMin = std::max(0, twips);
    updateRowHeight();
}

void FlexGrid::updateRowHeight() {
    const int pixels = std::max(fontMetrics().height() + 4, twipsToPixels(m_rowHeightMin));
    verticalHeader()->setDefaultSectionSize(pixels);
}

bool FlexGrid::colIsVisible(int col) const {
    if (col < 0 || col >= cols() || col >= m_model->viewCols || isColumnHidden(col))
        return false;
    const int left = columnViewportPosition(col);
    return left + columnWidth(col) > 0 && left < viewport()->width();
}

int FlexGrid::colPos(int col) const {
    if (col < 0 || col >= m_model->viewCols)
        return 0;
    return (columnViewportPosition(col) + viewport()->x()) * kTwipsPerPixel;
}

int FlexGrid::topRow() const {
    const int top = rowAt(0);
    return top >= 0 ? viewToStore(top) : fixedRows();
}

void FlexGrid::setTopRow(int row) {
    ensureSynced();
    const int view = storeToView(row);
    if (view < 0)
        return;
    updateGeometries();
    verticalScrollBar()->setValue(view);
}

// --- Contents --------------------------------------------------------------

bool FlexGrid::validCell(int row, int col) const {
    return row >= 0 && row < rows() && col >= 0 && col < cols();
}

QString FlexGrid::textMatrix(int row, int col) const {
    return validCell(row, col) ? m_model->cell(row, col).toString() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (!validCell(row, col))
        return;
    m_model->setCellText(row, col, text);
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

void FlexGrid::addItem(const QString& item, int index) {
    FlexGridModel& m = *m_model;
    const int old = rows();
    if (index < 0 || index > old)
        index = old;
    std::vector<QStringView> fields;
    fields.reserve(m.columns.size());
    const QStringView all(item);
    qsizetype start = 0;
    while (fields.size() < m.columns.size()) {
        const qsizetype tab = all.indexOf(u'\t', start);
        fields.push_back(all.mid(start, tab < 0 ? -1 : tab - start));
        if (tab < 0)
            break;
        start = tab + 1;
    }
    Row row;
    row.cells.reset(buildCells(
        int(fields.size()), [&](int i) { return QAnyStringView(fields[size_t(i)]); }, [](int) { return quint16(0); }));
    m.changedFrom(index);
    m.rows.insert(m.rows.begin() + index, std::move(row));
    if (m_row < 0) {
        m_row = m_rowSel = 0;
        changed(DirtyCurrent);
    }
    if (index < old)
        changed(DirtyReset);
    else
        changed(DirtyRows);
}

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

void FlexGrid::removeItem(int row) {
    FlexGridModel& m = *m_model;
    if (row < m.fixedRows || row >= rows())
        return;
    m.changedFrom(row);
    Row& r = m.rows[size_t(row)];
    m.hiddenRows -= r.hidden() ? 1 : 0;
    m.releaseColors(r);
    m.rows.erase(m.rows.begin() + row);
    m_row = std::min(m_row, rows() - 1);
    m_rowSel = std::min(m_rowSel, rows() - 1);
    changed(DirtyReset);
}

void FlexGrid::clear() {
    const bool hadHidden = m_model->hiddenRows > 0 || m_model->mapped;
    m_model->clearContents();
    for (Column& column : m_model->columns)
        column.fitPixels = 0;
    changed(DirtyCells | DirtyHeader | DirtyColumns | (hadHidden ? DirtyReset : 0));
}

FlexGrid::FitRule FlexGrid::fitRule() const {
    FitRule rule;
    rule.d = m_model->currentFitRule();
    return rule;
}

int FlexGrid::fittedRows() const {
    FlexGridModel& m = *m_model;
    if (!m.fit.rule || m.fit.font != font())
        return 0;
    const std::shared_ptr<const FitRule::Data>& rule = m.currentFitRule();
    return m.fit.rule == rule || *m.fit.rule == *rule ? m.fit.covered : 0;
}

void FlexGrid::fitColumnsToText() {
    FlexGridModel& m = *m_model;
    FlexGridModel::RunningFit& fit = m.runningFit(m.currentFitRule());
    const int colCount = cols();
    // The rows the running fit does not know yet; a long stretch of them is
    // read in parts on several threads at once.
    const int from = fit.covered;
    const int count = rows() - from;
    if (count > 0) {
        constexpr int kRowsPerThread = 25000;
        // (The system is asked once: it reads a file each time.)
        static const int cores = std::max(1, int(std::thread::hardware_concurrency()));
        const int threads = std::clamp(count / kRowsPerThread, 1, cores);
        std::vector<std::vector<ColumnFit>> partFits{size_t(threads)};
        std::vector<std::vector<FitExact>> partExact{size_t(threads)};
        {
            std::vector<std::thread> helpers;
            auto part = [&](int i) {
                partFits[size_t(i)].assign(size_t(colCount), ColumnFit());
                m.fitRows(from + int(qint64(count) * i / threads), from + int(qint64(count) * (i + 1) / threads),
                          partFits[size_t(i)].data(), partExact[size_t(i)]);
            };
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back(part, i);
            part(0);
            for (std::thread& helper : helpers)
                helper.join();
        }
        for (int i = 0; i < threads; ++i) {
            for (int c = 0; c < colCount; ++c)
                fit.columns[size_t(c)].merge(partFits[size_t(i)][size_t(c)], 0);
            m.measureExact(partExact[size_t(i)]);
        }
        fit.covered = rows();
    }
    // The cell's text margins, as the item delegate draws them, and a little air.
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    const QFontMetrics metrics[2] = {QFontMetrics(fit.font), QFontMetrics(boldOf(fit.font))};
    for (int c = 0; c < colCount; ++c) {
        Column& column = m.columns[size_t(c)];
        column.fitPixels = 0;
        if (column.width == 0)
            continue;
        const ColumnFit& known = fit.columns[size_t(c)];
        int widest = fit.widestExact[size_t(c)];
        CellText texts[kFitCandidates];
        for (int i = 0; i < known.topCount; ++i) {
            const FitCandidate& candidate = known.top[i];
            texts[i] = m.cell(candidate.row, c);
            // The widest few are often the same text (a date, an owner): it is measured once.
            const auto same = [&](int j) {
                return known.top[j].font == candidate.font && texts[j].any() == texts[i].any();
            };
            bool measured = false;
            for (int j = 0; j < i && !measured; ++j)
                measured = same(j);
            if (!measured)
                widest = std::max(widest, metrics[candidate.font].horizontalAdvance(texts[i].toString()));
        }
        if (widest == 0 && known.widestEstimate == 0)
            continue;
        column.fitPixels = std::max(widest, int((known.widestEstimate + 63) / 64)) + pad;
    }
    changed(DirtyColumns);
}

// --- Current cell and selection --------------------------------------------

int FlexGrid::row() const {
    return m_row;
}

void FlexGrid::setRow(int row) {
    if (row < 0 || row >= rows())
        return;
    moveCurrent(row, m_col, false);
}

int FlexGrid::col() const {
    return m_col;
}

void FlexGrid::setCol(int col) {
    if (col < 0 || col >= cols())
        return;
    moveCurrent(m_row, col, false);
}

int FlexGrid::rowSel() const {
    return m_rowSel;
}

void FlexGrid::setRowSel(int row) {
    if (row >= 0 && row < rows())
        m_rowSel = row;
}

int FlexGrid::colSel() const {
    return m_colSel;
}

void FlexGrid::setColSel(int col) {
    if (col >= 0 && col < cols())
        m_colSel = col;
}

void FlexGrid::moveCurrent(int row, int col, bool fromView) {
    m_rowSel = row;
    m_colSel = col;
    if (row == m_row && col == m_col)
        return;
    m_row = row;
    m_col = col;
    if (!fromView)
        changed(DirtyCurrent);
    emit rowColChange(row, col);
}

void FlexGrid::setHighLight(HighLight highLight) {
    m_highLight = highLight;
    viewport()->update();
}

template <typename Fn> void FlexGrid::forEachTarget(Fn fn) {
    if (!validCell(m_row, m_col))
        return;
    if (m_fillStyle == FillSingle) {
        fn(m_row, m_col);
        return;
    }
    const int r2 = std::max(m_row, m_rowSel);
    const int c2 = std::max(m_col, m_colSel);
    for (int r = std::min(m_row, m_rowSel); r <= r2; ++r) {
        for (int c = std::min(m_col, m_colSel); c <= c2; ++c)
            fn(r, c);
    }
}

QString FlexGrid::text() const {
    return textMatrix(m_row, m_col);
}

void FlexGrid::setText(const QString& text) {
    forEachTarget([&](int r, int c) { setTextMatrix(r, c, text); });
}

FlexGrid::Alignment FlexGrid::cellAlignment() const {
    return cellAlignment(m_row, m_col);
}

void FlexGrid::setCellAlignment(Alignment alignment) {
    forEachTarget([&](int r, int c) { setCellAlignment(r, c, alignment); });
}

bool FlexGrid::cellFontBold() const {
    return cellFontBold(m_row, m_col);
}

void FlexGrid::setCellFontBold(bool bold) {
    forEachTarget([&](int r, int c) { setCellFontBold(r, c, bold); });
}

QIcon FlexGrid::cellPicture() const {
    return cellPicture(m_row, m_col);
}

void FlexGrid::setCellPicture(const QIcon& picture) {
    forEachTarget([&](int r, int c) { setCellPicture(r, c, picture); });
}

QColor FlexGrid::cellBackColor() const {
    return cellBackColor(m_row, m_col);
}

void FlexGrid::setCellBackColor(const QColor& color) {
    forEachTarget([&](int r, int c) { setCellBackColor(r, c, color); });
}

QColor FlexGrid::cellForeColor() const {
    return cellForeColor(m_row, m_col);
}

void FlexGrid::setCellForeColor(const QColor& color) {
    forEachTarget([&](int r, int c) { setCellForeColor(r, c, color); });
}

FlexGrid::Alignment FlexGrid::cellAlignment(int row, int col) const {
    return validCell(row, col) ? m_model->alignment(row, col) : AlignGeneral;
}

void FlexGrid::setCellAlignment(int row, int col, Alignment alignment) {
    if (!validCell(row, col))
        return;
    m_model->setAttr(row, col, kAlignMask, quint16(alignment + 1));
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

bool FlexGrid::cellFontBold(int row, int col) const {
    return validCell(row, col) && (m_model->attr(row, col) & kBold);
}

void FlexGrid::setCellFontBold(int row, int col, bool bold) {
    if (!validCell(row, col))
        return;
    m_model->setAttr(row, col, kBold, bold ? kBold : 0);
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

QIcon FlexGrid::cellPicture(int row, int col) const {
    return validCell(row, col) ? m_model->picture(row, col) : QIcon();
}

void FlexGrid::setCellPicture(int row, int col, const QIcon& picture) {
    if (validCell(row, col) && m_model->setPicture(row, col, picture))
        changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

QColor FlexGrid::cellBackColor(int row, int col) const {
    return validCell(row, col) ? m_model->color(row, col, false) : QColor();
}

void FlexGrid::setCellBackColor(int row, int col, const QColor& color) {
    if (!validCell(row, col))
        return;
    m_model->setColor(row, col, color, false);
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

QColor FlexGrid::cellForeColor(int row, int col) const {
    return validCell(row, col) ? m_model->color(row, col, true) : QColor();
}

void FlexGrid::setCellForeColor(int row, int col, const QColor& color) {
    if (!validCell(row, col))
        return;
    m_model->setColor(row, col, color, true);
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

// --- Sorting -----------------------------------------------------------------

namespace {

struct SortKey {
    CellText text;
    double number = 0;
    int kind = 0; // generic order: 0 empty, 1 number, 2 other text
};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// As QStringView::compare gives it: ASCII folds to lower case in both ways.
int compareText(const CellText& a, const CellText& b, Qt::CaseSensitivity cs) {
    if (a.narrow && b.narrow) {
        const qsizetype n = std::min(a.size, b.size);
        for (qsizetype i = 0; i < n; ++i) {
            const char x = cs == Qt::CaseSensitive ? a.narrow[i] : asciiLower(a.narrow[i]);
            const char y = cs == Qt::CaseSensitive ? b.narrow[i] : asciiLower(b.narrow[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
    }
    if (!a.narrow && !b.narrow)
        return QStringView(a.wide, a.size).compare(QStringView(b.wide, b.size), cs);
    return QAnyStringView::compare(a.any(), b.any(), cs);
}

int compareKeys(const SortKey& a, const SortKey& b, FlexGrid::SortMode mode) {
    switch (mode) {
    case FlexGrid::SortNumericAscending:
    case FlexGrid::SortNumericDescending: return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case FlexGrid::SortStringAscending:
    case FlexGrid::SortStringDescending: return compareText(a.text, b.text, Qt::CaseSensitive);
    case FlexGrid::SortStringNoCaseAscending:
    case FlexGrid::SortStringNoCaseDescending: return compareText(a.text, b.text, Qt::CaseInsensitive);
    default: break;
    }
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return a.kind == 2 ? compareText(a.text, b.text, Qt::CaseInsensitive) : 0;
}

} // namespace

void FlexGrid::sort(SortMode mode) {
    FlexGridModel& m = *m_model;
    if (mode == SortNone || !validCell(m_row, m_col))
        return;
    int first = std::min(m_row, m_rowSel);
    int last = std::max(m_row, m_rowSel);
    if (first == last) {
        first = m.fixedRows;
        last = rows() - 1;
    }
    first = std::max(first, m.fixedRows);
    if (last - first < 1)
        return;
    const int firstCol = std::min(m_col, m_colSel);
    const int keyCount = std::max(m_col, m_colSel) - firstCol + 1;
    const int count = last - first + 1;

    std::vector<SortKey> keys(size_t(count) * size_t(keyCount));
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < keyCount; ++k) {
            SortKey& key = keys[size_t(i) * size_t(keyCount) + size_t(k)];
            key.text = m.cell(first + i, firstCol + k);
            if (readNumber(key.text, &key.number))
                key.kind = 1;
            else
                key.kind = key.text.isEmpty() ? 0 : 2;
        }
    }
    const bool descending = mode == SortGenericDescending || mode == SortNumericDescending ||
                            mode == SortStringNoCaseDescending || mode == SortStringDescending;
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int k = 0; k < keyCount; ++k) {
            const int cmp = compareKeys(keys[size_t(a) * size_t(keyCount) + size_t(k)],
                                        keys[size_t(b) * size_t(keyCount) + size_t(k)], mode);
            if (cmp != 0)
                return descending ? cmp > 0 : cmp < 0;
        }
        return false;
    });
    // The keys point into the rows' cell blocks, which stay where they are
    // while the row records move.
    m.changedFrom(first);
    std::vector<Row> sorted;
    sorted.reserve(size_t(count));
    for (int i : order)
        sorted.push_back(std::move(m.rows[size_t(first + i)]));
    std::move(sorted.begin(), sorted.end(), m.rows.begin() + first);
    changed(m.hiddenRows > 0 || m.mapped ? DirtyReset : DirtyCells);
}

// --- Keeping the view up to date ---------------------------------------------

void FlexGrid::changed(int what) {
    m_dirty |= what;
    if (!m_redraw || m_syncTimer.isActive())
        return;
    // The view catches up on the next pass of the event loop, but not more
    // often than every kSyncInterval: a listing that keeps arriving is drawn
    // a few times a second, not once per block of data.
    const qint64 since = m_sinceSync.isValid() ? m_sinceSync.elapsed() : kSyncInterval;
    m_syncTimer.start(int(std::max<qint64>(0, kSyncInterval - since)));
}

void FlexGrid::setRedraw(bool on) {
    if (on == m_redraw)
        return;
    m_redraw = on;
    viewport()->setUpdatesEnabled(on);
    horizontalHeader()->viewport()->setUpdatesEnabled(on);
    if (on)
        syncView();
}

void FlexGrid::refresh() {
    syncView();
}

void FlexGrid::ensureSynced() {
    if (m_dirty && m_redraw)
        syncView();
}

void FlexGrid::tellViewOfAppendedRows() {
    // A notice costs the view some work of its own, whatever its size.
    constexpr int kFewestRows = 4096;
    FlexGridModel& m = *m_model;
    if ((m_dirty & DirtyReset) || m.mapped || cols() != m.viewCols)
        return;
    const int dataRows = std::max(0, rows() - m.fixedRows);
    if (dataRows - m.viewRows < kFewestRows)
        return;
    const QScopedValueRollback<bool> guard(m_syncing, true);
    m.appendView(m.fixedRows + m.viewRows, m.fixedRows + dataRows);
    m.syncedRows = m.fixedRows + dataRows;
}

void FlexGrid::syncView() {
    m_syncTimer.stop();
    if (!m_redraw || !m_dirty)
        return;
    m_sinceSync.start();
    FlexGridModel& m = *m_model;
    const QScopedValueRollback<bool> guard(m_syncing, true);
    const int storeRows = rows();
    const int dataRows = std::max(0, storeRows - m.fixedRows);
    if (cols() != m.viewCols || (m.mapped && storeRows < m.syncedRows))
        m_dirty |= DirtyReset;

    if (m_dirty & DirtyReset) {
        m.resetView(dataRows);
        m_dirty |= DirtyHeader | DirtyColumns | DirtyCurrent;
    } else {
        if (m.mapped) {
            m.appendView(m.syncedRows, storeRows);
        } else if (dataRows > m.viewRows) {
            m.appendView(m.fixedRows + m.viewRows, m.fixedRows + dataRows);
        } else if (dataRows < m.viewRows) {
            m.removeView(dataRows, m.viewRows);
        }
        m.syncedRows = storeRows;
        if (m_dirty & DirtyCells)
            m.cellsChanged();
    }
    if (m_dirty & DirtyHeader) {
        horizontalHeader()->setVisible(m.fixedRows > 0);
        m.headerChanged();
    }
    // New texts or rows may change what the columns need, and enough rows
    // bring the vertical bar, which takes room from them.
    if ((m_dirty & DirtyColumns) ||
        ((m_dirty & (DirtyRows | DirtyCells | DirtyHeader | DirtyReset)) &&
         (rows() <= 2000 || verticalBarNeeded() != m_barRoomed)))
        applyColumns();
    applyCurrent();
    m_dirty = 0;
}

void FlexGrid::applyColumns() {
    const FlexGridModel& m = *m_model;
    std::vector<int> widths(size_t(std::max(0, m.viewCols)), 0);
    int total = 0;
    for (int c = 0; c < m.viewCols; ++c) {
        const int width = m.columns[size_t(c)].width;
        if (width == 0)
            continue;
        const int set = width < 0 ? horizontalHeader()->defaultSectionSize() : std::max(1, twipsToPixels(width));
        widths[size_t(c)] = std::max(set, m.columns[size_t(c)].fitPixels);
        total += widths[size_t(c)];
    }
    m_barRoomed = verticalBarNeeded();
    fitIntoRoom(widths, total - roomForColumns());
    for (int c = 0; c < m.viewCols; ++c) {
        setColumnHidden(c, widths[size_t(c)] == 0);
        if (widths[size_t(c)] > 0)
            setColumnWidth(c, widths[size_t(c)]);
    }
}

bool FlexGrid::verticalBarNeeded() const {
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const FlexGridModel& m = *m_model;
    // The view's rows as they will be once it has caught up.
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const qint64 shown = m.mapped ? qint64(m.visible.size()) : qint64(std::max(0, rows() - m.fixedRows));
    return std::max<qint64>(verticalHeader()->length(), shown * rowHeight) > maximumViewportSize().height();
}

int FlexGrid::roomForColumns() const {
    int room = maximumViewportSize().width();
    if (verticalBarNeeded())
        room -= verticalScrollBar()->sizeHint().width();
    return room;
}

// Columns whose given widths run a few pixels past the grid's frame while
// their texts would fit: the widest columns give up the room their texts
// leave free, so that no scroll bar hides the last column. When the texts
// need more than the frame, the widths stay as given (the bar shows what
// is really wider).
void FlexGrid::fitIntoRoom(std::vector<int>& widths, int excess) const {
    constexpr int kMeasuredRows = 2000; // beyond that only a fit's widths are known
    if (excess <= 0)
        return;
    const FlexGridModel& m = *m_model;
    const QFontMetrics bold(boldOf(font()));
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    std::vector<int> order;
    for (int c = 0; c < int(widths.size()); ++c)
        if (widths[size_t(c)] > 0)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&widths](int a, int b) { return widths[size_t(a)] > widths[size_t(b)]; });
    // What each column's texts need; a column cut already keeps it all.
    std::vector<int> needs(widths.size(), 0);
    for (int c : order) {
        int need = m.columns[size_t(c)].fitPixels;
        if (need == 0) {
            if (rows() > kMeasuredRows) {
                need = widths[size_t(c)];
            } else {
                for (int r = 0; r < rows(); ++r)
                    need = std::max(need, bold.horizontalAdvance(m.cell(r, c).toString()) + pad);
            }
        }
        if (need > widths[size_t(c)])
            return;
        needs[size_t(c)] = need;
    }
    std::vector<int> fitted = widths;
    for (int c : order) {
        const int give = std::min(excess, std::max(0, fitted[size_t(c)] - needs[size_t(c)]));
        fitted[size_t(c)] -= give;
        excess -= give;
        if (excess == 0) {
            widths = std::move(fitted);
            return;
        }
    }
}

void FlexGrid::applyCurrent() {
    QItemSelectionModel* selection = selectionModel();
    const int view = storeToView(m_row);
    if (view >= 0 && m_col >= 0 && m_col < m_model->viewCols) {
        const QModelIndex index = m_model->index(view, m_col);
        if (selection->currentIndex() != index || !selection->isRowSelected(view, {})) {
            // A current row set by the program does not scroll the view.
            const bool scroll = hasAutoScroll();
            setAutoScroll(false);
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            setAutoScroll(scroll);
        }
    } else if (selection->currentIndex().isValid() || selection->hasSelection()) {
        selection->clear();
    }
}

int FlexGrid::storeToView(int row) const {
    const FlexGridModel& m = *m_model;
    if (row < m.fixedRows || row >= rows())
        return -1;
    if (!m.mapped) {
        const int view = row - m.fixedRows;
        return view < m.viewRows ? view : -1;
    }
    const auto it = std::lower_bound(m.visible.begin(), m.visible.end(), row);
    return it != m.visible.end() && *it == row ? int(it - m.visible.begin()) : -1;
}

int FlexGrid::viewToStore(int viewRow) const {
    const FlexGridModel& m = *m_model;
    if (viewRow < 0)
        return -1;
    if (m.mapped)
        return size_t(viewRow) < m.visible.size() ? m.visible[size_t(viewRow)] : -1;
    return viewRow + m.fixedRows;
}

// --- Mouse and keys ------------------------------------------------------------

QPoint FlexGrid::twipsFromViewport(const QPoint& viewportPos) const {
    return (viewportPos + viewport()->pos()) * kTwipsPerPixel;
}

void FlexGrid::trackMouse(const QPoint& viewportPos) {
    const int view = rowAt(viewportPos.y());
    const int row = view >= 0 ? viewToStore(view) : -1;
    m_mouseRow = row < rows() ? row : -1;
    m_mouseCol = columnAt(viewportPos.x());
}

void FlexGrid::clickCell(const QPoint& viewportPos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    ensureSynced();
    trackMouse(viewportPos);
    // Only the left button moves the current cell; with Shift it stretches
    // the selection from the current cell instead.
    if (button != Qt::LeftButton || m_mouseRow < 0 || m_mouseCol < 0)
        return;
    if (modifiers & Qt::ShiftModifier) {
        m_rowSel = m_mouseRow;
        m_colSel = m_mouseCol;
        return;
    }
    moveCurrent(m_mouseRow, m_mouseCol, false);
    ensureSynced();
}

void FlexGrid::mousePressEvent(QMouseEvent* event) {
    clickCell(event->position().toPoint(), event->button(), event->modifiers());
    event->accept();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event) {
    trackMouse(event->position().toPoint());
    event->accept();
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    trackMouse(pos);
    const QPoint twips = twipsFromViewport(pos);
    emit mouseUp(event->button(), event->modifiers(), twips.x(), twips.y());
    event->accept();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    clickCell(event->position().toPoint(), event->button(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        emit rowDoubleClicked(m_row);
    event->accept();
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    ensureSynced();
    QTableView::keyPressEvent(event);
}

void FlexGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    const int row = viewToStore(current.row());
    if (row >= 0 && row < rows())
        moveCurrent(row, current.column(), true);
}

bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* header = horizontalHeader();
    if (watched != header->viewport())
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        ensureSynced();
        m_mouseRow = fixedRows() > 0 ? 0 : -1;
        m_mouseCol = header->logicalIndexAt(pos.x());
        if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint twips = header->viewport()->mapTo(this, pos) * kTwipsPerPixel;
            emit mouseUp(mouse->button(), mouse->modifiers(), twips.x(), twips.y());
        } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            emit rowDoubleClicked(m_row);
        }
        break;
    }
    default: break;
    }
    return QTableView::eventFilter(watched, event);
}

void FlexGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    changed(DirtyColumns);
}

void FlexGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateRowHeight();
        changed(DirtyHeader | DirtyCells);
    }
}

} // namespace tb
