/*
 * Draws the password generator's 16×16 icon at run time: a key shape with a filled gold circle and
 * a shaft with two teeth, on a transparent background.
 */
#include "users/passwords.h"

#include <QPainter>
#include <QPixmap>

QIcon PasswordGeneratorIcon() {
    QPixmap pm(16, 16);
    // A new QPixmap's contents are undefined, so it is filled first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x0b), 1.5));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawEllipse(QPointF(5, 8), 3.5, 3.5);
    p.drawLine(QPointF(8.5, 8), QPointF(15, 8));
    p.drawLine(QPointF(13, 8), QPointF(13, 11));
    p.drawLine(QPointF(11, 8), QPointF(11, 10));
    return QIcon(pm);
}
