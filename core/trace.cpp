/*
 * Keeps two trace outputs. The first is a monthly debug file: each traced procedure adds one
 * timestamped line, and the file is opened and closed for every line. The second is a single log
 * file, held open in a function-local static from OpenLoggingFile until CloseLoggingFile.
 * WriteLoggingFile does nothing until an open has succeeded. Both files are created with
 * owner-only read and write permissions.
 */
#include "core/trace.h"

#include "core/errors.h"
#include "core/seams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <memory>

bool gTraceOn = false;
QString gTraceLogging = QStringLiteral("False");

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The function-local static is the only record of the open log file, and a null pointer means not
// open; IsLoggingFileOpen and OpenLoggingFile's early return rely on that.
std::unique_ptr<QFile>& loggingFile() {
    static std::unique_ptr<QFile> file;
    return file;
}

// Events are run only when an application object exists, so the logging calls also work before one
// is created.
void spin() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QByteArray encode(const QString& text) {
    return text.toUtf8();
}
} // namespace

namespace tb {
QString GeneralDateTime(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The month is padded to two digits and the year to four, so month 3 gives "03" and each month
// gets its own file name.
QString DebugFileName(const QDateTime& moment) {
    return QStringLiteral("debug_%1_%2.log")
        .arg(moment.date().month(), 2, 10, QLatin1Char('0'))
        .arg(moment.date().year(), 4, 10, QLatin1Char('0'));
}
} // namespace tb

// Append mode lets each traced call add its line without holding the file open, and a new month
// starts a new file.
void WriteDebugFile(const QString& procedureName) {
    const QDateTime now = tb::Now();
    QFile file(tb::ProgramFolder() + QLatin1Char('/') + tb::DebugFileName(now));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return; // a lost trace line is not worth bothering the operator
    file.write(encode(tb::GeneralDateTime(now) + QStringLiteral(" - ") + procedureName + QStringLiteral("\r\n")));
}

void OpenLoggingFile() {
    TraceHook("OpenLoggingFile");
    if (loggingFile())
        return;
    // The file stays in a local pointer until its header is written, so a throw never leaves a
    // half-written file recorded as open.
    auto file = std::make_unique<QFile>(tb::ProgramFolder() + QStringLiteral("/Tollbrook.log"));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
        throw tb::Error(tb::ErrPathFileAccess,
                        QStringLiteral("Cannot create %1: %2").arg(file->fileName(), file->errorString()));
    // An existing file keeps its mode through open(); the log can hold site traffic.
    if (QFileInfo(file->fileName()).isFile())
        file->setPermissions(kOwnerOnly);
    const QString rule(40, QLatin1Char('='));
    const QByteArray header = encode(rule + QStringLiteral("\r\nTrace Logging from ") + tb::GeneralDateTime(tb::Now()) +
                                     QStringLiteral("\r\n") + rule + QStringLiteral("\r\n"));
    // The flush puts the header on disk at once; a short write or a failed flush is reported as
    // tb::ErrDiskFull.
    if (file->write(header) != header.size() || !file->flush())
        throw tb::Error(tb::ErrDiskFull,
                        QStringLiteral("Cannot write %1: %2").arg(file->fileName(), file->errorString()));
    loggingFile() = std::move(file);
    spin();
}

void WriteLoggingFile(const QString& text) {
    spin();
    QFile* file = loggingFile().get();
    if (!file)
        return;
    QString line = text;
    // A text that already ends in CR LF loses it before one is added, so every entry ends in
    // exactly one CR LF.
    if (line.endsWith(QStringLiteral("\r\n")))
        line.chop(2);
    const QByteArray bytes = encode(line + QStringLiteral("\r\n"));
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw tb::Error(tb::ErrDiskFull,
                        QStringLiteral("Cannot write %1: %2").arg(file->fileName(), file->errorString()));
}

void CloseLoggingFile() {
    TraceHook("CloseLoggingFile");
    loggingFile().reset();
}

bool IsLoggingFileOpen() {
    return loggingFile() != nullptr;
}
