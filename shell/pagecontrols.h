#pragma once
// Reaching the controls of a page by name, for the set-up steps a page
// library registers before its own page class has all its members.

#include "shell/page.h"

#include <initializer_list>

class QComboBox;

namespace tb {

// A control of the page, reached by its name; null while the page has none.
template <typename W> W* NamedControl(Page& page, const char* name) {
    return page.findChild<W*>(QLatin1String(name));
}
// The combo box of that name; null while the page has none.
QComboBox* NamedCombo(Page& page, const char* name);
// Enables or disables each named control the page has.
void SetControlsEnabled(Page& page, std::initializer_list<const char*> names, bool on);
// Shows or hides each named control the page has.
void SetControlsShown(Page& page, std::initializer_list<const char*> names, bool on);
// Puts the widget second in its page's tab order.
void PlaceSecondInTabOrder(Page& page, QWidget* widget);

} // namespace tb
