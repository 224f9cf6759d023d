// The console's style (installConsoleStyle, declared in page_p.h): the
// platform style with the password character the pages have always shown,
// and the same pixels drawn for less: long scroll bars a piece at a time or
// on a painting thread (recorded with recordedpainting.h), plain grid cells
// laid out once, and the log panes' bars in the panes' own colours (marked
// with kLogPaneBar of frmoptions.h).

#include "shell/page_p.h"

#include "shell/frmoptions.h"
#include "shell/recordedpainting.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tb {
namespace {

// Password boxes show "*" for each character, as the console's pages and
// prompts always have, whatever the platform style draws ("●" in most).
// The rest is speed, with the base style's very pixels: long scroll bars are
// drawn a piece at a time or on a painting thread (see drawLongBar), and a
// plain cell's parts are known without measuring its text, which is laid
// out once (see drawPlainItem).
class ConsoleStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // A view item without a picture or check box: its text has the whole
    // cell, and those two are empty. The base style works that out by laying
    // the text out once more for its size, a quarter of the cost of drawing
    // a grid cell.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        if (element == SE_ItemViewItemText || element == SE_ItemViewItemDecoration ||
            element == SE_ItemViewItemCheckIndicator) {
            const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            if (item &&
                !(item->features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)))
                return element == SE_ItemViewItemText ? option->rect : QRect();
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_ItemViewItem || !drawPlainItem(option, painter, widget))
            QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar || !drawLongBar(option, painter, widget))
            QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ScrollBar)
            drawLogPaneBar(option, painter, widget);
    }

    // A scroll area's view is painted before its bars: see drawAhead.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->installEventFilter(this);
    }
    void unpolish(QWidget* widget) override {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* view = static_cast<QWidget*>(watched);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(view->parentWidget());
                area && area->viewport() == view && static_cast<QPaintEvent*>(event)->rect().contains(view->rect()))
                drawAhead(area->horizontalScrollBar());
        }
        return QProxyStyle::eventFilter(watched, event);
    }

    ~ConsoleStyle() override { dropAhead(); }

private:
    // A log pane's bar: the base style draws its track and thumb in two
    // shades of the button colour, which nearly vanish on the pane. Here the
    // track takes a shade of the pane's background and the thumb a colour
    // halfway to its text, outlined in the text colour.
    void drawLogPaneBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider || !painter || !widget || !widget->property(kLogPaneBar).toBool())
            return;
        const QColor back = slider->palette.color(QPalette::Window);
        const QColor fore = slider->palette.color(QPalette::WindowText);
        const auto mix = [&back, &fore](double part) {
            return QColor::fromRgbF(float(back.redF() + (fore.redF() - back.redF()) * part),
                                    float(back.greenF() + (fore.greenF() - back.greenF()) * part),
                                    float(back.blueF() + (fore.blueF() - back.blueF()) * part));
        };
        const QRect groove = proxy()->subControlRect(CC_ScrollBar, slider, SC_ScrollBarGroove, widget);
        const QRect thumb = proxy()->subControlRect(CC_ScrollBar, slider, SC_ScrollBarSlider, widget);
        painter->save();
        painter->fillRect(groove, mix(0.1));
        if (slider->maximum > slider->minimum && thumb.isValid()) {
            painter->fillRect(thumb.adjusted(1, 1, -1, -1), mix(slider->activeSubControls & SC_ScrollBarSlider ? 0.85
                                                                                                              : 0.7));
            painter->setPen(fore);
            painter->drawRect(thumb.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

    // A view item of one line of text that fits its cell, and nothing else
    // to draw but its background: the base style lays its text out twice,
    // once to see whether it must be cut short and once to draw it, and
    // shapes it anew for each. Here it is laid out and shaped once, as the
    // base style does, and drawn where the base style draws it: the same
    // pixels for a little over half the cost of a grid's cells.
    // Returns false, having drawn nothing, for any other item.
    bool drawPlainItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (!item || !painter || item->text.isEmpty() ||
            (item->features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) ||
            (item->state & (State_HasFocus | State_Editing)))
            return false;
        const QRect cell = proxy()->subElementRect(SE_ItemViewItemText, item, widget);
        const int margin = proxy()->pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(item->features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                               : QTextOption::ManualWrap);
        textOption.setTextDirection(item->direction);
        textOption.setAlignment(QStyle::visualAlignment(item->direction, item->displayAlignment));
        QTextLayout layout(item->text, item->font);
        layout.setTextOption(textOption);
        layout.setCacheEnabled(true); // drawn right after: shaped once
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
        }
        const bool oneLine = line.isValid() && !layout.createLine().isValid();
        layout.endLayout();
        if (!oneLine || line.naturalTextWidth() > textRect.width())
            return false;
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, item->displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);

        painter->save();
        painter->setClipRect(item->rect);
        proxy()->drawPrimitive(PE_PanelItemViewItem, item, painter, widget);
        QPalette::ColorGroup group = item->state & State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item->state & State_Active))
            group = QPalette::Inactive;
        painter->setPen(item->palette.color(group, item->state & State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
        layout.draw(painter, QPointF(textRect.x(), placed.top()));
        painter->restore();
        return true;
    }

    // Qt's raster engine hands every fill of 96 pixel runs or more (a tall
    // scroll bar's gradient rows, or the 1-pixel runs of a wide one's long
    // lines) to its painting threads, unless it runs on one of them itself.
    // On a virtual machine the hand-overs cost many times the fill: 0.25 ms
    // for a log pane's bar, 0.8 ms for a wide grid's, against 0.05 ms drawn
    // on one thread. So a long bar is drawn into images that are then copied
    // into place: the same pixels, as the bar paints every pixel of its
    // rectangle. A tall bar is drawn a band of fewer rows at a time; a wide
    // one cannot be cut into columns without changing the ends of its lines,
    // so it is recorded here and played whole on one of the painting threads
    // (Qt 6.4 paints with the application's global pool), the same calls on
    // the same engine. Returns false, having drawn nothing, where that was
    // not shown to hold: a painter that turns, scales (more pixels to a
    // point, too), moves by part of a pixel or lets through.
    bool drawLongBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const QRect r = option->rect;
        if (!painter || !painter->device() || std::max(r.width(), r.height()) < 96 || r.isEmpty())
            return false;
        const QTransform& t = painter->worldTransform();
        if (painter->device()->devicePixelRatioF() != 1.0 || painter->opacity() < 1.0 ||
            painter->compositionMode() != QPainter::CompositionMode_SourceOver || t.type() > QTransform::TxTranslate ||
            t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
            return false;
        if (r.height() >= 96) {
            drawInBands(option, painter, widget);
            return true;
        }
        return drawOnPaintingThread(option, painter, widget);
    }

    // Copies of 96 rows or more are handed to the threads too.
    static constexpr int kBand = 64;

    void drawInBands(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const QRect r = option->rect;
        QImage image(r.width(), kBand, QImage::Format_ARGB32_Premultiplied);
        for (int y = r.top(); y <= r.bottom(); y += kBand) {
            const int rows = std::min(kBand, r.bottom() - y + 1);
            image.fill(Qt::transparent);
            {
                QPainter bandPainter(&image);
                bandPainter.translate(-r.left(), -y);
                QProxyStyle::drawComplexControl(CC_ScrollBar, option, &bandPainter, widget);
            }
            painter->drawImage(QPoint(r.left(), y), image, QRect(0, 0, r.width(), rows));
        }
    }

    bool drawOnPaintingThread(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const QRect r = option->rect;
        if (const std::shared_ptr<BarPlay> ahead = takeAhead(option, widget)) {
            ahead->played.acquire();
            painter->drawImage(r.topLeft(), ahead->image);
            return true;
        }
        const std::shared_ptr<BarPlay> play = recordBar(option, widget);
        if (!play)
            return false;
        // With every thread of the pool busy it is played here, with the
        // hand-overs.
        if (!QThreadPool::globalInstance()->tryStart([play] { play->run(); }))
            play->run();
        play->played.acquire();
        painter->drawImage(r.topLeft(), play->image);
        return true;
    }

    // A bar's painting, recorded to be played into its image on a painting
    // thread; played (released) once.
    struct BarPlay {
        explicit BarPlay(QSize size) : recording(size), image(size, QImage::Format_ARGB32_Premultiplied) {
            image.fill(Qt::transparent);
        }
        void run() {
            QPainter imagePainter(&image);
            recording.playInto(imagePainter);
            imagePainter.end();
            played.release();
        }
        RecordedPainting recording;
        QImage image;
        QSemaphore played;
    };

    // The base style's painting of a bar, recorded; null where it cannot be
    // (see RecordedPainting::complete).
    std::shared_ptr<BarPlay> recordBar(const QStyleOptionComplex* option, const QWidget* widget) const {
        const QRect r = option->rect;
        auto play = std::make_shared<BarPlay>(r.size());
        {
            QPainter recorder(&play->recording);
            recorder.translate(-r.topLeft());
            QProxyStyle::drawComplexControl(CC_ScrollBar, option, &recorder, widget);
        }
        return play->recording.complete() ? play : nullptr;
    }

    // A wide bar waits for a painting thread to wake (a quarter of a
    // millisecond on a virtual machine) and to play it. When the whole view
    // of a scroll area repaints, its wide bar, painted after the view, mostly
    // repaints with it: it is played meanwhile, from the option its paint
    // will give (as QScrollBar::paintEvent makes it), and that paint takes
    // the image if its option is the same in every field. A bar pressed or
    // pointed at, or changed in between, is drawn as before.
    void drawAhead(const QScrollBar* bar) const {
        if (!bar || !bar->isVisible() || bar->orientation() != Qt::Horizontal || bar->width() < 96 ||
            bar->height() >= 96 || bar->devicePixelRatioF() != 1.0 ||
            bar->style()->styleHint(SH_ScrollBar_Transient, nullptr, bar))
            return;
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = SC_All;
        option.activeSubControls = SC_None;
        option.orientation = bar->orientation();
        option.state |= State_Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        dropAhead();
        std::shared_ptr<BarPlay> play = recordBar(&option, bar);
        if (!play || !QThreadPool::globalInstance()->tryStart([play] { play->run(); }))
            return;
        m_ahead = {bar, option, std::move(play)};
    }

    // The bar played ahead for this paint of it, or null; one played for
    // another option of it is dropped.
    std::shared_ptr<BarPlay> takeAhead(const QStyleOptionComplex* option, const QWidget* widget) const {
        if (!m_ahead.play || m_ahead.bar != widget)
            return nullptr;
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!slider || !sameSlider(*slider, m_ahead.option)) {
            dropAhead();
            return nullptr;
        }
        std::shared_ptr<BarPlay> play = std::move(m_ahead.play);
        m_ahead = {};
        return play;
    }

    // Waits for the bar played ahead, if any, and drops it.
    void dropAhead() const {
        if (m_ahead.play)
            m_ahead.play->played.acquire();
        m_ahead = {};
    }

    static bool sameSlider(const QStyleOptionSlider& a, const QStyleOptionSlider& b) {
        return a.version == b.version && a.type == b.type && a.state == b.state && a.direction == b.direction &&
               a.rect == b.rect && a.fontMetrics == b.fontMetrics && a.palette == b.palette &&
               a.styleObject == b.styleObject && a.subControls == b.subControls &&
               a.activeSubControls == b.activeSubControls && a.orientation == b.orientation &&
               a.minimum == b.minimum && a.maximum == b.maximum && a.tickPosition == b.tickPosition &&
               a.tickInterval == b.tickInterval && a.upsideDown == b.upsideDown &&
               a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue &&
               a.singleStep == b.singleStep && a.pageStep == b.pageStep && a.notchTarget == b.notchTarget &&
               a.dialWrapping == b.dialWrapping && a.keyboardModifiers == b.keyboardModifiers;
    }

    struct AheadBar {
        QPointer<const QWidget> bar;
        QStyleOptionSlider option;
        std::shared_ptr<BarPlay> play; // null: none
    };
    mutable AheadBar m_ahead;
};

} // namespace

void installConsoleStyle() {
    if (!qApp || dynamic_cast<ConsoleStyle*>(QApplication::style()))
        return;
    installFontSubstitutes();
    QApplication::setStyle(new ConsoleStyle(QApplication::style()->name()));
}

} // namespace tb
