/*
 * Paints the navigation bar's pictures in code with no image files: each call of
 * MakeImageListLarge draws every index from 0 to kBarPictureCount - 1 onto a fresh 32-by-32 pixmap
 * and wraps each in an icon, in index order. The dispatcher draw builds each picture at fixed
 * coordinates from small shape helpers. These share one palette and the rounded outline pen. Each
 * helper sets its own pen and brush and leaves them changed, so every drawing step sets what it
 * needs before it draws.
 */
#include "shell/barpictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace tb {
namespace {

// One palette for every picture.
const QColor kOutline(0x2a, 0x2a, 0x30);
const QColor kCase(0xd9, 0xdc, 0xe1);
const QColor kScreen(0x2f, 0x6d, 0xb5);
const QColor kScreenGlow(0x7f, 0xb4, 0xe8);
const QColor kSkin(0xf0, 0xc2, 0x8c);
const QColor kShirt(0x3b, 0x7d, 0x3b);
const QColor kShirt2(0x8a, 0x4f, 0xa8);
const QColor kShirt3(0xc7, 0x7a, 0x1e);
const QColor kPaper(0xfb, 0xfb, 0xf4);
const QColor kFolder(0xf2, 0xc1, 0x4e);
const QColor kFolderDark(0x9a, 0x6b, 0x0b);
const QColor kRed(0xd3, 0x2f, 0x2f);
const QColor kMetal(0x9a, 0xa3, 0xad);
const QColor kBronze(0x8c, 0x6a, 0x3c);

// The dark outline pen most shapes use, with round caps and joins; its width is 1 unless given, as
// with the clock's 1.5.
QPen outline(qreal width = 1.0) {
    return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The lowest 22% of r is the stand: its upper half is a neck 3 wide at the centre, its lower half
// a base 60% of r's width. For a 24-high r the stand is 5.28 high and the body 18.72.
void monitor(QPainter& p, const QRectF& r) {
    const qreal standH = r.height() * 0.22;
    const QRectF body(r.left(), r.top(), r.width(), r.height() - standH);
    p.setPen(outline());
    p.setBrush(kCase);
    p.drawRoundedRect(body, 1.5, 1.5);
    // The screen is inset 2 on three sides and 2.5 at the bottom, a little chin of the case. Its
    // gradient runs from the glow at top left to the deep blue at bottom right.
    const QRectF screen = body.adjusted(2, 2, -2, -2.5);
    QLinearGradient g(screen.topLeft(), screen.bottomRight());
    g.setColorAt(0, kScreenGlow);
    g.setColorAt(1, kScreen);
    // No pen here, so the case's outline is the screen's only border.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(screen);
    p.setPen(outline());
    p.setBrush(kMetal);
    const qreal cx = r.center().x();
    p.drawRect(QRectF(cx - 1.5, body.bottom(), 3, standH * 0.5));
    p.drawRoundedRect(
        QRectF(cx - r.width() * 0.3, body.bottom() + standH * 0.5, r.width() * 0.6, standH * 0.5), 1, 1);
}

// A person seen from the front: head and shoulders, s the scale (1: 16 high).
void person(QPainter& p, QPointF base, qreal s, const QColor& shirt) {
    p.setPen(outline());
    p.setBrush(shirt);
    // The shoulders start 7s either side of base, curve up to 8s above it and close along the
    // base. The head's circle of radius 4s sits 11.5s up, so its top is 15.5s above base: a figure
    // with base y 31 and s 1 reaches up to 15.5.
    QPainterPath body;
    body.moveTo(base.x() - 7 * s, base.y());
    body.cubicTo(base.x() - 7 * s, base.y() - 6 * s, base.x() - 4 * s, base.y() - 8 * s, base.x(),
                 base.y() - 8 * s);
    body.cubicTo(base.x() + 4 * s, base.y() - 8 * s, base.x() + 7 * s, base.y() - 6 * s, base.x() + 7 * s,
                 base.y());
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kSkin);
    p.drawEllipse(QPointF(base.x(), base.y() - 11.5 * s), 4 * s, 4 * s);
}

void document(QPainter& p, const QRectF& r) {
    // The folded corner is 30% of the width on both edges, so an 11-wide sheet loses a 3.3
    // triangle. The two fold lines are drawn after the outline, over it.
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(outline());
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    // Ruled lines in metal start 2 below the fold and run every 2.5 down to 1.5 above the bottom,
    // inset 2 from each side.
    p.setPen(QPen(kMetal, 1));
    for (qreal y = r.top() + fold + 2; y < r.bottom() - 1.5; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void folder(QPainter& p, const QRectF& r) {
    // The tab is 45% wide and 30% high in a darker shade. The body starts 20% down, so it covers
    // the tab's lower third.
    p.setPen(QPen(kFolderDark, 1));
    p.setBrush(kFolder.darker(110));
    p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3));
    p.setBrush(kFolder);
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.2, r.width(), r.height() * 0.8));
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The head's two back corners lie 4 back from the tip at 0.5 radian either side of the line's
    // direction. The 2-wide pen in the same colour also outlines the filled triangle.
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const qreal head = 4;
    const QPointF a(to.x() - head * std::cos(angle - 0.5), to.y() - head * std::sin(angle - 0.5));
    const QPointF b(to.x() - head * std::cos(angle + 0.5), to.y() - head * std::sin(angle + 0.5));
    p.setBrush(colour);
    const QPointF tri[3] = {to, a, b};
    p.drawPolygon(tri, 3);
}

void letters(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int pixelSize) {
    // The style hint lets a sans-serif face stand in where no font of that name exists. A pixel
    // size keeps the letters the same on a 32-pixel picture whatever the screen's resolution.
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

void gear(QPainter& p, QPointF c, qreal radius, int teeth, const QColor& colour) {
    QPainterPath path;
    const qreal inner = radius * 0.72;
    // There are four points per tooth: the first two at the outer radius, the next two at 72% of
    // it. Eight teeth give 32 points 11.25 degrees apart, teeth and gaps equally wide.
    const int steps = teeth * 4;
    for (int i = 0; i < steps; ++i) {
        const qreal a = 2 * std::numbers::pi * i / steps;
        const qreal rad = (i % 4 < 2) ? radius : inner;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(c, radius * 0.3, radius * 0.3);
    // With odd-even filling the circle added inside the outline becomes the axle's hole, unfilled.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(outline());
    p.setBrush(colour);
    p.drawPath(path);
}

void redCross(QPainter& p, QPointF c, qreal half) {
    // Two 3-wide red diagonals, each reaching half to every side of c.
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() + half, c.y() - half), QPointF(c.x() - half, c.y() + half));
}

void puzzlePiece(QPainter& p, const QRectF& r, const QColor& colour) {
    QPainterPath piece;
    // The square gets two knobs of radius 20% of its width, one centred on its right edge and one
    // on its top edge. simplified merges the three into one outline, so no circle's arc shows
    // inside the square.
    piece.addRect(r);
    const qreal k = r.width() * 0.2;
    piece.addEllipse(QPointF(r.right(), r.center().y()), k, k);
    piece.addEllipse(QPointF(r.center().x(), r.top()), k, k);
    p.setPen(outline());
    p.setBrush(colour);
    p.drawPath(piece.simplified());
}

// Each index is one picture in the pixmap's 32-by-32 coordinates. An index outside 0 to 20 draws
// nothing and leaves the picture transparent.
void draw(QPainter& p, int index) {
    switch (index) {
    case 0: // two computers side by side
        monitor(p, QRectF(1, 7, 15, 17));
        monitor(p, QRectF(16, 7, 15, 17));
        break;
    case 1: // one computer
        monitor(p, QRectF(4, 4, 24, 24));
        break;
    case 2: { // a globe
        p.setPen(outline());
        p.setBrush(kScreenGlow);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 6, 13);
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        p.drawLine(QPointF(16, 3), QPointF(16, 29));
        break;
    }
    case 3: // a person at a computer
        monitor(p, QRectF(14, 5, 17, 19));
        person(p, QPointF(9, 31), 1.0, kShirt);
        break;
    case 4: // a person at a computer with a document
        monitor(p, QRectF(14, 3, 17, 17));
        person(p, QPointF(8, 31), 0.95, kShirt);
        document(p, QRectF(19, 17, 11, 14));
        break;
    case 5: // a person with puzzle pieces
        person(p, QPointF(9, 31), 1.0, kShirt);
        puzzlePiece(p, QRectF(17, 6, 8, 8), kRed);
        puzzlePiece(p, QRectF(19, 18, 8, 8), kScreen);
        break;
    case 6: // a group of people
        person(p, QPointF(8, 24), 0.8, kShirt2);
        person(p, QPointF(24, 24), 0.8, kShirt3);
        // The front figure is drawn last so it covers the lower parts of the two behind it.
        person(p, QPointF(16, 31), 1.0, kShirt);
        break;
    case 7: { // a wall socket with the letters FTP
        p.setPen(outline());
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(3, 2, 26, 28), 4, 4);
        p.setBrush(kCase);
        p.drawEllipse(QPointF(16, 12), 8, 8);
        p.setBrush(kOutline);
        p.drawRoundedRect(QRectF(11.5, 9, 2, 6), 1, 1);
        p.drawRoundedRect(QRectF(18.5, 9, 2, 6), 1, 1);
        letters(p, QRectF(3, 20, 26, 10), QStringLiteral("FTP"), kScreen, 9);
        break;
    }
    case 8: // the letters FTP, a computer and red arrows
        letters(p, QRectF(0, 1, 16, 11), QStringLiteral("FTP"), kScreen, 9);
        monitor(p, QRectF(14, 13, 17, 18));
        arrow(p, QPointF(5, 15), QPointF(12, 24), kRed);
        arrow(p, QPointF(20, 9), QPointF(15, 3), kRed);
        break;
    case 9: { // a statue on its pedestal
        p.setPen(outline());
        p.setBrush(kMetal);
        p.drawRect(QRectF(7, 24, 18, 7));
        p.drawRect(QRectF(9, 21, 14, 3));
        // The pedestal is drawn first, so the figure stands on its top at y 21. The raised arm
        // comes after, in a darker bronze, over the shoulder.
        person(p, QPointF(16, 21), 1.0, kBronze);
        p.setPen(QPen(kBronze.darker(130), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 15), QPointF(25, 4)); // a raised arm
        break;
    }
    case 10: // the letters FTP, two documents and arrows
        document(p, QRectF(2, 11, 11, 15));
        document(p, QRectF(19, 11, 11, 15));
        letters(p, QRectF(6, 0, 20, 10), QStringLiteral("FTP"), kScreen, 9);
        arrow(p, QPointF(12, 27), QPointF(20, 27), kRed);
        arrow(p, QPointF(20, 30), QPointF(12, 30), kShirt);
        break;
    case 11: // a tree of folders
        // The dotted connectors are drawn before the folders, so the folders cover the lines'
        // ends.
        p.setPen(QPen(kOutline, 1, Qt::DotLine));
        p.drawLine(QPointF(6, 11), QPointF(6, 26));
        p.drawLine(QPointF(6, 17), QPointF(13, 17));
        p.drawLine(QPointF(6, 26), QPointF(13, 26));
        folder(p, QRectF(1, 2, 13, 9));
        folder(p, QRectF(13, 12, 13, 9));
        folder(p, QRectF(13, 21, 13, 9));
        break;
    case 12: // gear wheels
        gear(p, QPointF(12, 13), 10, 8, kMetal);
        gear(p, QPointF(23, 24), 7, 6, kFolder);
        break;
    case 13: { // a key
        p.setPen(outline());
        p.setBrush(kFolder);
        p.drawEllipse(QPointF(10, 16), 7, 7);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(8, 16), 2, 2);
        p.setBrush(kFolder);
        p.drawRect(QRectF(16, 14.5, 13, 3));
        p.drawRect(QRectF(24, 17.5, 2, 4));
        p.drawRect(QRectF(27, 17.5, 2, 3));
        break;
    }
    case 14: // an envelope
        p.setPen(outline());
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 8, 26, 17));
        p.drawLine(QPointF(3, 8), QPointF(16, 18));
        p.drawLine(QPointF(29, 8), QPointF(16, 18));
        break;
    case 15: // a clock
        p.setPen(outline(1.5));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.drawLine(QPointF(16, 16), QPointF(16, 7));
        p.drawLine(QPointF(16, 16), QPointF(22, 19));
        break;
    case 16: // a floppy disk
        p.setPen(outline());
        p.setBrush(kScreen);
        p.drawRect(QRectF(4, 4, 24, 24));
        p.setBrush(kMetal);
        p.drawRect(QRectF(9, 4, 14, 8));
        p.setBrush(kPaper);
        p.drawRect(QRectF(8, 17, 16, 11));
        break;
    case 17: // a question mark
        p.setPen(outline());
        p.setBrush(kScreen);
        p.drawEllipse(QPointF(16, 16), 14, 14);
        letters(p, QRectF(2, 2, 28, 28), QStringLiteral("?"), Qt::white, 22);
        break;
    case 18: // coloured letters
        letters(p, QRectF(0, 4, 12, 24), QStringLiteral("I"), kRed, 20);
        letters(p, QRectF(8, 4, 14, 24), QStringLiteral("R"), kShirt, 20);
        letters(p, QRectF(19, 4, 14, 24), QStringLiteral("C"), kScreen, 20);
        break;
    case 19: { // a speech bubble
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 26, 18), 6, 6);
        QPainterPath tail;
        tail.moveTo(9, 20);
        tail.lineTo(7, 28);
        tail.lineTo(16, 21);
        tail.closeSubpath();
        p.setPen(outline());
        p.setBrush(kPaper);
        // The union makes bubble and tail one outline, with no seam where the tail meets the
        // bubble.
        p.drawPath(bubble.united(tail));
        break;
    }
    case 20: // a person with a red cross
        person(p, QPointF(13, 31), 1.05, kShirt);
        redCross(p, QPointF(25, 8), 4.5);
        break;
    default: break;
    }
}

} // namespace

QList<QIcon> MakeImageListLarge() {
    QList<QIcon> list;
    list.reserve(kBarPictureCount);
    for (int i = 0; i < kBarPictureCount; ++i) {
        // A new QPixmap's pixels are undefined, so it is cleared to transparent first. Whatever a
        // picture leaves unpainted shows the bar behind it.
        QPixmap pm(kBarPictureSize, kBarPictureSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p, i);
        // The painter is ended before the pixmap goes into the icon, so the icon gets the finished
        // picture.
        p.end();
        list.append(QIcon(pm));
    }
    return list;
}

} // namespace tb
