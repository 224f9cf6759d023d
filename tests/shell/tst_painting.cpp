// How the console's windows paint: long scroll bars drawn in bands or on a
// painting thread give the style's own pixels, and repaints are held back
// during blocking work.

#include "core/blockingwork.h"
#include "core/logpanes.h"
#include "platform/readablelabel.h"
#include "shell/frmoptions.h"
#include "shell/options.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "shell/paintpacer.h"
#include "shell/recordedpainting.h"
#include "tests/support/console.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A window that counts its paints.
class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// Notes the text of a box each time its view paints.
class TextAtPaint : public QObject {
public:
    // The filter goes on the viewport because that is the widget that receives a QPlainTextEdit's
    // Paint events. The box is kept as a raw pointer, so it must outlive this object.
    explicit TextAtPaint(QPlainTextEdit* box) : m_box(box) { box->viewport()->installEventFilter(this); }
    // One entry per paint of the viewport, in order, each holding the box's whole text as it stood
    // when that paint arrived.
    QStringList seen;

protected:
    // Returns false so the Paint event still reaches the viewport. The text is read before the
    // viewport draws, so each entry is the text that paint shows.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            seen.append(m_box->toPlainText());
        return false;
    }

private:
    QPlainTextEdit* m_box;
};

// Turns log text as stored into the form toPlainText gives back. Every CRLF becomes LF and one
// trailing line break is dropped. For example, "a\r\nb\r\n" gives "a\nb".
QString shown(QString crlfText) {
    crlfText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only one break is chopped: "a\r\n\r\n" becomes "a\n\n", then "a\n".
    if (crlfText.endsWith(QLatin1Char('\n')))
        crlfText.chop(1);
    return crlfText;
}

// A new instance of the style the console's style draws with by default
// (null when the application's style is not the console's), for pixels to
// compare with.
std::unique_ptr<QStyle> consoleBaseStyle() {
    // qobject_cast gives null when the application's style is not a QProxyStyle; the function then
    // returns null, and each caller checks that with QVERIFY before use.
    const auto* console = qobject_cast<const QProxyStyle*>(QApplication::style());
    // A fresh style is built by name through QStyleFactory, not taken from baseStyle() itself. The
    // test can then set it on its own widgets and delete it through the unique_ptr, while the
    // proxy's base stays as it is.
    return std::unique_ptr<QStyle>(console ? QStyleFactory::create(console->baseStyle()->name()) : nullptr);
}

// What the widget paints, over red that shows wherever it leaves a pixel unpainted.
QImage rendered(QWidget& widget) {
    // Premultiplied ARGB32 is the format every image comparison in this file uses, so images
    // compare pixel for pixel with ==.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QPainter painter(&image);
    // render paints the widget and its children into the image at its origin. A pixel it skips
    // stays red in one image, and the comparison then fails wherever the other image has colour
    // there.
    widget.render(&painter);
    return image;
}

// Cells that, while they paint, can change the page step of their view's
// horizontal bar: a change after the view's paint began and before the bar's.
class StepChangingCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Mutable because paint is const. The test sets it before a render; the first cell painted
    // clears it, so each render grows the page step by exactly one.
    mutable QScrollBar* bar = nullptr; // null: nothing changes
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (bar) {
            // The page step changes while the view's cells paint, that is, after the view's paint
            // began and before the bar paints. This is the case where the bar drawn ahead no
            // longer matches the bar.
            bar->setPageStep(bar->pageStep() + 1);
            bar = nullptr;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

// Qt Test runs each private slot as a test, with initTestCase once before all of them and init
// before each one. The tests compare pixels against the style behind the application's own style.
class TstPainting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The pages are built once for the whole run; later tests take their log panes from this
        // same list.
        tb::AllPages(); // the pages install the console's style and pacer
    }

    void init() {
        // Several tests set the pacer's interval to an hour or to zero. Setting it back to the
        // default before each test keeps one test's interval from reaching the next.
        tbtest::ResetConsole();
        tb::PaintPacer::instance()->setInterval(tb::PaintPacer::kInterval);
    }

    // Lengths 95 and 96 sit on either side of the start of banded drawing, as the row names give
    // it. Values 0, 37 and 100 in the range 0..100 put the slider at the top, across a band edge
    // and at the bottom.
    void scrollBarsMatchTheStyle_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("value");
        QTest::newRow("short, drawn straight") << Qt::Vertical << 95 << 50;
        QTest::newRow("shortest drawn in bands") << Qt::Vertical << 96 << 50;
        QTest::newRow("whole bands, slider at the top") << Qt::Vertical << 192 << 0;
        QTest::newRow("part band, slider across a band edge") << Qt::Vertical << 641 << 37;
        QTest::newRow("slider at the bottom") << Qt::Vertical << 641 << 100;
        QTest::newRow("wide, drawn on a thread") << Qt::Horizontal << 717 << 40;
        QTest::newRow("wide, full width") << Qt::Horizontal << 1600 << 100;
        QTest::newRow("narrow, drawn straight") << Qt::Horizontal << 95 << 60;
    }

    // The console's style draws a scroll bar with the very pixels of the
    // style it stands on, however long the bar.
    void scrollBarsMatchTheStyle() {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, length);
        QFETCH(int, value);
        // Without the base style there is nothing to compare with, so the test stops here.
        const std::unique_ptr<QStyle> base = consoleBaseStyle();
        QVERIFY(base);
        // Both bars are built the same way and only the style differs. Null keeps the
        // application's style, the console's. Each bar is 16 pixels thick, with range 0..100 and
        // page step 10.
        auto makeBar = [&](QStyle* style) {
            auto bar = std::make_unique<QScrollBar>(orientation);
            if (style)
                bar->setStyle(style);
            bar->resize(orientation == Qt::Vertical ? QSize(16, length) : QSize(length, 16));
            bar->setRange(0, 100);
            bar->setPageStep(10);
            bar->setValue(value);
            return bar;
        };
        auto ours = makeBar(nullptr);
        auto theirs = makeBar(base.get());
        const QImage expected = rendered(*theirs);
        const QImage actual = rendered(*ours);
        // The sizes are compared first, so a bar of the wrong size fails with its sizes shown
        // before the pixel check.
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // A log pane's bars: the thumb stands out plainly from its track in the
    // pane's colours, whatever they are.
    void logPaneBarIsPlain_data() {
        QTest::addColumn<QColor>("back");
        QTest::addColumn<QColor>("fore");
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::newRow("white on dark blue, tall") << QColor(0, 0, 0x80) << QColor(Qt::white) << Qt::Vertical;
        QTest::newRow("white on dark blue, wide") << QColor(0, 0, 0x80) << QColor(Qt::white) << Qt::Horizontal;
        QTest::newRow("black on white") << QColor(Qt::white) << QColor(Qt::black) << Qt::Vertical;
        QTest::newRow("green on black") << QColor(Qt::black) << QColor(0, 0xc0, 0) << Qt::Vertical;
    }
    void logPaneBarIsPlain() {
        QFETCH(QColor, back);
        QFETCH(QColor, fore);
        QFETCH(Qt::Orientation, orientation);
        QPlainTextEdit pane;
        pane.setLineWrapMode(QPlainTextEdit::NoWrap); // as the log panes
        pane.resize(400, 300);
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("line %1 of a log pane long enough to need both bars, wider than the pane\n").arg(i);
        pane.setPlainText(text);
        // The global packs red in the low byte, green in the next and blue in the third. QColor(0,
        // 0, 0x80) therefore packs to 0x800000.
        gLogBackColor = quint32(back.red()) | quint32(back.green()) << 8 | quint32(back.blue()) << 16;
        gLogForeColor = quint32(fore.red()) | quint32(fore.green()) << 8 | quint32(fore.blue()) << 16;
        // ApplyLogLook reads the two globals, so they are set just before the call.
        tb::ApplyLogLook(&pane);
        pane.show();
        // Waiting for exposure lets the bars reach their final geometry and range before they are
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QScrollBar* bar = orientation == Qt::Vertical ? pane.verticalScrollBar() : pane.horizontalScrollBar();
        // 300 long lines give the pane a range in both directions. Without a range, the thumb
        // could fill the groove and leave no track to compare against.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        // The option is filled by hand to ask the style where the thumb and groove lie with the
        // slider at 0, matching the value just set.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = orientation;
        if (orientation == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        option.subControls = QStyle::SC_All;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.sliderPosition = option.sliderValue = 0;
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        const QImage image = rendered(*bar);
        const QColor thumbColor = image.pixelColor(thumb.center());
        // A point 3 pixels in from the groove's far end, on its centre line. With the slider at 0
        // and a range above 0, the thumb lies at the near end; the next check confirms the point
        // is outside it.
        const QPoint free = orientation == Qt::Vertical ? QPoint(groove.center().x(), groove.bottom() - 3)
                                                        : QPoint(groove.right() - 3, groove.center().y());
        QVERIFY(!thumb.contains(free));
        const QColor trackColor = image.pixelColor(free);
        // The thumb must reach a contrast ratio of at least 3.0 against the track. On failure, the
        // message gives both colours and the ratio.
        const double contrast = tb::ContrastRatio(thumbColor, trackColor);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("thumb %1 on track %2: %3")
                                                 .arg(thumbColor.name(), trackColor.name())
                                                 .arg(contrast)));
        pane.hide();
        // Puts the log colours back to fixed values, so that later tests do not see this row's
        // colours.
        gLogBackColor = 8388608;
        gLogForeColor = 16777215;
    }

    // Pressed, pointed at, disabled or without a range: the console's style
    // still gives the base style's pixels.
    void scrollBarStatesMatchTheStyle_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        // The state is an index into states: 0 plain, 1 slider pressed, 2 pointing at the add
        // arrow, 3 disabled, 4 no range. The test branches on these numbers.
        QTest::addColumn<int>("state");
        const char* const states[] = {"plain", "slider pressed", "pointing at the add arrow", "disabled", "no range"};
        // Two orientations times five states give ten rows.
        for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical})
            for (int state = 0; state < 5; ++state)
                QTest::addRow("%s, %s", orientation == Qt::Horizontal ? "horizontal" : "vertical", states[state])
                    << orientation << state;
    }

    void scrollBarStatesMatchTheStyle() {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, state);
        // The styles are called directly through drawComplexControl with one hand-made option. The
        // states can then be set without pressing or hovering a real bar.
        QStyle* console = QApplication::style();
        const std::unique_ptr<QStyle> base = consoleBaseStyle();
        QVERIFY(base);
        QScrollBar bar(orientation);
        const QSize size = orientation == Qt::Horizontal ? QSize(900, 16) : QSize(16, 700);
        bar.resize(size);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = orientation;
        if (orientation == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        option.subControls = QStyle::SC_All;
        // State 4 has maximum 0 and position 0, a bar with nothing to scroll. Every other state
        // has range 0..500, page step 200 and the slider at 130.
        option.maximum = state == 4 ? 0 : 500;
        option.pageStep = 200;
        option.sliderPosition = option.sliderValue = state == 4 ? 0 : 130;
        // Pressed sets State_Sunken with the slider active. Pointing sets State_MouseOver with the
        // add arrow active. Disabled clears the State_Enabled that initFrom copied from the
        // enabled bar.
        if (state == 1) {
            option.activeSubControls = QStyle::SC_ScrollBarSlider;
            option.state |= QStyle::State_Sunken;
        } else if (state == 2) {
            option.activeSubControls = QStyle::SC_ScrollBarAddLine;
            option.state |= QStyle::State_MouseOver;
        } else if (state == 3) {
            option.state &= ~QStyle::State_Enabled;
        }
        // The same option, painter setup and widget go to both styles, so only the style can make
        // the images differ. The red fill exposes any pixel a style leaves unpainted.
        auto draw = [&](const QStyle* style) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            QPainter painter(&image);
            style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
            return image;
        };
        QVERIFY(draw(console) == draw(base.get()));
    }

    // A scroll area's wide bar is drawn ahead while its view repaints; the
    // bar's own paint then gives the base style's pixels, from the bar drawn
    // ahead or, when the bar changed in between, drawn anew.
    void wideBarDrawnAheadMatchesTheStyle_data() {
        QTest::addColumn<bool>("changedBetween");
        QTest::newRow("as the view left it") << false;
        QTest::newRow("changed after the view painted") << true;
    }

    void wideBarDrawnAheadMatchesTheStyle() {
        QFETCH(bool, changedBetween);
        const std::unique_ptr<QStyle> base = consoleBaseStyle();
        QVERIFY(base);
        // Twelve columns of 150 pixels make 1800 pixels in a view 717 wide. That gives a
        // horizontal bar with a range, at the same length as the wide scroll bar row.
        QStandardItemModel model(4, 12);
        QTableView view;
        StepChangingCells cells;
        view.setItemDelegate(&cells);
        view.setModel(&model);
        for (int c = 0; c < model.columnCount(); ++c)
            view.setColumnWidth(c, 150);
        view.resize(717, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // 96 is the shortest length drawn in bands in the scroll bar rows, so this bar is not a
        // short one drawn straight.
        QVERIFY(bar->width() >= 96);
        // A third of the way along puts the slider away from both ends.
        bar->setValue(bar->maximum() / 3);
        const int stepBefore = bar->pageStep();
        // The delegate gets the bar only in the changed row; the first cell painted during the
        // render then raises the page step by one.
        if (changedBetween)
            cells.bar = bar;
        // Rendering the whole view paints its cells and then its bar, so a change made by the
        // cells falls between the two.
        const QImage whole = rendered(view);
        // Confirms the delegate changed the bar in exactly the row that asks for it, so each row
        // checks what its name says.
        QCOMPARE(bar->pageStep(), changedBetween ? stepBefore + 1 : stepBefore);
        // Cuts the bar's area out of the view's image, at the bar's origin mapped into the view's
        // coordinates.
        const QImage actual = whole.copy(QRect(bar->mapTo(&view, QPoint(0, 0)), bar->size()));
        // The bar now carries the page step it ended with. Rendered alone in the base style, it
        // gives the pixels its own paint should have shown.
        bar->setStyle(base.get());
        const QImage expected = rendered(*bar);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // Whatever a painter was told, played back from a recording into an
    // image it gives the pixels it gives drawn straight into one; text, an
    // opaque background and a tiled picture are not kept, and it says so.
    void recordingPlaysBackTheSamePixels_data() {
        // The script is an index into scripts. Complete is what the recording should report about
        // whether it kept everything drawn.
        QTest::addColumn<int>("script");
        QTest::addColumn<bool>("complete");
        QTest::newRow("smooth shapes, moved and turned") << 0 << true;
        QTest::newRow("clips set, narrowed, dropped") << 1 << true;
        QTest::newRow("gradient brush from an origin, see-through pen") << 2 << true;
        QTest::newRow("pictures, half opaque, another composition") << 3 << true;
        QTest::newRow("polygons of every fill, points, lines") << 4 << true;
        QTest::newRow("text") << 5 << false;
        QTest::newRow("opaque background") << 6 << false;
        QTest::newRow("tiled picture") << 7 << false;
    }

    void recordingPlaysBackTheSamePixels() {
        QFETCH(int, script);
        QFETCH(bool, complete);
        // A 9 by 7 transparent picture with an antialiased ellipse, so its edges have partial
        // alpha; scripts 3 and 7 draw it.
        QPixmap picture(9, 7);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::darkGreen);
            p.drawEllipse(QRectF(0.5, 0.5, 8, 6));
        }
        // Each script draws through any QPainter. The same script runs once straight into an image
        // and once into the recording, so any pixel difference comes from recording and playback.
        const std::function<void(QPainter&)> scripts[] = {
            [](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Qt::blue, 2.5));
                p.setBrush(Qt::yellow);
                p.drawEllipse(QRectF(10.3, 5.7, 60, 40));
                p.translate(50, 30);
                p.rotate(23);
                p.drawRoundedRect(QRectF(0, 0, 70, 30), 6, 6);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.drawLine(QPointF(-20, 5), QPointF(80, 47.5));
            },
            [](QPainter& p) {
                p.setClipRect(QRect(10, 10, 100, 60));
                p.fillRect(QRect(0, 0, 200, 100), Qt::green);
                p.translate(30, 5);
                QPainterPath round;
                round.addEllipse(QRectF(0, 0, 90, 50));
                p.setClipPath(round, Qt::IntersectClip);
                p.fillRect(QRect(-30, -5, 200, 100), Qt::magenta);
                p.setClipping(false);
                p.fillRect(QRect(100, 60, 40, 30), Qt::cyan);
                // ReplaceClip discards the earlier clips. The two rectangles are in the
                // coordinates translated by (30, 5) above.
                p.setClipRegion(QRegion(0, 0, 20, 20) + QRegion(40, 40, 10, 30), Qt::ReplaceClip);
                p.fillRect(QRect(-30, -5, 200, 100), Qt::darkRed);
            },
            [](QPainter& p) {
                QLinearGradient gradient(0, 0, 30, 20);
                gradient.setColorAt(0, Qt::white);
                gradient.setColorAt(1, Qt::darkBlue);
                gradient.setSpread(QGradient::RepeatSpread);
                // The brush origin moves a repeating gradient, so playback matches only if the
                // origin is kept along with the brush.
                p.setBrushOrigin(7, 3);
                p.setBrush(gradient);
                p.setPen(QPen(QColor(0, 0, 0, 90), 1));
                p.drawRect(QRectF(5.5, 5.5, 150, 70));
                p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
                p.drawRect(QRect(20, 60, 80, 30));
            },
            [&picture](QPainter& p) {
                p.drawPixmap(QPointF(3, 4), picture);
                p.drawPixmap(QRectF(20, 10, 45, 35), picture, QRectF(1, 1, 6, 5));
                // Opacity and composition mode are set and then set back, so the recording must
                // keep each change in its place in the order.
                p.setOpacity(0.5);
                p.drawPixmap(QRectF(70, 10, 60, 50), picture, QRectF(2, 3, 6, 4));
                p.setOpacity(1);
                p.setCompositionMode(QPainter::CompositionMode_Multiply);
                p.drawImage(QPointF(100, 50), picture.toImage().scaled(40, 30));
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setPen(QPen(Qt::red, 3, Qt::DashDotLine, Qt::RoundCap));
                p.drawEllipse(QRect(140, 20, 40, 60));
            },
            [](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                const QPointF star[] = {{100, 5}, {120, 70}, {60, 25}, {140, 25}, {80, 70}};
                p.setBrush(Qt::darkCyan);
                p.drawPolygon(star, 5, Qt::OddEvenFill);
                p.translate(-60, 20);
                p.drawPolygon(star, 5, Qt::WindingFill);
                const QPoint arrow[] = {{10, 10}, {30, 20}, {10, 30}};
                p.drawConvexPolygon(arrow, 3);
                p.drawPolyline(star, 5);
                const QPointF dots[] = {{5, 5}, {6.5, 9.5}, {190, 90}};
                p.setPen(QPen(Qt::black, 3));
                p.drawPoints(dots, 3);
                const QLine lines[] = {{0, 99, 199, 0}, {0, 0, 199, 99}};
                p.drawLines(lines, 2);
            },
            [](QPainter& p) { p.drawText(QPointF(10, 30), QStringLiteral("text")); },
            [](QPainter& p) {
                // An opaque background fills the gaps of the cross pattern with yellow; the
                // recording reports this as not kept.
                p.setBackgroundMode(Qt::OpaqueMode);
                p.setBackground(Qt::yellow);
                p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
                p.drawRect(QRect(20, 60, 80, 30));
            },
            [&picture](QPainter& p) { p.drawTiledPixmap(QRectF(70, 10, 60, 50), picture, QPointF(2, 3)); },
        };
        const QSize size(200, 100);
        // Both images start transparent in the same format, so == compares only what the scripts
        // drew.
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            scripts[script](p);
        }
        // The recording is a paint device of the given size; a QPainter opened on it records
        // instead of drawing.
        tb::RecordedPainting recording(size);
        {
            QPainter p(&recording);
            scripts[script](p);
        }
        // Text, an opaque background and a tiled picture make complete() false. Those rows stop
        // here, checking only that the recording says so.
        QCOMPARE(recording.complete(), complete);
        if (!complete)
            return;
        QImage played(size, QImage::Format_ARGB32_Premultiplied);
        played.fill(Qt::transparent);
        {
            QPainter p(&played);
            // Plays the recording into a painter on a transparent image, for comparison with the
            // image drawn straight.
            recording.playInto(p);
        }
        QVERIFY(played == expected);
    }

    // Grid cells, plain or with a picture, check box, focus, selection,
    // text cut short, any alignment, either direction, wrapped or not, in
    // any font and row height, enabled or not: the console's style paints
    // them with the base style's pixels.
    void gridCellsMatchTheStyle_data() {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("pointSize"); // 0: the view's own
        QTest::addColumn<int>("rowHeight"); // 0: the view's own
        QTest::addColumn<bool>("enabled");
        QTest::newRow("left to right") << Qt::LeftToRight << true << 0 << 0 << true;
        QTest::newRow("right to left") << Qt::RightToLeft << true << 0 << 0 << true;
        QTest::newRow("not wrapped") << Qt::LeftToRight << false << 0 << 0 << true;
        QTest::newRow("large font, tall rows") << Qt::LeftToRight << true << 15 << 41 << true;
        QTest::newRow("small font, short rows") << Qt::RightToLeft << false << 7 << 13 << true;
        QTest::newRow("odd row height") << Qt::LeftToRight << false << 9 << 22 << true;
        QTest::newRow("disabled") << Qt::LeftToRight << true << 0 << 0 << false;
    }

    void gridCellsMatchTheStyle() {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, wrap);
        QFETCH(int, pointSize);
        QFETCH(int, rowHeight);
        QFETCH(bool, enabled);
        const std::unique_ptr<QStyle> base = consoleBaseStyle();
        QVERIFY(base);
        // Cell (r, c) takes alignments[(r + 2c) % 5]; for example, (1, 2) takes index 0.
        const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                            Qt::AlignHCenter | Qt::AlignTop, Qt::AlignLeft | Qt::AlignBottom,
                                            Qt::AlignCenter};
        QStandardItemModel model(12, 6);
        QPixmap picture(12, 12);
        picture.fill(Qt::darkYellow);
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                // The text is cut to between 3 and 33 characters. At (0, 0) it is "ent"; at (2,
                // 3), 3 + 29 keeps all 32 characters of "entry 2 of column 3, rather long".
                QString text =
                    QStringLiteral("entry %1 of column %2, rather long").arg(r).arg(c).left(3 + (r * 7 + c * 5) % 31);
                // With r + c between 0 and 16, sums 4 and 13 give empty cells and sums 3 and 14
                // give the accented text. No sum falls in both groups.
                if ((r + c) % 9 == 4)
                    text.clear();
                if ((r + c) % 11 == 3)
                    text = QStringLiteral("Grüße, ünïcödé ✓");
                auto* item = new QStandardItem(text);
                item->setTextAlignment(alignments[(r + 2 * c) % 5]);
                if (c == 1)
                    item->setIcon(QIcon(picture));
                // Column 4 gets a check box every third row: rows 0 and 6 unchecked, rows 3 and 9
                // checked.
                if (c == 4 && r % 3 == 0)
                    item->setCheckState(r % 2 ? Qt::Checked : Qt::Unchecked);
                model.setItem(r, c, item);
            }
        // A fresh view for each style, built the same way, so both renders differ only in style;
        // null keeps the console's.
        auto render = [&](QStyle* style) {
            QTableView view;
            view.setLayoutDirection(direction);
            if (style)
                view.setStyle(style);
            view.setWordWrap(wrap);
            if (pointSize) {
                QFont font = view.font();
                font.setPointSize(pointSize);
                view.setFont(font);
            }
            if (rowHeight) {
                // Minimum section size 1, so that short heights such as 13 are not raised to a
                // larger minimum.
                view.verticalHeader()->setMinimumSectionSize(1);
                view.verticalHeader()->setDefaultSectionSize(rowHeight);
            }
            // A text colour of its own in each state, so that a cell drawn
            // in another one shows.
            QPalette palette = view.palette();
            palette.setColor(QPalette::Active, QPalette::Text, Qt::darkBlue);
            palette.setColor(QPalette::Inactive, QPalette::Text, Qt::darkGreen);
            palette.setColor(QPalette::Disabled, QPalette::Text, Qt::darkGray);
            palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::yellow);
            palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::cyan);
            palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::magenta);
            view.setPalette(palette);
            // A disabled view draws its text in the Disabled group's colours set above.
            view.setEnabled(enabled);
            view.setModel(&model);
            view.resize(560, 300);
            // Column 2 at 38 pixels cuts its text short.
            view.setColumnWidth(2, 38); // text cut short with "..."
            // Cell (5, 2) is current and row 3 is selected, so focus and selection are drawn in
            // different cells.
            view.setCurrentIndex(model.index(5, 2));
            view.selectionModel()->select(model.index(3, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view.setFocus();
            // Only the viewport is rendered, so headers and bars stay out of the comparison.
            return rendered(*view.viewport());
        };
        const QImage expected = render(base.get());
        QVERIFY(render(nullptr) == expected);
    }

    // The same for the items of a list: plain, cut short, selected, current,
    // disabled, with a check box or a picture, in a list that wraps or not.
    void listItemsMatchTheStyle_data() {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("not wrapped") << false;
        QTest::newRow("wrapped") << true;
    }

    void listItemsMatchTheStyle() {
        QFETCH(bool, wrap);
        const std::unique_ptr<QStyle> base = consoleBaseStyle();
        QVERIFY(base);
        auto render = [&](QStyle* style) {
            QListWidget list;
            if (style)
                list.setStyle(style);
            list.setWordWrap(wrap);
            list.resize(160, 220);
            QPixmap picture(12, 12);
            picture.fill(Qt::darkCyan);
            const QStringList texts = {QStringLiteral("short"),
                                       QStringLiteral("a text far too long for the list to show it whole"),
                                       QStringLiteral("selected"),
                                       QStringLiteral("disabled"),
                                       QStringLiteral("checked"),
                                       QStringLiteral("with a picture"),
                                       QStringLiteral("current"),
                                       QStringLiteral("  blanks around  "),
                                       QStringLiteral("Grüße ✓")};
            for (const QString& text : texts)
                list.addItem(text);
            // Item 3 is disabled, item 4 checked, item 5 has a picture and item 7 is aligned
            // right. Item 6 is current and item 2 selected, matching the texts.
            list.item(3)->setFlags(list.item(3)->flags() & ~Qt::ItemIsEnabled);
            list.item(4)->setCheckState(Qt::Checked);
            list.item(5)->setIcon(QIcon(picture));
            list.item(7)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list.setCurrentRow(6);
            list.item(2)->setSelected(true);
            list.setFocus();
            list.doItemsLayout(); // a list not shown lays its items out later
            return rendered(*list.viewport());
        };
        const QImage expected = render(base.get());
        QVERIFY(render(nullptr) == expected);
    }

    // During blocking work a window repaints at most once per interval, and
    // what was held back is painted at the next turn once the work ends.
    void repaintsHeldBackDuringBlockingWork() {
        CountingWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the first paint after showing, so the counts below start from a painted
        // window.
        QTRY_VERIFY(window.paints > 0);

        // Idle: every update paints.
        int before = window.paints;
        window.update();
        QTRY_COMPARE(window.paints, before + 1);

        // With an hour's interval no interval ends during the test, so held repaints paint only
        // when the work ends.
        tb::PaintPacer::instance()->setInterval(1h);
        before = window.paints;
        {
            // The work sits in an optional so it can end with reset() partway through the scope
            // while the checks after it still run.
            std::optional<tb::BlockingWork> work(std::in_place);
            for (int i = 0; i < 5; ++i) {
                // Five updates, with events processed after each; the count check below shows none
                // of them painted.
                window.update();
                QCoreApplication::processEvents();
            }
            {
                tb::BlockingWork nested; // a later operation inside the first
            }
            // Once the nested work has ended, the outer work still holds the window back.
            QCoreApplication::processEvents();
            QCOMPARE(window.paints, before);
            // Ending the outer work lets the held updates paint once, not five times.
            work.reset();
            QTRY_COMPARE(window.paints, before + 1);
        }

        // An operation that follows at once still holds the window back.
        before = window.paints;
        {
            std::optional<tb::BlockingWork> work(std::in_place);
            window.update();
            QCoreApplication::processEvents();
            work.reset();
            // A new operation starts at once after the last ended; two rounds of events pass
            // without a paint.
            tb::BlockingWork next;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(window.paints, before);
        }
        // The held repaint comes only after next ends at the close of the scope. QTRY waits for
        // it, since it comes at a later turn of the event loop.
        QTRY_COMPARE(window.paints, before + 1);

        // Once the interval is up, the window paints during the work.
        tb::PaintPacer::instance()->setInterval(0ms);
        before = window.paints;
        // This work lasts until the function returns; init resets the interval for the next test.
        tb::BlockingWork work;
        window.update();
        QTRY_COMPARE(window.paints, before + 1);
    }

    // Log lines that arrive during blocking work are in the pane whenever
    // it paints, and all of them once the work has ended, line breaks and
    // all, as outside blocking work.
    void logPaneCurrentWhenPaintedAndAfterWork() {
        // The log pane of the first page; it must be shown and exposed for its viewport to get
        // paints.
        tb::Page* page = tb::AllPages().first();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QPlainTextEdit* pane = page->txtLog;
        TextAtPaint painted(pane);
        // A zero interval lets the pane paint during the work.
        tb::PaintPacer::instance()->setInterval(0ms);
        {
            tb::BlockingWork work;
            // The second line arrives in two calls and must show joined as "second line".
            AddToLog(QStringLiteral("first line\r\n"));
            AddToLog(QStringLiteral("second "));
            AddToLog(QStringLiteral("line\r\n"));
            QTRY_VERIFY(!painted.seen.isEmpty());
            // The last paint during the work already showed both lines. The failure message gives
            // the last 40 characters seen.
            QVERIFY2(painted.seen.last().endsWith(QStringLiteral("first line\nsecond line")),
                     qPrintable(painted.seen.last().right(40)));
            AddToLog(QStringLiteral("third line\r\n"));
        }
        // After the work, the pane holds the whole log text, in the form shown() gives.
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        QVERIFY(pane->toPlainText().endsWith(QStringLiteral("second line\nthird line")));
        AddToLog(QStringLiteral("idle line\r\n"));
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        // A clear during the work drops what was held.
        {
            tb::BlockingWork work;
            AddToLog(QStringLiteral("held line\r\n"));
            // A clear during the work drops the line added before it. After the work only the line
            // added after the clear remains, matching the log.
            ClearWholeLog();
            AddToLog(QStringLiteral("after the clear\r\n"));
        }
        QCOMPARE(pane->toPlainText(), shown(tb::LogPanes::instance().logText()));
        QVERIFY(!pane->toPlainText().contains(QStringLiteral("held line")));
    }

    // What the screen shows of a pane once the work is over is its text as
    // it stands: the lines that came during the work, drawn at the pane's end.
    void logPaneOnScreenAfterWork() {
        tb::Page* page = tb::AllPages().first();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QPlainTextEdit* pane = page->txtLog;
        for (int i = 0; i < 30; ++i)
            AddToLog(QStringLiteral("before the work, line %1\r\n").arg(i));
        // Grabs the viewport's area from the screen at its place in the window. Events are
        // processed first so that pending paints reach the screen.
        auto onScreen = [&] {
            QCoreApplication::processEvents();
            const QPoint at = pane->viewport()->mapTo(page->window(), QPoint(0, 0));
            return page->screen()
                ->grabWindow(page->window()->winId(), at.x(), at.y(), pane->viewport()->width(),
                             pane->viewport()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Renders the viewport anew from its current state. The screen is current when the two
        // images are equal.
        auto drawnNow = [&] { return pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QTRY_VERIFY(onScreen() == drawnNow());
        tb::PaintPacer::instance()->setInterval(std::chrono::hours(1)); // every repaint in the work held
        for (int round = 0; round < 3; ++round) {
            {
                tb::BlockingWork work;
                for (int i = 0; i < 7; ++i) {
                    AddToLog(QStringLiteral("round %1, line %2\r\n").arg(round).arg(i));
                    QCoreApplication::processEvents(); // as an operation waits for its replies
                }
                // The pacer is holding something back while the work lasts.
                QVERIFY(tb::PaintPacer::instance()->holding());
            }
            // Waits for the pacer to let go of what it held once the work has ended.
            QTRY_VERIFY(!tb::PaintPacer::instance()->holding());
            QVERIFY(pane->toPlainText().endsWith(QStringLiteral("round %1, line 6").arg(round)));
            // The pane stays scrolled to its end after the lines that came during the work.
            QCOMPARE(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
            QTRY_VERIFY(onScreen() == drawnNow());
        }
    }

    // A pane at its end stays there as lines come, shown or not, during
    // blocking work or not, and when its view is laid out anew.
    void logPaneFollowsTheEnd_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("blocking");
        QTest::newRow("shown, idle") << true << false;
        QTest::newRow("shown, blocking work") << true << true;
        QTest::newRow("hidden, idle") << false << false;
        QTest::newRow("hidden, blocking work") << false << true;
    }

    void logPaneFollowsTheEnd() {
        QFETCH(bool, shown);
        QFETCH(bool, blocking);
        // The last page, so its pane can be hidden or shown on its own.
        tb::Page* page = tb::AllPages().last();
        page->setVisible(shown);
        QPlainTextEdit* pane = page->txtLog;
        // Emplaced only in blocking rows; reset() does nothing when the optional is empty.
        std::optional<tb::BlockingWork> work;
        for (int round = 0; round < 3; ++round) {
            if (blocking)
                work.emplace();
            for (int i = 0; i < 40; ++i)
                AddToLog(QStringLiteral("line %1 of round %2\r\n").arg(i).arg(round));
            // A line wider than the pane: the horizontal bar comes with the
            // next layout and takes a line's height from the view.
            if (round == 1)
                AddToLog(QStringLiteral("wide ").repeated(80) + QStringLiteral("\r\n"));
            // The work ends and the page is shown before the check, so the view is laid out with
            // the new lines in every row.
            work.reset();
            page->show();
            QCoreApplication::processEvents();
            QScrollBar* bar = pane->verticalScrollBar();
            QVERIFY(bar->maximum() > 0);
            // The bar at its maximum means the pane followed the end through the round.
            QCOMPARE(bar->value(), bar->maximum());
            // Goes back to the row's own visibility before the next round's lines come.
            page->setVisible(shown);
        }
    }

    // A window closed while its repaint is held back is simply forgotten.
    void closedWhileHeldBack() {
        // An hour's interval, so the window's repaint stays held until the work ends.
        tb::PaintPacer::instance()->setInterval(1h);
        auto window = std::make_unique<CountingWindow>();
        window->resize(120, 80);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        std::optional<tb::BlockingWork> work(std::in_place);
        window->update();
        // Waits for a paint so that the count below starts from a painted window.
        QTRY_VERIFY(window->paints > 0);
        const int before = window->paints;
        // A second update during the work does not paint.
        window->update();
        QCoreApplication::processEvents();
        QCOMPARE(window->paints, before);
        // The window is deleted while its repaint is held, then the work ends; the pacer must not
        // paint the deleted window.
        window.reset();
        work.reset();
        // A new window afterwards still gets its paint, showing the pacer carries on normally.
        CountingWindow other;
        other.resize(120, 80);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.update();
        QTRY_VERIFY(other.paints > 0);
    }
};

QTEST_MAIN(TstPainting)
#include "tst_painting.moc"
