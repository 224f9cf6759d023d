// The navigation bar widget: groups and items by key, the open group, the
// clicks it reports and where it draws things.

#include "platform/outlookbar.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using tb::OutlookBar;
using tb::OutlookGroup;
using tb::OutlookItem;

Q_DECLARE_METATYPE(tb::OutlookGroup*)
Q_DECLARE_METATYPE(tb::OutlookItem*)

namespace {

// Three groups: "A" with one item, "B" with three, "C" with ten.
void fill(OutlookBar& bar) {
    bar.addGroup(QStringLiteral("A"), QStringLiteral("Group A"))
        ->addItem(QStringLiteral("A"), QStringLiteral("A1"), 0);
    OutlookGroup* b = bar.addGroup(QStringLiteral("B"), QStringLiteral("Group B"));
    for (int i = 1; i <= 3; ++i)
        b->addItem(QStringLiteral("B%1").arg(i), QStringLiteral("Item B%1").arg(i), i);
    OutlookGroup* c = bar.addGroup(QStringLiteral("C"), QStringLiteral("Group C"));
    for (int i = 1; i <= 10; ++i)
        c->addItem(QStringLiteral("C%1").arg(i), QStringLiteral("Item C%1").arg(i), 0);
}

} // namespace

class TstOutlookBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qRegisterMetaType<tb::OutlookGroup*>();
        qRegisterMetaType<tb::OutlookItem*>();
    }

    // Keys are exact; positions follow the order of adding.
    void groupsAndItemsByKey() {
        OutlookBar bar;
        QCOMPARE(bar.currentGroup(), nullptr);
        fill(bar);
        QCOMPARE(bar.groupCount(), 3);
        QCOMPARE(bar.currentGroupIndex(), 0); // the first group opens with the first add
        OutlookGroup* b = bar.group(QStringLiteral("B"));
        QVERIFY(b);
        QCOMPARE(b->index(), 1);
        QCOMPARE(b->caption(), QStringLiteral("Group B"));
        QCOMPARE(bar.group(1), b);
        QCOMPARE(bar.group(QStringLiteral("b")), nullptr);
        QCOMPARE(bar.group(3), nullptr);
        QCOMPARE(b->itemCount(), 3);
        QCOMPARE(b->item(0)->key(), QStringLiteral("B1"));
        QCOMPARE(b->item(QStringLiteral("B3"))->index(), 2);
        QCOMPARE(b->item(QStringLiteral("B3"))->picture(), 3);
        QCOMPARE(b->item(QStringLiteral("B3"))->group(), b);
        QCOMPARE(b->item(QStringLiteral("b3")), nullptr);
        QCOMPARE(b->item(-1), nullptr);
        QCOMPARE(b->item(3), nullptr);
        // A group and its only item may share a key.
        QCOMPARE(bar.group(QStringLiteral("A"))->item(QStringLiteral("A"))->caption(), QStringLiteral("A1"));
    }

    // The open group is chosen by index, by a group of this bar, or by a
    // group of another bar through its key.
    void openGroup_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("index") << "index 2" << 2;
        QTest::newRow("index out of range") << "index 7" << 0;
        QTest::newRow("negative index") << "index -1" << 0;
        QTest::newRow("own group") << "own B" << 1;
        QTest::newRow("other bar's group") << "other C" << 2;
        QTest::newRow("other bar's unknown key") << "other X" << 0;
        QTest::newRow("null") << "null" << 0;
    }
    void openGroup() {
        QFETCH(QString, how);
        QFETCH(int, expected);
        OutlookBar bar;
        fill(bar);
        OutlookBar other;
        fill(other);
        other.addGroup(QStringLiteral("X"), QStringLiteral("only there"));
        const QStringList parts = how.split(QLatin1Char(' '));
        if (parts[0] == QLatin1String("index"))
            bar.setCurrentGroupIndex(parts[1].toInt());
        else if (parts[0] == QLatin1String("own"))
            bar.setCurrentGroup(bar.group(parts[1]));
        else if (parts[0] == QLatin1String("other"))
            bar.setCurrentGroup(other.group(parts[1]));
        else
            bar.setCurrentGroup(nullptr);
        QCOMPARE(bar.currentGroupIndex(), expected);
        QCOMPARE(bar.currentGroup(), bar.group(expected));
    }

    // Headers of the groups up to the open one sit at the top, the others at
    // the bottom; the open group's items lie between them.
    void layout() {
        OutlookBar bar;
        bar.resize(246, 455);
        fill(bar);
        bar.setCurrentGroupIndex(1);
        QCOMPARE(bar.groupHeaderRect(0).top(), 0);
        QCOMPARE(bar.groupHeaderRect(1).top(), bar.groupHeaderRect(0).bottom() + 1);
        QCOMPARE(bar.groupHeaderRect(2).bottom(), 454);
        OutlookGroup* b = bar.group(1);
        for (int i = 0; i < 3; ++i) {
            const QRect r = bar.itemRect(b->item(i));
            QVERIFY(!r.isEmpty());
            QVERIFY(r.top() > bar.groupHeaderRect(1).bottom());
            QVERIFY(r.bottom() < bar.groupHeaderRect(2).top());
            if (i > 0)
                QVERIFY(r.top() > bar.itemRect(b->item(i - 1)).top());
        }
        QVERIFY(bar.itemRect(bar.group(0)->item(0)).isEmpty()); // closed group
        QVERIFY(bar.groupHeaderRect(5).isEmpty());
    }

    void clicks_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("reported"); // "group X", "item K" or "none"
        QTest::addColumn<int>("openAfter");
        QTest::newRow("header of a closed group") << "header 2"
                                                  << "header 2"
                                                  << "group C" << 2;
        QTest::newRow("header of the open group") << "header 1"
                                                  << "header 1"
                                                  << "group B" << 1;
        QTest::newRow("item") << "item 1"
                              << "item 1"
                              << "item B2" << 1;
        QTest::newRow("released elsewhere") << "item 0"
                                            << "item 2"
                                            << "none" << 1;
        QTest::newRow("header released on an item") << "header 0"
                                                    << "item 0"
                                                    << "none" << 1;
    }
    void clicks() {
        QFETCH(QString, press);
        QFETCH(QString, release);
        QFETCH(QString, reported);
        QFETCH(int, openAfter);
        OutlookBar bar;
        bar.resize(246, 455);
        fill(bar);
        bar.setCurrentGroupIndex(1);
        auto at = [&](const QString& where) {
            const QStringList p = where.split(QLatin1Char(' '));
            const int i = p[1].toInt();
            return p[0] == QLatin1String("header") ? bar.groupHeaderRect(i).center()
                                                   : bar.itemRect(bar.group(1)->item(i)).center();
        };
        QSignalSpy groups(&bar, &OutlookBar::groupClick);
        QSignalSpy items(&bar, &OutlookBar::itemClick);
        QTest::mousePress(&bar, Qt::LeftButton, {}, at(press));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, at(release));
        QCOMPARE(bar.currentGroupIndex(), openAfter);
        if (reported.startsWith(QLatin1String("group"))) {
            QCOMPARE(groups.size(), 1);
            QCOMPARE(items.size(), 0);
            QCOMPARE(groups[0][0].value<OutlookGroup*>()->key(), reported.mid(6));
        } else if (reported.startsWith(QLatin1String("item"))) {
            QCOMPARE(groups.size(), 0);
            QCOMPARE(items.size(), 1);
            QCOMPARE(items[0][0].value<OutlookGroup*>(), bar.group(1));
            QCOMPARE(items[0][1].value<OutlookItem*>()->key(), reported.mid(5));
        } else {
            QCOMPARE(groups.size() + items.size(), 0);
        }
        // Other buttons choose nothing.
        QTest::mouseClick(&bar, Qt::RightButton, {}, bar.groupHeaderRect(0).center());
        QCOMPARE(groups.size() + items.size(), reported == QLatin1String("none") ? 0 : 1);
    }

    // Items that do not fit scroll with the arrows and the wheel; what is out
    // of view cannot be clicked.
    void scrolling() {
        OutlookBar bar;
        bar.resize(246, 300);
        fill(bar);
        bar.setCurrentGroupIndex(2);
        OutlookGroup* c = bar.group(2);
        QVERIFY(bar.itemRect(c->item(9)).isEmpty());
        QCOMPARE(bar.firstVisibleItem(), 0);
        QWheelEvent down(QPointF(100, 100), bar.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        for (int i = 0; i < 20; ++i)
            QApplication::sendEvent(&bar, &down);
        QVERIFY(bar.firstVisibleItem() > 0);
        QVERIFY(!bar.itemRect(c->item(9)).isEmpty()); // stops with the last item in view
        QVERIFY(bar.itemRect(c->item(0)).isEmpty());
        const int last = bar.firstVisibleItem();
        QSignalSpy items(&bar, &OutlookBar::itemClick);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(c->item(9)).center());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0][1].value<OutlookItem*>(), c->item(9));
        // The up arrow sits at the top right of the item area.
        const QRect header = bar.groupHeaderRect(2);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(header.right() - 10, header.bottom() + 10));
        QCOMPARE(bar.firstVisibleItem(), last - 1);
        QCOMPARE(items.size(), 1);
        // Opening another group starts at its top.
        bar.setCurrentGroupIndex(1);
        QCOMPARE(bar.firstVisibleItem(), 0);
    }

    // With dynamic resizing the bar fills its parent and follows it, also
    // when the parent was resized while hidden.
    void dynamicResize() {
        QWidget parent;
        parent.resize(200, 300);
        parent.show();
        auto* bar = new OutlookBar(&parent);
        bar->setGeometry(5, 5, 50, 50);
        QVERIFY(!bar->dynamicResize());
        parent.resize(210, 310);
        QCOMPARE(bar->geometry(), QRect(5, 5, 50, 50));
        bar->setDynamicResize(true);
        QCOMPARE(bar->geometry(), parent.rect());
        parent.resize(120, 500);
        QCOMPARE(bar->geometry(), QRect(0, 0, 120, 500));
        parent.hide();
        parent.resize(150, 450);
        parent.show();
        QCOMPARE(bar->geometry(), QRect(0, 0, 150, 450));
        bar->setDynamicResize(false);
        parent.resize(220, 400);
        QCOMPARE(bar->size(), QSize(150, 450));
    }

    void soundSwitch() {
        OutlookBar bar;
        QVERIFY(bar.soundEnabled());
        bar.setSoundEnabled(false);
        QVERIFY(!bar.soundEnabled());
    }

    // Painting every state draws without complaint (pictures missing too).
    void paints() {
        OutlookBar bar;
        bar.resize(246, 200);
        fill(bar);
        bar.setLargeImageList({QIcon()});
        bar.setCurrentGroupIndex(2);
        QTest::mouseMove(&bar, bar.itemRect(bar.group(2)->item(0)).center());
        QTest::mousePress(&bar, Qt::LeftButton, {}, bar.itemRect(bar.group(2)->item(0)).center());
        QImage image(bar.size(), QImage::Format_ARGB32);
        bar.render(&image);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(1, 190));
        bar.render(&image);
    }
};

QTEST_MAIN(TstOutlookBar)
#include "tst_outlookbar.moc"
