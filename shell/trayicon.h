#pragma once
// The tray icon: while the tray option is on, one icon in the desktop's
// notification area stands for the page on screen. A left click brings the
// page back maximised; a right click opens the menu "&SysTray" with
// "&Restore GUI" and "&Exit".
//
// The icon is kept as a record, filled for a page and then put up or taken
// down, so that its state (the page it belongs to, its tip, whether it is
// up) is the same on a desktop without a notification area, where nothing
// is shown and the pages keep their taskbar entries.

#include "shell/options.h"

#include <QIcon>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tb {

class Page;

// The notifications of the icon, as its page decodes them.
constexpr int kTrayLeftButtonUp = 514;
constexpr int kTrayLeftButtonDoubleClick = 515;
constexpr int kTrayRightButtonUp = 517;
// The tip holds at most this many characters of the caption.
constexpr int kTrayTipLength = 64;

class TrayIcon {
public:
    // Fills the record for the page: the page, its window icon, and its
    // caption as it stands now as the tip.
    void fill(Page& page);
    // Puts up the icon of the page the record names. Nothing when that icon
    // is up already or the record names no page.
    void add();
    // Takes down the icon of the page the record names. Nothing when no icon
    // of that page is up.
    void remove();

    // The page the record names (null before the first fill).
    Page* page() const { return m_page; }
    const QString& tip() const { return m_tip; }
    // Whether an icon is up, and the page it belongs to (null when none).
    bool isVisible() const { return m_upFor != nullptr; }
    Page* owner() const { return m_upFor; }
    // How often putting up or taking down was asked for, done or not.
    int calls() const { return m_calls; }

    // The icon in the notification area; null while none is shown (also on
    // a desktop without one).
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }
    // The menu "&SysTray" (mPopupSys) with mPopRestore and mPopExit.
    QMenu* popupMenu();

private:
    QPointer<Page> m_page;
    QIcon m_icon;
    QString m_tip;
    QPointer<Page> m_upFor;
    int m_calls = 0;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
};

// A notification of the icon, by its code, reaching the page it belongs to.
// With the tray option off it does nothing.
void Form_MouseMove(Page& page, int notificationCode);
// The page is unloaded as the program ends: the icon goes.
void Form_Unload(Page& page);
// The menu's "&Restore GUI": the page in its normal state, in front.
void mPopRestore_Click(Page& page);
// The menu's "&Exit": the icon goes and the program ends at once.
void mPopExit_Click(Page& page);

// Where the desktop has a notification area, the page loses its taskbar
// entry (the icon stands for it); elsewhere it keeps it.
void HideTaskbarEntry(Page& page);

} // namespace tb

// The one tray icon of the program.
extern tb::TrayIcon gTrayIcon;
