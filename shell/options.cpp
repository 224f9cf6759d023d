/*
 * Start values of the option globals, which the settings loader then overwrites.
 */
#include "shell/options.h"

bool gSysTray = false;
bool gFullScreen = false;
bool gShowPasswordOnSelect = false;
quint32 gLogBackColor = 8388608;
quint32 gLogForeColor = 16777215;
QString gLogFontName = QStringLiteral("Terminal");
QString gLogFontSize = QStringLiteral("6");
