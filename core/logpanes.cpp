#include "core/logpanes.h"

#include "core/errors.h"
#include "core/seams.h"
#include "core/trace.h"
#include "core/version.h"
#include "core/wholefile.h"

#include <QDir>

bool gLogEnabled = true;

namespace tb {

LogPanes& LogPanes::instance() {
    static LogPanes panes;
    return panes;
}

void LogPanes::resetLog(const QString& text) {
    m_log = text;
    emit logReset(m_log);
}

void LogPanes::appendLog(const QString& line) {
    if (m_log.size() + line.size() > m_capacity) {
        m_log = m_log.right(kLogKeepOnCut);
        m_log += line;
        emit logReset(m_log);
        return;
    }
    m_log += line;
    emit logAppended(line);
}

void LogPanes::appendHistory(const QString& command) {
    const QString line = command + QStringLiteral("\r\n");
    if (m_history.size() + line.size() > m_capacity) {
        m_history = m_history.right(kLogKeepOnCut) + line;
        emit historyReset(m_history);
        return;
    }
    m_history += line;
    emit historyAppended(line);
}

QString LogBannerLine1() {
    return VersionTitle() + QStringLiteral("\r\n");
}
QString LogBannerLine2() {
    return QStringLiteral("Remote administration console for Qorvex FTP sites\r\n");
}

namespace {
// One line of text (without its line end) with its password word masked.
// Words are separated by any run of white space, as the server reads them,
// so extra blanks or tabs never shift the password out of its place.
QString maskLine(QStringView line) {
    QList<std::pair<qsizetype, qsizetype>> words; // start, length
    qsizetype i = 0;
    while (i < line.size() && words.size() < 5) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        if (i > start)
            words.append({start, i - start});
    }
    const auto word = [&](int n) { return line.mid(words[n].first, words[n].second); };
    if (words.size() < 2 || word(0).compare(QLatin1String("SITE"), Qt::CaseInsensitive) != 0)
        return line.toString();
    const QStringView verb = word(1);
    int secret = -1;
    if (verb.compare(QLatin1String("CHPASS"), Qt::CaseInsensitive) == 0 ||
        verb.compare(QLatin1String("ADDUSER"), Qt::CaseInsensitive) == 0)
        secret = 3;
    else if (verb.compare(QLatin1String("GADDUSER"), Qt::CaseInsensitive) == 0)
        secret = 4;
    if (secret < 0 || secret >= words.size())
        return line.toString();
    return line.left(words[secret].first).toString() + QStringLiteral("********") +
           line.mid(words[secret].first + words[secret].second).toString();
}
} // namespace

QString MaskSecrets(const QString& line) {
    // Line by line: a text of several lines masks each command on its own
    // line and never takes a word of the next line for a password.
    QString shown;
    shown.reserve(line.size());
    qsizetype from = 0;
    while (from < line.size()) {
        qsizetype end = from;
        while (end < line.size() && line[end] != QLatin1Char('\r') && line[end] != QLatin1Char('\n'))
            ++end;
        shown += maskLine(QStringView(line).mid(from, end - from));
        qsizetype next = end;
        while (next < line.size() && (line[next] == QLatin1Char('\r') || line[next] == QLatin1Char('\n')))
            ++next;
        shown += QStringView(line).mid(end, next - end);
        from = next;
    }
    return shown;
}

QString LogExportFileName(const QDateTime& moment) {
    return QStringLiteral("Tollbrook_") + moment.toString(QStringLiteral("yyyyMMdd_HH_mm_ss")) + QStringLiteral(".txt");
}

} // namespace tb

using tb::LogPanes;

namespace {
// While trace logging is on, a line of the panes or the history goes to the
// log file too; a write that fails is shown under "AddLog".
void copyToLoggingFile(const QString& line) {
    if (gTraceLogging != QLatin1String("True"))
        return;
    try {
        WriteLoggingFile(line);
    } catch (const tb::Error& e) {
        tb::MsgBox(e.description(), QStringLiteral("AddLog"), tb::MsgIcon::None, tb::MsgButtons::Ok);
    }
}
} // namespace

void ClearLog() {
    TraceHook("ClearLog");
    LogPanes& panes = LogPanes::instance();
    panes.resetLog(tb::LogBannerLine1() + tb::LogBannerLine2());
    QString caption = tb::LogBannerLine1();
    caption.chop(2);
    emit panes.bannerCaption(caption);
}

void AddToLog(const QString& logLine) {
    const QString line = tb::MaskSecrets(logLine);
    if (gLogEnabled)
        LogPanes::instance().appendLog(line);
    copyToLoggingFile(line);
}

void AddExecutedCommands(const QString& command) {
    TraceHook("AddExecutedCommands");
    const QString line = tb::MaskSecrets(command);
    LogPanes::instance().appendHistory(line);
    copyToLoggingFile(line);
}

void ClearWholeLog() {
    TraceHook("ClearWholeLog");
    LogPanes::instance().resetLog(QString());
}

bool BrowseForFolder(const QString& title, QString& folder) {
    QString chosen;
    if (!tb::UI().chooseFolder(title, &chosen) || chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

QString ExportLog(const QString& paneText) {
    TraceHook("ExportLog");
    const QString fileName = tb::LogExportFileName(tb::Now());
    QString folder;
    if (!BrowseForFolder(
            QStringLiteral("Select a location where to save the log file (") + fileName + QStringLiteral(")"), folder))
        return {};
    const QString path = QDir(folder).filePath(fileName);
    // Written whole under a new name and only then named so: a link planted
    // at the name is replaced, never written through.
    QString why;
    if (!tb::WriteWholeFile(path, paneText.toUtf8(), &why)) {
        tb::MsgBox(QStringLiteral("The log could not be saved to ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(": ") + why,
                   QStringLiteral("Export failed"), tb::MsgIcon::Exclamation);
        return {};
    }
    tb::MsgBox(QStringLiteral("The Logfile is succesfully saved to ") + QDir::toNativeSeparators(folder) +
                   QStringLiteral("/") + fileName,
               QStringLiteral("Export succesful"), tb::MsgIcon::Information);
    return path;
}
