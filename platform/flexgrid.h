#pragma once
// The grid of the list pages: a table addressed the way the pages think of it,
// by row and column from the top-left corner, with the fixed header row(s) as
// rows 0 .. fixedRows() - 1 and a current cell that callers move around and
// write through.
//
// Rows are kept compactly (one small record and one block of cells per row,
// no object per cell; rows added by appendRow share large allocations; a row
// whose every cell is ASCII keeps its text 8-bit, widened only when a cell is
// read, drawn or sorted), so a directory of 100,000 entries fills and
// scrolls quickly. A listing's rows can be laid out on worker threads in a
// RowBatch, already in that form, and added by appendRows, which takes them
// as they are. Rows that go (clear(), fewer rows) leave their storage to
// the rows that come next, so a folder listed again fills memory that is
// there already; a grid keeps up to 32 MB so, and frees it when it goes. The view is told
// about changes in batches: appending a row and writing its cells only
// touches the grid's own store, and the view catches up on the next pass of
// the event loop, at most every 40 ms while changes keep coming (or at once
// with refresh()). Reads always see the latest state.
//
// Units: widths and heights are twips, 15 twips to the pixel, as the page
// layouts give them. Out-of-range rows or columns read as empty and writes to
// them are ignored.
//
// The fixed rows are drawn as the view's header, so they stay in place while
// the data scrolls. The current row may be a fixed row (row 0 after a set-up or
// a header sort): the view then shows no current data row, and callers treat
// that state as "nothing selected".

#include <QAnyStringView>
#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QTableView>
#include <QTimer>
#include <QVarLengthArray>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace tb {

class FlexGridModel;

class FlexGrid : public QTableView {
    Q_OBJECT

public:
    static constexpr int kTwipsPerPixel = 15;

    // Cell and column alignment. General puts numbers right and other text
    // left, centred vertically (the default of every column).
    enum Alignment {
        AlignLeftTop,
        AlignLeftCenter,
        AlignLeftBottom,
        AlignCenterTop,
        AlignCenterCenter,
        AlignCenterBottom,
        AlignRightTop,
        AlignRightCenter,
        AlignRightBottom,
        AlignGeneral,
    };
    Q_ENUM(Alignment)

    // Sort orders. Generic compares two numbers as numbers and other text as
    // text (ignoring case); empty cells come first, then numbers, then text.
    // Numeric reads text that is no number as 0. Ties keep their order.
    enum SortMode {
        SortNone,
        SortGenericAscending,
        SortGenericDescending,
        SortNumericAscending,
        SortNumericDescending,
        SortStringNoCaseAscending,
        SortStringNoCaseDescending,
        SortStringAscending,
        SortStringDescending,
    };
    Q_ENUM(SortMode)

    // How the current-cell properties are written: to the current cell only,
    // or to every cell of the selected range (row..rowSel, col..colSel).
    enum FillStyle { FillSingle, FillRepeat };
    Q_ENUM(FillStyle)

    // Whether the grid paints its own highlight on the current row.
    enum HighLight { HighlightNever, HighlightAlways, HighlightWithFocus };
    Q_ENUM(HighLight)

    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // --- Shape -------------------------------------------------------------
    // Row and column counts include the fixed ones. Growing adds empty rows
    // (columns) at the end; shrinking drops them with their contents.
    int rows() const;
    void setRows(int rows);
    int cols() const;
    void setCols(int cols);
    // At most rows() (cols()); a larger value is cut to it.
    int fixedRows() const;
    void setFixedRows(int rows);
    int fixedCols() const;
    void setFixedCols(int cols);

    // Width in twips; 0 hides the column. An untouched column reads as the
    // default width.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    // Makes every shown column at least as wide as its widest text, fixed
    // rows (in bold) included; the widths set stay as minimums, also when
    // set again later. Holds until clear(). Texts are estimated from their
    // characters' advances and only the widest few of each column shaped.
    // The grid keeps what it learnt of its rows for the next fit, so a fit
    // reads only the rows added since, unless something else changed; rows
    // that appendRows added with their facts (see FitRule) are not read at all.
    void fitColumnsToText();
    // What a RowBatch needs to work out, on its own thread, what
    // fitColumnsToText must know of its rows: the advances of the grid's
    // fonts and which of its columns are shown. A value that any thread may
    // hold and copy; null (no rule) when made by the default constructor.
    class FitRule {
    public:
        bool isNull() const { return !d; }

    private:
        friend class FlexGrid;
        friend class FlexGridModel;
        struct Data;
        std::shared_ptr<const Data> d;
    };
    // The rule of the grid's fonts and columns as they are now; on the grid's
    // thread. Rows laid out by another rule (the font or the shown columns
    // changed since) are added all the same, and read again by the next fit.
    FitRule fitRule() const;
    // The rows from the top that the next fitColumnsToText need not read:
    // those a fit read before and those appendRows added since with their
    // facts, as long as nothing changed them (0 when something did).
    int fittedRows() const;
    // Alignment of the cells of a column that have none of their own.
    Alignment colAlignment(int col) const;
    void setColAlignment(int col, Alignment alignment);
    // Row height in twips. 0 hides the row (it keeps its contents and its row
    // number); any other value shows it again. Shown rows are all drawn at the
    // grid's one row height, which is at least rowHeightMin().
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    int rowHeightMin() const;
    void setRowHeightMin(int twips);
    // Whether any part of the column lies in the visible area, and the left
    // edge of the column relative to the grid, in twips.
    bool colIsVisible(int col) const;
    int colPos(int col) const;
    // The first data row shown at the top; setting it scrolls.
    int topRow() const;
    void setTopRow(int row);

    // --- Contents ----------------------------------------------------------
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Adds a row whose cells are the tab-separated fields of item (extra
    // fields are dropped), at the end or before row index.
    void addItem(const QString& item, int index = -1);
    // A cell of a row added by appendRow: its text and format.
    struct NewCell {
        QAnyStringView text = {};                          // ASCII given as Latin-1 or UTF-8 is kept 8-bit
        std::optional<Alignment> alignment = std::nullopt; // none: the column's
        bool bold = false;
        const QIcon* picture = nullptr; // none when null
    };
    // Adds a data row at the end with its cells from column 0 on (cells
    // beyond cols() are dropped) and returns its row number: the same as
    // growing rows() by one and then writing each cell's text, alignment,
    // bold and picture, in one step. The current cell stays where it is.
    int appendRow(std::initializer_list<NewCell> cells);
    // Rows made ready for appendRows away from any grid, on any thread (a
    // listing's worker threads): each row's cells are laid out as the grid
    // stores them, and a grid takes them as they are (unless its columns or
    // picture numbers differ), so adding them costs the main thread next to
    // nothing. The pictures the cells point to must live until the rows are
    // appended.
    class RowBatch {
    public:
        RowBatch() noexcept;
        ~RowBatch();
        RowBatch(RowBatch&& other) noexcept;
        RowBatch& operator=(RowBatch&& other) noexcept;
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;

        // A row of cells as appendRow takes them; all are kept (appendRows
        // drops those beyond the grid's cols()).
        void add(std::initializer_list<NewCell> cells);
        // The formats of a row's cells (alignment, bold and picture; their
        // texts are left out) as this batch keeps them, worked out once for
        // the many rows addLatin1 adds with them; a picture new to the batch
        // takes its number here, as add() would number it. Valid for this
        // batch until clear() (which forgets the pictures' numbers).
        class Formats {
            friend class RowBatch;
            QVarLengthArray<quint16, 16> attrs;
            bool pictures = false;
        };
        Formats formats(std::initializer_list<NewCell> cells);
        // The same as add() of cells with these texts and the given formats
        // (a cell beyond either list has no text, or no format), without
        // looking at each cell's kind and format again: a listing's rows.
        void addLatin1(const Formats& formats, std::initializer_list<QLatin1StringView> texts);
        int size() const;
        bool empty() const { return size() == 0; }
        // Forgets the rows and keeps the memory for the next ones. A batch
        // some of whose rows a grid took is cleared, and goes, on the grid's
        // thread.
        void clear();
        // Gives these pictures (not null, alive until the rows are added)
        // the batch's first numbers, in this order, before any row is
        // added: a grid that numbers its pictures in the same order (that
        // showed these first, or none yet) takes the rows as they are,
        // without laying them out again. Nothing once the batch has pictures.
        void seedPictures(std::initializer_list<const QIcon*> pictures);
        // Makes the batch work out, as each row is added, what a grid's
        // fitColumnsToText needs of it, by a grid's rule (null: nothing).
        // Only while the batch has no rows; clear() keeps it.
        void setFitRule(const FitRule& rule);
        // Closes the part of the rows added so far (nothing when no row was
        // added since the last part): appendRows of a range made of whole
        // parts takes their facts as they are, while a grid reads the rows of
        // a part the range cuts itself. The whole batch is one part unless
        // this is called.
        void endPart();
        // Whether the two batches hold the same rows, cell by cell, and
        // know the same of them for a fit: for tests of the ways of adding.
        bool sameAs(const RowBatch& other) const;

    private:
        friend class FlexGrid;
        struct Data;
        std::unique_ptr<Data> d;
    };
    // Adds rows [from, to) of the batch at the end (to -1: up to the batch's
    // end), as appendRow would add them one after another, and returns the
    // row number of the last one, or -1 when none was added. The facts the
    // batch worked out by the grid's present rule spare the next fit the
    // reading of these rows, when the grid knows the rows before them (or
    // they are few: the grid then reads them here).
    int appendRows(const RowBatch& batch, int from = 0, int to = -1);
    // Tells the view of the rows appended at the end since it last caught
    // up, when they are a few thousand or more, also while redraw is off
    // (nothing is drawn then all the same): the catch-up that follows has
    // that much less to do. For a caller that would otherwise wait idle; the
    // view ends up as the catch-up alone would leave it. Does nothing while
    // rows are hidden or the next catch-up starts the view afresh.
    void tellViewOfAppendedRows();
    // Removes a data row; fixed rows stay.
    void removeItem(int row);
    // Empties every cell, fixed ones included, and drops all cell formatting
    // and row heights. Row and column counts, widths and column alignments stay.
    void clear();

    // --- Current cell and selection ---------------------------------------
    // Setting row or col makes the current cell the whole selection
    // (rowSel() == row(), colSel() == col()). -1 only when the grid has no rows
    // (columns).
    int row() const;
    void setRow(int row);
    int col() const;
    void setCol(int col);
    // The other corner of the selected range.
    int rowSel() const;
    void setRowSel(int row);
    int colSel() const;
    void setColSel(int col);
    // The cell under the mouse at its last event over the grid (row 0 over
    // the header); -1 where there is no cell.
    int mouseRow() const { return m_mouseRow; }
    int mouseCol() const { return m_mouseCol; }

    FillStyle fillStyle() const { return m_fillStyle; }
    void setFillStyle(FillStyle style) { m_fillStyle = style; }
    HighLight highLight() const { return m_highLight; }
    void setHighLight(HighLight highLight);

    // Properties of the current cell. Writes follow fillStyle().
    QString text() const;
    void setText(const QString& text);
    Alignment cellAlignment() const;
    void setCellAlignment(Alignment alignment);
    bool cellFontBold() const;
    void setCellFontBold(bool bold);
    QIcon cellPicture() const;
    void setCellPicture(const QIcon& picture);
    // An invalid colour stands for the grid's own colour.
    QColor cellBackColor() const;
    void setCellBackColor(const QColor& color);
    QColor cellForeColor() const;
    void setCellForeColor(const QColor& color);

    // The same properties of a given cell.
    Alignment cellAlignment(int row, int col) const;
    void setCellAlignment(int row, int col, Alignment alignment);
    bool cellFontBold(int row, int col) const;
    void setCellFontBold(int row, int col, bool bold);
    QIcon cellPicture(int row, int col) const;
    void setCellPicture(int row, int col, const QIcon& picture);
    QColor cellBackColor(int row, int col) const;
    void setCellBackColor(int row, int col, const QColor& color);
    QColor cellForeColor(int row, int col) const;
    void setCellForeColor(int row, int col, const QColor& color);

    // Sorts whole rows by the columns col..colSel (left to right). The rows
    // sorted are row..rowSel, or every data row when those are the same row.
    // Fixed rows never move; hidden rows move with their contents. The current
    // row and column keep their numbers.
    void sort(SortMode mode);

    // With redraw off the view is not updated at all, however much changes;
    // turning it on brings the view up to date in one step.
    bool redraw() const { return m_redraw; }
    void setRedraw(bool on);
    // Brings the view up to date now instead of on the next event-loop pass.
    void refresh();

signals:
    // A mouse button released over the grid; x and y in twips from the grid's
    // top-left corner. mouseRow() and mouseCol() name the cell there.
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // A double click with the left button; row is the current row after the
    // click (the clicked data row, or the unchanged current row when the click
    // was on the header or below the last row).
    void rowDoubleClicked(int row);
    // The current cell moved, by a click, a key or a call.
    void rowColChange(int row, int col);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FlexGridModel;
    // What the view has yet to be told.
    enum Dirty : int {
        DirtyRows = 1,     // rows appended or dropped at the end
        DirtyCells = 2,    // texts or formats of data cells
        DirtyHeader = 4,   // the fixed rows
        DirtyColumns = 8,  // widths and hidden columns
        DirtyCurrent = 16, // the current cell
        DirtyReset = 32,   // anything else: the view starts afresh
    };

    bool validCell(int row, int col) const;
    void moveCurrent(int row, int col, bool fromView);
    void clickCell(const QPoint& viewportPos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void trackMouse(const QPoint& viewportPos);
    template <typename Fn> void forEachTarget(Fn fn);
    void changed(int what);
    void syncView();
    void ensureSynced();
    void applyColumns();
    // Whether the rows fill more than the view's height.
    bool verticalBarNeeded() const;
    // The width the columns have without a horizontal scroll bar.
    int roomForColumns() const;
    // Takes excess pixels from the columns whose texts leave room (see the .cpp).
    void fitIntoRoom(std::vector<int>& widths, int excess) const;
    void applyCurrent();
    void updateRowHeight();
    // Adds what the batch knows of its rows [from, to), added at row at, to
    // the running fit, when it knows them by the grid's rule.
    void extendFit(const RowBatch::Data& batch, int from, int to, int at);
    int storeToView(int row) const;
    int viewToStore(int viewRow) const;
    QPoint twipsFromViewport(const QPoint& viewportPos) const;

    FlexGridModel* m_model;
    QTimer m_syncTimer;
    QElapsedTimer m_sinceSync;
    int m_row = -1;
    int m_col = -1;
    int m_rowSel = -1;
    int m_colSel = -1;
    int m_mouseRow = -1;
    int m_mouseCol = -1;
    int m_rowHeightMin = 0; // twips
    FillStyle m_fillStyle = FillSingle;
    HighLight m_highLight = HighlightAlways;
    bool m_redraw = true;
    bool m_syncing = false;
    bool m_barRoomed = false; // the last column fit left room for the vertical bar
    int m_dirty = 0;
};

} // namespace tb
