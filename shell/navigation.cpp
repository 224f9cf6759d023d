/*
 * Builds the navigation bar from two fixed tables (groups by key, and items with their picture,
 * position and page) and routes the bar's clicks. InstallOutlookBar makes the bar once per page,
 * fills it through FillOutlookBar and binds its item and group signals to PVOutlookBar1_ItemClick
 * and PVOutlookBar1_GroupClick. Every item click passes through FillItemKey, which writes the two
 * position globals, before the item's show function runs. A group click can turn into a click on
 * that group's first item. The globals are shared by all pages, so a bar on one page sees where
 * the user went last on another.
 */
#include "shell/navigation.h"

#include "core/trace.h"
#include "platform/outlookbar.h"
#include "shell/barpictures.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"

#include <QFont>
#include <QFrame>

#include <array>
#include <optional>

// Shared by every page's bar. PVOutlookBar1_GroupClick reads both to decide whether a header click
// goes anywhere.
QString gCurrentGroupKey;
qint16 gCurrentItemIndex = 0;

namespace tb {
namespace {

struct NavGroup {
    const char* key;
    const char* caption;
};

// FillOutlookBar adds the groups in this order, and each item goes into the group whose key equals
// the item's group field.
constexpr std::array<NavGroup, 7> kGroups = {{
    {"SM", "Site Management"},
    {"UM", "User Management"},
    {"GM", "Group Management"},
    {"SF", "Site Functions"},
    {"FSB", "File System Browser"},
    {"OTH", "Other Tools"},
    {"OPT", "General Options"},
}};

struct NavItem {
    const char* group;
    const char* key;
    const char* caption;
    int picture;
    qint16 position; // one-based, within the group
    PageId page;
    void (*show)(Page& from);
};

// Within each group the entries run in position order, so the first one added has position 1.
// OutlookGroupClick relies on this: it takes item 0 of a group as the group's first page. findItem
// matches on the second field, so only the first of any repeated key would ever be found.
const std::array<NavItem, 14> kItems = {{
    {"SM", "SM", "Site Manager", 0, 1, PageId::SiteManagement, &ShowSiteManager},
    {"UM", "AU", "Add User", 3, 1, PageId::AddUser, &ShowAddUser},
    {"UM", "EU", "Edit User", 4, 2, PageId::EditUser, &ShowEditUser},
    {"UM", "MU", "Misc User Functions", 5, 3, PageId::MiscUserFunctions, &ShowMiscUserCommands},
    {"UM", "TM", "Trial Management", 20, 4, PageId::TrialManagement, &ShowTrialManagement},
    {"GM", "GM", "Group Manager", 6, 1, PageId::GroupManagement, &ShowGroupManagement},
    {"SF", "OSF", "Online Site Functions", 7, 1, PageId::OnlineSiteFunctions, &ShowOnlineSiteFunctions},
    {"SF", "MSF", "Misc Site Functions", 8, 2, PageId::MiscSiteFunctions, &ShowMiscSiteFunctions},
    {"SF", "SS", "Site Statistics", 9, 3, PageId::SiteStatistics, &ShowSiteStatistics},
    {"SF", "SR", "Site Requests", 10, 4, PageId::SiteRequests, &ShowSiteRequests},
    {"FSB", "FSB", "File System Browser", 11, 1, PageId::FileSystemBrowser, &ShowFileSystemBrowser},
    {"OTH", "MIRC", "IRC (Tollbrook Chan)", 18, 1, PageId::IRC, &ShowIRC},
    {"OPT", "SO", "Startup/IRC Options", 12, 1, PageId::Options, &ShowOptions},
    {"OPT", "ABOUT", "About", 17, 2, PageId::About, &ShowAbout},
}};

// Searches the fourteen items one by one. It returns null for a key the table lacks, and the click
// handlers then ignore the click.
const NavItem* findItem(const QString& key) {
    for (const NavItem& item : kItems)
        if (key == QLatin1String(item.key))
            return &item;
    return nullptr;
}

// Matches the page's form name against each page id's form name. It returns nullopt for a page
// that matches none, so PVOutlookBar1_ItemClick always shows the target for such a page.
std::optional<PageId> pageIdOf(const Page& page) {
    for (int i = 0; i < kPageCount; ++i)
        if (page.formName() == PageFormName(PageId(i)))
            return PageId(i);
    return std::nullopt;
}

// The bar lives inside the page's bar frame and follows its size; a page
// without that frame gets it at the frame's place.
QWidget* barHost(Page& page) {
    return page.PVOutlookBar1 ? static_cast<QWidget*>(page.PVOutlookBar1) : static_cast<QWidget*>(&page);
}

} // namespace

OutlookBar* OutlookBarOf(const Page& page) {
    // Looks only at direct children of the same host that barHost picks. InstallOutlookBar
    // therefore finds the bar it made, and a bar nested deeper is not found.
    const QWidget* host = page.PVOutlookBar1 ? static_cast<const QWidget*>(page.PVOutlookBar1) : &page;
    return host->findChild<OutlookBar*>(QString(), Qt::FindDirectChildrenOnly);
}

OutlookBar& InstallOutlookBar(Page& page) {
    // A repeat call returns the existing bar, so the signals below are connected only once per
    // page.
    if (OutlookBar* bar = OutlookBarOf(page))
        return *bar;
    QWidget* host = barHost(page);
    auto* bar = new OutlookBar(host);
    bar->setObjectName(QStringLiteral("OutlookBar"));
    // The same place the page constructor gives PVOutlookBar1. Inside that frame the bar gets no
    // fixed geometry; it follows the frame through dynamic resizing.
    if (host == &page)
        bar->setGeometry(10, 42, 246, 455);
    // This must come after the bar has its parent. FillOutlookBar finds the bar through
    // OutlookBarOf and does nothing without it.
    FillOutlookBar(page, MakeImageListLarge());
    Page* p = &page;
    // The page is the context object, so the connections end with the page. The handlers receive
    // the page by pointer.
    QObject::connect(bar, &OutlookBar::itemClick, &page, [p](OutlookGroup* group, OutlookItem* item) {
        PVOutlookBar1_ItemClick(*p, group, item);
    });
    QObject::connect(bar, &OutlookBar::groupClick, &page,
                     [p](OutlookGroup* group) { PVOutlookBar1_GroupClick(*p, group); });
    bar->show();
    return *bar;
}

void FillOutlookBar(Page& page, const QList<QIcon>& imageListLarge) {
    OutlookBar* bar = OutlookBarOf(page);
    if (!bar)
        return;
    QFont caption(QStringLiteral("Tahoma"));
    caption.setStyleHint(QFont::SansSerif);
    caption.setPointSize(9);
    caption.setBold(true);
    bar->setFont(caption);
    // Dynamic resizing is on only when the bar sits in the frame, where it follows the frame's
    // size. A bar placed on the page itself keeps its fixed geometry.
    if (page.PVOutlookBar1)
        bar->setDynamicResize(true);
    bar->setLargeImageList(imageListLarge);
    // Groups go in first, so each item's lookup by group key below finds its group.
    for (const NavGroup& g : kGroups)
        bar->addGroup(QString::fromLatin1(g.key), QString::fromLatin1(g.caption));
    for (const NavItem& i : kItems)
        bar->group(QString::fromLatin1(i.group))
            ->addItem(QString::fromLatin1(i.key), QString::fromLatin1(i.caption), i.picture);
}

void PVOutlookBar1_ItemClick(Page& page, OutlookGroup* group, OutlookItem* item) {
    if (!group || !item)
        return;
    // Looks up by the item's key alone. The group argument only supplies the group key to record.
    const NavItem* nav = findItem(item->key());
    if (!nav)
        return;
    // This records before the early return below, so clicking the current page's own item still
    // updates the position globals.
    FillItemKey(item->key(), group->key());
    if (pageIdOf(page) == nav->page)
        return; // the page's own item only records the position
    nav->show(page);
}

void PVOutlookBar1_GroupClick(Page& page, OutlookGroup* group) {
    if (!group)
        return;
    // A header click goes on unless it is the recorded group and the recorded item is not that
    // group's first. For example, after Edit User (UM, position 2) a UM click does nothing. After
    // Add User (UM, 1) a UM click chooses Add User again, which on its own page only records. An
    // SF click goes to Online Site Functions.
    if (gCurrentGroupKey != group->key() || gCurrentItemIndex == 1)
        OutlookGroupClick(group, page);
}

void OutlookGroupClick(OutlookGroup* group, Page& page) {
    TraceHook("OutlookGroupClick");
    if (!group)
        return;
    bool known = false;
    // Header keys missing from kGroups are ignored. Once known is true it stays true for the rest
    // of the loop.
    for (const NavGroup& g : kGroups)
        known = known || group->key() == QLatin1String(g.key);
    if (!known)
        return;
    OutlookBar* bar = OutlookBarOf(page);
    // Takes the group of the same key from this page's own bar, so the item passed on belongs to
    // this bar. A missing bar, group or first item ends the click.
    OutlookGroup* own = bar ? bar->group(group->key()) : nullptr;
    OutlookItem* first = own ? own->item(0) : nullptr;
    if (!first)
        return;
    PVOutlookBar1_ItemClick(page, own, first);
}

void FillItemKey(const QString& itemKey, const QString& groupKey) {
    TraceHook("FillItemKey");
    gCurrentGroupKey = groupKey;
    // An item key the table lacks still overwrites the group key but leaves the position as it
    // was.
    if (const NavItem* nav = findItem(itemKey))
        gCurrentItemIndex = nav->position;
}

} // namespace tb
