#include "shell/hourglass.h"

#include "core/roundtrip.h"

#include <QApplication>
#include <QScopeGuard>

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

void SendShowingHourglass(const QString& command) {
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    TellNotAnswered(SendPublicCommand(command));
}

} // namespace tb
