#pragma once
// A paint device that keeps a painter's calls instead of drawing them, each
// with the pen, brush, transform, clip and hints it was made with, so that
// they can be played into another painter later, on any thread. Played into
// an image, they give the pixels the same calls give drawn straight into it.

#include <QPaintDevice>
#include <QSize>

#include <memory>

class QPainter;

namespace tb {

class RecordedPainting : public QPaintDevice {
public:
    // A device of size pixels at a device pixel ratio of 1 and 96 dots per inch.
    explicit RecordedPainting(QSize size);
    ~RecordedPainting() override;
    RecordedPainting(const RecordedPainting&) = delete;
    RecordedPainting& operator=(const RecordedPainting&) = delete;

    // False when the painting drew text or a tiled picture, or set an opaque
    // background, which are not kept: it can only be drawn straight. Play
    // nothing then.
    bool complete() const;
    // Makes every call kept, in the order made, on painter (begun on a device
    // of this one's size). Safe on another thread while nothing paints here:
    // the calls hold their own copies of pens, brushes, images and shapes.
    void playInto(QPainter& painter) const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
    QSize m_size;
};

} // namespace tb
