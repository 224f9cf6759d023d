#include "shell/caption.h"

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "core/version.h"
#include "shell/page.h"
#include "shell/pages.h"

#include <QLabel>

namespace tb {

namespace {
constexpr char kConnecting[] = "Connecting to: ";
constexpr char kConnected[] = "Connected to: ";
} // namespace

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
    const SessionState state = GetSessionState();
    if (gCurrentSiteName.isEmpty() || state == SessionState::None) {
        if (connectedTo)
            connectedTo->clear();
        // A caption that still names a site with no session open (a login
        // that failed, a session that ended without a log reset) says what
        // is no longer so.
        if (frm.windowTitle().contains(QLatin1String(kConnecting)) ||
            (state == SessionState::None && frm.windowTitle().contains(QLatin1String(kConnected)))) {
            QString banner = LogBannerLine1();
            banner.chop(2);
            frm.setWindowTitle(banner);
        }
        return;
    }
    // "Connected to" only once the logon succeeded.
    const QString what = QLatin1String(state == SessionState::Open ? kConnected : kConnecting);
    if (connectedTo)
        connectedTo->setText(what + gCurrentSiteName);
    frm.setWindowTitle(QStringLiteral("Tollbrook v") + VersionString() + QStringLiteral(" [") + what +
                       gCurrentSiteName + QStringLiteral("]"));
}

void ShowSessionInCaptions() {
    for (int i = 0; i < kPageCount; ++i) {
        QWidget* page = ExistingPage(PageId(i));
        if (page && (page->isVisible() || PageId(i) == PageId::MainNew))
            ShowSiteNameInCaption(*page);
    }
}

} // namespace tb
