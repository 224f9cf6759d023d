#pragma once
// The check for a newer version of the console.

#include <QString>

namespace tb {
// At start: asks once whether to check at every start, or checks silently
// when the setting says so.
void AutoCheckForUpdate();
// Checks now; silent: say nothing when no other version exists, and put a
// failed check into the log pane instead of a box. Yes to the offer of
// another version opens its download page and ends the program; when no
// browser takes the page, a box says so and the program keeps running.
void CheckForUpdate(bool silent);
// Fetches the version file and cuts its two values; false (both empty) and
// the reason in *why when the file could not be read.
bool GetActualInetVersion(QString& version, QString& downloadUrl, QString* why);
} // namespace tb
