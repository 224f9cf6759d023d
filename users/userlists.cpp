#include "users/userlists.h"

#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/sortedcombo.h"
#include "shell/page.h"
#include "shell/pages.h"
#include "users/userparsers.h"

#include <QComboBox>
#include <QListWidget>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>

using namespace tb;

namespace {

const QString kAllUsers = QStringLiteral("*** All Users ***");

// Pane logging off until the filler returns, whichever way it does.
[[nodiscard]] auto quietPanes() {
    gLogEnabled = false;
    return qScopeGuard([] { gLogEnabled = true; });
}

QListWidget* list(PageId id, const char* name) {
    Page* page = ExistingPage(id);
    return page ? page->findChild<QListWidget*>(QLatin1String(name)) : nullptr;
}

void clear(QListWidget* list) {
    if (list)
        list->clear();
}

void add(QListWidget* list, const QStringList& names) {
    if (list)
        list->addItems(names);
}

struct SiteGroups {
    bool answered = false; // false: SITE GROUPS was not accepted (told); the lists stay as they are
    QStringList publicNames;
    QStringList privateNames; // without their "*"
};

SiteGroups fetchGroups() {
    SiteGroups groups;
    const CommandResult r = SendPrivateCommand(QStringLiteral("SITE GROUPS"));
    if (!CheckAccepted(r, QStringLiteral("FillGroupsCombo")))
        return groups;
    groups.answered = true;
    for (const QString& name : NamesUntilEmpty(ParseGroups(r.reply))) {
        if (name.startsWith(u'*'))
            groups.privateNames.append(name.mid(1));
        else
            groups.publicNames.append(name);
    }
    return groups;
}

void fillGroupsCombo(QComboBox* publicGroups, QComboBox* privateGroups, bool allUsers) {
    if (!publicGroups && !privateGroups)
        return;
    SiteGroups groups = fetchGroups();
    if (!groups.answered)
        return;
    if (publicGroups)
        publicGroups->clear();
    if (privateGroups)
        privateGroups->clear();
    if (allUsers)
        groups.publicNames.append(kAllUsers);
    AddSorted(publicGroups, groups.publicNames);
    AddSorted(privateGroups, groups.privateNames);
}

// The names whose reading a user list leaves in doubt, and why, kept on
// the combo they fill (by name: an entry added later keeps no data of its own).
const char* const kDoubtsProperty = "userNameDoubts";

// The users of a SITE USERS reply up to the first empty name.
QList<ListedUser> usersUntilEmpty(const QString& reply) {
    QList<ListedUser> users = ParseUserLines(reply);
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (users[i].name.isEmpty()) {
            users.resize(i);
            break;
        }
    }
    return users;
}

// Refills the combo with the users' names, remembering which are in doubt.
void fillUserCombo(QComboBox* combo, const QList<ListedUser>& users) {
    QStringList names;
    QVariantMap doubts;
    for (const ListedUser& user : users) {
        names.append(user.name);
        if (!user.doubt.isEmpty())
            doubts.insert(user.name, user.doubt);
    }
    combo->clear();
    combo->setProperty(kDoubtsProperty, doubts);
    AddSorted(combo, names);
}

// Whether the reply refuses SITE USERS to the login's user; then the box that
// says so.
bool refusedUsers(const CommandResult& r) {
    if (!r.reply.contains(QLatin1String("You do not have access"), Qt::CaseInsensitive))
        return false;
    MsgBox(QStringLiteral("You need to be siteop and have permissions to execute the SITE USERS command!\r\n") +
               r.reply,
           QStringLiteral("Error performing SITE USERS command"), MsgIcon::Exclamation);
    return true;
}

// Why the site's list, as the combo was last filled with it, leaves that
// name in doubt (a name column that does not show it whole); "" when it
// does not, or for a null combo.
QString UserNameDoubt(const QComboBox* combo, const QString& name) {
    if (!combo || name.isEmpty())
        return {};
    return combo->property(kDoubtsProperty).toMap().value(name).toString();
}

} // namespace

void FillUsers(QComboBox* combo) {
    TraceHook("FillUsers");
    if (!combo)
        return;
    const auto panesBack = quietPanes();
    // The list changes only once both lists were accepted.
    const CommandResult active = SendPrivateCommand(QStringLiteral("SITE USERS"));
    if (!CheckAnswered(active, QStringLiteral("Error performing SITE USERS command")))
        return;
    if (refusedUsers(active)) {
        fillUserCombo(combo, {});
        return;
    }
    if (!CheckAccepted(active, QStringLiteral("Error performing SITE USERS command")))
        return;
    const CommandResult deleted = SendPrivateCommand(QStringLiteral("SITE USERS DELETED"));
    if (!CheckAccepted(deleted, QStringLiteral("Error performing SITE USERS command")))
        return;
    fillUserCombo(combo, usersUntilEmpty(active.reply) + usersUntilEmpty(deleted.reply));
}

void FillDeletedUsers(QComboBox* combo) {
    TraceHook("FillDeletedUsers");
    if (!combo)
        return;
    const auto panesBack = quietPanes();
    const CommandResult deleted = SendPrivateCommand(QStringLiteral("SITE USERS DELETED"));
    if (!CheckAccepted(deleted, QStringLiteral("Error performing SITE USERS command")))
        return;
    fillUserCombo(combo, usersUntilEmpty(deleted.reply));
}

bool CheckUserNameWhole(const QComboBox* combo, const QString& name) {
    const QString why = UserNameDoubt(combo, name);
    if (why.isEmpty())
        return true;
    MsgBox(QStringLiteral("The site's user list leaves the name \"%1\" in doubt: %2. Nothing was sent; use the "
                          "site's own list (List Users) to find the account's whole name.")
               .arg(name, why),
           QStringLiteral("User name in doubt"), MsgIcon::Exclamation);
    return false;
}

bool CheckUserNamesWhole(const QComboBox* combo) {
    if (!combo)
        return true;
    // Each doubtful name is taken out as it is named: a name listed twice is named once.
    QVariantMap doubts = combo->property(kDoubtsProperty).toMap();
    QStringList named;
    for (int i = 0; i < combo->count(); ++i) {
        const QString name = combo->itemText(i);
        if (doubts.contains(name))
            named.append(QStringLiteral("\"%1\" (%2)").arg(name, doubts.take(name).toString()));
    }
    if (named.isEmpty())
        return true;
    MsgBox(QStringLiteral("The site's user list leaves these names in doubt: %1. Nothing was sent.")
               .arg(named.join(QStringLiteral(", "))),
           QStringLiteral("User name in doubt"), MsgIcon::Exclamation);
    return false;
}

void FillGroupsCombo(QComboBox* publicGroups, QComboBox* privateGroups) {
    TraceHook("FillGroupsCombo");
    fillGroupsCombo(publicGroups, privateGroups, false);
}

void FillGroupsComboAllUsers(QComboBox* publicGroups, QComboBox* privateGroups) {
    // Traced under the name of the filler it extends.
    TraceHook("FillGroupsCombo");
    fillGroupsCombo(publicGroups, privateGroups, true);
}

void FilterTrialGroups(QComboBox* combo) {
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        const QString entry = combo->itemText(i);
        if (entry.contains(QLatin1String("TRIAL"), Qt::CaseInsensitive)) {
            combo->clear();
            combo->addItem(entry);
            combo->setCurrentIndex(0);
            return;
        }
    }
}

void FillPublicGroupsList() {
    TraceHook("FillPublicGroupsList");
    QListWidget* available = list(PageId::EditUser, "lstAvailablePublicGroups");
    QListWidget* availablePrivate = list(PageId::EditUser, "lstAvailablePrivateGroups");
    QListWidget* hiddenPrivate = list(PageId::EditUser, "lstHiddenAvailablePrivateGroups");
    QListWidget* hidden = list(PageId::EditUser, "lstHiddenAvailablePublicGroups");
    if (!available && !availablePrivate && !hiddenPrivate && !hidden)
        return;
    const auto panesBack = quietPanes();
    const SiteGroups groups = fetchGroups();
    if (!groups.answered)
        return;
    for (QListWidget* l : {available, availablePrivate, hiddenPrivate, hidden})
        clear(l);
    add(available, groups.publicNames);
    add(hidden, groups.publicNames);
    add(availablePrivate, groups.privateNames);
    add(hiddenPrivate, groups.privateNames);
}

void FillPublicGroupsListTrial() {
    TraceHook("FillPublicGroupsListTrial");
    QListWidget* target = list(PageId::TrialManagement, "lstAvailablePublicGroups");
    if (!target)
        return;
    const auto panesBack = quietPanes();
    const SiteGroups groups = fetchGroups();
    if (!groups.answered)
        return;
    target->clear();
    add(target, groups.publicNames);
}

void FillGroupFieldCombo(QComboBox* combo) {
    TraceHook("FillGroupFieldCombo");
    if (!combo)
        return;
    combo->clear();
    AddSorted(combo, GroupFieldNames());
}

void FillFlagsCombo(QComboBox* names, QComboBox* keywords) {
    TraceHook("FillFlagsCombo");
    if (names)
        names->clear();
    if (keywords)
        keywords->clear();
    // Both lists in the order of the names, so entry i of one still belongs
    // to entry i of the other.
    const QList<UserFlagChoice>& flags = UserFlagChoices();
    QList<int> order(flags.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return SortsBefore(flags[a].name, flags[b].name); });
    for (int i : order) {
        if (names)
            names->addItem(flags[i].name);
        if (keywords)
            keywords->addItem(flags[i].keyword);
    }
}
