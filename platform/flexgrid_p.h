#pragma once
// The grid's store and the model the view reads it through, shared by the
// grid's files (not for the pages: they include flexgrid.h). The store keeps
// rows of cell blocks (flexgridcells_p.h) and what a fit knows of them
// (flexgridfit_p.h).

#include "platform/flexgrid.h"
#include "platform/flexgridcells_p.h"
#include "platform/flexgridfit_p.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>

#include <memory>
#include <utility>
#include <vector>

namespace tb {

namespace flexgrid {

constexpr quint16 kDefaultHeight = 0xFFFF; // a row height nobody has set
constexpr int kMaxHeight = 0xFFFE;

inline int twipsToPixels(int twips) {
    return (twips + FlexGrid::kTwipsPerPixel / 2) / FlexGrid::kTwipsPerPixel;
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

} // namespace flexgrid

// The grid's files use its private types unqualified.
using namespace flexgrid;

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

} // namespace tb
