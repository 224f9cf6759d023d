/*
 * Version numbers come from build-defined macros, with two text forms: major 3, minor 1 and
 * revision 7 give a title ending in "v3.1" and the string "3.1.7".
 */
#pragma once
#include <QString>

namespace tb {
constexpr int kVersionMajor = TOLLBROOK_VERSION_MAJOR;
constexpr int kVersionMinor = TOLLBROOK_VERSION_MINOR;
constexpr int kVersionRevision = TOLLBROOK_VERSION_PATCH;

// "Tollbrook v<major>.<minor>"
inline QString VersionTitle() {
    return QStringLiteral("Tollbrook v%1.%2").arg(kVersionMajor).arg(kVersionMinor);
}
// "<major>.<minor>.<revision>"
inline QString VersionString() {
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}
} // namespace tb
