#pragma once
// How often the console's windows repaint while a blocking network operation
// runs. Such an operation spins a nested event loop for every reply, and
// each turn would repaint the log pane and whatever else changed: a logon
// and a listing took a dozen full repaints in a few milliseconds. While
// blocking work runs (tb::BlockingWork), a window repaints at most once per
// interval; what changed in between is painted together. When the work
// ends, the window repaints at the next turn of the event loop. Outside
// blocking work nothing is held back. Views whose own updates are costly
// (the log panes) may hold them back too, until catchUp.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <vector>

class QWidget;

namespace tb {

class PaintPacer : public QObject {
    Q_OBJECT
public:
    // The shortest time between two repaints of a window during blocking
    // work: about 30 a second, smooth enough for a log that scrolls by, while
    // a listing of 100,000 entries (some 20 ms) is not painted half-done.
    static constexpr std::chrono::milliseconds kInterval{33};

    // The application's pacer, made and installed on the first call (needs
    // the QApplication); nullptr without one.
    static PaintPacer* instance();

    // True while a window's repaint is held back.
    bool holding() const;

    // For tests: the interval (kInterval until set).
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

signals:
    // Just before a window repaints, and when blocking work ends: a view
    // that holds changes back during the work puts them in now.
    void catchUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PaintPacer(QObject* parent);
    // Repaints every window that was held back, now.
    void release();
    // Blocking work ended: the held-back windows repaint at the next turn.
    void workEnded();

    struct Window {
        QPointer<QWidget> widget;
        std::chrono::steady_clock::time_point lastPaint;
        bool held = false;
    };
    Window& entry(QWidget* window);

    std::vector<Window> m_windows;
    std::chrono::milliseconds m_interval = kInterval;
    QTimer m_timer;
    bool m_releasing = false;
};

} // namespace tb
