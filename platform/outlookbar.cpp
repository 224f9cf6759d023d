/*
 * Draws and drives a navigation bar of groups and items: the bar owns its groups and each group
 * owns its items, and both hand out raw pointers to them. Layout is computed on demand from the
 * open group index and the scroll offset. Mouse handlers map positions to Hit values through hitAt
 * and keep the hovered and pressed targets, which paintEvent draws from. Headers and items act on
 * release; scroll buttons act on press.
 */
#include "platform/outlookbar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tb {
namespace {
constexpr int kHeaderHeight = 24;
constexpr int kIconSize = 32;
constexpr int kItemTopGap = 6;
constexpr int kScrollButton = 16;
} // namespace

// ---- groups -----------------------------------------------------------------

OutlookItem* OutlookGroup::addItem(const QString& key, const QString& caption, int picture) {
    // The new item's index is the group's size before the push, so it matches its position; the
    // bar repaints when the group belongs to one.
    m_items.push_back(
        std::unique_ptr<OutlookItem>(new OutlookItem(this, int(m_items.size()), key, caption, picture)));
    if (m_bar)
        m_bar->update();
    return m_items.back().get();
}

OutlookItem* OutlookGroup::item(int index) const {
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(index)].get();
}

OutlookItem* OutlookGroup::item(const QString& key) const {
    for (const auto& i : m_items)
        if (i->key() == key)
            return i.get();
    return nullptr;
}

// ---- the bar ----------------------------------------------------------------

OutlookBar::OutlookBar(QWidget* parent) : QWidget(parent) {
    // Mouse tracking delivers move events with no button held, which the hover highlight needs;
    // Qt's hover attribute stays off because hover is kept in m_hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

OutlookBar::~OutlookBar() = default;

void OutlookBar::setDynamicResize(bool on) {
    if (on == m_dynamicResize)
        return;
    m_dynamicResize = on;
    // With no parent only the flag changes; with one, the filter watches the parent's resize and
    // show events and the bar is fitted at once.
    if (QWidget* parent = parentWidget()) {
        if (on) {
            parent->installEventFilter(this);
            fitParent();
        } else {
            parent->removeEventFilter(this);
        }
    }
}

void OutlookBar::fitParent() {
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect());
}

bool OutlookBar::eventFilter(QObject* watched, QEvent* event) {
    if (m_dynamicResize && watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitParent();
    return QWidget::eventFilter(watched, event);
}

void OutlookBar::setLargeImageList(const QList<QIcon>& images) {
    m_images = images;
    update();
}

OutlookGroup* OutlookBar::addGroup(const QString& key, const QString& caption) {
    m_groups.push_back(
        std::unique_ptr<OutlookGroup>(new OutlookGroup(this, int(m_groups.size()), key, caption)));
    // The first group added becomes the open one, so currentGroup is null only while there are no
    // groups.
    if (m_current < 0)
        m_current = 0;
    update();
    return m_groups.back().get();
}

OutlookGroup* OutlookBar::group(int index) const {
    if (index < 0 || index >= int(m_groups.size()))
        return nullptr;
    return m_groups[size_t(index)].get();
}

OutlookGroup* OutlookBar::group(const QString& key) const {
    for (const auto& g : m_groups)
        if (g->key() == key)
            return g.get();
    return nullptr;
}

OutlookGroup* OutlookBar::currentGroup() const {
    return group(m_current);
}

void OutlookBar::setCurrentGroup(const OutlookGroup* g) {
    if (!g)
        return;
    if (g->bar() == this) {
        setCurrentGroupIndex(g->index());
        return;
    }
    // A group of another bar is matched to this bar's first group with the same key.
    if (OutlookGroup* own = group(g->key()))
        setCurrentGroupIndex(own->index());
}

void OutlookBar::setCurrentGroupIndex(int index) {
    if (index < 0 || index >= groupCount() || index == m_current)
        return;
    m_current = index;
    // Scroll, hover and press are reset because they refer to the previously open group's items.
    m_scroll = 0;
    m_hover = m_pressed = Hit{};
    update();
}

// ---- geometry -----------------------------------------------------------------

QSize OutlookBar::sizeHint() const {
    return {246, 455};
}

QSize OutlookBar::minimumSizeHint() const {
    return {60, kHeaderHeight * std::max(1, groupCount())};
}

QRect OutlookBar::groupHeaderRect(int index) const {
    if (index < 0 || index >= groupCount())
        return {};
    // Headers up to the open one stack from the top, later ones from the bottom: with 4 groups,
    // group 1 open and height 400, they sit at y 0, 24, 352 and 376.
    const int y =
        index <= m_current ? index * kHeaderHeight : height() - (groupCount() - index) * kHeaderHeight;
    return {0, y, width(), kHeaderHeight};
}

QRect OutlookBar::itemArea() const {
    if (m_current < 0)
        return rect();
    // Same example: top 48, bottom 352, so the item area is 304 pixels tall; it is clamped to 0
    // when the bar is too short for all headers.
    const int top = (m_current + 1) * kHeaderHeight;
    const int bottom = height() - (groupCount() - m_current - 1) * kHeaderHeight;
    return {0, top, width(), std::max(0, bottom - top)};
}

int OutlookBar::itemHeight() const {
    // Gap, icon, 3 pixels, one text line and 8 pixels below; with a 16-pixel font line this is 65.
    return kItemTopGap + kIconSize + 3 + fontMetrics().height() + 8;
}

int OutlookBar::visibleItemCount() const {
    // Only whole rows count: (304 - 6) / 65 gives 4, and a partly fitting fifth row is not shown.
    return std::max(0, (itemArea().height() - kItemTopGap) / itemHeight());
}

bool OutlookBar::canScrollUp() const {
    return m_scroll > 0;
}

bool OutlookBar::canScrollDown() const {
    const OutlookGroup* g = currentGroup();
    return g && m_scroll + visibleItemCount() < g->itemCount();
}

QRect OutlookBar::scrollUpRect() const {
    const QRect a = itemArea();
    return {a.right() - kScrollButton - 3, a.top() + 3, kScrollButton, kScrollButton};
}

QRect OutlookBar::scrollDownRect() const {
    const QRect a = itemArea();
    return {a.right() - kScrollButton - 3, a.bottom() - kScrollButton - 3, kScrollButton, kScrollButton};
}

QRect OutlookBar::itemRect(const OutlookItem* item) const {
    const OutlookGroup* g = currentGroup();
    if (!item || item->group() != g)
        return {};
    // Rows count from the first visible item, so items scrolled out of view get an empty rect.
    const int row = item->index() - m_scroll;
    if (row < 0 || row >= visibleItemCount())
        return {};
    const QRect a = itemArea();
    return {a.left() + 4, a.top() + kItemTopGap + row * itemHeight(), a.width() - 8, itemHeight()};
}

OutlookBar::Hit OutlookBar::hitAt(const QPoint& pos) const {
    for (int i = 0; i < groupCount(); ++i)
        if (groupHeaderRect(i).contains(pos))
            return {Hit::Header, i};
    if (!itemArea().contains(pos))
        return {};
    // Scroll buttons are tested before items because they overlap the item cells, and each counts
    // only while it can scroll.
    if (canScrollUp() && scrollUpRect().contains(pos))
        return {Hit::ScrollUp, 0};
    if (canScrollDown() && scrollDownRect().contains(pos))
        return {Hit::ScrollDown, 0};
    if (const OutlookGroup* g = currentGroup()) {
        for (int i = m_scroll; i < g->itemCount(); ++i) {
            const QRect r = itemRect(g->item(i));
            if (r.isEmpty())
                break;
            if (r.contains(pos))
                return {Hit::Item, i};
        }
    }
    return {};
}

void OutlookBar::scrollBy(int items) {
    const OutlookGroup* g = currentGroup();
    if (!g)
        return;
    // The offset stays in 0..itemCount - visible: with 10 items and 4 in view it stops at 6, and
    // when all items fit it stays 0.
    const int last = std::max(0, g->itemCount() - visibleItemCount());
    const int next = std::clamp(m_scroll + items, 0, last);
    if (next != m_scroll) {
        m_scroll = next;
        update();
    }
}

// ---- painting -------------------------------------------------------------------

void OutlookBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The bar takes its back colour from its palette (its parent's, unless
    // set on the bar) and derives the rest so that it reads on any colour.
    const QColor back = palette().color(QPalette::Window);
    // Lightness below 128 counts as dark: the text turns light and the header and edge colours are
    // derived from the back colour in the matching direction.
    const bool dark = back.lightness() < 128;
    const QColor text = dark ? QColor(0xe9, 0xef, 0xf7) : QColor(0x1b, 0x25, 0x36);
    const QColor header = dark ? back.lighter(150) : back.darker(112);
    const QColor raised = dark ? back.lighter(220) : QColor(Qt::white);
    const QColor sunk = dark ? back.darker(170) : back.darker(160);
    const QRect area = itemArea();
    p.fillRect(area, back);

    // Light top and left edges with dark bottom and right ones look raised; swapping them looks
    // pressed.
    auto bevel = [&](const QRect& r, bool down) {
        p.setPen(down ? sunk : raised);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? raised : sunk);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };

    // Headers: raised buttons, sunken while pressed.
    for (int i = 0; i < groupCount(); ++i) {
        const QRect r = groupHeaderRect(i);
        // A header looks pressed only while the pointer is still over it, matching the release
        // rule.
        const bool down = m_pressed == Hit{Hit::Header, i} && m_hover == m_pressed;
        p.fillRect(r, m_hover == Hit{Hit::Header, i} ? header.lighter(112) : header);
        bevel(r, down);
        p.setPen(text);
        p.drawText(r.adjusted(4, down ? 1 : 0, -4, down ? 1 : 0), Qt::AlignCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(group(i)->caption(), Qt::ElideRight, r.width() - 8));
    }

    const OutlookGroup* g = currentGroup();
    if (!g)
        return;
    p.save();
    p.setClipRect(area);
    const int rows = visibleItemCount();
    for (int row = 0; row < rows && m_scroll + row < g->itemCount(); ++row) {
        const OutlookItem* item = g->item(m_scroll + row);
        const QRect cell = itemRect(item);
        const QRect icon(cell.center().x() - kIconSize / 2, cell.top() + kItemTopGap, kIconSize, kIconSize);
        const Hit hit{Hit::Item, item->index()};
        const bool down = m_pressed == hit && m_hover == hit;
        // The picture stands out while the mouse is over it and sinks while pressed.
        if (m_hover == hit)
            bevel(icon.adjusted(-3, -3, 3, 3), down);
        const int picture = item->picture();
        if (picture >= 0 && picture < m_images.size())
            m_images[picture].paint(&p, icon.translated(down ? QPoint(1, 1) : QPoint()));
        p.setPen(text);
        const QRect caption(cell.left(), icon.bottom() + 4, cell.width(), fontMetrics().height());
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   fontMetrics().elidedText(item->caption(), Qt::ElideRight, cell.width()));
    }
    p.restore();

    // Scroll buttons with a small arrow each.
    auto arrow = [&](const QRect& r, bool up) {
        p.fillRect(r, header);
        bevel(r, false);
        p.setBrush(text);
        p.setPen(Qt::NoPen);
        const QPointF c = QRectF(r).center();
        const qreal d = up ? -1 : 1;
        // With d = -1 the base lies 2 pixels below the centre and the tip 2 above, so the triangle
        // points up; d = 1 flips it.
        const QPointF tri[3] = {
            {c.x() - 4, c.y() - 2 * d}, {c.x() + 4, c.y() - 2 * d}, {c.x(), c.y() + 2 * d}};
        p.drawPolygon(tri, 3);
        p.setBrush(Qt::NoBrush);
    };
    if (canScrollUp())
        arrow(scrollUpRect(), true);
    if (canScrollDown())
        arrow(scrollDownRect(), false);
}

// ---- mouse --------------------------------------------------------------------------

void OutlookBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = hitAt(event->position().toPoint());
    // Scroll buttons move one item per press; headers and items wait for the release.
    if (m_pressed.kind == Hit::ScrollUp)
        scrollBy(-1);
    else if (m_pressed.kind == Hit::ScrollDown)
        scrollBy(1);
    update();
}

void OutlookBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Hit pressed = m_pressed;
    m_pressed = Hit{};
    update();
    // Releasing over a different target than the press, or over nothing, cancels the click.
    if (!(hitAt(event->position().toPoint()) == pressed))
        return;
    if (pressed.kind == Hit::Header) {
        setCurrentGroupIndex(pressed.index);
        emit groupClick(group(pressed.index));
    } else if (pressed.kind == Hit::Item) {
        OutlookGroup* g = currentGroup();
        if (OutlookItem* item = g ? g->item(pressed.index) : nullptr)
            emit itemClick(g, item);
    }
}

void OutlookBar::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    if (!(hit == m_hover)) {
        m_hover = hit;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void OutlookBar::leaveEvent(QEvent* event) {
    m_hover = Hit{};
    update();
    QWidget::leaveEvent(event);
}

void OutlookBar::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units of angleDelta; smaller deltas give 0 steps and go to the base class,
    // and positive y scrolls up.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && itemArea().contains(event->position().toPoint())) {
        scrollBy(-steps);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void OutlookBar::resizeEvent(QResizeEvent* event) {
    // Scrolling by 0 re-clamps the offset, since a taller bar shows more rows and may lower the
    // largest allowed offset.
    scrollBy(0);
    QWidget::resizeEvent(event);
}

} // namespace tb
