#include "shell/page.h"

#include "core/blockingwork.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/caption.h"
#include "shell/frmoptions.h"
#include "shell/fullscreen.h"
#include "shell/hooks.h"
#include "shell/hourglass.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/paintpacer.h"
#include "shell/recordedpainting.h"
#include "shell/trayicon.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>
#include <QTextEdit>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tb {
namespace {

// The skin's colours.
const QColor kSkinTop(0x1b, 0x25, 0x36);
const QColor kSkinBottom(0x10, 0x17, 0x22);
const QColor kTitleTop(0x2b, 0x3c, 0x58);
const QColor kTitleBottom(0x20, 0x2e, 0x46);
const QColor kAccent(0x3f, 0x8c, 0xd9);
const QColor kPanel(0x22, 0x30, 0x48);
const QColor kPanelEdge(0x36, 0x48, 0x66);
const QColor kTitleText(0xe9, 0xef, 0xf7);
const QColor kDimText(0x9d, 0xb0, 0xca);
const QColor kSiteText(0x8e, 0xd8, 0x9a);
const QColor kContentBack(0xf2, 0xf4, 0xf8);
const QColor kLogFrameBack(0xe4, 0xe9, 0xf0);

// Log text uses CR LF line ends; the text boxes show plain line breaks.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The command lines' "SITE Command" labels: narrow letters, so that the
// caption fits the room the box leaves it.
void useCommandLabelFont(QWidget* label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - 0.5);
    font.setStretch(QFont::SemiCondensed);
    label->setFont(font);
}

void setColors(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// A text box that mirrors a CR LF text of the log panes. Each insertion
// lays the box out and scrolls it, so lines that arrive during blocking work
// (a reply line each) are held and go in together: just before a window
// repaints, and when the work ends, so that the box holds every line once
// the operation has returned. The view stays at the end when it was there.
class MirroredText : public QObject {
public:
    MirroredText(QPlainTextEdit* box, const QString& text) : QObject(box), m_box(box) {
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

    void reset(const QString& text) {
        m_held.clear();
        m_box->setPlainText(forDisplay(text));
        m_pendingBreak = text.endsWith(QStringLiteral("\r\n"));
    }

    void append(const QString& line) {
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

    void flush() {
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

private:
    QPlainTextEdit* m_box;
    QString m_held;
    bool m_pendingBreak = false; // the mirrored text ends with a line break not yet shown
    bool m_atEnd = true;         // the box shows its last line
};

// The minimise and exit pictures of the title bar: drawn here, lit while
// the mouse is over them, clicked by a left press and release on them.
class TitlePicture : public QLabel {
public:
    enum Kind { Minimise, Exit };
    TitlePicture(QWidget* parent, Kind kind, std::function<void()> onClick)
        : QLabel(parent), m_kind(kind), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(kind == Minimise ? QStringLiteral("Minimise") : QStringLiteral("Exit"));
    }

protected:
    void enterEvent(QEnterEvent*) override {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hover = false;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override { m_pressed = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        m_pressed = false;
        if (click && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_hover ? QColor(0x40, 0x5a, 0x84) : QColor(0x30, 0x44, 0x65);
        if (m_kind == Exit && m_hover)
            fill = QColor(0xd0, 0x4a, 0x40);
        p.setPen(QPen(kPanelEdge.lighter(120), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(QPen(kTitleText, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        if (m_kind == Minimise) {
            p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
        } else {
            p.drawLine(QPointF(c.x() - 4, c.y() - 4), QPointF(c.x() + 4, c.y() + 4));
            p.drawLine(QPointF(c.x() - 4, c.y() + 4), QPointF(c.x() + 4, c.y() - 4));
        }
    }

private:
    Kind m_kind;
    std::function<void()> m_onClick;
    bool m_hover = false;
    bool m_pressed = false;
};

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

// The Windows families the pages name, each with readable families of its
// kind. Without them fontconfig matches a missing family to whatever is
// installed, and "Impact" came out in a dingbats font on a desktop with the
// standard PostScript fonts.
void installFontSubstitutes() {
    const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Noto Sans"),   QStringLiteral("Nimbus Sans"),
                              QStringLiteral("FreeSans"),    QStringLiteral("Sans Serif")};
    const QStringList condensed =
        QStringList{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                    QStringLiteral("Nimbus Sans Narrow")} +
        sans;
    const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("Noto Sans Mono"),   QStringLiteral("Noto Mono"),
                              QStringLiteral("Nimbus Mono PS"),   QStringLiteral("FreeMono"),
                              QStringLiteral("Monospace")};
    // Arial's metric twin first: the pages' places and sizes were made for
    // a dialog font of that width, and the wider DejaVu Sans cuts captions.
    const QStringList arialWidth = QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                               QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Condensed")} +
                                   sans;
    QFont::insertSubstitutions(QStringLiteral("Impact"), condensed);
    for (const char* family : {"Tahoma", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(family), sans);
    for (const char* family : {"Arial", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromLatin1(family), arialWidth);
    for (const char* family : {"Terminal", "Courier New"})
        QFont::insertSubstitutions(QString::fromLatin1(family), mono);
}


void installConsoleStyle() {
    if (!qApp || dynamic_cast<ConsoleStyle*>(QApplication::style()))
        return;
    installFontSubstitutes();
    QApplication::setStyle(new ConsoleStyle(QApplication::style()->name()));
}

void installKeyPreview() {
    static QPointer<KeyPreview> preview;
    if (preview || !qApp)
        return;
    preview = new KeyPreview(qApp);
    qApp->installEventFilter(preview);
}

std::function<void(Page&)>& unloadHandler() {
    static std::function<void(Page&)> handler;
    return handler;
}

} // namespace

// ---- skin -------------------------------------------------------------------

ShapedForm::ShapedForm(Page* page) : QObject(page), m_page(page) {
    setObjectName(QStringLiteral("ShapedForm1"));
}

void ShapedForm::setTransparent(bool on) {
    if (m_transparent == on)
        return;
    m_transparent = on;
    m_page->applyWindowKind();
    m_page->update();
}

void ShapedForm::Drag() {
    QWindow* window = m_page->windowHandle();
    if (window && window->startSystemMove())
        return;
    // The platform cannot move it: the page follows the mouse itself until
    // the button is released.
    m_page->m_dragging = true;
    m_page->m_dragOrigin = m_page->pos();
}

// ---- page -------------------------------------------------------------------

const QStringList& Page::LogMenuEntries() {
    static const QStringList entries = {QStringLiteral("Copy"), QStringLiteral("-"), QStringLiteral("Clear Log"),
                                        QStringLiteral("-"), QStringLiteral("Export Log")};
    return entries;
}

Page::Page(const QString& formName, const QString& contentFrameName, bool hasCommandLine) : m_formName(formName) {
    setObjectName(formName);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kSkinWidth, kSkinHeight);
    installKeyPreview();
    installConsoleStyle();
    PaintPacer::instance();
    setFont(DialogFont());

    ShapedForm1 = new ShapedForm(this);
    lblWindowTitle = Place<QLabel>(this, "lblWindowTitle", 434, 13, 267, 21);
    lblWindowTitle->setText(QStringLiteral("Label2"));
    lblWindowTitle->setTextFormat(Qt::PlainText);
    lblWindowTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColors(lblWindowTitle, QPalette::WindowText, kDimText);
    lblConnectedTo = Place<QLabel>(this, "lblConnectedTo", 706, 13, 223, 21);
    lblConnectedTo->setText(QStringLiteral("connected"));
    lblConnectedTo->setTextFormat(Qt::PlainText);
    lblConnectedTo->setIndent(8);
    setColors(lblConnectedTo, QPalette::WindowText, kSiteText);
    imgMinimizeWindow = new TitlePicture(this, TitlePicture::Minimise, [this] { imgMinimizeWindow_Click(); });
    imgMinimizeWindow->setObjectName(QStringLiteral("imgMinimizeWindow"));
    imgMinimizeWindow->setGeometry(938, 12, 31, 18);
    imgExitWindow = new TitlePicture(this, TitlePicture::Exit, [this] { imgExitWindow_Click(); });
    imgExitWindow->setObjectName(QStringLiteral("imgExitWindow"));
    imgExitWindow->setGeometry(974, 12, 31, 18);
    PVOutlookBar1 = Place<QFrame>(this, "PVOutlookBar1", 10, 42, 246, 455);
    PVOutlookBar1->setAutoFillBackground(true);
    setColors(PVOutlookBar1, QPalette::Window, kPanel);
    lblExecutedCommandLog = Place<QLabel>(this, "lblExecutedCommandLog", 16, 510, 235, 19);
    lblExecutedCommandLog->setText(QStringLiteral("Command Log"));
    setColors(lblExecutedCommandLog, QPalette::WindowText, kDimText);
    txtExecutedCommands = Place<QPlainTextEdit>(this, "txtExecutedCommands", 10, 530, 246, 141);
    txtExecutedCommands->setReadOnly(true);
    {
        // Black on the button colour.
        QPalette p = txtExecutedCommands->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, Qt::black);
        txtExecutedCommands->setPalette(p);
        txtExecutedCommands->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // "Terminal"
    }
    m_content = Place<QFrame>(this, contentFrameName.toLatin1().constData(), 266, 36, 749, 345);
    m_content->setAutoFillBackground(true);
    setColors(m_content, QPalette::Window, kContentBack);
    fraLog = Place<QFrame>(this, "fraLog", 266, 380, 749, 299);
    fraLog->setAutoFillBackground(true);
    setColors(fraLog, QPalette::Window, kLogFrameBack);
    txtLog = Place<QPlainTextEdit>(fraLog, "txtLog", 8, 14, 731, hasCommandLine ? 253 : 277);
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setContextMenuPolicy(Qt::PreventContextMenu); // the log menu takes its place
    for (QPlainTextEdit* box : {txtLog, txtExecutedCommands})
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ApplyLogLook(txtLog);
    if (hasCommandLine) {
        lblSiteCommand = Place<QLabel>(fraLog, "lblSiteCommand", 6, 276, 85, 19);
        lblSiteCommand->setText(QStringLiteral("SITE Command"));
        useCommandLabelFont(lblSiteCommand);
        cboSiteCMD1 = Place<QComboBox>(fraLog, "cboSiteCMD1", 82, 272, 581, 21);
        cboSiteCMD1->setEditable(true);
        cboSiteCMD1->setInsertPolicy(QComboBox::NoInsert); // the command line keeps its own list
        cmdSiteCmdExecute1 = Place<QPushButton>(fraLog, "cmdSiteCmdExecute1", 668, 270, 73, 25);
        cmdSiteCmdExecute1->setText(QStringLiteral("E&xecute"));
        cmdSiteCmdExecute1->setDefault(true);
        connect(cmdSiteCmdExecute1, &QPushButton::clicked, this, [this] { cmdSiteCmdExecute1_Click(); });
    }
    lblWindowTitle->installEventFilter(this);
    txtLog->viewport()->installEventFilter(this);
    applyWindowKind();
    followLogText();
}

Page::~Page() = default;

void Page::followLogText() {
    LogPanes& panes = LogPanes::instance();
    auto* log = new MirroredText(txtLog, panes.logText());
    auto* history = new MirroredText(txtExecutedCommands, panes.historyText());
    connect(&panes, &LogPanes::logReset, this, [this, log](const QString& text) {
        log->reset(text);
        txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
    });
    connect(&panes, &LogPanes::logAppended, log, &MirroredText::append);
    connect(&panes, &LogPanes::historyReset, history, &MirroredText::reset);
    connect(&panes, &LogPanes::historyAppended, history, &MirroredText::append);
    connect(&panes, &LogPanes::bannerCaption, this, [this](const QString& caption) { setWindowTitle(caption); });
}

void Page::addSecondCommandLine(int x, int y, int width) {
    auto* heading = Place<QLabel>(m_content, "lblSiteCommandHeading", x, y, width, 19);
    heading->setText(QStringLiteral("Site Command"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* label = Place<QLabel>(m_content, "Label17", x, y + 26, 85, 19);
    label->setText(QStringLiteral("SITE Command"));
    const int buttonWidth = 77;
    auto* box = Place<QComboBox>(m_content, "cboSiteCMD", x + 88, y + 24, width - 88 - buttonWidth - 8, 22);
    box->setEditable(true);
    auto* button = Place<QPushButton>(m_content, "cmdSiteCmdExecute", x + width - buttonWidth, y + 22, buttonWidth, 25);
    button->setText(QStringLiteral("E&xecute"));
}

void Page::bindSecondCommandLine() {
    if (m_secondBox)
        return;
    auto* box = m_content->findChild<QComboBox*>(QStringLiteral("cboSiteCMD"));
    auto* button = m_content->findChild<QPushButton*>(QStringLiteral("cmdSiteCmdExecute"));
    if (!box || !button)
        return;
    m_secondBox = box;
    m_secondButton = button;
    if (auto* label = m_content->findChild<QLabel*>(QStringLiteral("Label17")))
        useCommandLabelFont(label);
    box->setInsertPolicy(QComboBox::NoInsert);
    button->setDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { cmdSiteCmdExecute_Click(); });
}

void Page::clearBackgroundPicture() {
    if (!m_picture)
        return;
    m_picture = false;
    update();
}

void Page::applyWindowKind() {
    const bool skinned = ShapedForm1->transparent();
    // A window the tray icon stands for stays a tool window (no taskbar entry).
    const bool tool = (windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    const Qt::WindowFlags wanted =
        Qt::WindowFlags(tool ? Qt::Tool : Qt::Window) | (skinned ? Qt::FramelessWindowHint : Qt::WindowFlags());
    if (windowFlags() != wanted) {
        if (isVisible()) {
            // A shown window changes its kind between events, not inside one.
            QMetaObject::invokeMethod(
                this,
                [this, wanted] {
                    const QRect place = geometry();
                    setWindowFlags(wanted);
                    setGeometry(place);
                    show();
                },
                Qt::QueuedConnection);
        } else {
            setWindowFlags(wanted);
        }
    }
}

void Page::setVisible(bool visible) {
    // In Window Mode the skin is off before the page first shows.
    if (visible && gFullScreen)
        ShapedForm1->setTransparent(false);
    QWidget::setVisible(visible);
}

void Page::paintSkin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    QLinearGradient back(all.topLeft(), all.bottomLeft());
    back.setColorAt(0, kSkinTop);
    back.setColorAt(1, kSkinBottom);
    p.fillRect(all, back);

    // Title bar with the program's mark on the left.
    const QRectF title(0, 0, width(), 35);
    QLinearGradient bar(title.topLeft(), title.bottomLeft());
    bar.setColorAt(0, kTitleTop);
    bar.setColorAt(1, kTitleBottom);
    p.fillRect(title, bar);
    p.fillRect(QRectF(0, 34, width(), 1), kAccent);

    const QRectF mark(14, 7, 21, 21);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(mark, 4, 4);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(mark.left() + 5, mark.top() + 6), QPointF(mark.right() - 5, mark.top() + 6));
    p.drawLine(QPointF(mark.center().x(), mark.top() + 6), QPointF(mark.center().x(), mark.bottom() - 4));

    QFont name = font();
    name.setBold(true);
    name.setPointSizeF(font().pointSizeF() * 1.35);
    p.setFont(name);
    p.setPen(kTitleText);
    const QRectF nameBox(44, 0, 200, 35);
    QRectF used;
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tollbrook"), &used);
    QFont small = font();
    p.setFont(small);
    p.setPen(kDimText);
    p.drawText(QRectF(used.right() + 10, 1, 240, 35), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Site administration console"));

    // Panels: the navigation column, the command history, the content and
    // log frames.
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(Qt::NoBrush);
    const QRect bar1 = PVOutlookBar1->geometry();
    p.drawRoundedRect(QRectF(bar1).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
    const QRectF history(8.5, 503.5, 249, 171);
    p.setBrush(kPanel);
    p.drawRoundedRect(history, 4, 4);
    p.setBrush(Qt::NoBrush);
    const QRect content = m_content->geometry().united(fraLog->geometry());
    p.drawRoundedRect(QRectF(content).adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);

    // The window's own edge.
    p.setPen(QPen(kPanelEdge.lighter(130), 1));
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
}

void Page::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (ShapedForm1->transparent() && m_picture)
        paintSkin(p);
    else
        p.fillRect(rect(), palette().window());
}

bool Page::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void Page::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

void Page::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Form_Resize();
}

void Page::closeEvent(QCloseEvent* e) {
    Form_QueryUnload();
    e->accept();
}

void Page::keyPressEvent(QKeyEvent* e) {
    // Enter that no control took presses the push button with the focus, or
    // else the page's default button, the command line's Execute. A check
    // box or option button with the focus is not pressed: Enter would toggle
    // it (on the options page that writes the setting at once).
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && cmdSiteCmdExecute1) {
        QWidget* focus = focusWidget();
        if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) {
            QWidget::keyPressEvent(e);
            return;
        }
        QAbstractButton* button = qobject_cast<QPushButton*>(focus);
        if (!button)
            button = cmdSiteCmdExecute1;
        if (button->isEnabled() && button->isVisibleTo(this)) {
            e->accept();
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

bool Page::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblWindowTitle) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pressGlobal = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            lblWindowTitle_MouseDown();
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint now = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                move(m_dragOrigin + (now - m_pressGlobal));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                return true;
            }
            break;
        default: break;
        }
        return false;
    }
    if (watched == txtLog->viewport() && e->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
        txtLog_MouseDown(button);
        return button == Qt::RightButton;
    }
    return QWidget::eventFilter(watched, e);
}

// ---- handlers -------------------------------------------------------------------

void Page::Form_Load() {
    keyPreview = true;
    CreateCaptionWindow(*this);
    InstallOutlookBar(*this);
    bindSecondCommandLine();
}

void Page::Form_Activate() {
    Form_Resize();
}

void Page::Form_Resize() {
    ArrangeFullScreenLayout(this);
}

void Page::Form_QueryUnload() {
    if (m_exiting)
        return; // a close asked for while this one runs is the same close
    m_exiting = true;
    const auto closeDone = qScopeGuard([this] { m_exiting = false; });
    const QString traceLogging =
        ReadINI(QStringLiteral("APPL"), QStringLiteral("TRACE_LOGGING"), QString(), IniPath(kGeneralIni));
    if (traceLogging == QLatin1String("Y") || traceLogging.isEmpty())
        CloseLoggingFile();
    Form_Unload(*this); // the tray icon goes
    if (unloadHandler())
        unloadHandler()(*this);
    hide();
    EndProgramNow();
}

void Page::Form_KeyDown(int key) {
    switch (key) {
    case Qt::Key_F5:
        if (Hooks().connectToSite)
            Hooks().connectToSite();
        break;
    case Qt::Key_F12:
        if (Hooks().disconnectFromSite)
            Hooks().disconnectFromSite();
        break;
    default: break;
    }
}

void Page::imgExitWindow_Click() {
    close();
}

void Page::imgMinimizeWindow_Click() {
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void Page::lblWindowTitle_MouseDown() {
    ShapedForm1->Drag();
}

void Page::txtLog_MouseDown(Qt::MouseButton button) {
    if (button != Qt::RightButton)
        return;
    // The pane stands still and opens no menu of its own while ours is up.
    int choice = -1;
    {
        txtLog->setUpdatesEnabled(false);
        txtLog->setEnabled(false);
        const auto paneBack = qScopeGuard([box = txtLog] {
            box->setEnabled(true);
            box->setUpdatesEnabled(true);
        });
        QCoreApplication::processEvents();
        choice = UI().popupMenu(LogMenuEntries());
    }
    switch (choice) {
    case 0: mnuLogWindowCopy_Click(); break;
    case 2: mnuLogWindowClear_Click(); break;
    case 4: mnuLogWindowExportLog_Click(); break;
    default: break;
    }
}

void Page::mnuLogWindowCopy_Click() {
    CopySelectionToClipboard(txtLog);
}

void Page::mnuLogWindowClear_Click() {
    TraceHook("mnuLogWindowClear_Click");
    ClearWholeLog();
}

void Page::mnuLogWindowExportLog_Click() {
    TraceHook("mnuLogWindowExportLog_Click");
    // Every pane holds the same text; the shared text keeps its CR LF ends.
    ExportLog(LogPanes::instance().logText());
}

void Page::cmdSiteCmdExecute1_Click() {
    ExecuteSiteCMD(cboSiteCMD1);
}

void Page::cmdSiteCmdExecute_Click() {
    if (m_formName == QLatin1String("frmAddUser"))
        TraceHook("cmdSiteCmdExecute_Click");
    ExecuteSiteCMD(m_secondBox);
}

void Page::ExecuteSiteCMD(QComboBox* box) {
    TraceHook("ExecuteSiteCMD");
    gLogEnabled = true;
    if (!box)
        return;
    const QString text = box->currentText();
    if (text.isEmpty() || !CheckSiteConnected())
        return;
    SetHourglass(true);
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    QString command = text;
    if (text.left(4).toUpper() != QLatin1String("SITE"))
        command = QStringLiteral("SITE ") + text;
    const CommandResult r = SendPublicCommand(command);
    TellNotAnswered(r);
    // The list keeps what went out, as the history does.
    if (!r.wentOut())
        return;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text)
            return;
    box->addItem(text);
}

QFont DialogFont() {
    static const bool substituted = (installFontSubstitutes(), true);
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void CopySelectionToClipboard(QPlainTextEdit* box) {
    if (box)
        box->copy();
}

void SetPageUnloadHandler(std::function<void(Page&)> handler) {
    unloadHandler() = std::move(handler);
}

} // namespace tb
