// The edit-user page's update (Update User): the values checked before the
// first command, one command for each field that differs from its record,
// and the read-back of the account when a change's outcome is unknown, a
// change was refused or the site chose the slots. The page itself is in frmedituser.cpp.

#include "users/frmedituser.h"
#include "users/frmedituser_p.h"

#include "core/inputcheck.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/siterecords.h"
#include "core/trace.h"
#include "users/userparsers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tb {

namespace {

// Every entry of list, empty ones included, in list order.
QStringList listEntries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

constexpr qint64 kMinMegabytes = -2097152; // times 1024 still fits a signed 32-bit number
constexpr qint64 kMaxMegabytes = 2097151;

// A whole number of megabytes in C form, blanks around allowed.
std::optional<qint64> wholeMegabytes(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < kMinMegabytes || value > kMaxMegabytes)
        return std::nullopt;
    return value;
}

// A number in C form, rounded to a whole one with a half going to the even
// neighbour; NaN and infinity are no numbers.
std::optional<qint64> roundedMegabytes(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding: half to even
    if (rounded < double(kMinMegabytes) || rounded > double(kMaxMegabytes))
        return std::nullopt;
    return qint64(rounded);
}

bool refuseNumber(const QString& what) {
    MsgBox(QStringLiteral("%1 must be a number of megabytes from %2 to %3.").arg(what).arg(kMinMegabytes).arg(
               kMaxMegabytes),
           QStringLiteral("Invalid input"), MsgIcon::Exclamation);
    return false;
}

// The counts, times and speeds of an account: whole numbers the site keeps as
// signed 32-bit values, -1 standing for "unlimited" where it knows one.
constexpr qint64 kMinCount = -1;
constexpr qint64 kMaxCount = 2147483647;

// Decimal digits with an optional leading "-", within the range above.
bool isCount(const QString& text) {
    if (!IsDecimalDigits(QStringView(text).mid(text.startsWith(u'-') ? 1 : 0)))
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok && value >= kMinCount && value <= kMaxCount;
}

// The values of the fields the update would send, checked before its first
// command: each goes into its command line as it stands, so the tagline must
// be free text and every other value one word, the counts a whole number
// the site takes. False after the box that names what is wrong. (Password,
// masks, credits and allotment have their own checks.)
bool changedValuesFit(const frmEditUser& p) {
    const auto& fetched = p.FetchedValues();
    const auto changed = [&fetched](const QLineEdit* box, UserValue slot) {
        return box->text() != recordText(fetched[slot]);
    };
    if (changed(p.txtEditUserTagline, UvTagline) &&
        !CheckFreeText(p.txtEditUserTagline->text(), QStringLiteral("The tagline")))
        return false;
    struct Value {
        const QLineEdit* box;
        UserValue slot;
        const char* what;
        bool count;
    };
    const Value values[] = {
        {p.txtEditUserRatio, UvRatio, "The ratio", true},
        {p.txtEditUserMaxLogins, UvMaxLogins, "Max logins", true},
        {p.txtEditUserGroupSlots, UvGroupSlots, "The group slots", true},
        {p.txtEditUserLeechSlots, UvLeechSlots, "The leech slots", true},
        {p.txtEditUserIdleTime, UvIdleTime, "The idle time", true},
        {p.txtEditUserUL, UvUploadSpeed, "The upload speed", true},
        {p.txtEditUserDL, UvDownloadSpeed, "The download speed", true},
        {p.txtExpiresAt, UvExpires, "The expiry date", false},
        {p.txtMaxSimDownloads, UvMaxSimDownloads, "Simultaneous downloads", true},
        {p.txtMaxSimUploads, UvMaxSimUploads, "Simultaneous uploads", true},
    };
    for (const Value& v : values) {
        // The group slots go out with the leech slots too.
        const bool sent =
            changed(v.box, v.slot) || (v.slot == UvGroupSlots && changed(p.txtEditUserLeechSlots, UvLeechSlots));
        if (!sent)
            continue;
        const QString what = QString::fromLatin1(v.what);
        if (!CheckOneWord(v.box->text(), what))
            return false;
        if (v.count && !isCount(v.box->text())) {
            MsgBox(QStringLiteral("%1 must be a whole number from %2 to %3.").arg(what).arg(kMinCount).arg(kMaxCount),
                   QStringLiteral("Invalid input"), MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

// The text fields of an account and their records.
std::vector<std::pair<QLineEdit*, UserValue>> textFields(const frmEditUser& p) {
    std::vector<std::pair<QLineEdit*, UserValue>> fields{{p.txtEditUserPassword, UvPassword}};
    for (size_t k = 0; k < p.txtEditUserIP.size(); ++k)
        fields.emplace_back(p.txtEditUserIP[k], uvIp(k));
    fields.insert(fields.end(), {{p.txtEditUserRatio, UvRatio},
                                 {p.txtEditUserMaxLogins, UvMaxLogins},
                                 {p.txtEditUserGroupSlots, UvGroupSlots},
                                 {p.txtEditUserLeechSlots, UvLeechSlots},
                                 {p.txtEditUserIdleTime, UvIdleTime},
                                 {p.txtEditUserCredits, UvCredits},
                                 {p.txtEditUserTagline, UvTagline},
                                 {p.txtEditUserAllotment, UvAllotment},
                                 {p.txtEditUserUL, UvUploadSpeed},
                                 {p.txtEditUserDL, UvDownloadSpeed},
                                 {p.txtExpiresAt, UvExpires},
                                 {p.txtMaxSimDownloads, UvMaxSimDownloads},
                                 {p.txtMaxSimUploads, UvMaxSimUploads}});
    return fields;
}

void removeEntries(QListWidget* list, const QString& name) {
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->text() == name)
            delete list->takeItem(i);
}

// The groups a member-of list joins and leaves against its record.
struct GroupEdits {
    QStringList joins;
    QStringList leaves;

    // Makes the same edits on lists that show the site's membership; an
    // edit the site already holds changes nothing.
    void applyTo(QListWidget* available, QListWidget* memberOf) const {
        for (const QString& group : leaves) {
            if (!listEntries(memberOf).contains(group))
                continue;
            removeEntries(memberOf, group);
            available->addItem(group);
        }
        for (const QString& group : joins) {
            if (listEntries(memberOf).contains(group))
                continue;
            memberOf->addItem(group);
            removeEntries(available, group);
        }
    }
};

GroupEdits groupEdits(const QListWidget* original, const QListWidget* memberOf) {
    const QStringList was = listEntries(original);
    const QStringList now = listEntries(memberOf);
    GroupEdits edits;
    for (const QString& group : now)
        if (!group.isEmpty() && !was.contains(group))
            edits.joins << group;
    for (const QString& group : was)
        if (!group.isEmpty() && !now.contains(group))
            edits.leaves << group;
    return edits;
}

} // namespace

void frmEditUser::UpdateUserInfo() {
    TraceHook("UpdateUserInfo");
    const QString user = cboEditUsername->currentText();
    if (user.isEmpty())
        return;
    // The records belong to the user last fetched: compared with another
    // account they would move its groups and IP slots by someone else's.
    if (m_fetchedUser.isEmpty() || user != m_fetchedUser) {
        MsgBox(QStringLiteral("Please press Get Details for this user first."), QStringLiteral("Insufficient Input"),
               MsgIcon::Exclamation);
        return;
    }
    if (!startRun())
        return;
    const auto runEnds = qScopeGuard([this] { endRun(); });
    // The site the account belongs to, named before anything is sent: a
    // disconnect during the run clears the session's site.
    const QString site = gCurrentSiteName;
    // Until the account is read back the records may not be what the site
    // holds, and a change sent by them could be one the site has already.
    if (m_readBackPending && !readBackAccount()) {
        MsgBox(QStringLiteral("The page could not read %1 back from the site, so it does not know what the site "
                              "holds since the last Update. Nothing was sent; Get Details reads %1 afresh.")
                   .arg(user),
               QStringLiteral("UpdateUserInfo"), MsgIcon::Exclamation);
        return;
    }

    auto changed = [this](QLineEdit* box, UserValue slot) { return box->text() != recordText(m_fetched[slot]); };
    auto changedState = [this](QCheckBox* box, UserValue slot) {
        const int* state = std::get_if<int>(&m_fetched[slot]);
        return !state || *state != (box->isChecked() ? 1 : 0);
    };

    struct Field {
        QLineEdit* box;
        UserValue slot;
        const char* keyword;
        const char* what;
    };
    const Field step5[] = {{txtEditUserRatio, UvRatio, " ratio ", "The ratio"},
                           {txtEditUserMaxLogins, UvMaxLogins, " num_logins ", "Max logins"}};
    const Field step7[] = {{txtEditUserIdleTime, UvIdleTime, " idle_time ", "The idle time"},
                           {txtEditUserCredits, UvCredits, " credits ", "The credits"},
                           {txtEditUserTagline, UvTagline, " tagline ", "The tagline"},
                           {txtEditUserAllotment, UvAllotment, " wkly_allotment ", "The allotment"},
                           {txtEditUserUL, UvUploadSpeed, " max_ulspeed ", "The upload speed"},
                           {txtEditUserDL, UvDownloadSpeed, " max_dlspeed ", "The download speed"}};
    const Field step13[] = {{txtMaxSimDownloads, UvMaxSimDownloads, " max_sim_down ", "Simultaneous downloads"},
                            {txtMaxSimUploads, UvMaxSimUploads, " max_sim_up ", "Simultaneous uploads"}};

    // Everything that would be sent is checked before the first command.
    if (changed(txtEditUserPassword, UvPassword) && !CheckOneWord(txtEditUserPassword->text(), QStringLiteral("The password")))
        return;
    for (size_t k = 0; k < txtEditUserIP.size(); ++k)
        if (changed(txtEditUserIP[k], uvIp(k)) &&
            !CheckOneWord(txtEditUserIP[k]->text(), QStringLiteral("IP %1").arg(k)))
            return;
    if (!changedValuesFit(*this))
        return;
    if (!CheckOneWord(txtDynFlag->text(), QStringLiteral("The custom flag")))
        return;
    std::optional<qint64> credits, allotment;
    if (changed(txtEditUserCredits, UvCredits)) {
        const QString text = txtEditUserCredits->text();
        credits = wholeMegabytes(text.left(text.indexOf(u'.') < 0 ? text.size() : text.indexOf(u'.')));
        if (!credits)
            return (void)refuseNumber(QStringLiteral("Credits"));
    }
    if (changed(txtEditUserAllotment, UvAllotment)) {
        allotment = roundedMegabytes(txtEditUserAllotment->text());
        if (!allotment)
            return (void)refuseNumber(QStringLiteral("The weekly allotment"));
    }

    const QString change = QStringLiteral("SITE CHANGE ") + user;
    // A record takes its new value when the site accepted the command; a
    // refused one (its lines are in the log pane) keeps the site's value, so
    // the next Update sends it again. A 421 is a refusal too: the site did
    // not carry the command out, and the control logs on again for the next
    // one. At the first command that got no final reply the run stops: one
    // that did not go out is listed as not sent, and its record keeps the
    // site's value, so the next Update sends it; one that went out has an
    // unknown outcome. Its record takes the new value too, but only as a
    // mark: the account is read back before anything else is sent, and then
    // every record holds what the site holds. Sending it again instead could
    // undo it (SITE CHGRP toggles) or fill a second slot (SITE ADDIP).
    QString unknown;
    QStringList notSent;
    bool stopped = false;
    bool refused = false;      // the site holds something else than the page meant: read back
    bool slotsChanged = false; // IP slots or groups: the site's slots are read back
    auto send = [&](const QString& command) {
        if (stopped) {
            notSent << MaskSecrets(command);
            return false;
        }
        const CommandResult sent = SendPublicCommand(command);
        switch (sent.outcome) {
        case Outcome::Accepted:
        case Outcome::Refused:
            refused = refused || !sent.accepted();
            return sent.accepted();
        case Outcome::NotSent: notSent << MaskSecrets(command); break;
        case Outcome::Cut: unknown = MaskSecrets(command); break;
        }
        stopped = true;
        return sent.outcome == Outcome::Cut;
    };

    CheckEditUserIPs();
    if (changed(txtEditUserPassword, UvPassword) &&
        send(QStringLiteral("SITE CHPASS ") + user + u' ' + txtEditUserPassword->text()))
        m_fetched[UvPassword] = txtEditUserPassword->text();
    for (size_t k = 0; k < txtEditUserIP.size(); ++k) {
        QLineEdit* ip = txtEditUserIP[k];
        const UserValue slot = uvIp(k);
        if (!changed(ip, slot))
            continue;
        bool accepted = true;
        if (!recordText(m_fetched[slot]).isEmpty()) {
            accepted = send(QStringLiteral("SITE DELIP %1 %2").arg(user).arg(k));
            if (accepted)
                m_fetched[slot] = QString(); // the slot is empty on the site now
            slotsChanged = slotsChanged || accepted;
        }
        if (!ip->text().isEmpty()) {
            const bool added = send(QStringLiteral("SITE ADDIP ") + user + u' ' + ip->text());
            slotsChanged = slotsChanged || added;
            accepted = added && accepted;
        }
        if (accepted)
            m_fetched[slot] = ip->text();
    }
    auto sendField = [&](const Field& f, const QString& value) {
        if (send(change + QLatin1String(f.keyword) + value))
            m_fetched[f.slot] = f.box->text();
    };
    for (const Field& f : step5)
        if (changed(f.box, f.slot))
            sendField(f, f.box->text());
    if (changed(txtEditUserLeechSlots, UvLeechSlots)) {
        if (send(change + QStringLiteral(" group_slots ") + txtEditUserGroupSlots->text() + u' ' +
                 txtEditUserLeechSlots->text())) {
            m_fetched[UvGroupSlots] = txtEditUserGroupSlots->text();
            m_fetched[UvLeechSlots] = txtEditUserLeechSlots->text();
        }
    } else if (changed(txtEditUserGroupSlots, UvGroupSlots)) {
        if (send(change + QStringLiteral(" group_slots ") + txtEditUserGroupSlots->text()))
            m_fetched[UvGroupSlots] = txtEditUserGroupSlots->text();
    }
    for (const Field& f : step7) {
        if (!changed(f.box, f.slot))
            continue;
        if (f.box == txtEditUserCredits) {
            if (const qsizetype dot = f.box->text().indexOf(u'.'); dot >= 0)
                f.box->setText(f.box->text().left(dot));
            sendField(f, QString::number(*credits * 1024));
        } else if (f.box == txtEditUserAllotment) {
            sendField(f, QString::number(*allotment * 1024));
        } else {
            sendField(f, f.box->text());
        }
    }
    const auto boxes = flagBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const FlagBox& flag = boxes[i];
        const UserValue slot = uvFlag(i);
        if (!changedState(flag.box, slot))
            continue;
        const bool on = flag.box->isChecked();
        const bool accepted =
            flag.box == chkDeleted
                ? send((on ? QStringLiteral("SITE DELUSER ") : QStringLiteral("SITE READD ")) + user)
                : send(change + (on ? QStringLiteral(" flags +") : QStringLiteral(" flags -")) + flag.letter);
        if (accepted)
            m_fetched[slot] = on ? 1 : 0;
    }
    if (changed(txtExpiresAt, UvExpires)) {
        // The generation first: a generation-1 site never sees the date message.
        if (IsSiteQorvexVersion2(gCurrentSiteName) && CheckExpirationDateFormat(txtExpiresAt->text())) {
            // An emptied box clears the date with the value the check admits for "none".
            const QString date = txtExpiresAt->text().isEmpty() ? QStringLiteral("0") : txtExpiresAt->text();
            if (send(change + QStringLiteral(" expires ") + date))
                m_fetched[UvExpires] = txtExpiresAt->text();
        } else {
            m_fetched[UvExpires] = txtExpiresAt->text(); // nothing to send for it
        }
    }
    auto sendGroups = [&](QListWidget* original, QListWidget* memberOf) {
        const GroupEdits edits = groupEdits(original, memberOf);
        // The record keeps the groups as the site has them after the run.
        QStringList applied = listEntries(original);
        auto toggle = [&](const QString& group) {
            const bool done = send(QStringLiteral("SITE CHGRP ") + user + u' ' + group);
            slotsChanged = slotsChanged || done;
            return done;
        };
        for (const QString& group : edits.leaves)
            if (toggle(group))
                applied.removeAll(group);
        for (const QString& group : edits.joins)
            if (toggle(group))
                applied << group;
        original->clear();
        original->addItems(applied);
    };
    sendGroups(lstOriginalUserPublicGroups, lstAvailablePublicGroupsMemberOf);
    sendGroups(lstOriginalUserPrivateGroups, lstAvailablePrivateGroupsMemberOf);
    for (QChar letter : txtDynFlag->text()) {
        if (optDynFlagMinus->isChecked())
            send(change + QStringLiteral(" flags -") + letter);
        else if (optDynFlagPlus->isChecked())
            send(change + QStringLiteral(" flags +") + letter);
    }
    for (const Field& f : step13)
        if (changed(f.box, f.slot))
            sendField(f, f.box->text());

    // The site may fill another IP slot than the box's, a refusal leaves the
    // site's value, and an unknown outcome must be settled before the next
    // Update: all are read back.
    m_readBackPending = slotsChanged || refused || !unknown.isEmpty();
    m_readBackSite = site;
    if (m_readBackPending && SiteConnected())
        readBackAccount();
    if (unknown.isEmpty() && notSent.isEmpty() && !m_readBackPending)
        return;
    QStringList parts;
    if (!unknown.isEmpty())
        parts << QStringLiteral("No answer came from the site to this change, so whether it was applied is "
                                "unknown:\r\n") +
                     unknown;
    if (!notSent.isEmpty())
        parts << QStringLiteral("These changes were not sent:\r\n") + notSent.join(QStringLiteral("\r\n"));
    if (m_readBackPending)
        parts << QStringLiteral("The page reads %1 back from %2 at the next Connect to %2, or before the next Update "
                                "sends anything, and shows it here; until then Update sends nothing.")
                     .arg(user, site);
    else if (!unknown.isEmpty())
        parts << QStringLiteral("The page now shows what the site holds for %1.").arg(user) +
                     (notSent.isEmpty() ? QString()
                                        : QStringLiteral(" The changes that were not sent are still in their fields: "
                                                         "press Update to send them."));
    else
        parts << QStringLiteral("Press Update again to send them.");
    MsgBox(parts.join(QStringLiteral("\r\n\r\n")), QStringLiteral("UpdateUserInfo"), MsgIcon::Exclamation);
}

void frmEditUser::sessionOpened() {
    TraceHook("sessionOpened");
    if (!m_readBackPending || m_fetchedUser.isEmpty() || !startRun())
        return;
    const auto runEnds = qScopeGuard([this] { endRun(); });
    if (readBackAccount()) {
        // Shown when the operator next opens the page, whatever page he
        // passes first.
        m_readBackUnseen = !isVisible();
        AddToLog(QStringLiteral("The edit-user page read %1 back after its last Update.\r\n").arg(m_fetchedUser));
    } else if (gCurrentSiteName == m_readBackSite) {
        // Not read now: Update tries again before it sends anything.
        AddToLog(QStringLiteral("The edit-user page could not read %1 back; Update reads it first.\r\n")
                     .arg(m_fetchedUser));
    }
}

bool frmEditUser::readBackAccount() {
    const QString user = m_fetchedUser;
    // Another site's account of that name is another account.
    if (gCurrentSiteName != m_readBackSite)
        return false;
    const CommandResult sent = SendPublicCommand(QStringLiteral("SITE USER ") + user);
    if (!sent.accepted() || !HoldsUserAccount(sent.reply))
        return false;

    // The edits that have not reached the site: a field that differs from
    // its record (an unknown change's record holds the new value as a mark,
    // so that field shows the site's value).
    std::vector<std::pair<QLineEdit*, QString>> texts;
    for (const auto& [box, slot] : textFields(*this))
        if (box->text() != recordText(m_fetched[slot]))
            texts.emplace_back(box, box->text());
    std::vector<std::pair<QCheckBox*, bool>> states;
    const auto boxes = flagBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int* state = std::get_if<int>(&m_fetched[uvFlag(i)]);
        if (!state || *state != (boxes[i].box->isChecked() ? 1 : 0))
            states.emplace_back(boxes[i].box, boxes[i].box->isChecked());
    }
    const GroupEdits publicEdits = groupEdits(lstOriginalUserPublicGroups, lstAvailablePublicGroupsMemberOf);
    const GroupEdits privateEdits = groupEdits(lstOriginalUserPrivateGroups, lstAvailablePrivateGroupsMemberOf);

    cboEditUsername->setEditText(user);
    showUserInfo(sent.reply);
    // The records hold what the site holds now: nothing is left to read
    // back, and sessionOpened marks the page unseen again when it is hidden.
    m_readBackPending = false;
    m_readBackUnseen = false;

    QStringList siteMasks;
    for (const QLineEdit* ip : txtEditUserIP)
        siteMasks << ip->text();
    for (const auto& [box, value] : texts) {
        // A mask the site holds already, in whatever slot, is not added again.
        const bool mask = std::find(txtEditUserIP.begin(), txtEditUserIP.end(), box) != txtEditUserIP.end();
        if (!(mask && !value.isEmpty() && siteMasks.contains(value)))
            box->setText(value);
    }
    for (const auto& [box, on] : states)
        box->setChecked(on);
    publicEdits.applyTo(lstAvailablePublicGroups, lstAvailablePublicGroupsMemberOf);
    privateEdits.applyTo(lstAvailablePrivateGroups, lstAvailablePrivateGroupsMemberOf);
    return true;
}

} // namespace tb
