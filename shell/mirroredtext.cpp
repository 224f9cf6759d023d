// The log mirror: MirroredText keeps a page's log pane and command history
// showing the text of the log panes (core/logpanes.h), holding the lines that
// come during blocking work until the paint pacer (paintpacer.h) catches up
// or the work ends. Declared in page_p.h.

#include "shell/page_p.h"

#include "core/blockingwork.h"
#include "shell/paintpacer.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>

namespace tb {
namespace {

// Log text uses CR LF line ends; the text boxes show plain line breaks.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

MirroredText::MirroredText(QPlainTextEdit* box, const QString& text) : QObject(box), m_box(box) {
    reset(text);
    connect(PaintPacer::instance(), &PaintPacer::catchUp, this, &MirroredText::flush);
    // The range can change after the lines went in, when the box is laid
    // out later (a page shown, a horizontal bar that appears): a box that
    // was at its end stays there.
    QScrollBar* bar = box->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_atEnd)
            bar->setValue(maximum);
    });
}

void MirroredText::reset(const QString& text) {
    m_held.clear();
    m_box->setPlainText(forDisplay(text));
    m_pendingBreak = text.endsWith(QStringLiteral("\r\n"));
}

void MirroredText::append(const QString& line) {
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_pendingBreak)
        m_held += QLatin1Char('\n');
    m_pendingBreak = text.endsWith(QLatin1Char('\n'));
    if (m_pendingBreak)
        text.chop(1);
    m_held += text;
    if (!BlockingWork::running())
        flush();
    else
        m_box->viewport()->update(); // asks for the repaint that puts the lines in
}

void MirroredText::flush() {
    if (m_held.isEmpty())
        return;
    QScrollBar* bar = m_box->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    // While the window's repaint is held back, the view is not scrolled
    // by copying its picture (at each flush): it is drawn whole, once,
    // with the held repaint.
    QWidget* view = m_box->viewport();
    const bool quiet = view->updatesEnabled() && (BlockingWork::running() || PaintPacer::instance()->holding());
    if (quiet)
        view->setUpdatesEnabled(false);
    const auto drawn = qScopeGuard([view, quiet] {
        if (quiet)
            view->setUpdatesEnabled(true); // which asks for the repaint
    });
    // One edit: the cursor does not work out where it stands on screen.
    QTextCursor cursor(m_box->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_held);
    cursor.endEditBlock();
    m_held.clear();
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace tb
