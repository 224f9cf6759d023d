#pragma once
// The writing of the misc user page's two exports: one text per user of the
// list, each from its own command's reply, into a file of the chosen folder
// that is written whole (WholeFile) and never through a link.

#include "core/roundtrip.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tb {

// The moment of the export as its header names it.
QString ExportDate();

// Writes fileName into folder: the header, then for each user in turn the
// block made of its command's reply, as the command returns. Stops at the
// first command that was not accepted (refused, not sent or cut); then what
// was written is kept under a new name that says it is incomplete, and the
// operator is told which name, how many users were written and which were
// not. Returns the file's path when every user was written; "" otherwise
// (the operator told why, and the target left as it was). what: the export
// as the boxes name it ("The Userlist").
QString WriteUserExport(const QString& what, const QString& folder, const QString& fileName, const QString& header,
                        const QStringList& users, const std::function<CommandResult(const QString&)>& command,
                        const std::function<QString(const QString&, const QString&)>& block);

} // namespace tb
