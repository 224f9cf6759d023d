#pragma once
// The world of the user-page tests: a console with a temporary program
// folder and scripted dialogs, the user pages registered, and a Qorvex
// emulator with a few users and groups, logged on as its siteop.

#include "core/logpanes.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "tests/sites/sessionfixture.h"
#include "tests/shell/shellfixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QListWidget>
#include <QJsonObject>

namespace tbtest {

// A control of a page by name; pages of other areas not built yet get a
// stand-in of that kind, so that their fillers have something to fill.
template <typename W> W* PageControl(tb::PageId id, const char* name) {
    tb::Page& page = tb::GetPage(id);
    if (auto* found = page.findChild<QWidget*>(QLatin1String(name)))
        return qobject_cast<W*>(found);
    auto* w = new W(page.contentFrame());
    w->setObjectName(QLatin1String(name));
    return w;
}

// Entries of a combo box or list, in order.
inline QStringList Entries(const QComboBox* w) {
    QStringList out;
    for (int i = 0; i < w->count(); ++i)
        out.append(w->itemText(i));
    return out;
}
inline QStringList Entries(const QListWidget* w) {
    QStringList out;
    for (int i = 0; i < w->count(); ++i)
        out.append(w->item(i)->text());
    return out;
}

inline QJsonObject User(const QString& password, const QString& flags, const QString& group,
                        const QJsonObject& more = {}) {
    QJsonObject o = more;
    o.insert(QStringLiteral("password"), password);
    o.insert(QStringLiteral("flags"), flags);
    o.insert(QStringLiteral("group"), group);
    return o;
}

// The site of these tests: users (carol deleted, plain without rights) and
// public and private groups.
inline QJsonObject SiteUsers() {
    return QJsonObject{
        {QStringLiteral("siteop"), User(QStringLiteral("s3cret"), QStringLiteral("1"), QStringLiteral("SiteOps"))},
        {QStringLiteral("alice"), User(QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("Users"))},
        {QStringLiteral("Bob"), User(QStringLiteral("b"), QStringLiteral("3"), QStringLiteral("Users"))},
        {QStringLiteral("carol"), User(QStringLiteral("c"), QStringLiteral("36"), QStringLiteral("Users"))},
        {QStringLiteral("plain"), User(QStringLiteral("pw"), QStringLiteral("3"), QStringLiteral("Users"))},
    };
}

inline QJsonObject Group(const QString& description, bool isPrivate = false) {
    return QJsonObject{{QStringLiteral("description"), description}, {QStringLiteral("private"), isPrivate}};
}

inline QJsonObject SiteGroups() {
    return QJsonObject{
        {QStringLiteral("SiteOps"), Group(QStringLiteral("the operators"))},
        {QStringLiteral("Users"), Group(QStringLiteral("everyone"))},
        {QStringLiteral("trialNew"), Group(QStringLiteral("on trial"))},
        {QStringLiteral("Secret"), Group(QStringLiteral("hidden"), true)},
        {QStringLiteral("admins"), Group(QStringLiteral("private too"), true)},
    };
}

class UserFixture : public SessionFixture {
public:
    UserFixture() {
        home->write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        ResetPages();
        gLogEnabled = true;
    }
    ~UserFixture() { gLogEnabled = true; }

    // Starts the emulator with these options (users and groups of the
    // tests unless given) and logs on as that user.
    bool connect(QorvexEmulator::Options o = {}, const QString& user = QStringLiteral("siteop"),
                 const QString& password = QStringLiteral("s3cret"), const QString& generation = QStringLiteral("0")) {
        if (o.users.isEmpty())
            o.users = SiteUsers();
        if (o.groups.isEmpty())
            o.groups = SiteGroups();
        o.root = tree;
        if (!emulator.start(o))
            return false;
        emulator.setSwitches(QJsonObject{{QStringLiteral("colour"), QStringLiteral("flag")}});
        saveSite(QStringLiteral("Site"), user, password);
        if (generation != QLatin1String("0"))
            tb::SiteStore().setFirstRecordValues(QStringLiteral("Site"), {{QStringLiteral("QORVEX2"), generation}});
        choose(QStringLiteral("Site"), 3);
        ConnectToSite(gCurrentSiteName);
        return FTPS1().Connected();
    }

    // The commands the emulator received since the mark.
    QStringList sentSince(qsizetype mark) const { return emulator.commandLog().mid(mark); }
    qsizetype mark() const { return emulator.commandLog().size(); }
};

} // namespace tbtest
