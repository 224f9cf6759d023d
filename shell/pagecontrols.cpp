/*
 * Helpers that look a page's controls up by object name and act only on those found, skipping
 * names the page lacks.
 */
#include "shell/pagecontrols.h"

#include <QComboBox>

namespace tb {

QComboBox* NamedCombo(Page& page, const char* name) {
    return NamedControl<QComboBox>(page, name);
}

void SetControlsEnabled(Page& page, std::initializer_list<const char*> names, bool on) {
    for (const char* name : names)
        if (QWidget* w = NamedControl<QWidget>(page, name))
            w->setEnabled(on);
}

void SetControlsShown(Page& page, std::initializer_list<const char*> names, bool on) {
    for (const char* name : names)
        if (QWidget* w = NamedControl<QWidget>(page, name))
            w->setVisible(on);
}

void PlaceSecondInTabOrder(Page& page, QWidget* widget) {
    QWidget* first = page.nextInFocusChain();
    // Skips the widget itself and controls that are not tab stops; reaching the page again means
    // there is no first tab stop, so the order stays as it was.
    while (first && first != &page && (first == widget || !(first->focusPolicy() & Qt::TabFocus)))
        first = first->nextInFocusChain();
    if (first && first != &page && first != widget)
        QWidget::setTabOrder(first, widget);
}

} // namespace tb
