#pragma once
// Access to the settings files, key by key, with the semantics the whole
// console relies on: section and key names match ignoring case, the file's
// order is kept, new keys go to the end of their section and new sections to
// the end of the file, a value reads back as at most 254 characters, and a
// missing key reads like an empty one. Every call reads (and writes) the file
// itself; nothing is cached. Writes replace the file atomically, and a file
// that cannot be read is never overwritten.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace tb {

// Names of the settings files in the INI folder.
inline const QString kGeneralIni = QStringLiteral("Tollbrook_General.ini");
inline const QString kSitesIni = QStringLiteral("Tollbrook_Sites.ini");
inline const QString kDefaultIni = QStringLiteral("Tollbrook_Default.ini");
inline const QString kColorIni = QStringLiteral("Tollbrook_ColorSettings.ini");

// The longest value a read gives back.
constexpr int kIniMaxValue = 254;

// Called once for every failed write or delete, with the file and a
// readable reason. The console shows it; the default writes to stderr.
// A settings file held in memory for a group of changes that must land
// together: loaded once, changed, and written back in one atomic step.
// ReadINI, WriteINI and DeleteINISection are each one load (and one save).
class IniDocument {
public:
    enum class LoadStatus { Ok, Missing, Unreadable };
    // Reads the file; *reason gets the system's words when it can't be read.
    LoadStatus load(const QString& path, QString* reason = nullptr);
    // The value as a read gives it back: trimmed, at most 254 characters,
    // "" when missing.
    QString value(const QString& section, const QString& key) const;
    // Sets a value (creating section and key as needed). False, and nothing
    // changed, for a name that can't be a name or a value with a line break.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Removes every section of that name with all its keys.
    void removeSection(const QString& section);
    // Writes the file atomically; a new file is made readable by its owner only.
    // Failures are reported to the failure handler and give false.
    bool save(const QString& path) const;
    bool existed() const { return m_existed; }

private:
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype start) const;
    qsizetype findKey(qsizetype start, qsizetype end, const QString& key, QByteArray* value) const;

    QList<QByteArray> m_lines; // without their line ends
    QByteArray m_eol = "\n";
    bool m_existed = false;
};

using IniFailureHandler = std::function<void(const QString& path, const QString& reason)>;
void SetIniFailureHandler(IniFailureHandler handler);
void ReportIniFailure(const QString& path, const QString& reason);

} // namespace tb

// The three profile operations, under the names the rest of the console uses.
QString ReadINI(const QString& section, const QString& key, const QString& defaultValue, const QString& path);
bool WriteINI(const QString& section, const QString& key, const QString& value, const QString& path);
bool DeleteINISection(const QString& section, const QString& path);

// Start check of the settings files. Returns false when the program was told
// to end (a file it cannot do without is missing).
bool CheckIfIniFilesExists();
// Sets gUserName and gComputerName.
void GetUserNameAndPCName();

extern QString gUserName;
extern QString gComputerName;
