/*
 * Records painting for later replay: RecordedPainting is the paint device, and its Engine turns
 * each state change and draw call from QPainter into a closure holding copies of its arguments,
 * appended to calls in the order made. playInto runs those closures on another painter. Text,
 * tiled pixmaps and an opaque background are not recorded; they set unkept, which complete()
 * reports. metric describes the device as its given size at 96 dots per inch and a pixel ratio of
 * 1.
 */
#include "shell/recordedpainting.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <climits>
#include <functional>
#include <vector>

namespace tb {

// Takes every feature, so that the painter hands each call on as it was
// made (with its transform and gradients), to be made again on the real engine.
class RecordedPainting::Engine : public QPaintEngine {
public:
    // With every feature claimed, the painter emulates nothing, so gradients, transforms and the
    // like arrive here as state and are replayed as state.
    Engine() : QPaintEngine(AllFeatures) {}

    // One closure per state change or draw call, run in this order by playInto.
    std::vector<std::function<void(QPainter&)>> calls;
    bool unkept = false; // text, an opaque background or a tiled picture

    // Begin and end always succeed: recording needs no set-up.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    // In the painter's own order: the transform first, as a clip is given
    // in the coordinates of the transform it was set with. The font only
    // matters to text, which is not kept.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags dirty = s.state();
        if (dirty & DirtyTransform)
            keep([v = s.transform()](QPainter& p) { p.setTransform(v); });
        if (dirty & DirtyPen)
            keep([v = s.pen()](QPainter& p) { p.setPen(v); });
        if (dirty & DirtyBrush)
            keep([v = s.brush()](QPainter& p) { p.setBrush(v); });
        if (dirty & DirtyBrushOrigin)
            keep([v = s.brushOrigin()](QPainter& p) { p.setBrushOrigin(v); });
        if (dirty & DirtyBackground)
            keep([v = s.backgroundBrush()](QPainter& p) { p.setBackground(v); });
        if (dirty & DirtyBackgroundMode)
            keep([v = s.backgroundMode()](QPainter& p) { p.setBackgroundMode(v); });
        // The painter fills an opaque background for this engine itself,
        // otherwise than for a real one: not kept.
        unkept |= s.backgroundMode() == Qt::OpaqueMode;
        if (dirty & DirtyHints)
            keep([v = s.renderHints()](QPainter& p) {
                // Turns on the hints recorded, then every other hint off, so the target painter
                // ends with exactly v: with v of Antialiasing alone, all other hints are off
                // whatever was set before.
                p.setRenderHints(v, true);
                p.setRenderHints(~v, false);
            });
        if (dirty & DirtyCompositionMode)
            keep([v = s.compositionMode()](QPainter& p) { p.setCompositionMode(v); });
        if (dirty & DirtyOpacity)
            keep([v = s.opacity()](QPainter& p) { p.setOpacity(v); });
        if (dirty & DirtyClipRegion)
            keep([v = s.clipRegion(), op = s.clipOperation()](QPainter& p) { p.setClipRegion(v, op); });
        if (dirty & DirtyClipPath)
            keep([v = s.clipPath(), op = s.clipOperation()](QPainter& p) { p.setClipPath(v, op); });
        if (dirty & DirtyClipEnabled)
            keep([v = s.isClipEnabled()](QPainter& p) { p.setClipping(v); });
    }

    // The arrays are copied, since the pointers given are only valid for the duration of the call.
    void drawRects(const QRect* rects, int count) override { keepArray(rects, count, &QPainter::drawRects); }
    void drawRects(const QRectF* rects, int count) override { keepArray(rects, count, &QPainter::drawRects); }
    void drawLines(const QLine* lines, int count) override { keepArray(lines, count, &QPainter::drawLines); }
    void drawLines(const QLineF* lines, int count) override { keepArray(lines, count, &QPainter::drawLines); }
    void drawPoints(const QPoint* points, int count) override { keepArray(points, count, &QPainter::drawPoints); }
    void drawPoints(const QPointF* points, int count) override { keepArray(points, count, &QPainter::drawPoints); }
    void drawEllipse(const QRect& r) override {
        keep([r](QPainter& p) { p.drawEllipse(r); });
    }
    void drawEllipse(const QRectF& r) override {
        keep([r](QPainter& p) { p.drawEllipse(r); });
    }
    void drawPath(const QPainterPath& path) override {
        keep([path](QPainter& p) { p.drawPath(path); });
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        keepPolygon(points, count, mode);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        keepPolygon(points, count, mode);
    }
    // A picture is kept as its image: pixmaps belong to the thread that
    // made them, images may be read on any.
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        // Converted to an image at recording time, on the painting thread.
        keep([r, image = pixmap.toImage(), source](QPainter& p) { p.drawImage(r, image, source); });
    }
    // Nothing is recorded; the painting is marked incomplete.
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { unkept = true; }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override {
        keep([r, image, source, flags](QPainter& p) { p.drawImage(r, image, source, flags); });
    }
    void drawTextItem(const QPointF&, const QTextItem&) override { unkept = true; }

private:
    template <typename Call> void keep(Call&& call) { calls.emplace_back(std::forward<Call>(call)); }

    template <typename Shape>
    void keepArray(const Shape* shapes, int count, void (QPainter::*draw)(const Shape*, int)) {
        // The member pointer picks the QPainter overload matching the shape type, such as QRect or
        // QRectF.
        keep([v = std::vector<Shape>(shapes, shapes + count), draw](QPainter& p) {
            (p.*draw)(v.data(), int(v.size()));
        });
    }

    template <typename Point> void keepPolygon(const Point* points, int count, PolygonDrawMode mode) {
        keep([v = std::vector<Point>(points, points + count), mode](QPainter& p) {
            const int n = int(v.size());
            // Each mode maps to its QPainter call: polyline, convex polygon, or polygon with the
            // odd-even or winding fill rule.
            switch (mode) {
            case PolylineMode: p.drawPolyline(v.data(), n); break;
            case ConvexMode: p.drawConvexPolygon(v.data(), n); break;
            case OddEvenMode: p.drawPolygon(v.data(), n, Qt::OddEvenFill); break;
            case WindingMode: p.drawPolygon(v.data(), n, Qt::WindingFill); break;
            }
        });
    }
};

RecordedPainting::RecordedPainting(QSize size) : m_engine(std::make_unique<Engine>()), m_size(size) {}

// Defaulted here, where Engine is a complete type, as unique_ptr's destructor requires.
RecordedPainting::~RecordedPainting() = default;

bool RecordedPainting::complete() const {
    return !m_engine->unkept;
}

void RecordedPainting::playInto(QPainter& painter) const {
    // State changes are replayed as well, so the painter is left in the last recorded state.
    for (const auto& call : m_engine->calls)
        call(painter);
}

QPaintEngine* RecordedPainting::paintEngine() const {
    return m_engine.get();
}

// Millimetres are integer pixels times 25.4 over 96: a width of 960 pixels gives 960 * 254 / 960 =
// 254.
int RecordedPainting::metric(PaintDeviceMetric metric) const {
    constexpr int kDpi = 96;
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    case PdmWidthMM: return m_size.width() * 254 / (10 * kDpi);
    case PdmHeightMM: return m_size.height() * 254 / (10 * kDpi);
    // A 32-bit device with unlimited colours.
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return kDpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    // Any metric not listed reads 0.
    return 0;
}

} // namespace tb
