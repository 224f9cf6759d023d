#pragma once
// The memory under a grid's cells, for the grid's own files: slabs that hold
// the blocks of many rows' cells (pooled for the next rows, their pages mapped
// ahead of use), the block of one row's cells with its 8-bit or UTF-16 text,
// and the reading of a cell as a number. Hot paths of the listing go through
// it, so what is defined here stays inline.

#include <QAnyStringView>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// The grid's private types, in a namespace of their own so that they never
// meet other types of the same name in the program.
namespace tb::flexgrid {

// Cell attributes, 16 bits per stored cell.
constexpr quint16 kAlignMask = 0x000F; // alignment + 1; 0: the column's
constexpr quint16 kBold = 0x0010;
constexpr int kPictureShift = 5; // picture number; 0: none
constexpr quint16 kPictureMask = quint16(0xFFFF << kPictureShift);
constexpr int kMaxPictures = 0xFFFF >> kPictureShift;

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

inline void releaseSlab(Slab* slab) noexcept {
    if (slab && --slab->users == 0 && !(slab->pool && slab->pool->keep(slab)))
        std::free(slab);
}

// Gives the whole huge pages inside a large allocation where the system has
// them, and maps the whole pages of a range of fresh memory in one call where
// it can (see flexgridstore.cpp).
void preferHugePages(void* memory, size_t size);
void prefaultPages(void* memory, size_t size);
// A slab of size bytes, its header included, used by one; throws
// std::bad_alloc when there is no memory.
Slab* newSlab(size_t size);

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

inline bool asciiOnly(const char* p, qsizetype n) {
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

inline bool asciiOnly(const char16_t* p, qsizetype n) {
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
inline char* ownBlock(size_t bytes) {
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

// Text that counts as a number for alignment and sorting: an optional sign,
// digits with an optional decimal point and exponent, blanks around.
inline bool readNumber(QStringView text, double* value) {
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

inline bool readNumber(const CellText& cell, double* value) {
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

} // namespace tb::flexgrid
