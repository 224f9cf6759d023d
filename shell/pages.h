#pragma once
// The fifteen pages, each created on first use and kept until the program
// ends.

#include <QList>
#include <QString>

#include <functional>

namespace tb {

class Page;

// In the order the log panes are written.
enum class PageId {
    AddUser,
    EditUser,
    FileSystemBrowser,
    GroupManagement,
    IRC,
    MainNew,
    MiscSiteFunctions,
    MiscUserFunctions,
    OnlineSiteFunctions,
    Options,
    SiteManagement,
    SiteRequests,
    SiteStatistics,
    About,
    TrialManagement,
};
constexpr int kPageCount = 15;

// Makes a page of its own class; the page library registers it at start-up.
using PageMaker = Page* (*)();
// Registers the maker of a page. A page without one is made as a bare frame.
void SetPageMaker(PageId id, PageMaker make);

// A page's own step of the page switch (filling its lists, enabling its
// controls); the page switch runs it at the point its Show procedure names.
using PageSetUp = std::function<void(Page& target)>;
// Registers the set-up step of a page; a page without one has none.
void SetPageSetUp(PageId id, PageSetUp setUp);
// Runs the set-up step registered for the page, if any.
void RunPageSetUp(PageId id, Page& target);

// The page, created (hidden) on first use.
Page& GetPage(PageId id);
// Every page, creating those not made yet, in the order above.
QList<Page*> AllPages();
// The page if it exists already, else null.
Page* ExistingPage(PageId id);
// The form name of a page ("frmSiteManagement", ...).
QString PageFormName(PageId id);
// Finds a page by form name; null for an unknown name. Creates it.
Page* PageByName(const QString& formName);

} // namespace tb
