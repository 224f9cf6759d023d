// The grid and the load the online-users and request pages share; see
// listfill.h.

#include "siteops/listfill.h"

#include "core/constants.h"
#include "core/errors.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "shell/hourglass.h"

#include <QScopeGuard>

namespace tb {

void MakeListGrid(FlexGrid& grid, std::span<const char* const> headers, std::span<const int> widths, int fixedCols) {
    const int cols = int(headers.size());
    grid.clear();
    grid.setRows(2);
    grid.setCols(cols);
    grid.setFixedRows(1);
    grid.setFixedCols(fixedCols);
    for (int c = 0; c < cols; ++c)
        grid.setColWidth(c, widths[c]);
    grid.setRows(1);
    for (int c = 0; c < cols; ++c)
        WriteHeaderCell(grid, c, QString::fromUtf8(headers[c]),
                        c == 0 ? FlexGrid::AlignLeftTop : FlexGrid::AlignLeftCenter);
}

void LoadList(FlexGrid& grid, const ListSource& source, const std::function<void()>& makeGrid) {
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });

    TraceHook(source.layoutStep);
    ReplyLayout layout;
    try {
        layout = source.layoutOf(gCurrentSiteName);
    } catch (const Error& e) {
        makeGrid();
        MsgBox(e.boxText(), QString::fromUtf8(source.layoutStep), MsgIcon::Critical);
        return;
    }

    // The grid keeps what it showed until the site accepted the command: a
    // reply cut or never sent lists nothing, and so does a refusal, unless
    // the page words it itself (source.refusal) and empties the grid.
    const QString parseStep = QString::fromUtf8(source.parseStep);
    const CommandResult r = SendPrivateCommand(source.command);
    if (!CheckAnswered(r, parseStep))
        return;
    if (source.refusal) {
        const QString refused = source.refusal(r.reply);
        if (!refused.isEmpty()) {
            makeGrid();
            MsgBox(refused, kProgramTitle, MsgIcon::Exclamation);
            return;
        }
    }
    // Any other refusal is the site's own words, never an empty list.
    if (!CheckAccepted(r, parseStep))
        return;
    makeGrid();

    TraceHook(source.parseStep);
    QList<QStringList> rows;
    QString why;
    if (!source.rows(r.reply, layout, &rows, &why)) {
        MsgBox(why, parseStep, MsgIcon::Critical);
        return;
    }

    grid.setRedraw(false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int row = int(i) + 1;
        grid.setRows(row + 1);
        for (int c = 0; c < rows[i].size(); ++c) {
            grid.setRow(row);
            grid.setCol(c);
            grid.setText(rows[i][c]);
            grid.setCellAlignment(FlexGrid::AlignLeftTop);
            grid.setCellFontBold(false);
        }
    }
    // The current row stays the last row written.
    grid.setCol(source.currentCol);
    if (source.sorted)
        grid.sort(FlexGrid::SortGenericAscending);
    grid.setRedraw(true);
}

} // namespace tb
