/*
 * Builds the group manager's empty grid with only a header row. The no-argument form looks up that
 * page's lvwExistingGroups grid, if the page has been made, and passes it to the form that lays
 * out the columns and writes the header.
 */
#include "users/groups.h"

#include "core/trace.h"
#include "platform/flexgrid.h"
#include "platform/gridsort.h"
#include "shell/page.h"
#include "shell/pages.h"

using tb::FlexGrid;

void CreateFlexGridGroups() {
    TraceHook("CreateFlexGridGroups");
    if (tb::Page* page = tb::ExistingPage(tb::PageId::GroupManagement))
        CreateFlexGridGroups(page->findChild<FlexGrid*>(QStringLiteral("lvwExistingGroups")));
}

void CreateFlexGridGroups(FlexGrid* g) {
    if (!g)
        return;
    g->setRedraw(false);
    g->clear();
    g->setRows(2);
    g->setCols(3);
    g->setFixedRows(1);
    g->setFixedCols(1);
    // A width of 0 keeps the "N°" column hidden.
    g->setColWidth(0, 0);
    g->setColWidth(1, 1150);
    g->setColWidth(2, 2100);
    g->setRows(1);
    // The captions go through fromUtf8 because "N°" contains a non-ASCII character.
    const char* captions[] = {"N°", "Group Name", "Group Info"};
    for (int col = 0; col < 3; ++col)
        WriteHeaderCell(*g, col, QString::fromUtf8(captions[col]),
                        col == 0 ? FlexGrid::AlignLeftTop : FlexGrid::AlignLeftCenter);
    g->setRedraw(true);
}
