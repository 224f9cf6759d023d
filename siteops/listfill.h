#pragma once
// What the two list pages of this folder, who is online ("SITE SWHO") and
// the request board ("SITE REQUESTS"), do alike: their grid made with its
// header row, and the load that fills it from a private command's reply read
// in the site's stored layout. Each page says only what differs (the layout,
// the command, how a reply becomes rows, the column left current).

#include "siteops/replylayouts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

namespace tb {

class FlexGrid;

// Empties grid to its header row, which is the current row afterwards:
// one column for each header, of the width given in twips, the first
// fixedCols columns fixed. headers and widths have the same length.
void MakeListGrid(FlexGrid& grid, std::span<const char* const> headers, std::span<const int> widths, int fixedCols);

// How a list page gets its list.
struct ListSource {
    // The steps' names: traced, and the titles of their boxes.
    const char* layoutStep;
    const char* parseStep;
    // The site's stored layout; throws tb::Error when it can't be read.
    ReplyLayout (*layoutOf)(const QString& siteName);
    QString command;
    // Null, or the box text for a reply that refuses the command ("" when it
    // does not).
    QString (*refusal)(const QString& reply) = nullptr;
    // The reply read in the layout as the grid's data rows, one cell a
    // column; false and *why when it can't be read.
    bool (*rows)(const QString& reply, const ReplyLayout& layout, QList<QStringList>* rows, QString* why);
    // The column current after the fill, and whether the rows are then
    // sorted on it (generic, ascending).
    int currentCol = 0;
    bool sorted = false;
};

// Sends source.command privately and fills grid with what it lists;
// makeGrid empties the grid to its header row. A command not accepted
// (not sent, cut, or refused in the site's own words) leaves the grid as it
// was and the operator is told why once; a layout that can't be read, a
// refusal the page words itself (source.refusal) or a reply that can't be
// read leaves the header row only, with a box. The pointer is up meanwhile.
void LoadList(FlexGrid& grid, const ListSource& source, const std::function<void()>& makeGrid);

} // namespace tb
