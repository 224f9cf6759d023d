#pragma once
// What the trial page's two actions send for the users the operator chose:
// Move takes each user out of the trial group and into the destination by
// what the site says the user belongs to (SITE CHGRP switches a membership,
// so it goes out only where the membership must change); Delete removes each
// account. Both go on past a user the site refuses and stop at the first
// command that could not reach the site.

#include <QString>
#include <QStringList>

namespace tb {

// Moves every user (one word each) from the group from to the group to. For
// each it reads the account (SITE USER, privately), then sends
// "SITE CHGRP <user> <from>" only when the user is in from and
// "SITE CHGRP <user> <to>" only when not in to. Returns the words for the
// operator about every user not moved as asked, with why (nothing read,
// already where it belongs, a refusal, and, after a command that could not
// reach the site, the users not tried); empty when all were moved. Nothing
// for an action the operator's disconnect ended.
QString MoveTrialUsers(const QStringList& users, const QString& from, const QString& to);

// Sends "SITE DELUSER <user>" for every user (one word each). Returns the
// words about the users left as they were, as MoveTrialUsers does; empty
// when every account was deleted.
QString DeleteTrialUsers(const QStringList& users);

} // namespace tb
