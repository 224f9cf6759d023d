// The grid's store: the memory of its slabs (huge pages, pages mapped in one
// call) and the model's writing of cells, pictures and colours, and its
// clearing. Relies on the cell blocks of flexgridcells_p.h.

#include "platform/flexgrid_p.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tb {

namespace flexgrid {

namespace {

// Gives advice on the whole pages (of unit bytes) inside a range of memory.
void adviseWholePages(void* memory, size_t size, quintptr unit, int advice) {
    const quintptr begin = (quintptr(memory) + unit - 1) & ~(unit - 1);
    const quintptr end = (quintptr(memory) + size) & ~(unit - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), size_t(end - begin), advice);
}

} // namespace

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

} // namespace flexgrid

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

} // namespace tb
