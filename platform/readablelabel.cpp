/*
 * Paints a label in a preferred text colour only when it contrasts enough with the background
 * showing behind it, otherwise in the palette's own text colour.
 */
#include "platform/readablelabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tb {

namespace {

double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

constexpr double kReadable = 3.0;

} // namespace

// Luminances come from linearised sRGB channels, so the ratio runs from 1 for equal colours to 21
// for black on white: (1 + 0.05) / (0 + 0.05).
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ReadableLabel::ReadableLabel(QWidget* parent) : QLabel(parent) {}

void ReadableLabel::setPreferredColor(const QColor& color) {
    m_preferred = color;
    update();
}

QColor ReadableLabel::backgroundColor() const {
    // Walks up to the first widget that paints its own background or is a window.
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return palette().color(QPalette::Window);
}

QColor ReadableLabel::shownColor() const {
    const QColor own = palette().color(foregroundRole());
    // A ratio under 3 falls back to the palette colour, as does an unset preferred colour.
    if (!m_preferred.isValid() || ContrastRatio(m_preferred, backgroundColor()) < kReadable)
        return own;
    return m_preferred;
}

void ReadableLabel::paintEvent(QPaintEvent* event) {
    // Rich text and an unset preferred colour keep QLabel's own painting.
    if (!m_preferred.isValid() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QPalette shown = palette();
    shown.setColor(foregroundRole(), shownColor());
    const QRect room =
        contentsRect().adjusted(margin() + std::max(indent(), 0), margin(), -margin(), -margin());
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                      (wordWrap() ? int(Qt::TextWordWrap) : 0);
    style()->drawItemText(&painter, room, flags, shown, isEnabled(), text(), foregroundRole());
}

} // namespace tb
