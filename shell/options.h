#pragma once
// The option globals: set at start by the settings loader and at each
// change by the options page. Colours are Windows colour values
// (0x00BBGGRR, red in the low byte).

#include <QColor>
#include <QString>
#include <QtGlobal>

extern bool gSysTray;               // SYSTRAY: a tray icon stands for the window
extern bool gFullScreen;            // FULL_SCREEN: Window Mode instead of Skin Mode
extern bool gShowPasswordOnSelect;  // SHOW_PW_ON_SELECT: password boxes show clear text
extern quint32 gLogBackColor;       // LOGGING_BACKGROUND_COLOR, default navy 8388608
extern quint32 gLogForeColor;       // LOGGING_FOREGROUND_COLOR, default white 16777215
extern QString gLogFontName;        // LOGGING_FONTNAME, default "Terminal"
extern QString gLogFontSize;        // LOGGING_FONTSIZE (text), default "6"

namespace tb {
// A Windows colour value as a QColor and back.
inline QColor WinColor(quint32 bgr) { return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff)); }
inline quint32 WinColorValue(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}
} // namespace tb
