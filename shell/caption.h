#pragma once
// The texts that tell which version runs and which site is chosen: the title
// label of a page's own title bar, its connected-to label and its caption.

class QWidget;

namespace tb {
// Turns the page's key preview on and writes "v<major>.<minor>" into its
// title label. Run when the page is loaded.
void CreateCaptionWindow(QWidget& frm);
// With a site chosen: "Connected to: <site>" in the connected-to label and
// "Tollbrook v<major>.<minor>.<revision> [Connected to: <site>]" as the
// caption. Without one: the label is emptied and the caption left alone.
// Run each time a page is shown.
void ShowSiteNameInCaption(QWidget& frm);
} // namespace tb
