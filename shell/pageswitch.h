#pragma once
// Moving from one page to another. Each procedure shows its page in place
// of the page being left: the page is loaded and brought up to date, takes
// over the window state, place and size and the open navigation group, gets
// the tray icon and the log pane's look, and is shown; the page being left,
// and any other page still on screen, is hidden. Exactly one page is on
// screen afterwards.

class QPlainTextEdit;

namespace tb {
class Page;

void ShowSiteManager(Page& from);
void ShowFileSystemBrowser(Page& from);
void ShowAddUser(Page& from);
void ShowEditUser(Page& from);
void ShowMiscUserCommands(Page& from);
void ShowGroupManagement(Page& from);
void ShowOnlineSiteFunctions(Page& from);
void ShowMiscSiteFunctions(Page& from);
void ShowSiteRequests(Page& from);
void ShowIRC(Page& from);
void ShowOptions(Page& from);
void ShowAbout(Page& from);
void ShowSiteStatistics(Page& from);
void ShowTrialManagement(Page& from);

// Scrolls the pane by that many columns and lines (negative: back).
void ScrollLogToEnd(QPlainTextEdit* pane, int columns, int lines);

} // namespace tb
