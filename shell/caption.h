#pragma once
// The texts that tell which version runs and which site is chosen: the title
// label of a page's own title bar, its connected-to label and its caption.

class QWidget;

namespace tb {
// Turns the page's key preview on and writes "v<major>.<minor>" into its
// title label. Run when the page is loaded.
void CreateCaptionWindow(QWidget& frm);
// With the session open: "Connected to: <site>" in the connected-to label and
// "Tollbrook v<major>.<minor>.<revision> [Connected to: <site>]" as the
// caption; while its login runs the same with "Connecting to: ". Otherwise
// the label is emptied and the caption left alone, unless it still names a
// site while no session is open (a login that ended without one, a session
// that ended): then it is the banner's again.
// Run each time a page is shown.
void ShowSiteNameInCaption(QWidget& frm);
// The same for the pages on screen and the main window, when the session's
// state changed.
void ShowSessionInCaptions();
} // namespace tb
