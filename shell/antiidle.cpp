#include "shell/antiidle.h"

#include "core/ftpscontrol.h"
#include "core/ini.h"
#include "core/roundtrip.h"
#include "core/seams.h"

#include <QTimer>

bool gAntiIdle = false;
qint16 gAntiIdleMinutes = 0;

namespace tb {

qint32& AntiIdleTickCounter() {
    static qint32 counter = 0;
    return counter;
}

QTimer& TimerAntiIdle300() {
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setObjectName(QStringLiteral("TimerAntiIdle300"));
        t->setInterval(65535);
        QObject::connect(t, &QTimer::timeout, t, [] { TimerAntiIdle300_Timer(); });
        return t;
    }();
    return *timer;
}

void CheckTimerAntiIdle(bool on) {
    if (on)
        TimerAntiIdle300().start();
    else
        TimerAntiIdle300().stop();
}

void TimerAntiIdle300_Timer() {
    qint32& counter = AntiIdleTickCounter();
    // Reaching or passing the count fires, so a count lowered below the
    // ticks already made does not stop the keep-alive for good.
    if (counter < gAntiIdleMinutes) {
        ++counter;
        return;
    }
    SendAntiIdle();
    counter = 0;
}

void SendAntiIdle() {
    // Only to the session the operator opened, and never into an operation
    // that runs (a login's listing, an export).
    if (!SiteConnected() || !FTPS1().Connected() || FTPS1().Busy() || gBusy)
        return;
    if (ReadINI(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE"), QString(), IniPath(kGeneralIni)) ==
        QLatin1String("Y"))
        SendPublicCommand(QStringLiteral("NOOP")); // no answer: the log pane says why; no action of the operator's
}

} // namespace tb
