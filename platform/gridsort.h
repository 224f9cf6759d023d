#pragma once
// Sorting a list page's grid by a header click: the data rows by one column
// with the grid's generic comparison, ascending first and descending when the
// same column is clicked again right after an ascending sort, with "> "
// (ascending) or "< " (descending) in front of the sorted column's header.

#include "platform/flexgrid.h"

class QString;

namespace tb {

enum GridSortOrder { GridSortAscending = 1, GridSortDescending = 2 };

// Sorts the data rows of grid by column col and moves the header marker
// there. sortColumn and sortOrder are the page's memory of the last sort
// (both 0 before the first) and are updated. Afterwards the header row is
// the current row and col the current column. A column outside the grid
// changes nothing.
void SortGridByColumn(FlexGrid& grid, int col, int& sortColumn, int& sortOrder);

// Writes one caption of the header row as the list pages' set-up steps do:
// through the current cell, which moves to row 0 and column col, the text
// in bold with the given alignment.
void WriteHeaderCell(FlexGrid& grid, int col, const QString& caption, FlexGrid::Alignment alignment);

} // namespace tb
