/*
 * One global TrayIcon record, gTrayIcon, stands for a page. fill must come first: it copies the
 * page, its window icon and its caption, cut to kTrayTipLength, as the tip. add and remove then
 * put up or take down one QSystemTrayIcon, which is created the first time it is needed.
 * Activations of that icon become notification codes for Form_MouseMove, which either restores the
 * page or opens the popup menu, built on first use. The menu's actions run mPopRestore_Click and
 * mPopExit_Click.
 */
#include "shell/trayicon.h"

#include "core/seams.h"
#include "core/trace.h"
#include "shell/barpictures.h"
#include "shell/page.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

tb::TrayIcon gTrayIcon;

namespace tb {
namespace {

void bringToFront(Page& page) {
    page.raise();
    page.activateWindow();
}

// Any other reason, such as a middle click, gives 0, and Form_MouseMove ignores it.
int notificationCode(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return kTrayLeftButtonUp;
    case QSystemTrayIcon::DoubleClick: return kTrayLeftButtonDoubleClick;
    case QSystemTrayIcon::Context: return kTrayRightButtonUp;
    default: return 0;
    }
}

} // namespace

void TrayIcon::fill(Page& page) {
    m_page = &page;
    m_icon = page.windowIcon();
    m_tip = page.windowTitle().left(kTrayTipLength);
}

void TrayIcon::add() {
    // Every request is counted, including those that return early below.
    ++m_calls;
    if (!m_page || m_upFor == m_page)
        return;
    // m_upFor is set before the availability check, so without a notification area the record
    // still says the icon is up and a later remove stays balanced.
    m_upFor = m_page;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon is created once, parented to qApp. The lambda reads m_upFor when an activation
    // arrives, so activations after remove are ignored.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(qApp);
        QObject::connect(m_tray, &QSystemTrayIcon::activated, m_tray,
                         [this](QSystemTrayIcon::ActivationReason r) {
                             if (m_upFor)
                                 Form_MouseMove(*m_upFor, notificationCode(r));
                         });
    }
    // Icon choice: the page's own icon, then the application's, then the first image of the large
    // image list.
    QIcon icon = m_icon;
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = MakeImageListLarge().value(0);
    m_tray->setIcon(icon);
    m_tray->setToolTip(m_tip);
    m_tray->show();
}

void TrayIcon::remove() {
    ++m_calls;
    // If fill has named another page since add, this does nothing and the first page's icon stays
    // up.
    if (!m_upFor || m_upFor != m_page)
        return;
    m_upFor = nullptr;
    if (m_tray)
        m_tray->hide();
}

QMenu* TrayIcon::popupMenu() {
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(QStringLiteral("&SysTray"));
    m_menu->setObjectName(QStringLiteral("mPopupSys"));
    QAction* restore = m_menu->addAction(QStringLiteral("&Restore GUI"));
    restore->setObjectName(QStringLiteral("mPopRestore"));
    QAction* exit = m_menu->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("mPopExit"));
    // The menu acts for the page the icon belongs to.
    QObject::connect(restore, &QAction::triggered, m_menu, [this] {
        // Actions go to the page the icon is up for, otherwise to the filled page. With neither,
        // Exit still ends the program.
        if (Page* page = m_upFor ? m_upFor.data() : m_page.data())
            mPopRestore_Click(*page);
    });
    QObject::connect(exit, &QAction::triggered, m_menu, [this] {
        if (Page* page = m_upFor ? m_upFor.data() : m_page.data())
            mPopExit_Click(*page);
        else
            EndProgramNow();
    });
    return m_menu;
}

void Form_MouseMove(Page& page, int notificationCode) {
    if (!gSysTray)
        return;
    switch (notificationCode) {
    case kTrayLeftButtonUp:
    case kTrayLeftButtonDoubleClick: {
        // Setting the maximised state clears the minimised one, so the state is read first to know
        // whether the page must be shown again.
        const bool minimised = page.isMinimized();
        page.setWindowState(Qt::WindowMaximized);
        bringToFront(page);
        if (minimised)
            page.show();
        break;
    }
    case kTrayRightButtonUp:
        bringToFront(page);
        gTrayIcon.popupMenu()->popup(QCursor::pos());
        break;
    default: break;
    }
}

void Form_Unload(Page&) {
    gTrayIcon.remove();
}

void mPopRestore_Click(Page& page) {
    TraceHook("mPopRestore_Click");
    // Unlike a left click on the icon, the menu brings the page back in its normal state, not
    // maximised.
    page.setWindowState(Qt::WindowNoState);
    bringToFront(page);
    page.show();
}

void mPopExit_Click(Page&) {
    TraceHook("mPopExit_Click");
    gTrayIcon.remove();
    EndProgramNow();
}

void HideTaskbarEntry(Page& page) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || page.windowFlags().testFlag(Qt::Tool))
        return;
    // Tool windows get no taskbar entry; changing the kind hides a shown window.
    const bool shown = page.isVisible();
    // Changing a window flag hides a shown widget, so a page that was visible is shown again.
    page.setWindowFlag(Qt::Tool, true);
    if (shown)
        page.show();
}

} // namespace tb
