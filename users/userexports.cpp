/*
 * Writes a per-user export. The file name must stay inside the chosen folder, a WholeFile is
 * opened before anything is sent, the header goes in first, and then each user's command is run
 * and the block built from its reply is written. A failed write drops the file and shows a box. A
 * command that is not accepted stops the loop, appends a line naming the unwritten users, keeps
 * the partial file under the name keepIncomplete returns, and tells the operator. Only a full run
 * is committed and its path returned.
 */
#include "users/userexports.h"

#include "core/seams.h"
#include "core/wholefile.h"
#include "shell/hourglass.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

namespace tb {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The export file for the site inside the folder, or "" when the cleaned
// name would still leave the folder.
QString exportPath(const QString& folder, const QString& fileName) {
    // Both paths are cleaned so the parent is compared after "..": for folder /data, "../x.txt"
    // becomes /x.txt and "sub/x.txt" has parent /data/sub, so both are rejected.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + fileName);
    if (QFileInfo(path).absolutePath() != root)
        return {};
    return path;
}

void exportFailed(const QString& what, const QString& path, const QString& why) {
    MsgBox(what + QStringLiteral(" could not be saved to ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
               why,
           QStringLiteral("Export failed"), MsgIcon::Exclamation);
}

// The most names an incomplete export lists in its box.
constexpr qsizetype kNamesTold = 20;

// The names, the first kNamesTold of them, and how many more.
QString someNames(const QStringList& names) {
    // At most kNamesTold names are joined; 23 names give the first 20 and " and 3 more".
    QString text = names.mid(0, kNamesTold).join(QStringLiteral(", "));
    if (names.size() > kNamesTold)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamesTold);
    return text;
}

} // namespace

QString ExportDate() {
    // Now() in the current locale's short format.
    return QLocale().toString(Now(), QLocale::ShortFormat);
}

QString WriteUserExport(const QString& what, const QString& folder, const QString& fileName, const QString& header,
                        const QStringList& users, const std::function<CommandResult(const QString&)>& command,
                        const std::function<QString(const QString&, const QString&)>& block) {
    const QString path = exportPath(folder, fileName);
    if (path.isEmpty()) {
        // With no cleaned path to show, the name is reported as given; nothing is opened or sent.
        exportFailed(what, folder + QLatin1Char('/') + fileName, QStringLiteral("the name leaves the folder"));
        return {};
    }
    SetHourglass(true);
    // The guard resets the pointer on every return below, including the failure boxes.
    const auto pointerBack = qScopeGuard([] { SetHourglass(false); });
    // Made before the first command: a folder that takes no file costs no traffic.
    WholeFile file(path);
    if (!file.open()) {
        exportFailed(what, path, file.errorString());
        return {};
    }
    // A failed write is carried into the loop, which breaks before sending another command.
    bool written = file.write(header.toUtf8());
    // Blocks written so far; the loop stops at the first failure, so users.mid(done) are exactly
    // the unwritten ones.
    qsizetype done = 0;
    CommandResult stop;
    for (const QString& user : users) {
        if (!written)
            break;
        const CommandResult r = command(user);
        if (!r.accepted()) {
            stop = r;
            break;
        }
        written = file.write(block(user, r.reply).toUtf8());
        if (written)
            ++done;
    }
    if (!written) {
        // A full disk or a file-size limit: nothing half-written is kept.
        exportFailed(what, path, file.errorString());
        return {};
    }
    // Reached only after a command was not accepted: with 10 users and the fourth refused, done is
    // 3 and the missing seven start with the refused one.
    if (done < users.size()) {
        const QStringList missing = users.mid(done);
        // The file's closing line names every missing user; the box below shows at most kNamesTold
        // of them.
        file.write((QStringLiteral("Export incomplete: %1 of %2 users written; not written: %3")
                        .arg(done)
                        .arg(users.size())
                        .arg(missing.join(QStringLiteral(", "))) +
                    kCrLf)
                       .toUtf8());
        // An empty name means the partial file could not be kept; errorString then says why.
        const QString keptAs = file.keepIncomplete();
        const QString kept = !keptAs.isEmpty()
                                 ? QStringLiteral("They are in ") + QDir::toNativeSeparators(keptAs)
                                 : QStringLiteral("Their file could not be written: ") + file.errorString();
        MsgBox(QStringLiteral("%1 is not complete: %2 of %3 users were written. %4; %5 was left as it was.\r\n"
                              "Not written: %6\r\n\r\n%7")
                   .arg(what)
                   .arg(done)
                   .arg(users.size())
                   .arg(kept, QDir::toNativeSeparators(path), someNames(missing), NotAcceptedText(stop)),
               QStringLiteral("Export incomplete"), MsgIcon::Exclamation);
        return {};
    }
    // Only a run that wrote every user gets here; the path is returned only if commit succeeds.
    if (!file.commit()) {
        exportFailed(what, path, file.errorString());
        return {};
    }
    return path;
}

} // namespace tb
