#pragma once
// Window Mode: every page a plain window whose frame fills it. The layout
// places the navigation bar, the history box, the content frame, the log
// frame and the command line from the window's size; the colouring gives the
// page and its controls the log pane's colours. Both do nothing in Skin Mode.
//
// A control array element (the group page's lblTitle(5)) is the child of
// that name whose dynamic property "Index" holds the element's number.

class QWidget;

namespace tb {
// Lays the page out to its current size and colours it (Window Mode only).
// A step that fails (a control the page lacks, a size it refuses) is skipped.
void ArrangeFullScreenLayout(QWidget* frm);
// Gives the page and its controls the log pane's colours by kind (Window
// Mode only).
void ApplyFormColors(QWidget* frm);
} // namespace tb
