/*
 * Keeps one page per PageId in a static registry, next to the optional makers and set-up steps
 * registered by PageId. GetPage builds a missing page through its registered maker, a built-in
 * page class or a bare Page frame from the kPages table, then runs its Form_Load. AllPages and
 * PageByName go through GetPage, so they create pages as they look them up.
 */
#include "shell/pages.h"

#include "shell/frmabout.h"
#include "shell/frmirc.h"
#include "shell/frmmainnew.h"
#include "shell/frmoptions.h"
#include "shell/page.h"

#include <array>

namespace tb {
namespace {

struct PageInfo {
    const char* form;
    const char* content;
    bool commandLine;
};

// Indexed by PageId, so the entries must keep the enum's order and count.
constexpr std::array<PageInfo, kPageCount> kPages = {{
    {"frmAddUser", "fraAddUser", true},
    {"frmEditUser", "fraEditUser", true},
    {"frmFileSystemBrowser", "fraFileSystemBrowser", true},
    {"frmGroupManagement", "fraGroupManagement", true},
    {"frmIRC", "fraIRC", true},
    {"frmMainNew", "fraWelcome", false},
    {"frmMiscSiteFunctions", "fraMiscSiteFunctions", true},
    {"frmMiscUserFunctions", "fraMiscUserFunctions", true},
    {"frmOnlineSiteFunctions", "fraOnlineSiteFunctions", true},
    {"frmOptions", "fraOptions", true},
    {"frmSiteManagement", "fraSiteManager", true},
    {"frmSiteRequests", "fraSiteRequests", true},
    {"frmSiteStatistics", "fraSiteStatistics", true},
    {"frmAbout", "fraAbout", true},
    {"frmTrialManagement", "fraSiteStatistics", true},
}};

struct Registry {
    std::array<Page*, kPageCount> pages{};
    std::array<PageMaker, kPageCount> makers{};
    std::array<PageSetUp, kPageCount> setUps{};
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

Page& GetPage(PageId id) {
    Registry& r = registry();
    // A reference to the registry slot, so the new page is stored there before Form_Load runs and
    // is returned by every later call.
    Page*& page = r.pages[size_t(id)];
    if (!page) {
        const PageInfo& info = kPages[size_t(id)];
        // A registered maker takes precedence over the built-in page classes.
        if (PageMaker make = r.makers[size_t(id)])
            page = make();
        else if (id == PageId::Options)
            page = new frmOptions;
        else if (id == PageId::MainNew)
            page = new frmMainNew;
        else if (id == PageId::IRC)
            page = new frmIRC;
        else if (id == PageId::About)
            page = new frmAbout;
        else
            page = new Page(QString::fromLatin1(info.form), QString::fromLatin1(info.content), info.commandLine);
        // The add-user page's own content comes with user administration;
        // until then its frame carries the second command line alone.
        if (id == PageId::AddUser && !page->findChild<QWidget*>(QStringLiteral("cboSiteCMD")))
            page->addSecondCommandLine(8, 286, 733);
        // Runs only on the call that fills the empty slot.
        page->Form_Load();
    }
    return *page;
}

void SetPageMaker(PageId id, PageMaker make) {
    registry().makers[size_t(id)] = make;
}

void SetPageSetUp(PageId id, PageSetUp setUp) {
    registry().setUps[size_t(id)] = std::move(setUp);
}

void RunPageSetUp(PageId id, Page& target) {
    if (const PageSetUp& setUp = registry().setUps[size_t(id)])
        setUp(target);
}

// Unlike GetPage this never creates a page: null until the page has been made.
Page* ExistingPage(PageId id) {
    return registry().pages[size_t(id)];
}

QList<Page*> AllPages() {
    QList<Page*> list;
    for (int i = 0; i < kPageCount; ++i)
        list.append(&GetPage(PageId(i)));
    return list;
}

QString PageFormName(PageId id) {
    return QString::fromLatin1(kPages[size_t(id)].form);
}

Page* PageByName(const QString& formName) {
    for (int i = 0; i < kPageCount; ++i)
        if (formName.compare(QLatin1String(kPages[size_t(i)].form), Qt::CaseInsensitive) == 0)
            return &GetPage(PageId(i));
    return nullptr;
}

} // namespace tb
