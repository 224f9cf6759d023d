#pragma once
// The identd copy that the console starts for a login. A single-request copy
// that its site never asked keeps the ident port for a while, and the next
// login's copy could not take it: the next site would be told the earlier
// site's name. So before it starts the copy for a new login, the console
// stops the one it started for the login before, when that one still runs.
// Only a process of ours is stopped: one that runs that identd program as our
// user and carries the mark this console gave the copy it started.

#include <QString>
#include <QStringList>

namespace tb {

// The variable that marks the copies a console starts; its value names the
// console's process and the login.
inline const QString kIdentdLoginMark = QStringLiteral("TOLLBROOK_IDENTD_LOGIN");

// Stops the copy started by the previous call, if it still runs (a signal to
// end, then, after a bounded wait, one that can't be ignored), then starts
// program with the arguments through StartProcess. False and *why when it
// could not be started.
bool StartLoginIdentd(const QString& program, const QStringList& arguments, QString* why);

// Live processes of our user that run program and carry the mark of the
// copy started by the previous call; empty when there was none.
QList<qint64> EarlierLoginIdentd(const QString& program);

} // namespace tb
