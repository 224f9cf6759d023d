#pragma once
// The debug file (one line per traced procedure while debug mode is on) and
// the log file (a copy of the log panes while trace logging is on).

#include <QDateTime>
#include <QString>

// Debug mode: every traced procedure writes its name to the month's debug file.
extern bool gTraceOn;
// "True" or "False": the log panes are copied to Tollbrook.log.
extern QString gTraceLogging;

// The first statement of a traced procedure.
inline void TraceHook(const char* procedureName);

void WriteDebugFile(const QString& procedureName);
// Creates Tollbrook.log anew with its header; nothing when already open.
// Throws tb::Error when the file cannot be created.
void OpenLoggingFile();
// Writes one line (a final CR LF of the text is dropped). Throws tb::Error
// when the open file cannot be written; does nothing when it is not open.
void WriteLoggingFile(const QString& text);
void CloseLoggingFile();
bool IsLoggingFileOpen();

namespace tb {
// The text form of a moment in both files.
QString GeneralDateTime(const QDateTime& moment);
// "debug_MM_YYYY.log" for the given moment.
QString DebugFileName(const QDateTime& moment);
} // namespace tb

inline void TraceHook(const char* procedureName) {
    if (gTraceOn)
        WriteDebugFile(QString::fromLatin1(procedureName));
}
