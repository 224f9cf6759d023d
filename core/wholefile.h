#pragma once
// A file the console writes for the operator (an export, a saved log),
// written whole and never through a link.
//
// The file is created new in the target's folder, exclusively, readable by
// its owner only from the moment it exists (QTemporaryFile: an unnamed file
// or O_CREAT|O_EXCL under a random name, mode 0600). It takes the target's
// name only once it is complete, flushed and synced: rename(2) then replaces
// whatever stood at that name, a planted link included, instead of writing
// through it. A file that is not complete is kept under a name that held
// nothing before ("<target>.incomplete", then "<target>.incomplete-2", ...).
// Nothing here ever opens the target's name, or any other name it did not
// just create, for writing.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace tb {

class WholeFile {
public:
    // target: the path the complete file will have; its folder must exist.
    explicit WholeFile(const QString& target);
    // Removes the new file unless it was committed or kept.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the new file in the target's folder. False (errorString says
    // why) when the folder takes no new file.
    bool open();
    // Appends the bytes; false when not all of them could be written (the
    // error is kept, and later writes and commit fail too).
    bool write(const QByteArray& bytes);
    // Flushes and syncs the file, then gives it the target's name. False
    // (errorString says why) when any step failed; the target is then as it
    // was, and the new file is removed.
    bool commit();
    // Flushes and syncs the file, then gives it a new name that says it is
    // not complete (its random name when no such name can be had). Returns
    // the name it is kept under, or "" when it could not be written out
    // (errorString says why; then it is removed).
    QString keepIncomplete();

    QString target() const { return m_target; }
    QString errorString() const { return m_why; }

private:
    bool fail(const QString& why);
    bool finish();
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_file;
    bool m_failed = false;
    QString m_why;
};

// Writes the bytes to the target as WholeFile does, in one go. False and
// *why when the file could not be written whole (the target is as it was).
bool WriteWholeFile(const QString& target, const QByteArray& bytes, QString* why = nullptr);

// Tests: called with the descriptor of every new file right after it was
// created, before anything is written. An empty function removes it.
void SetWholeFileCreatedHook(std::function<void(int descriptor)> hook);

} // namespace tb
