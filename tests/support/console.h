#pragma once
// The one fixture of every GUI test: the console put back to its start, so
// that each test begins from the same world and a failed check cannot leave a
// page up for the next test. Header only: include it from a test that links
// the shell.
//
//   void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages}); }
//   void init() { tbtest::ResetConsole(); }

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "shell/antiidle.h"
#include "shell/hooks.h"
#include "shell/hourglass.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/trayicon.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace tbtest {

// The registration functions of the page libraries a test links
// (tb::RegisterSitePages, ...). Empty: the shell alone, its hooks empty.
inline QList<void (*)()>& pageLibraries() {
    static QList<void (*)()> registrations;
    return registrations;
}

// Registers the page libraries the test uses, now and at every ResetConsole.
// Call it in initTestCase(), before the first page is made.
inline void UsePageLibraries(std::initializer_list<void (*)()> registrations) {
    pageLibraries() = registrations;
    for (void (*registration)() : registrations)
        registration();
}

// Puts back what any test may have changed: every hook as the page
// libraries fill it (a test's own stub hooks go), every page that exists
// hidden and in the normal state, no tray icon, the normal pointer, the
// clock, and the globals of the page frame and the options as at start.
// The session, the site chosen and the seams a fixture object installs stay
// with that object, which puts them back when it goes.
inline void ResetConsole() {
    tb::ClearHooks();
    for (void (*registration)() : pageLibraries())
        registration();
    for (int i = 0; i < tb::kPageCount; ++i) {
        if (tb::Page* page = tb::ExistingPage(tb::PageId(i))) {
            page->hide();
            page->setWindowState(Qt::WindowNoState);
        }
    }
    tb::SetPageUnloadHandler({});
    gTrayIcon.remove();
    tb::SetHourglass(false);
    tb::SetClock({});
    gBusy = false;
    // An action of the last test told "Not connected to a site." once, or
    // found the site out of reach: this test starts a new action.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EndAction();
    gLogEnabled = true;
    gPrivateCommand = false;
    gSysTray = false;
    gFullScreen = false;
    gShowPasswordOnSelect = false;
    gLogBackColor = 8388608;
    gLogForeColor = 16777215;
    gLogFontName = QStringLiteral("Terminal");
    gLogFontSize = QStringLiteral("6");
    gCurrentGroupKey.clear();
    gCurrentItemIndex = 0;
}

// Chooses the entry of that text in the combo box as the operator does: Home,
// then Down until it is current (each key that moves emits activated, as a
// real key does). An entry current already is left and chosen again.
inline void ChooseByKeys(QComboBox* box, const QString& text) {
    QVERIFY(box);
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    box->setFocus();
    if (box->currentIndex() == target)
        QTest::keyClick(box, target > 0 ? Qt::Key_Up : Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), target);
}

// Runs a step once a modal window of that object name is up, as the
// operator would act on it, and counts it; polls, so a slow machine only
// waits longer.
class WhenModal : public QObject {
public:
    WhenModal(const QString& name, std::function<void(QWidget*)> step) : m_name(name), m_step(std::move(step)) {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != m_name || !w->isVisible())
                return;
            m_poll.stop();
            ++seen;
            m_step(w);
        });
        m_poll.start(5);
    }
    int seen = 0;

private:
    QString m_name;
    std::function<void(QWidget*)> m_step;
    QTimer m_poll;
};

} // namespace tbtest
