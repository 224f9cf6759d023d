#include "users/passwords.h"

#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>

QString PasswordGenerator(short length) {
    // The system's random source, not the clock: a password must not be
    // guessable from the moment it was made.
    QRandomGenerator* random = QRandomGenerator::system();
    QString out;
    for (short i = 0; i < length; ++i) {
        switch (random->bounded(3)) {
        case 0: out += QChar(u'A' + random->bounded(26)); break;
        case 1: out += QChar(u'a' + random->bounded(26)); break;
        default: out += QChar(u'0' + random->bounded(10)); break;
        }
    }
    return out;
}

QIcon PasswordGeneratorIcon() {
    QPixmap pm(16, 16);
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
