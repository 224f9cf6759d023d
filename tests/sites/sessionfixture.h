#pragma once
// A console with a temporary program folder, scripted dialogs, a recording
// process launcher and a Qorvex emulator with one site record for it.

#include "core/ftpscontrol.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "sites/frmsitemanagement.h"
#include "sites/session.h"
#include "tests/support/console.h"
#include "tests/support/emulator.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <memory>

namespace tbtest {

struct Launch {
    QString program;
    QStringList arguments;
};

class SessionFixture {
public:
    SessionFixture() {
        home = std::make_unique<TempHome>();
        ui = std::make_unique<ScriptedInteraction>();
        home->write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        QDir(home->path()).mkpath(QStringLiteral("ident"));
        tb::SetProcessLauncher([this](const QString& program, const QStringList& args, QString*) {
            launches.append({program, args});
            return true;
        });
        tb::SetPause([](int) {});
        tb::ConnectSessionEvents();
        FTPS1().setTimeout(10);
        tree = emulatorDir.path() + QStringLiteral("/tree");
        QorvexEmulator::makeFixtureTree(tree);
    }
    ~SessionFixture() {
        try {
            if (FTPS1().Connected())
                FTPS1().Logoff();
        } catch (...) {
        }
        gCurrentSiteName.clear();
        SetSessionState(tb::SessionState::None);
        tb::SetProcessLauncher({});
        tb::SetPause({});
    }

    bool startEmulator(const QString& tls = QStringLiteral("none"), QJsonObject users = {}) {
        QorvexEmulator::Options o;
        o.tls = tls;
        o.users = users.isEmpty() ? QorvexEmulator::defaultUsers() : users;
        o.root = tree;
        o.writableTree = writableTree;
        o.testAuthority = testAuthority;
        return emulator.start(o);
    }

    // Saves a site for the running emulator; tlsMethod: 1 implicit, 2 explicit, 3 none.
    void saveSite(const QString& name, const QString& user = QStringLiteral("plain"),
                  const QString& password = QStringLiteral("pw"), const QString& ident = QString(), int encrypt = 0) {
        tb::SiteEditorValues v;
        v.siteName = name;
        v.values[tb::SvIp] = QStringLiteral("127.0.0.1");
        v.values[tb::SvPort] = QString::number(emulator.port());
        v.values[tb::SvUser] = user;
        v.values[tb::SvPass] = password;
        v.values[tb::SvIdent] = ident;
        v.values[tb::SvPasv] = QStringLiteral("1");
        v.values[tb::SvQorvex2] = QStringLiteral("0");
        v.encrypt = encrypt;
        QVERIFY(tb::SiteStore().save(v));
    }

    // Chooses the site in the site manager's list and the TLS method in cboAuth.
    void choose(const QString& name, int tlsMethod) {
        tb::frmSiteManagement& page = tb::SiteManagementPage();
        page.GetSites();
        ChooseByKeys(page.cboSites, name);
        page.cboAuth->setCurrentIndex(page.cboAuth->findData(tlsMethod));
    }

    // Saves a plain site for the emulator, chooses it and connects.
    void connectPlain(const QString& name) {
        saveSite(name);
        choose(name, 3);
        ConnectToSite(gCurrentSiteName);
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<ScriptedInteraction> ui;
    QTemporaryDir emulatorDir;
    QString tree; // this fixture's own copy of the site's files
    // The emulator may change tree (nuke, wipe, delete).
    bool writableTree = false;
    // The emulator's certificate is signed by a test authority of its own.
    bool testAuthority = false;
    QorvexEmulator emulator;
    QList<Launch> launches;
};

} // namespace tbtest
