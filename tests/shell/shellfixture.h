#pragma once
// Helpers of the navigation, page-switch and tray tests: pages put back to
// a known state, the pages on screen, and the debug trace read back.

#include "core/trace.h"
#include "platform/outlookbar.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/trayicon.h"
#include "tests/support/console.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace tbtest {

// The console as at start (ResetConsole), and every page made, at the skin's
// size, with its bar's first group open.
inline void ResetPages() {
    ResetConsole();
    for (int i = 0; i < tb::kPageCount; ++i) {
        tb::Page& page = tb::GetPage(tb::PageId(i));
        page.setGeometry(0, 0, tb::kSkinWidth, tb::kSkinHeight);
        tb::InstallOutlookBar(page).setCurrentGroupIndex(0);
    }
}

// The form names of the pages on screen.
inline QStringList PagesOnScreen() {
    QStringList names;
    for (int i = 0; i < tb::kPageCount; ++i)
        if (tb::Page* page = tb::ExistingPage(tb::PageId(i)); page && page->isVisible())
            names.append(page->formName());
    return names;
}

// Only that page is on screen.
inline void ShowOnly(tb::Page& page) {
    for (int i = 0; i < tb::kPageCount; ++i)
        if (tb::Page* p = tb::ExistingPage(tb::PageId(i)); p && p != &page)
            p->hide();
    page.show();
}

// Clicks an item of the page's bar with the mouse, opening its group first
// without a header click.
inline void ClickBarItem(tb::Page& page, const QString& groupKey, const QString& itemKey) {
    tb::OutlookBar& bar = tb::InstallOutlookBar(page);
    tb::OutlookGroup* group = bar.group(groupKey);
    QVERIFY(group);
    bar.setCurrentGroup(group);
    const QRect r = bar.itemRect(group->item(itemKey));
    QVERIFY2(!r.isEmpty(), qPrintable(itemKey));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, r.center());
}

// Clicks a group header of the page's bar with the mouse.
inline void ClickBarHeader(tb::Page& page, const QString& groupKey) {
    tb::OutlookBar& bar = tb::InstallOutlookBar(page);
    tb::OutlookGroup* group = bar.group(groupKey);
    QVERIFY(group);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.groupHeaderRect(group->index()).center());
}

// Debug trace kept in the program folder, read back as procedure names.
class Trace {
public:
    explicit Trace(const TempHome& home) : m_home(home) {
        clear();
        gTraceOn = true;
    }
    ~Trace() { gTraceOn = false; }
    void clear() const {
        QDir dir(m_home.path());
        for (const QString& f : dir.entryList({QStringLiteral("debug_*.log")}, QDir::Files))
            dir.remove(f);
    }
    QStringList names() const {
        QStringList out;
        QDir dir(m_home.path());
        for (const QString& f : dir.entryList({QStringLiteral("debug_*.log")}, QDir::Files)) {
            QFile file(dir.filePath(f));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
                if (const qsizetype at = line.indexOf(QStringLiteral(" - ")); at >= 0)
                    out.append(line.mid(at + 3));
        }
        return out;
    }
    // The names that are among those asked for, in trace order.
    QStringList namesOf(const QStringList& wanted) const {
        QStringList out;
        for (const QString& n : names())
            if (wanted.contains(n))
                out.append(n);
        return out;
    }

private:
    const TempHome& m_home;
};

} // namespace tbtest
