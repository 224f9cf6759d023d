#pragma once
// A label with a colour of its own that it shows only where it can be read:
// against a background too close to it in brightness the label falls back
// to the text colour its page gives its labels.

#include <QColor>
#include <QLabel>

namespace tb {

class ReadableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadableLabel(QWidget* parent = nullptr);

    // The colour wanted for the text; invalid: always the page's text colour.
    void setPreferredColor(const QColor& color);
    QColor preferredColor() const { return m_preferred; }
    // The colour the text is drawn in now: the preferred colour when it
    // stands out from the background at least 3:1 (as large text needs),
    // otherwise the label's own text colour.
    QColor shownColor() const;
    // The colour the label is drawn on: that of the nearest holder that
    // fills its background, the label itself included.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_preferred;
};

// The contrast ratio of two colours by their relative luminance, from 1
// (the same brightness) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace tb
