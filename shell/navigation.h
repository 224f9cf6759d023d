#pragma once
// The navigation bar that every page carries: seven groups with fourteen
// items, one item per page. Choosing an item shows its page; choosing a
// group header shows the group's first page, unless the header is that of
// the group of the item chosen last while that item is not the first.

#include <QIcon>
#include <QList>
#include <QString>
#include <QtGlobal>

// Where the user went last through the bar: the group key of the item
// chosen last ("" at start) and its one-based position in the group (0 at
// start). Written only by FillItemKey.
extern QString gCurrentGroupKey;
extern qint16 gCurrentItemIndex;

namespace tb {

class OutlookBar;
class OutlookGroup;
class OutlookItem;
class Page;

// Puts the navigation bar into the page's bar place (PVOutlookBar1), builds
// it with the page's own image list and binds its events to the page's
// handlers. The first call makes the bar; later calls return it.
OutlookBar& InstallOutlookBar(Page& page);
// The page's bar, or null while it has none.
OutlookBar* OutlookBarOf(const Page& page);

// Builds the page's bar: dynamic resizing on, the image list, then the
// groups and items in their fixed order. Run once per page.
void FillOutlookBar(Page& page, const QList<QIcon>& imageListLarge);

// The bar's item handler of the page: records the position and shows the
// item's page, or only records it when that page is this page.
void PVOutlookBar1_ItemClick(Page& page, OutlookGroup* group, OutlookItem* item);
// The bar's group-header handler of the page.
void PVOutlookBar1_GroupClick(Page& page, OutlookGroup* group);
// A group header was chosen on the page: the group's first item is chosen
// through the page's item handler.
void OutlookGroupClick(OutlookGroup* group, Page& page);
// Records the item chosen last: its group key and its position.
void FillItemKey(const QString& itemKey, const QString& groupKey);

} // namespace tb
