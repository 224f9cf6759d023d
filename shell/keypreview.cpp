// The pages' key preview (Page::keyPreview, Page::Form_KeyDown): the one
// filter on the application that shows each key press to its page first.
// installKeyPreview is declared in page_p.h.

#include "shell/page_p.h"

#include "shell/page.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace tb {
namespace {

// Key preview: every key pressed on a page reaches the page's Form_KeyDown
// before the control that has the focus gets it, once per press. A key event
// travels from the control up through its parents; each step passes the
// application's filter again, and those later steps are not new presses.
class KeyPreview : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Events live on the stack, so a later press can reuse the address:
        // the time stamp tells two presses apart.
        if (event == m_event && key->timestamp() == m_timestamp && m_receiver && isAncestorOf(widget, m_receiver)) {
            m_receiver = widget; // the same press, passed on to a parent
            return false;
        }
        m_event = event;
        m_timestamp = key->timestamp();
        m_receiver = widget;
        auto* page = qobject_cast<Page*>(widget->window());
        if (!page || !page->keyPreview || key->isAutoRepeat())
            return false;
        const quint64 stamp = key->timestamp();
        page->Form_KeyDown(key->key());
        // The handler may have run other presses meanwhile (a login waits
        // in a nested loop); this press goes on from here.
        m_event = event;
        m_timestamp = stamp;
        m_receiver = widget;
        return false;
    }

private:
    static bool isAncestorOf(const QWidget* ancestor, const QWidget* child) {
        for (const QWidget* w = child->parentWidget(); w; w = w->parentWidget())
            if (w == ancestor)
                return true;
        return false;
    }

    const QEvent* m_event = nullptr;
    quint64 m_timestamp = 0;
    QPointer<QWidget> m_receiver;
};

} // namespace

void installKeyPreview() {
    static QPointer<KeyPreview> preview;
    if (preview || !qApp)
        return;
    preview = new KeyPreview(qApp);
    qApp->installEventFilter(preview);
}

} // namespace tb
