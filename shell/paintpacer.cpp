/*
 * Limits how often top-level windows repaint while BlockingWork runs, through an application-wide
 * event filter on UpdateRequest events. Each window's last allowed repaint time is kept in
 * m_windows; a request within m_interval of it is swallowed and the window marked held. A
 * single-shot timer, or the end of blocking work reported through the hook set in instance(),
 * calls release, which sends each held window a fresh UpdateRequest while m_releasing lets those
 * requests through. catchUp is emitted before every repaint let pass.
 */
#include "shell/paintpacer.h"

#include "core/blockingwork.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tb {

PaintPacer* PaintPacer::instance() {
    // A QPointer, so a pacer deleted along with its QApplication reads as null and a later call
    // with a new application makes another.
    static QPointer<PaintPacer> pacer;
    if (!pacer && qApp) {
        pacer = new PaintPacer(qApp);
        qApp->installEventFilter(pacer);
        // The hook checks the pacer still exists before use.
        BlockingWork::setEndedHook([] {
            if (pacer)
                pacer->workEnded();
        });
    }
    return pacer;
}

PaintPacer::PaintPacer(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A turn of a later operation's loop may come first: it holds on.
        if (BlockingWork::running()) {
            const auto now = std::chrono::steady_clock::now();
            auto due = now + m_interval;
            for (const Window& w : m_windows)
                if (w.held && w.widget)
                    due = std::min(due, w.lastPaint + m_interval);
            if (due > now) {
                m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
                return;
            }
        }
        // Work has ended, or a held window is due: every held window repaints.
        release();
    });
}

PaintPacer::Window& PaintPacer::entry(QWidget* window) {
    // Few windows repaint; forget the closed ones as they are met.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [](const Window& w) { return !w.widget; }),
                    m_windows.end());
    for (Window& w : m_windows)
        if (w.widget == window)
            return w;
    // A new entry's lastPaint is the clock's epoch, so a window's first request always passes.
    m_windows.push_back({window, {}, false});
    return m_windows.back();
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // While release sends its own requests, m_releasing lets them through without a new entry
    // check.
    if (event->type() != QEvent::UpdateRequest || m_releasing || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    Window& w = entry(widget);
    const auto now = std::chrono::steady_clock::now();
    // Passes when no blocking work runs or the interval has elapsed, stamping the time of this
    // repaint.
    if (!BlockingWork::running() || now - w.lastPaint >= m_interval) {
        w.lastPaint = now;
        w.held = false;
        emit catchUp();
        return false;
    }
    // Held back: the window's repaint manager asks no more until this one
    // is answered, so whatever changes meanwhile is painted together.
    w.held = true;
    // The timer is started only when idle, for this window's due time: a window last painted 10 ms
    // ago at 33 ms waits 23 ms. An earlier-started timer recomputes on timeout.
    if (!m_timer.isActive())
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(w.lastPaint + m_interval - now));
    // Returning true swallows the request.
    return true;
}

void PaintPacer::release() {
    m_timer.stop();
    // Views put their held-back changes in before any window is repainted.
    emit catchUp();
    m_releasing = true;
    const auto now = std::chrono::steady_clock::now();
    // Copied: a repaint may open or close windows.
    std::vector<QPointer<QWidget>> held;
    for (Window& w : m_windows)
        if (w.held && w.widget) {
            // Each held window is stamped with one shared now, so they all wait a full interval
            // before their next held request passes.
            w.held = false;
            w.lastPaint = now;
            held.push_back(w.widget);
        }
    for (const QPointer<QWidget>& widget : held)
        if (widget) {
            // Sent synchronously, so the window repaints before release returns.
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(widget, &request);
        }
    m_releasing = false;
}

bool PaintPacer::holding() const {
    return std::any_of(m_windows.begin(), m_windows.end(), [](const Window& w) { return w.held && w.widget; });
}

void PaintPacer::workEnded() {
    emit catchUp();
    if (holding())
        m_timer.start(0);
}

} // namespace tb
