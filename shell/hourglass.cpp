/*
 * Sets the whole application's wait pointer without nesting. Turning it on replaces any override
 * already set, and turning it off pops every override.
 */
#include "shell/hourglass.h"

#include <QApplication>

namespace tb {

void SetHourglass(bool on) {
    if (on) {
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

} // namespace tb
