#include "shell/caption.h"

#include "core/siterecords.h"
#include "core/trace.h"
#include "core/version.h"
#include "shell/page.h"

#include <QLabel>

namespace tb {

void CreateCaptionWindow(QWidget& frm) {
    TraceHook("CreateCaptionWindow");
    if (auto* page = qobject_cast<Page*>(&frm))
        page->keyPreview = true;
    if (auto* title = frm.findChild<QLabel*>(QStringLiteral("lblWindowTitle")))
        title->setText(QStringLiteral("v%1.%2").arg(kVersionMajor).arg(kVersionMinor));
}

void ShowSiteNameInCaption(QWidget& frm) {
    TraceHook("ShowSiteNameInCaption");
    auto* connectedTo = frm.findChild<QLabel*>(QStringLiteral("lblConnectedTo"));
    if (gCurrentSiteName.isEmpty()) {
        if (connectedTo)
            connectedTo->clear();
        return;
    }
    if (connectedTo)
        connectedTo->setText(QStringLiteral("Connected to: ") + gCurrentSiteName);
    frm.setWindowTitle(QStringLiteral("Tollbrook v") + VersionString() + QStringLiteral(" [Connected to: ") +
                       gCurrentSiteName + QStringLiteral("]"));
}

} // namespace tb
