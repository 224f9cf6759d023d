// The trial page's Move and Delete, user by user: what is sent for each,
// what the site said, and the words for the users not moved or deleted.

#include "users/trialactions.h"

#include "core/replytext.h"
#include "core/roundtrip.h"
#include "users/userparsers.h"

namespace tb {
namespace {

// The users of one action that were not handled as asked, and the command
// that could not reach the site, when one could not.
class Left {
public:
    void note(const QString& user, const QString& why) { m_lines << user + QStringLiteral(": ") + why; }
    // Whether r reached the site. When not, the users from index on were
    // not tried, and the message says so unless the operator disconnected.
    bool reached(const CommandResult& r, const QStringList& users, qsizetype index) {
        if (r.answered())
            return true;
        if (!r.disconnected) {
            m_stop = NotAnsweredText(r);
            m_untried = users.mid(index);
            // This message is the action's one message.
            QuietRestOfAction();
        }
        return false;
    }
    QString text(const QString& heading) const {
        QStringList parts;
        if (!m_lines.isEmpty())
            parts << heading + QStringLiteral("\r\n") + m_lines.join(QStringLiteral("\r\n"));
        if (!m_stop.isEmpty())
            parts << m_stop;
        if (!m_untried.isEmpty())
            parts << QStringLiteral("Not tried: ") + m_untried.join(QStringLiteral(", "));
        return parts.join(QStringLiteral("\r\n\r\n"));
    }

private:
    QStringList m_lines;
    QString m_stop;
    QStringList m_untried;
};

QString refusal(const CommandResult& r) {
    return QStringLiteral("the site refused %1: %2").arg(r.command, RefusedText(r));
}

} // namespace

QString MoveTrialUsers(const QStringList& users, const QString& from, const QString& to) {
    Left left;
    const QString heading = QStringLiteral("These users were not moved as asked:");
    for (qsizetype i = 0; i < users.size(); ++i) {
        const QString& user = users[i];
        const CommandResult info = SendPrivateCommand(QStringLiteral("SITE USER ") + user);
        if (!left.reached(info, users, i))
            return info.disconnected ? QString() : left.text(heading);
        if (!info.accepted()) {
            left.note(user, QStringLiteral("left as it was; ") + refusal(info));
            continue;
        }
        if (!HoldsUserAccount(info.reply)) {
            left.note(user, QStringLiteral("left as it was; the site holds no such account (%1)")
                                .arg(ServerLines(info.reply)));
            continue;
        }
        const QStringList groups = ParseUserInfoGroups(info.reply, u"Groups:");
        const bool inFrom = groups.contains(from);
        const bool inTo = groups.contains(to);
        if (!inFrom && inTo) {
            left.note(user, QStringLiteral("left as it was; already in %1 and not in %2").arg(to, from));
            continue;
        }
        if (inFrom) {
            const CommandResult leave = SendPublicCommand(QStringLiteral("SITE CHGRP %1 %2").arg(user, from));
            if (!left.reached(leave, users, i + 1))
                return leave.disconnected ? QString() : left.text(heading);
            if (!leave.accepted()) {
                left.note(user, QStringLiteral("left as it was; ") + refusal(leave));
                continue;
            }
        }
        if (inTo) {
            left.note(user, QStringLiteral("taken out of %1; it was in %2 already").arg(from, to));
            continue;
        }
        const CommandResult join = SendPublicCommand(QStringLiteral("SITE CHGRP %1 %2").arg(user, to));
        if (!left.reached(join, users, i + 1))
            return join.disconnected ? QString() : left.text(heading);
        if (!join.accepted())
            left.note(user, (inFrom ? QStringLiteral("taken out of %1 but not put in %2; ").arg(from, to)
                                    : QStringLiteral("left as it was; ")) +
                                refusal(join));
        else if (!inFrom)
            left.note(user, QStringLiteral("put in %1; it was not in %2").arg(to, from));
    }
    return left.text(heading);
}

QString DeleteTrialUsers(const QStringList& users) {
    Left left;
    const QString heading = QStringLiteral("These users were left as they were:");
    for (qsizetype i = 0; i < users.size(); ++i) {
        const CommandResult r = SendPublicCommand(QStringLiteral("SITE DELUSER ") + users[i]);
        if (!left.reached(r, users, i + 1))
            return r.disconnected ? QString() : left.text(heading);
        if (!r.accepted())
            left.note(users[i], refusal(r));
    }
    return left.text(heading);
}

} // namespace tb
