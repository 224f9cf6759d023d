// The title bar's minimise and exit pictures (TitlePicture, declared in
// page_p.h): drawn in the skin's colours, lit under the mouse, clicked by a
// left press and release on them.

#include "shell/page_p.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace tb {

// The callback runs only after a completed left click on the picture; the tooltip follows the
// kind.
TitlePicture::TitlePicture(QWidget* parent, Kind kind, std::function<void()> onClick)
    : QLabel(parent), m_kind(kind), m_onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(kind == Minimise ? QStringLiteral("Minimise") : QStringLiteral("Exit"));
}

void TitlePicture::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void TitlePicture::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void TitlePicture::mousePressEvent(QMouseEvent* e) {
    // A press of any other button clears the flag, so only a left press can start a click.
    m_pressed = e->button() == Qt::LeftButton;
}

void TitlePicture::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the picture cancels the click. The flag is reset on every release, so a
    // release without a fresh press never fires the callback.
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (click && m_onClick)
        m_onClick();
}

void TitlePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_hover ? QColor(0x40, 0x5a, 0x84) : QColor(0x30, 0x44, 0x65);
    // Under the mouse the fill lightens, except for Exit, which turns red.
    if (m_kind == Exit && m_hover)
        fill = QColor(0xd0, 0x4a, 0x40);
    p.setPen(QPen(kPanelEdge.lighter(120), 1));
    p.setBrush(fill);
    // The half-pixel inset places the one-pixel edge on pixel centres, so antialiasing does not
    // clip it at the widget's border.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QPen(kTitleText, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    if (m_kind == Minimise) {
        // Minimise is a 10-pixel bar 3 pixels below the centre; Exit is two diagonals of an 8 by 8
        // square crossing at the centre.
        p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
    } else {
        p.drawLine(QPointF(c.x() - 4, c.y() - 4), QPointF(c.x() + 4, c.y() + 4));
        p.drawLine(QPointF(c.x() - 4, c.y() + 4), QPointF(c.x() + 4, c.y() - 4));
    }
}

} // namespace tb
