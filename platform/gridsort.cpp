/*
 * Sorts a grid's data rows by a clicked column and keeps a "> " or "< " marker on that column's
 * header, using the caller's last column and order to choose the direction.
 */
#include "platform/gridsort.h"

#include "platform/flexgrid.h"

namespace tb {

namespace {

bool hasMarker(const QString& header) {
    return header.startsWith(QLatin1String("> ")) || header.startsWith(QLatin1String("< "));
}

} // namespace

void SortGridByColumn(FlexGrid& grid, int col, int& sortColumn, int& sortOrder) {
    if (col < 0 || col >= grid.cols() || grid.rows() < 1)
        return;
    const bool redraw = grid.redraw();
    grid.setRedraw(false);
    // With the header row as the whole selection, the sort takes every data row.
    grid.setCol(col);
    grid.setColSel(col);
    grid.setRow(0);
    grid.setRowSel(0);
    // Descending only when this column was last sorted ascending; any other click, including the
    // first with both memories at 0, sorts ascending, so repeated clicks on one column alternate.
    sortOrder = (col == sortColumn && sortOrder == GridSortAscending) ? GridSortDescending : GridSortAscending;
    grid.sort(sortOrder == GridSortAscending ? FlexGrid::SortGenericAscending : FlexGrid::SortGenericDescending);
    const QString previous = grid.textMatrix(0, sortColumn);
    // Stripping the old marker first keeps a re-sorted column from getting two.
    if (sortColumn >= 0 && sortColumn < grid.cols() && hasMarker(previous))
        grid.setTextMatrix(0, sortColumn, previous.mid(2));
    sortColumn = col;
    const QString marker = sortOrder == GridSortAscending ? QStringLiteral("> ") : QStringLiteral("< ");
    grid.setTextMatrix(0, col, marker + grid.textMatrix(0, col));
    grid.setRedraw(redraw);
}

void WriteHeaderCell(FlexGrid& grid, int col, const QString& caption, FlexGrid::Alignment alignment) {
    grid.setRow(0);
    grid.setCol(col);
    grid.setText(caption);
    grid.setCellAlignment(alignment);
    grid.setCellFontBold(true);
}

} // namespace tb
