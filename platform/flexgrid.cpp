// FlexGrid's public operations: its shape, cells by row and column, the
// current cell and its properties, sorting, and the mouse and keys. The store
// and model are in flexgrid_p.h; rows added in one step in flexgridbatch.cpp,
// the fit of columns in flexgridfit.cpp, the view's catching-up in
// flexgridview.cpp.

#include "platform/flexgrid_p.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tb {

namespace {

// Paints the current row highlighted or not, as the grid's HighLight says.
class FlexGridDelegate : public QStyledItemDelegate {
public:
    // The grid is both the parent, so Qt deletes the delegate with it, and the source of the
    // highlight mode and focus read at each paint.
    explicit FlexGridDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    // The row is painted as unselected by clearing the Selected and HasFocus bits from the option
    // that the base class filled in.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const FlexGrid::HighLight mode = m_grid->highLight();
        // HighlightWithFocus shows the highlight only while the grid has focus; setHighLight
        // repaints the viewport, so a change of mode shows at once.
        if (mode == FlexGrid::HighlightNever || (mode == FlexGrid::HighlightWithFocus && !m_grid->hasFocus()))
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }

private:
    FlexGrid* m_grid;
};

} // namespace

// --- FlexGrid --------------------------------------------------------------

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), m_model(new FlexGridModel(this)) {
    // The grid reads its contents from its own model, which holds rows, columns and cells.
    setModel(m_model);
    setItemDelegate(new FlexGridDelegate(this));
    // One row is selected at a time, as a whole row.
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    // Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    // With per-item scrolling, the vertical scroll bar's value is a view row index; setTopRow
    // relies on this.
    setVerticalScrollMode(ScrollPerItem);
    setMouseTracking(true);

    // The vertical header is hidden and fixed, so every row takes its height from the default
    // section size that updateRowHeight sets.
    QHeaderView* vertical = verticalHeader();
    vertical->hide();
    vertical->setMinimumSectionSize(1);
    vertical->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    // Header clicks neither select nor sort; header mouse events reach eventFilter instead, which
    // reports them as clicks on row 0.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->viewport()->setMouseTracking(true);
    header->viewport()->installEventFilter(this);
    // A width dragged by the operator is kept in twips: a column resized to 100 pixels stores 100
    // * kTwipsPerPixel.
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // Only the operator's resizing; ours happens while synchronising.
        if (!m_syncing && col >= 0 && size_t(col) < m_model->columns.size())
            m_model->columns[size_t(col)].width = size * kTwipsPerPixel;
    });
    // The row height starts from the current font.
    updateRowHeight();
    m_syncTimer.setSingleShot(true);
    // The timer's single shot runs syncView, which brings the view up to date with the model.
    connect(&m_syncTimer, &QTimer::timeout, this, &FlexGrid::syncView);

    // A new grid has the shape of a new FlexGrid: 2 x 2 with one fixed row
    // and one fixed column, the current cell the first data cell.
    setRows(2);
    setCols(2);
    setFixedRows(1);
    setFixedCols(1);
    m_row = m_rowSel = 1;
    m_col = m_colSel = 1;
    // The view is synced at once, so a new grid shows its shape without waiting for the timer.
    syncView();
}

// The header filter and connections are removed first, so header events and resize signals
// arriving while the view is torn down no longer reach this grid.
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
    // A negative count is taken as 0.
    rows = std::max(0, rows);
    const int old = int(m.rows.size());
    if (rows == old)
        return;
    if (rows > old) {
        // New rows are default rows; when there was no current row, the first row becomes current.
        m.rows.resize(size_t(rows));
        if (m_row < 0) {
            m_row = m_rowSel = 0;
            changed(DirtyCurrent);
        }
        changed(DirtyRows);
        return;
    }
    // Shrinking marks the model changed from the first dropped row before any of those rows are
    // touched.
    m.changedFrom(rows);
    int dropHidden = 0;
    // Each dropped row's colours are released and its hidden state counted before the resize
    // destroys it.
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
    // Fixed rows never outnumber the rows; cutting them changes the view's shape, so it is reset.
    if (m.fixedRows > rows) {
        m.fixedRows = rows;
        changed(DirtyReset);
    }
    // With 0 rows left the current row and selection end become -1, meaning there is no current
    // row.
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
    // A negative count is taken as 0; any change forgets the fitted widths and resets the view.
    cols = std::max(0, cols);
    const int old = int(m.columns.size());
    if (cols == old)
        return;
    m.forgetFit();
    if (cols < old) {
        // Shrinking cuts every row's cells past the new last column and pulls the fixed count and
        // current column inside; 0 columns leave the current column at -1.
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
    // Clamped to 0 through the row count; a change refits, since fixed rows are measured in bold.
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
    // Clamped to 0 through the column count; only the cells need redrawing.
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
    // A negative stored width means the default: the header's default section size in pixels,
    // given in twips.
    return width >= 0 ? width : horizontalHeader()->defaultSectionSize() * kTwipsPerPixel;
}

void FlexGrid::setColWidth(int col, int twips) {
    if (col < 0 || col >= cols())
        return;
    // Any negative width is stored as -1, the default.
    m_model->columns[size_t(col)].width = std::max(-1, twips);
    changed(DirtyColumns);
}

FlexGrid::Alignment FlexGrid::colAlignment(int col) const {
    // An invalid column reports AlignGeneral.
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
    // kDefaultHeight marks a row without its own height; it reports the header's default size
    // converted to twips.
    return height == kDefaultHeight ? verticalHeader()->defaultSectionSize() * kTwipsPerPixel : height;
}

void FlexGrid::setRowHeight(int row, int twips) {
    if (row < 0 || row >= rows())
        return;
    Row& r = m_model->rows[size_t(row)];
    const bool wasHidden = r.hidden();
    // A negative height returns the row to the default; larger heights are capped at kMaxHeight.
    r.height = twips < 0 ? kDefaultHeight : quint16(std::min(twips, kMaxHeight));
    // Only a change of hidden state updates the hidden count and resets the view, since the view's
    // row mapping depends on which rows are hidden.
    if (r.hidden() != wasHidden) {
        m_model->hiddenRows += r.hidden() ? 1 : -1;
        changed(DirtyReset);
    }
}

int FlexGrid::rowHeightMin() const {
    return m_rowHeightMin;
}

void FlexGrid::setRowHeightMin(int twips) {
    // A negative minimum is taken as 0.
    m_rowHeightMin = std::max(0, twips);
    updateRowHeight();
}

void FlexGrid::updateRowHeight() {
    // The row height in pixels is the font height plus 4, or the minimum converted from twips when
    // that is larger; a 13-pixel font gives 17.
    const int pixels = std::max(fontMetrics().height() + 4, twipsToPixels(m_rowHeightMin));
    verticalHeader()->setDefaultSectionSize(pixels);
}

bool FlexGrid::colIsVisible(int col) const {
    // Columns past those the view has, and hidden columns, are never visible; a column only partly
    // inside the viewport counts as visible.
    if (col < 0 || col >= cols() || col >= m_model->viewCols || isColumnHidden(col))
        return false;
    const int left = columnViewportPosition(col);
    return left + columnWidth(col) > 0 && left < viewport()->width();
}

int FlexGrid::colPos(int col) const {
    if (col < 0 || col >= m_model->viewCols)
        return 0;
    // The viewport's offset inside the frame is added, so the position is measured from the grid's
    // own edge, in twips.
    return (columnViewportPosition(col) + viewport()->x()) * kTwipsPerPixel;
}

int FlexGrid::topRow() const {
    const int top = rowAt(0);
    // The top view row is turned back into a store row; an empty view reports the first data row.
    return top >= 0 ? viewToStore(top) : fixedRows();
}

void FlexGrid::setTopRow(int row) {
    // The view is synced first so the row mapping and scroll range are current; a row with no view
    // row, such as a hidden one, leaves the scroll position as it is.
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
    // A cell outside the grid reads as an empty string.
    return validCell(row, col) ? m_model->cell(row, col).toString() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (!validCell(row, col))
        return;
    m_model->setCellText(row, col, text);
    // Cells in fixed rows are drawn in the header, so only the header is marked dirty.
    changed(row < fixedRows() ? DirtyHeader : DirtyCells);
}

void FlexGrid::addItem(const QString& item, int index) {
    FlexGridModel& m = *m_model;
    const int old = rows();
    // An index outside 0 through the row count appends the row.
    if (index < 0 || index > old)
        index = old;
    std::vector<QStringView> fields;
    fields.reserve(m.columns.size());
    const QStringView all(item);
    qsizetype start = 0;
    // The item is split at tabs into at most one field per column, and the rest is dropped: with 2
    // columns, "a\tb\tc" gives "a" and "b". Fewer fields leave the later cells empty.
    while (fields.size() < m.columns.size()) {
        const qsizetype tab = all.indexOf(u'\t', start);
        fields.push_back(all.mid(start, tab < 0 ? -1 : tab - start));
        if (tab < 0)
            break;
        start = tab + 1;
    }
    Row row;
    // The fields are views into item, which lives until the cells are built; each cell starts with
    // no attributes.
    row.cells.reset(buildCells(
        int(fields.size()), [&](int i) { return QAnyStringView(fields[size_t(i)]); }, [](int) { return quint16(0); }));
    m.changedFrom(index);
    m.rows.insert(m.rows.begin() + index, std::move(row));
    if (m_row < 0) {
        m_row = m_rowSel = 0;
        changed(DirtyCurrent);
    }
    // An insert before the end shifts later rows, so the view is reset; appending only adds rows.
    if (index < old)
        changed(DirtyReset);
    else
        changed(DirtyRows);
}

void FlexGrid::removeItem(int row) {
    FlexGridModel& m = *m_model;
    // Fixed rows and rows past the end can't be removed.
    if (row < m.fixedRows || row >= rows())
        return;
    m.changedFrom(row);
    Row& r = m.rows[size_t(row)];
    m.hiddenRows -= r.hidden() ? 1 : 0;
    m.releaseColors(r);
    m.rows.erase(m.rows.begin() + row);
    // The current row and selection end are pulled inside the rows that remain.
    m_row = std::min(m_row, rows() - 1);
    m_rowSel = std::min(m_rowSel, rows() - 1);
    changed(DirtyReset);
}

void FlexGrid::clear() {
    // Read before the contents are cleared, so a grid that had hidden or mapped rows is still
    // reset.
    const bool hadHidden = m_model->hiddenRows > 0 || m_model->mapped;
    m_model->clearContents();
    for (Column& column : m_model->columns)
        column.fitPixels = 0;
    changed(DirtyCells | DirtyHeader | DirtyColumns | (hadHidden ? DirtyReset : 0));
}

// --- Current cell and selection --------------------------------------------

int FlexGrid::row() const {
    return m_row;
}

void FlexGrid::setRow(int row) {
    // Out-of-range rows are ignored.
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
    // Only the selection end moves; nothing is redrawn and no signal is sent.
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

// The selection end always collapses onto the new current cell, even when the current cell does
// not change. fromView is set when the view has already moved, so the change is not pushed back to
// it; rowColChange is emitted only on a real move.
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

// Changes the current cell alone for FillSingle; otherwise every cell in the rectangle from the
// current cell to the selection end, both included. Current (3,1) and end (1,2) give rows 1 to 3
// and columns 1 to 2, six cells. Only the current cell is checked here; each setter checks its own
// cell.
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
    // The alignment is stored one above its value, so the first alignment is not stored as 0.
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
    // Nothing is redrawn unless setPicture reports that the picture changed.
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
    // kind orders the generic sort: empty cells first, then numbers, then other text.
    int kind = 0; // generic order: 0 empty, 1 number, 2 other text
};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// As QStringView::compare gives it: ASCII folds to lower case in both ways.
int compareText(const CellText& a, const CellText& b, Qt::CaseSensitivity cs) {
    // When both texts are narrow they are compared byte by byte, and a shorter prefix sorts first:
    // "ab" comes before "abc".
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
    // Mixed narrow and wide texts are compared through QAnyStringView.
    return QAnyStringView::compare(a.any(), b.any(), cs);
}

int compareKeys(const SortKey& a, const SortKey& b, FlexGrid::SortMode mode) {
    switch (mode) {
    case FlexGrid::SortNumericAscending:
    // Numeric modes compare only the numbers, so text that is not a number sorts as 0.
    case FlexGrid::SortNumericDescending: return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case FlexGrid::SortStringAscending:
    case FlexGrid::SortStringDescending: return compareText(a.text, b.text, Qt::CaseSensitive);
    case FlexGrid::SortStringNoCaseAscending:
    case FlexGrid::SortStringNoCaseDescending: return compareText(a.text, b.text, Qt::CaseInsensitive);
    default: break;
    }
    // In generic order the kinds decide first; numbers compare by value and texts without case,
    // and two empty cells are equal.
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    return a.kind == 2 ? compareText(a.text, b.text, Qt::CaseInsensitive) : 0;
}

} // namespace

void FlexGrid::sort(SortMode mode) {
    FlexGridModel& m = *m_model;
    // Nothing is sorted without a sort mode or a valid current cell.
    if (mode == SortNone || !validCell(m_row, m_col))
        return;
    int first = std::min(m_row, m_rowSel);
    int last = std::max(m_row, m_rowSel);
    // A single selected row sorts every data row; otherwise only the rows from the current row to
    // the selection end, without fixed rows. Fewer than two rows leave the grid as it is.
    if (first == last) {
        first = m.fixedRows;
        last = rows() - 1;
    }
    first = std::max(first, m.fixedRows);
    if (last - first < 1)
        return;
    // Each column from the current column to the selection end is one key, leftmost first. Rows 1
    // to 5 with columns 2 to 3 give 10 keys, row i's at i*2 and i*2+1.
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
    // stable_sort keeps rows with equal keys in their order; as equal keys return false in both
    // directions, this also holds for descending sorts.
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
    // The rows are moved out in their new order and then moved back into the same span.
    for (int i : order)
        sorted.push_back(std::move(m.rows[size_t(first + i)]));
    std::move(sorted.begin(), sorted.end(), m.rows.begin() + first);
    changed(m.hiddenRows > 0 || m.mapped ? DirtyReset : DirtyCells);
}

// --- Mouse and keys ------------------------------------------------------------

QPoint FlexGrid::twipsFromViewport(const QPoint& viewportPos) const {
    // The viewport's position is added to turn viewport pixels into widget pixels, then twips.
    return (viewportPos + viewport()->pos()) * kTwipsPerPixel;
}

void FlexGrid::trackMouse(const QPoint& viewportPos) {
    const int view = rowAt(viewportPos.y());
    // A point below the last row gives -1 for the row.
    const int row = view >= 0 ? viewToStore(view) : -1;
    m_mouseRow = row < rows() ? row : -1;
    m_mouseCol = columnAt(viewportPos.x());
}

void FlexGrid::clickCell(const QPoint& viewportPos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // Syncing first makes rowAt and viewToStore use the current row mapping.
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
    // The move is pushed into the view at once, not left for the timer.
    ensureSynced();
}

void FlexGrid::mousePressEvent(QMouseEvent* event) {
    // The base class handler is not called, so the view's own click selection does not run;
    // clickCell moves the current cell instead.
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
    // mouseUp is emitted for every button, with the position in twips.
    emit mouseUp(event->button(), event->modifiers(), twips.x(), twips.y());
    event->accept();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    clickCell(event->position().toPoint(), event->button(), event->modifiers());
    // rowDoubleClicked carries the current row, which stays as it was when the click hit no cell.
    if (event->button() == Qt::LeftButton)
        emit rowDoubleClicked(m_row);
    event->accept();
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    // Syncing first makes key moves start from the grid's current cell; the move comes back
    // through currentChanged.
    ensureSynced();
    QTableView::keyPressEvent(event);
}

void FlexGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Changes made while syncView runs are the grid's own and are not taken back.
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
        // A header click counts as row 0 when there are fixed rows, else as no row, in the header
        // column under the pointer.
        m_mouseRow = fixedRows() > 0 ? 0 : -1;
        m_mouseCol = header->logicalIndexAt(pos.x());
        if (event->type() == QEvent::MouseButtonRelease) {
            // The position is mapped from the header viewport to the grid before it is turned into
            // twips.
            const QPoint twips = header->viewport()->mapTo(this, pos) * kTwipsPerPixel;
            emit mouseUp(mouse->button(), mouse->modifiers(), twips.x(), twips.y());
        } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            emit rowDoubleClicked(m_row);
        }
        break;
    }
    default: break;
    }
    // The event is still passed on, so the header handles it too.
    return QTableView::eventFilter(watched, event);
}

void FlexGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A new size changes the room the columns have, so their widths are worked out again.
    changed(DirtyColumns);
}

void FlexGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the row height and how every cell is drawn.
        updateRowHeight();
        changed(DirtyHeader | DirtyCells);
    }
}

} // namespace tb
