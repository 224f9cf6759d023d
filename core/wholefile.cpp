#include "core/wholefile.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb {
namespace {

std::function<void(int)>& createdHook() {
    static std::function<void(int)> hook;
    return hook;
}

QString lastError() {
    return qt_error_string(errno);
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Whether the name stands for the open file itself, as a plain file (not a
// link or anything else put there meanwhile).
bool namesOpenFile(const QString& name, int descriptor) {
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor, &open) != 0 || ::lstat(native(name).constData(), &named) != 0)
        return false;
    return S_ISREG(named.st_mode) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Gives the file at from the name to, only when nothing stands there: 0,
// or the errno (EEXIST when the name is taken).
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a new hard link fails as well on
    // a taken name, a link included, without following it.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// Makes the folder's new entry last (best effort: a folder that can't be
// synced leaves the file as written, only perhaps not on disk yet).
void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The most names an incomplete file tries before it keeps its random one.
constexpr int kIncompleteNames = 100;

} // namespace

WholeFile::WholeFile(const QString& target) : m_target(target) {}

WholeFile::~WholeFile() = default;

bool WholeFile::open() {
    const QFileInfo info(m_target);
    m_file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                              QStringLiteral(".XXXXXX"));
    if (!m_file->open()) {
        fail(m_file->errorString());
        m_file.reset();
        return false;
    }
    if (createdHook())
        createdHook()(m_file->handle());
    return true;
}

bool WholeFile::write(const QByteArray& bytes) {
    if (m_failed || !m_file)
        return false;
    if (m_file->write(bytes) != bytes.size())
        return fail(m_file->errorString());
    return true;
}

// Keeps why the file failed; later writes and commits fail too.
bool WholeFile::fail(const QString& why) {
    m_why = why;
    m_failed = true;
    return false;
}

// Everything written reaches the disk, and the file gets a name of its own
// in the folder (an unnamed file is linked under a random name).
bool WholeFile::finish() {
    if (m_failed || !m_file)
        return false;
    if (!m_file->flush())
        return fail(m_file->errorString());
    if (::fsync(m_file->handle()) != 0)
        return fail(lastError());
    const QString name = m_file->fileName();
    if (name.isEmpty() || !namesOpenFile(name, m_file->handle()))
        return fail(QStringLiteral("the new file could not be given a name of its own"));
    m_file->close();
    return true;
}

bool WholeFile::commit() {
    if (!finish())
        return false;
    if (::rename(native(m_file->fileName()).constData(), native(m_target).constData()) != 0)
        return fail(lastError());
    m_file->setAutoRemove(false);
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

QString WholeFile::keepIncomplete() {
    if (!finish())
        return {};
    const QByteArray from = native(m_file->fileName());
    for (int n = 1; n <= kIncompleteNames; ++n) {
        QString name = m_target + QStringLiteral(".incomplete");
        if (n > 1)
            name += QStringLiteral("-%1").arg(n);
        const int error = renameNoReplace(from, native(name));
        if (error == EEXIST)
            continue;
        if (error != 0)
            break;
        m_file->setAutoRemove(false);
        syncFolder(QFileInfo(m_target).absolutePath());
        return name;
    }
    // Every such name taken, or no rename at all: it stays under its random name.
    m_file->setAutoRemove(false);
    return m_file->fileName();
}

bool WriteWholeFile(const QString& target, const QByteArray& bytes, QString* why) {
    WholeFile file(target);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && why)
        *why = file.errorString();
    return ok;
}

void SetWholeFileCreatedHook(std::function<void(int descriptor)> hook) {
    createdHook() = std::move(hook);
}

} // namespace tb
