/*
 * Shows the hourglass while a public command is sent; the scope guard lowers it on any exit, even
 * a throw.
 */
#include "shell/pagesend.h"

#include "core/roundtrip.h"
#include "shell/hourglass.h"

#include <QScopeGuard>

namespace tb {

void SendShowingHourglass(const QString& command) {
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    TellNotAnswered(SendPublicCommand(command));
}

} // namespace tb
