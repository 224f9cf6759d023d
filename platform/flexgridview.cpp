// What the view sees of the grid: the model's data and header for each role
// (alignment, bold, pictures, colours), and the catching-up of the view with
// the store in batches, at most every 40 ms while changes keep coming.
// Relies on the store of flexgrid_p.h.

#include "platform/flexgrid_p.h"

#include <QBrush>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QScopedValueRollback>

#include <algorithm>
#include <vector>

namespace tb {

namespace {

// Shortest time between two updates of the view while changes keep coming.
constexpr qint64 kSyncInterval = 40; // ms

// The nine fixed alignments map directly to Qt flags. AlignGeneral falls through to choosing by
// content: a text that readNumber accepts is right-aligned and anything else left-aligned, both
// centred vertically.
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

} // namespace

// Index rows are view rows: viewToStore maps them past the fixed rows (and, when rows are hidden,
// through visible). A row or column the store no longer has gets an empty variant, as happens
// while the view has not yet caught up with a shrunken store.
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
        // An empty cell gives no tip at all, so hovering it shows nothing.
        if (text.isEmpty())
            return {};
        // A tool tip that looks like markup is drawn as markup; a cell's text
        // (a server's, often) is shown as it stands, on one line as plain
        // tips are.
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toString().toHtmlEscaped());
    }
    case Qt::DecorationRole: {
        // The picture number is kept in the attribute bits from kPictureShift up. Number 0 means
        // no picture; clearContents keeps a null icon in slot 0 of pictures.
        const int number = attr(r, c) >> kPictureShift;
        return number ? QVariant::fromValue(pictures.value(number)) : QVariant();
    }
    case Qt::TextAlignmentRole: return qtAlignment(alignment(r, c), cell(r, c)).toInt();
    // Only the bold attribute changes the font. Other cells return nothing, so the view uses the
    // grid's own font.
    case Qt::FontRole:
        if (attr(r, c) & kBold) {
            QFont font = m_grid->font();
            font.setBold(true);
            return QVariant::fromValue(font);
        }
        return {};
    // An explicit colour wins. Otherwise fixed columns take the palette's button colours, like a
    // header, and data columns take the view's defaults.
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

// There is a horizontal header only when there are fixed rows and the store holds all of them. The
// header's text joins the fixed rows' texts with newlines: two fixed rows "Name" and "Id" give
// "Name\nId".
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
        // The picture, alignment and colours come from row 0 alone, while the font is bold if any
        // fixed row's cell is bold.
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

// When some rows are hidden, visible lists the store numbers of the shown data rows in rising
// order, which storeToView's binary search relies on. Otherwise a view row is simply the store row
// less fixedRows, and visible's memory is let go. syncedRows records how many store rows the view
// has seen.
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
    // New rows go after the view's last row: with viewRows 10 and store rows 15 to 18, view rows
    // 10 to 12 are inserted.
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

// Only a tail is removed: to is expected to be viewRows, since viewRows becomes from.
void FlexGridModel::removeView(int from, int to) {
    beginRemoveRows({}, from, to - 1);
    viewRows = from;
    endRemoveRows();
}

void FlexGridModel::cellsChanged() {
    // A single notice spans the whole view, rather than one per cell written.
    if (viewRows > 0 && viewCols > 0)
        emit dataChanged(index(0, 0), index(viewRows - 1, viewCols - 1));
}

void FlexGridModel::headerChanged() {
    if (viewCols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, viewCols - 1);
}

// --- Keeping the view up to date ---------------------------------------------

void FlexGrid::changed(int what) {
    // Flags gather until syncView clears them. With drawing off, or a sync already scheduled,
    // nothing more is started.
    m_dirty |= what;
    if (!m_redraw || m_syncTimer.isActive())
        return;
    // The view catches up on the next pass of the event loop, but not more
    // often than every kSyncInterval: a listing that keeps arriving is drawn
    // a few times a second, not once per block of data.
    const qint64 since = m_sinceSync.isValid() ? m_sinceSync.elapsed() : kSyncInterval;
    // Last sync 15 ms ago gives a 25 ms wait; 50 ms ago, or no sync yet, gives 0, the next pass of
    // the event loop.
    m_syncTimer.start(int(std::max<qint64>(0, kSyncInterval - since)));
}

void FlexGrid::setRedraw(bool on) {
    if (on == m_redraw)
        return;
    m_redraw = on;
    // The header's viewport is switched with the cells' so that neither repaints while drawing is
    // off. Switching drawing back on catches the view up at once.
    viewport()->setUpdatesEnabled(on);
    horizontalHeader()->viewport()->setUpdatesEnabled(on);
    if (on)
        syncView();
}

void FlexGrid::refresh() {
    syncView();
}

void FlexGrid::ensureSynced() {
    // For callers that need the view to match the store now, rather than at the timer.
    if (m_dirty && m_redraw)
        syncView();
}

void FlexGrid::tellViewOfAppendedRows() {
    // A notice costs the view some work of its own, whatever its size.
    constexpr int kFewestRows = 4096;
    FlexGridModel& m = *m_model;
    // Only a plain append can be told early: no pending reset, no hidden rows, and the same
    // columns as the view.
    if ((m_dirty & DirtyReset) || m.mapped || cols() != m.viewCols)
        return;
    const int dataRows = std::max(0, rows() - m.fixedRows);
    // With viewRows 1000 and 5000 data rows, only 4000 rows wait, so nothing is told yet.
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
    // A change in the number of columns, or a mapped store that now has fewer rows than were seen,
    // cannot be told as inserts, so the whole view is reset.
    if (cols() != m.viewCols || (m.mapped && storeRows < m.syncedRows))
        m_dirty |= DirtyReset;

    if (m_dirty & DirtyReset) {
        m.resetView(dataRows);
        // A reset loses the header, the widths and the current row in the view, so all are applied
        // again.
        m_dirty |= DirtyHeader | DirtyColumns | DirtyCurrent;
    } else {
        if (m.mapped) {
            // Store rows from syncedRows on are new; visible stays sorted since they all come
            // after its last entry.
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
    // The current row is applied on every sync, since new or removed view rows may move or drop
    // it.
    applyCurrent();
    m_dirty = 0;
}

// A negative width means the header's default size, a positive one twips (at least one pixel), and
// 0 hides the column. fitPixels can only widen a column; fitIntoRoom may then narrow columns
// within what their texts need.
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
    // Recorded so that syncView applies the widths again when the vertical bar comes or goes.
    m_barRoomed = verticalBarNeeded();
    fitIntoRoom(widths, total - roomForColumns());
    for (int c = 0; c < m.viewCols; ++c) {
        setColumnHidden(c, widths[size_t(c)] == 0);
        if (widths[size_t(c)] > 0)
            setColumnWidth(c, widths[size_t(c)]);
    }
}

void FlexGrid::applyCurrent() {
    QItemSelectionModel* selection = selectionModel();
    const int view = storeToView(m_row);
    if (view >= 0 && m_col >= 0 && m_col < m_model->viewCols) {
        const QModelIndex index = m_model->index(view, m_col);
        // setCurrentIndex is called only when the current index or the row's selection differs,
        // and it selects the whole row.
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

// Fixed rows and rows past the store have no view row. With one fixed row, store row 5 is view row
// 4, or -1 while the view has fewer rows. With hidden rows, the binary search finds the row in
// visible, and a hidden row gives -1.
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

// No upper bound is checked when rows are not mapped; data checks the result against the store's
// size.
int FlexGrid::viewToStore(int viewRow) const {
    const FlexGridModel& m = *m_model;
    if (viewRow < 0)
        return -1;
    if (m.mapped)
        return size_t(viewRow) < m.visible.size() ? m.visible[size_t(viewRow)] : -1;
    return viewRow + m.fixedRows;
}

} // namespace tb
