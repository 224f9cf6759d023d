#pragma once
// The identd copy that the console starts for a login. A single-request copy
// that its site never asked keeps the ident port for a while, and the next
// login's copy could not take it: the next site would be told the earlier
// site's name. So the console stops the copy it started, when that one still
// runs, at every login (to a site with an ident name or without), at
// disconnect and when the program ends.
//
// Only a copy of ours is stopped: a process that runs as our user the very
// program file that was started (even when ident/identd has been pointed
// elsewhere or replaced since) and carries the mark this console gave that
// start. Each one is held (core/heldprocess.h) before it is checked, and
// every signal goes through that hold.

#include <QList>
#include <QString>
#include <QStringList>

namespace tb {

// The variable that marks the copies a console starts; its value names the
// console's process and the login, and holds a random part.
inline const QString kIdentdLoginMark = QStringLiteral("TOLLBROOK_IDENTD_LOGIN");

// Stops the copy of the previous start (StopLoginIdentd), then starts
// program with the arguments through StartProcess. False and *why when it
// could not be started.
bool StartLoginIdentd(const QString& program, const QStringList& arguments, QString* why);

// Stops every live copy of the earlier starts: a signal to end, then, after
// a bounded wait (through PauseMs), one that can't be ignored. True when none
// is left (also when none was started); false when one outlived both, which
// the next stop then looks for again.
bool StopLoginIdentd();

// Live copies of the earlier starts that no stop has ended yet, by process
// id; empty when there are none.
QList<qint64> EarlierLoginIdentd();

} // namespace tb
