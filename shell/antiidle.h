#pragma once
// The anti-idle keep-alive: while the option is on, NOOP goes to the open
// session every (count + 1) ticks of a 65.535-second timer.

#include <QtGlobal>

class QTimer;

// The anti-idle option.
extern bool gAntiIdle;
// Ticks to wait between two keep-alives (the "Idle Time (Minutes)" box).
extern qint16 gAntiIdleMinutes;

namespace tb {
// Starts or stops the anti-idle timer.
void CheckTimerAntiIdle(bool on);
// The timer itself (interval 65535 ms; stopped until switched on).
QTimer& TimerAntiIdle300();
// One tick: counts, and sends when the count is reached or passed.
void TimerAntiIdle300_Timer();
// Sends NOOP on an open, idle session when ANTI_IDLE is "Y".
void SendAntiIdle();
// The tick counter, for tests.
qint32& AntiIdleTickCounter();
} // namespace tb
