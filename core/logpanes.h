#pragma once
// The text of the log pane and of the executed-commands history that every
// page shows. The text lives here; each page's text boxes are views that
// follow it through the signals below.

#include <QObject>
#include <QString>

// Pane logging on or off; while off, AddToLog leaves the panes alone.
extern bool gLogEnabled;

namespace tb {

// A pane that holds this much refuses more: it is then cut to its newest
// kLogKeepOnCut characters before the new line goes in.
constexpr qsizetype kLogPaneCapacity = 65535;
constexpr qsizetype kLogKeepOnCut = 12000;

class LogPanes : public QObject {
    Q_OBJECT
public:
    static LogPanes& instance();

    const QString& logText() const { return m_log; }
    const QString& historyText() const { return m_history; }

    // Replaces the log text (banner, clear); views set their whole text.
    void resetLog(const QString& text);
    // Appends a line to the log text, cutting first when it would overflow.
    void appendLog(const QString& line);
    void appendHistory(const QString& command);

    // For tests: the pane's capacity.
    void setCapacity(qsizetype capacity) { m_capacity = capacity; }

signals:
    // The whole text changed (reset or cut): views replace their text.
    void logReset(const QString& text);
    // A line was added at the end: views append it.
    void logAppended(const QString& line);
    void historyReset(const QString& text);
    void historyAppended(const QString& line);
    // The banner was written: pages set their caption to this text.
    void bannerCaption(const QString& caption);

private:
    QString m_log;
    QString m_history;
    qsizetype m_capacity = kLogPaneCapacity;
};

// The two banner lines, each with its CR LF.
QString LogBannerLine1();
QString LogBannerLine2();

// A command line with its password argument shown as "********" (SITE
// CHPASS, SITE GADDUSER, SITE ADDUSER); any other line unchanged.
QString MaskSecrets(const QString& line);

// "Tollbrook_YYYYMMDD_HH_MM_SS.txt" for that moment.
QString LogExportFileName(const QDateTime& moment);

} // namespace tb

// Puts the banner into every pane and the banner's first line into every caption.
void ClearLog();
// Appends a LogLine (which carries its own CR LF) to every pane while pane
// logging is on, and to the log file while trace logging is on.
void AddToLog(const QString& logLine);
// Adds a command line to the history of every page (and the log file).
void AddExecutedCommands(const QString& command);
// Empties every pane; the history stays.
void ClearWholeLog();
// The folder picker: true and the chosen folder in folder, or false (and
// folder unchanged) when the operator cancels.
bool BrowseForFolder(const QString& title, QString& folder);
// Asks for a folder and writes the pane's text there. Returns the file
// written, or "" when nothing was (cancelled or failed).
QString ExportLog(const QString& paneText);
