#include "core/passwords.h"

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
