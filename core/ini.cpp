/*
 * Reads and rewrites INI-style settings files line by line, so comments, blank lines and untouched
 * keys survive a write, and the file keeps the line ending it had. IniDocument holds the file as a
 * list of lines. A lookup finds a section header, takes the lines up to the next header as that
 * section, and looks for the key among them. ReadINI, WriteINI and DeleteINISection each load a
 * new document, change it and save it, so each call reads the file again from disk. Failures go to
 * the installed handler, or to stderr when none is set.
 */
#include "core/ini.h"

#include "core/seams.h"
#include "core/trace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <pwd.h>
#include <unistd.h>

// Filled by GetUserNameAndPCName; both stay empty until it has run.
QString gUserName;
QString gComputerName;

namespace tb {
namespace {

// A function-local static, so the handler exists however early it is first used; while it is
// empty, ReportIniFailure writes to stderr instead.
IniFailureHandler& failureHandler() {
    static IniFailureHandler handler;
    return handler;
}

// "[name]" with any blanks around; returns the name or a null array.
QByteArray sectionName(const QByteArray& line) {
    // Text after the first ']' is ignored, so "[Site] ; note" gives "Site"; "[Site" with no ']'
    // gives a null array and is not a header.
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return {};
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QByteArray& t) {
    return t.startsWith(';') || t.startsWith('#');
}

// Only b is trimmed here; the callers pass an a that is already trimmed.
bool sameName(const QByteArray& a, const QString& b) {
    return QString::fromUtf8(a).compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// These characters would make the line read back as a header, or split the key from its value at
// the wrong place.
bool validName(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=') || c.unicode() < 0x20)
            return false;
    return true;
}

// A line break would split the value into separate lines when the file is loaded again.
bool validValue(const QString& value) {
    for (QChar c : value)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

} // namespace

void SetIniFailureHandler(IniFailureHandler handler) {
    failureHandler() = std::move(handler);
}

void ReportIniFailure(const QString& path, const QString& reason) {
    if (failureHandler()) {
        failureHandler()(path, reason);
        return;
    }
    QTextStream(stderr) << "Settings file " << path << ": " << reason << Qt::endl;
}

// The state is reset first, so a failed load leaves an empty document. On Missing, m_existed stays
// false, and save then creates the file readable by its owner only.
IniDocument::LoadStatus IniDocument::load(const QString& path, QString* reason) {
    m_lines.clear();
    m_eol = "\n";
    m_existed = false;
    QFile f(path);
    if (!f.exists())
        return LoadStatus::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = f.errorString();
        return LoadStatus::Unreadable;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (reason)
            *reason = f.errorString();
        return LoadStatus::Unreadable;
    }
    m_existed = true;
    if (data.isEmpty())
        return LoadStatus::Ok;
    // Only the first line decides the ending: "a\r\nb\n" is saved with CRLF after both lines.
    const qsizetype firstLf = data.indexOf('\n');
    if (firstLf > 0 && data.at(firstLf - 1) == '\r')
        m_eol = "\r\n";
    // Splitting "a\nb\n" gives "a", "b" and an empty last item, which is dropped; save adds the
    // ending after every line, so the file's final newline comes back.
    m_lines = data.split('\n');
    if (data.endsWith('\n'))
        m_lines.removeLast();
    for (QByteArray& line : m_lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return LoadStatus::Ok;
}

// Only the first header with the name counts, so value and setValue never see a later section of
// the same name.
qsizetype IniDocument::findSection(const QString& section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray name = sectionName(m_lines[i]);
        if (!name.isNull() && sameName(name, section))
            return i;
    }
    return -1;
}

// Returns the index of the next header, or the line count, so the section's body is the lines
// strictly between start and this index.
qsizetype IniDocument::sectionEnd(qsizetype start) const {
    qsizetype i = start + 1;
    while (i < m_lines.size() && sectionName(m_lines[i]).isNull())
        ++i;
    return i;
}

// Comments and lines without '=' are skipped; the first key that matches wins, and its value is
// trimmed.
qsizetype IniDocument::findKey(qsizetype start, qsizetype end, const QString& key, QByteArray* value) const {
    for (qsizetype i = start + 1; i < end; ++i) {
        const QByteArray t = m_lines[i].trimmed();
        if (t.isEmpty() || isComment(t))
            continue;
        const qsizetype eq = t.indexOf('=');
        if (eq < 0)
            continue;
        if (sameName(t.left(eq).trimmed(), key)) {
            if (value)
                *value = t.mid(eq + 1).trimmed();
            return i;
        }
    }
    return -1;
}

QString IniDocument::value(const QString& section, const QString& key) const {
    const qsizetype start = findSection(section);
    if (start < 0)
        return {};
    QByteArray raw;
    if (findKey(start, sectionEnd(start), key, &raw) < 0)
        return {};
    // A missing key and an empty value both give an empty string; a longer value is cut to
    // kIniMaxValue characters.
    return QString::fromUtf8(raw).left(kIniMaxValue);
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    if (!validName(section) || !validName(key) || !validValue(value))
        return false;
    const QByteArray keyLine = key.trimmed().toUtf8() + '=' + value.toUtf8();
    const qsizetype start = findSection(section);
    // A section that is not there yet is added at the end of the file, with the key under it.
    if (start < 0) {
        m_lines.append('[' + section.trimmed().toUtf8() + ']');
        m_lines.append(keyLine);
        return true;
    }
    const qsizetype end = sectionEnd(start);
    const qsizetype at = findKey(start, end, key, nullptr);
    if (at >= 0) {
        m_lines[at] = keyLine;
        return true;
    }
    // A new key goes after the section's last non-blank line.
    qsizetype insertAt = end;
    while (insertAt > start + 1 && m_lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, keyLine);
    return true;
}

void IniDocument::removeSection(const QString& section) {
    // Each pass searches again from the top, so every section of that name is removed, not just
    // the first.
    for (qsizetype start = findSection(section); start >= 0; start = findSection(section))
        m_lines.remove(start, sectionEnd(start) - start);
}

bool IniDocument::save(const QString& path) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was; cancelWriting keeps the partial data from being
    // committed.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        ReportIniFailure(path, out.errorString());
        return false;
    }
    QByteArray data;
    for (const QByteArray& line : m_lines) {
        data += line;
        data += m_eol;
    }
    if (out.write(data) != data.size()) {
        ReportIniFailure(path, out.errorString());
        out.cancelWriting();
        return false;
    }
    // Only a file this save creates is made owner-only; an existing file keeps its permissions.
    if (!m_existed)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.commit()) {
        ReportIniFailure(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace tb

using namespace tb;

QString ReadINI(const QString& section, const QString& key, const QString& defaultValue, const QString& path) {
    IniDocument doc;
    QString value;
    if (doc.load(path) == IniDocument::LoadStatus::Ok)
        value = doc.value(section, key);
    // An empty stored value counts as absent. A non-empty default is then written back, so the
    // file gains the key.
    if (!value.isEmpty())
        return value;
    if (!defaultValue.isEmpty())
        WriteINI(section, key, defaultValue, path);
    return defaultValue;
}

bool WriteINI(const QString& section, const QString& key, const QString& value, const QString& path) {
    IniDocument doc;
    QString reason;
    // Missing is not an error here: saving creates the file.
    if (doc.load(path, &reason) == IniDocument::LoadStatus::Unreadable) {
        ReportIniFailure(path, QStringLiteral("cannot be read (%1); nothing was written").arg(reason));
        return false;
    }
    if (!doc.setValue(section, key, value)) {
        ReportIniFailure(path,
                         QStringLiteral("the value of %1 cannot be stored (a line break, or a bad name)").arg(key));
        return false;
    }
    return doc.save(path);
}

bool DeleteINISection(const QString& section, const QString& path) {
    IniDocument doc;
    QString reason;
    switch (doc.load(path, &reason)) {
    case IniDocument::LoadStatus::Missing: return true;
    case IniDocument::LoadStatus::Unreadable:
        ReportIniFailure(path, QStringLiteral("cannot be read (%1); nothing was deleted").arg(reason));
        return false;
    case IniDocument::LoadStatus::Ok: break;
    }
    doc.removeSection(section);
    return doc.save(path);
}

namespace {
void missingFileMessage(const QString& fileName) {
    MsgBox(fileName + QStringLiteral(" is not found in the \\INI directory which is needed for the application.") +
               QStringLiteral("\r\nPlease re-install the application."),
           QStringLiteral("Missing Application Files"), MsgIcon::Critical, MsgButtons::Ok);
}
} // namespace

bool CheckIfIniFilesExists() {
    TraceHook("CheckIfIniFilesExists");
    // The general file is required, and EndProgramNow is called when it is absent. The sites file
    // is made from the default template when it does not exist.
    if (!QFileInfo::exists(IniPath(kGeneralIni))) {
        missingFileMessage(kGeneralIni);
        EndProgramNow(1);
        return false;
    }
    const QString sites = IniPath(kSitesIni);
    if (!QFileInfo::exists(sites)) {
        const QString templ = IniPath(kDefaultIni);
        if (!QFileInfo::exists(templ)) {
            missingFileMessage(kDefaultIni);
            EndProgramNow(1);
            return false;
        }
        // Once sites are saved the copy holds their passwords: owner only.
        if (QFile::copy(templ, sites))
            QFile::setPermissions(sites, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        else
            ReportIniFailure(sites, QStringLiteral("could not be created from %1").arg(kDefaultIni));
    }
    return true;
}

void GetUserNameAndPCName() {
    TraceHook("GetUserNameAndPCName");
    char host[512] = {};
    // Passing one byte less than the buffer keeps a final NUL even if the name is cut short.
    if (::gethostname(host, sizeof host - 1) == 0)
        gComputerName = QString::fromLocal8Bit(host).trimmed();
    QString user;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        user = QString::fromLocal8Bit(pw->pw_name);
    // Without a passwd entry or name for the effective user, the USER variable is used.
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    gUserName = user.trimmed();
}
