// The navigation bar of every page: its groups and items, the item and
// group-header handlers and the position they record.

#include "shell/barpictures.h"
#include "shell/pageswitch.h"
#include "tests/shell/shellfixture.h"

#include <QFrame>
#include <QImage>
#include <memory>

using tb::Page;
using tb::PageId;
using tbtest::ClickBarHeader;
using tbtest::ClickBarItem;
using tbtest::PagesOnScreen;
using tbtest::ShowOnly;

// m_home and m_ui are created once for the whole run. The general INI holds an empty APPL section
// and the sites INI declares zero sites; tbtest::ResetPages runs before each test and again at the
// end.
class TstNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<tbtest::TempHome> m_home;
    std::unique_ptr<tbtest::ScriptedInteraction> m_ui;

private slots:
    void initTestCase() {
        m_home = std::make_unique<tbtest::TempHome>();
        m_home->write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        m_home->write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        m_ui = std::make_unique<tbtest::ScriptedInteraction>();
    }
    void init() { tbtest::ResetPages(); }
    void cleanupTestCase() {
        tbtest::ResetPages();
        m_ui.reset();
        m_home.reset();
    }

    // Every page's bar: the same seven groups and fourteen items, in order,
    // inside the page's bar frame.
    void barOfEveryPage() {
        // Groups are written as "key:caption" and items as "group/key:caption:picture index", in
        // bar order.
        const QStringList groups = {"SM:Site Management", "UM:User Management",      "GM:Group Management",
                                    "SF:Site Functions",  "FSB:File System Browser", "OTH:Other Tools",
                                    "OPT:General Options"};
        const QStringList items = {"SM/SM:Site Manager:0",
                                   "UM/AU:Add User:3",
                                   "UM/EU:Edit User:4",
                                   "UM/MU:Misc User Functions:5",
                                   "UM/TM:Trial Management:20",
                                   "GM/GM:Group Manager:6",
                                   "SF/OSF:Online Site Functions:7",
                                   "SF/MSF:Misc Site Functions:8",
                                   "SF/SS:Site Statistics:9",
                                   "SF/SR:Site Requests:10",
                                   "FSB/FSB:File System Browser:11",
                                   "OTH/MIRC:IRC (Tollbrook Chan):18",
                                   "OPT/SO:Startup/IRC Options:12",
                                   "OPT/ABOUT:About:17"};
        // For each page: a second InstallOutlookBar returns the same bar; the bar sits in the
        // page's PVOutlookBar1 frame and fills its rect; it uses a bold 9-point font; and its
        // image list has kBarPictureCount entries.
        for (Page* page : tb::AllPages()) {
            tb::OutlookBar& bar = tb::InstallOutlookBar(*page);
            QCOMPARE(&tb::InstallOutlookBar(*page), &bar); // made once
            QCOMPARE(tb::OutlookBarOf(*page), &bar);
            QCOMPARE(bar.parentWidget(), page->PVOutlookBar1);
            QVERIFY(bar.dynamicResize());
            QCOMPARE(bar.geometry(), page->PVOutlookBar1->rect());
            QVERIFY(bar.font().bold());
            QCOMPARE(bar.font().pointSize(), 9);
            QCOMPARE(bar.largeImageList().size(), tb::kBarPictureCount);
            QStringList seenGroups, seenItems;
            for (int g = 0; g < bar.groupCount(); ++g) {
                tb::OutlookGroup* group = bar.group(g);
                seenGroups.append(group->key() + QLatin1Char(':') + group->caption());
                for (int i = 0; i < group->itemCount(); ++i) {
                    tb::OutlookItem* item = group->item(i);
                    // The three strings fill %1 to %3 in a single arg call; the picture number is
                    // an int and so needs a second arg call for %4.
                    seenItems.append(QStringLiteral("%1/%2:%3:%4")
                                         .arg(group->key(), item->key(), item->caption())
                                         .arg(item->picture()));
                }
            }
            QCOMPARE(seenGroups, groups);
            QCOMPARE(seenItems, items);
            // Every group shows all its items without scrolling.
            for (int g = 0; g < bar.groupCount(); ++g) {
                // Each group is made current so that its items are laid out; a non-empty itemRect
                // means the item is visible without scrolling.
                bar.setCurrentGroupIndex(g);
                for (int i = 0; i < bar.group(g)->itemCount(); ++i)
                    QVERIFY(!bar.itemRect(bar.group(g)->item(i)).isEmpty());
            }
            // The first group is made current again before moving on to the next page.
            bar.setCurrentGroupIndex(0);
        }
    }

    // The pictures the items use are drawn, at 32 by 32, and differ.
    void pictures() {
        const QList<QIcon> list = tb::MakeImageListLarge();
        // The list holds 21 pictures; only the indices that the items table uses, 0, 3 to 12, 17,
        // 18 and 20, are checked.
        QCOMPARE(list.size(), 21);
        QList<QImage> used;
        for (int index : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 20}) {
            const QImage image = list[index].pixmap(32, 32).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            // Counts the pixels with non-zero alpha; more than 60 of the 1024 must be painted, and
            // each image must differ from every earlier one. Failure texts give the index.
            int painted = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    painted += qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(painted > 60, qPrintable(QString::number(index)));
            for (const QImage& other : used)
                QVERIFY2(other != image, qPrintable(QString::number(index)));
            used.append(image);
        }
    }

    // From the welcome page every item shows its page and records its
    // position; the welcome page goes.
    void everyItemFromTheWelcomePage_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("position");
        // The position is the item's 1-based place within its group; for example the user items
        // AU, EU, MU and TM are 1 to 4, and ABOUT is second in OPT.
        QTest::newRow("SM") << "SM"
                            << "SM"
                            << "frmSiteManagement" << 1;
        QTest::newRow("AU") << "UM"
                            << "AU"
                            << "frmAddUser" << 1;
        QTest::newRow("EU") << "UM"
                            << "EU"
                            << "frmEditUser" << 2;
        QTest::newRow("MU") << "UM"
                            << "MU"
                            << "frmMiscUserFunctions" << 3;
        QTest::newRow("TM") << "UM"
                            << "TM"
                            << "frmTrialManagement" << 4;
        QTest::newRow("GM") << "GM"
                            << "GM"
                            << "frmGroupManagement" << 1;
        QTest::newRow("OSF") << "SF"
                             << "OSF"
                             << "frmOnlineSiteFunctions" << 1;
        QTest::newRow("MSF") << "SF"
                             << "MSF"
                             << "frmMiscSiteFunctions" << 2;
        QTest::newRow("SS") << "SF"
                            << "SS"
                            << "frmSiteStatistics" << 3;
        QTest::newRow("SR") << "SF"
                            << "SR"
                            << "frmSiteRequests" << 4;
        QTest::newRow("FSB") << "FSB"
                             << "FSB"
                             << "frmFileSystemBrowser" << 1;
        QTest::newRow("MIRC") << "OTH"
                              << "MIRC"
                              << "frmIRC" << 1;
        QTest::newRow("SO") << "OPT"
                            << "SO"
                            << "frmOptions" << 1;
        QTest::newRow("ABOUT") << "OPT"
                               << "ABOUT"
                               << "frmAbout" << 2;
    }
    void everyItemFromTheWelcomePage() {
        QFETCH(QString, group);
        QFETCH(QString, item);
        QFETCH(QString, form);
        QFETCH(int, position);
        // Starts with only the welcome page shown; after the click only the target form is on
        // screen, and the global group key and item index record the click.
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        ClickBarItem(main, group, item);
        QCOMPARE(PagesOnScreen(), QStringList{form});
        QCOMPARE(gCurrentGroupKey, group);
        QCOMPARE(int(gCurrentItemIndex), position);
        // The open group went along.
        QCOMPARE(tb::OutlookBarOf(*tb::PageByName(form))->currentGroup()->key(), group);
    }

    // A page's own item only records the position: the page stays where and
    // as it is, and nothing is switched or refilled.
    void ownItemOnlyRecords_data() {
        // The page goes in as an int and is cast back to PageId below.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("position");
        QTest::newRow("site manager") << int(PageId::SiteManagement) << "SM"
                                      << "SM" << 1;
        QTest::newRow("edit user") << int(PageId::EditUser) << "UM"
                                   << "EU" << 2;
        QTest::newRow("statistics") << int(PageId::SiteStatistics) << "SF"
                                    << "SS" << 3;
        QTest::newRow("requests") << int(PageId::SiteRequests) << "SF"
                                  << "SR" << 4;
        QTest::newRow("browser") << int(PageId::FileSystemBrowser) << "FSB"
                                 << "FSB" << 1;
        QTest::newRow("about") << int(PageId::About) << "OPT"
                               << "ABOUT" << 2;
    }
    void ownItemOnlyRecords() {
        QFETCH(int, page);
        QFETCH(QString, group);
        QFETCH(QString, item);
        QFETCH(int, position);
        Page& p = tb::GetPage(PageId(page));
        ShowOnly(p);
        // The page is moved to (40, 30), so the check below proves the click did not reposition
        // it.
        p.move(40, 30);
        // The trace records the handler names run from here on; the only one expected is
        // FillItemKey.
        tbtest::Trace trace(*m_home);
        ClickBarItem(p, group, item);
        QCOMPARE(PagesOnScreen(), QStringList{p.formName()});
        QCOMPARE(p.pos(), QPoint(40, 30));
        QCOMPARE(gCurrentGroupKey, group);
        QCOMPARE(int(gCurrentItemIndex), position);
        QCOMPARE(trace.names(), QStringList{QStringLiteral("FillItemKey")});
    }

    // Keys outside the table are ignored, the position included.
    void unknownKeysDoNothing() {
        Page& main = tb::GetPage(PageId::MainNew);
        ShowOnly(main);
        // A known position, SF and 3, is set first so that any change to it would show.
        gCurrentGroupKey = QStringLiteral("SF");
        gCurrentItemIndex = 3;
        // The group and item come from a separate bar that belongs to no page, with keys outside
        // the table; all three handlers are called directly.
        tb::OutlookBar other;
        tb::OutlookGroup* group = other.addGroup(QStringLiteral("XX"), QStringLiteral("Elsewhere"));
        tb::OutlookItem* item = group->addItem(QStringLiteral("sm"), QStringLiteral("lower case"), 0);
        tb::PVOutlookBar1_ItemClick(main, group, item);
        tb::PVOutlookBar1_GroupClick(main, group);
        tb::OutlookGroupClick(group, main);
        QCOMPARE(PagesOnScreen(), QStringList{QStringLiteral("frmMainNew")});
        QCOMPARE(gCurrentGroupKey, QStringLiteral("SF"));
        QCOMPARE(int(gCurrentItemIndex), 3);
    }

    // The group-header rule. Before the header click, the items in "before"
    // are chosen in the bar (group/item), starting on the welcome page;
    // "login" then shows the browser without the bar.
    void groupHeader_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("groupKey");
        QTest::addColumn<int>("position");
        // handled tells whether OutlookGroupClick appears in the trace for the header click.
        QTest::addColumn<bool>("handled"); // OutlookGroupClick ran
        const QStringList none;
        // From the start, a header shows the first item of its group at position 1. A header of
        // the group whose non-first item is already shown (EU, SS) changes nothing and is not
        // handled, but after AU, the first item, it is handled. After the browser was shown
        // without the bar, the UM header keeps the browser and the UM/2 position.
        QTest::newRow("start: SM") << none << false << "SM"
                                   << "frmSiteManagement"
                                   << "SM" << 1 << true;
        QTest::newRow("start: UM") << none << false << "UM"
                                   << "frmAddUser"
                                   << "UM" << 1 << true;
        QTest::newRow("start: GM") << none << false << "GM"
                                   << "frmGroupManagement"
                                   << "GM" << 1 << true;
        QTest::newRow("start: SF") << none << false << "SF"
                                   << "frmOnlineSiteFunctions"
                                   << "SF" << 1 << true;
        QTest::newRow("start: FSB") << none << false << "FSB"
                                    << "frmFileSystemBrowser"
                                    << "FSB" << 1 << true;
        QTest::newRow("start: OTH") << none << false << "OTH"
                                    << "frmIRC"
                                    << "OTH" << 1 << true;
        QTest::newRow("start: OPT") << none << false << "OPT"
                                    << "frmOptions"
                                    << "OPT" << 1 << true;
        QTest::newRow("EU then UM again") << QStringList{"UM/EU"} << false << "UM"
                                          << "frmEditUser"
                                          << "UM" << 2 << false;
        QTest::newRow("EU then SF") << QStringList{"UM/EU"} << false << "SF"
                                    << "frmOnlineSiteFunctions"
                                    << "SF" << 1 << true;
        QTest::newRow("AU then UM again") << QStringList{"UM/AU"} << false << "UM"
                                          << "frmAddUser"
                                          << "UM" << 1 << true;
        QTest::newRow("SS then SF again") << QStringList{"SF/SS"} << false << "SF"
                                          << "frmSiteStatistics"
                                          << "SF" << 3 << false;
        QTest::newRow("ABOUT then SF then OPT") << QStringList{"OPT/ABOUT", "SF/SR"} << false << "OPT"
                                                << "frmOptions"
                                                << "OPT" << 1 << true;
        QTest::newRow("EU, login, UM") << QStringList{"UM/EU"} << true << "UM"
                                       << "frmFileSystemBrowser"
                                       << "UM" << 2 << false;
        QTest::newRow("EU, login, FSB") << QStringList{"UM/EU"} << true << "FSB"
                                        << "frmFileSystemBrowser"
                                        << "FSB" << 1 << true;
    }
    void groupHeader() {
        QFETCH(QStringList, before);
        QFETCH(bool, login);
        QFETCH(QString, header);
        QFETCH(QString, form);
        QFETCH(QString, groupKey);
        QFETCH(int, position);
        QFETCH(bool, handled);
        Page* current = &tb::GetPage(PageId::MainNew);
        ShowOnly(*current);
        // Applies each prior choice in turn; exactly one page must be on screen after each, and
        // current follows it.
        for (const QString& choice : before) {
            const QStringList keys = choice.split(QLatin1Char('/'));
            ClickBarItem(*current, keys[0], keys[1]);
            QCOMPARE(PagesOnScreen().size(), 1);
            current = tb::PageByName(PagesOnScreen().front());
        }
        if (login) {
            // The browser is shown directly, not through the bar, so the recorded group and
            // position stay as they were.
            tb::ShowFileSystemBrowser(*current);
            current = &tb::GetPage(PageId::FileSystemBrowser);
        }
        // The trace starts only now, so it sees the header click alone.
        tbtest::Trace trace(*m_home);
        ClickBarHeader(*current, header);
        QCOMPARE(PagesOnScreen(), QStringList{form});
        QCOMPARE(gCurrentGroupKey, groupKey);
        QCOMPARE(int(gCurrentItemIndex), position);
        QCOMPARE(trace.names().contains(QStringLiteral("OutlookGroupClick")), handled);
        // The header opened its group on the page it was clicked on, and
        // the page shown has it open too.
        QCOMPARE(tb::OutlookBarOf(*tb::PageByName(form))->currentGroup()->key(), header);
    }
};

QTEST_MAIN(TstNavigation)
#include "tst_navigation.moc"
