// The site-manager page driven by its controls, and the certificate question.

#include "core/certificates.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "platform/flexgrid.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/frmcertificate.h"
#include "sites/registration.h"
#include "tests/sites/sessionfixture.h"
#include "tests/support/console.h"
#include "users/registration.h"

#include <QCheckBox>
#include <QFile>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <functional>
#include <optional>

using tb::frmSiteManagement;
using tbtest::SessionFixture;

namespace {

frmSiteManagement& page() {
    return tb::SiteManagementPage();
}

QStringList listed() {
    QStringList names;
    for (int i = 0; i < page().cboSites->count(); ++i)
        names.append(page().cboSites->itemText(i));
    return names;
}

void chooseInList(const QString& name) {
    tbtest::ChooseByKeys(page().cboSites, name);
}

void fillEditor(const QString& name, const QString& host) {
    page().txtSiteName->setText(name);
    page().txtIP->setText(host);
    page().txtPort->setText(QStringLiteral("21"));
    page().txtUserName->setText(QStringLiteral("user"));
    page().txtPassword->setText(QStringLiteral("pass"));
    page().cboAuth->setCurrentIndex(1);
    page().cboSiteType->setCurrentIndex(1);
    page().chkPassiveMode->setChecked(true);
}

QString stored(int record, const QString& key) {
    return ReadINI(QStringLiteral("SITE%1").arg(record), key, QString(), tb::IniPath(tb::kSitesIni));
}

// Ports that no site may have, by case; "%1" stands for the emulator's port
// plus 65536, which a 16-bit cut would turn into the emulator's own.
QList<std::pair<const char*, QString>> badPorts() {
    return {{"zero", QStringLiteral("0")},
            {"one past the highest", QStringLiteral("65536")},
            {"cut to 44673", QStringLiteral("110209")},
            {"cut to the emulator's port", QStringLiteral("%1")},
            {"negative", QStringLiteral("-21")},
            {"not a number", QStringLiteral("21a")}};
}

QString portRefusal(const QString& port) {
    return QStringLiteral("The Port \"%1\" is not a port number: a port is a whole number from 1 to 65535 (leave the "
                          "box empty for the default port).")
        .arg(port);
}

// The test's own authority, which signed the emulator's certificate, is
// trusted by the control while the returned guard lives.
[[nodiscard]] auto trustTestAuthority(const SessionFixture& fx) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(fx.emulator.authorityFile());
    QSslConfiguration::setDefaultConfiguration(trusting);
    return qScopeGuard([saved] { QSslConfiguration::setDefaultConfiguration(saved); });
}

// Runs step once, from the event loop, soon after the next PASS line went
// out: while the logon waits for the answer, which the emulator holds back.
void whenPasswordSent(tbtest::QorvexEmulator& emulator, std::function<void()> step) {
    emulator.setSwitches(QJsonObject{{QStringLiteral("delay"), QJsonObject{{QStringLiteral("PASS"), 1.0}}}});
    QObject::connect(&FTPS1(), &tb::FtpsControl::PITrail, &page(),
                     [step, &emulator](tb::FtpsControl::PITrailDirection d, const QString& m) {
                         if (d != tb::FtpsControl::PISent || !m.startsWith(QLatin1String("PASS")))
                             return;
                         QObject::disconnect(&FTPS1(), &tb::FtpsControl::PITrail, &page(), nullptr);
                         QTimer::singleShot(0, &page(), [step, &emulator] {
                             step();
                             emulator.setSwitches(QJsonObject{});
                         });
                     });
}

} // namespace

class TstSiteManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() {
        tbtest::ResetConsole();
        gCurrentSiteName.clear();
    }

    // Add, save, choose, update and delete through the page's own controls.
    void editSites() {
        SessionFixture fx;
        page().cmdAddNew->click();
        page().txtDummySiteRequestsRows->setText(QStringLiteral("2"));
        page().txtDummySiteSWHORows->setText(QStringLiteral("3"));
        for (const char* name : {"delta", "Alpha", "charlie", "Bravo"}) {
            page().cmdAddNew->click();
            fillEditor(QString::fromLatin1(name), QStringLiteral("%1.example").arg(QLatin1String(name)));
            page().cmdSave->click();
        }
        QCOMPARE(listed(), (QStringList{"Alpha", "Bravo", "charlie", "delta"}));
        QCOMPARE(page().cboSites->currentIndex(), -1);
        QCOMPARE(gCurrentSiteName, QString());                                  // a save does not choose the site
        QCOMPARE(page().txtDummySiteRequestsRows->text(), QStringLiteral("2")); // Add New keeps these
        QCOMPARE(page().txtDummySiteSWHORows->text(), QStringLiteral("3"));
        QCOMPARE(stored(1, QStringLiteral("AUTH")), QStringLiteral("Auth SSL"));
        QCOMPARE(stored(1, QStringLiteral("TYPE")), QStringLiteral("1"));
        QCOMPARE(stored(1, QStringLiteral("PASV")), QStringLiteral("1"));

        chooseInList(QStringLiteral("charlie"));
        QCOMPARE(gCurrentSiteName, QStringLiteral("charlie"));
        QCOMPARE(page().txtIP->text(), QStringLiteral("charlie.example"));
        QCOMPARE(page().cboAuth->currentText(), QStringLiteral("Auth SSL"));
        QCOMPARE(page().cboSiteType->currentText(), QStringLiteral("Qorvex v2.x"));
        QVERIFY(page().chkPassiveMode->isChecked());
        QVERIFY(!page().cmdResetCertificate->isVisible());

        page().txtIP->setText(QStringLiteral("moved.example"));
        page().cmdSave->click();
        QCOMPARE(stored(3, QStringLiteral("IP1")), QStringLiteral("moved.example"));
        QCOMPARE(tb::SiteStore().count(), 4);

        // Delete asks first; No keeps everything.
        fx.ui->answers.push_back(tb::MsgResult::No);
        page().cmdDelete->click();
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("Are you sure you want to delete charlie ?"));
        QCOMPARE(fx.ui->messages.back().title, QStringLiteral("Delete site"));
        QCOMPARE(tb::SiteStore().count(), 4);

        // Yes deletes record 3 and moves the last record (Bravo) into its place.
        fx.ui->answers.push_back(tb::MsgResult::Yes);
        page().cmdDelete->click();
        QCOMPARE(tb::SiteStore().count(), 3);
        QCOMPARE(stored(3, QStringLiteral("SITENAME")), QStringLiteral("Bravo"));
        QCOMPARE(stored(3, QStringLiteral("IP1")), QStringLiteral("Bravo.example"));
        QCOMPARE(listed(), (QStringList{"Alpha", "Bravo", "delta"}));
        QCOMPARE(page().txtSiteName->text(), QString());
        QCOMPARE(gCurrentSiteName, QString());
    }

    // A value that could not be read back whole is refused with a message.
    void tooLongRefused() {
        SessionFixture fx;
        page().cmdAddNew->click();
        fillEditor(QStringLiteral("Long"), QStringLiteral("h"));
        page().ChkEncrypt->setChecked(true);
        page().txtPassword->setText(QString(47, QLatin1Char('p')));
        page().cmdSave->click();
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.front().title, QStringLiteral("Warning"));
        QVERIFY(fx.ui->messages.front().text.contains(QStringLiteral("Password")));
        QCOMPARE(tb::SiteStore().count(), 0);
        page().txtPassword->setText(QString(46, QLatin1Char('p')));
        page().cmdSave->click();
        QCOMPARE(tb::SiteStore().count(), 1);
        chooseInList(QStringLiteral("Long"));
        QCOMPARE(page().txtPassword->text(), QString(46, QLatin1Char('p')));
        QVERIFY(page().ChkEncrypt->isChecked());
    }

    // Coming back to the page keeps the chosen site filled in: the list
    // shows it, and the TLS method and site type stay as they were left, so
    // Connect logs on to it. After a disconnect nothing is chosen.
    void revisitKeepsChoices() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Keep"));
        fx.choose(QStringLiteral("Keep"), 3);
        page().cboSiteType->setCurrentIndex(1);
        tb::ShowOptions(page());
        tb::ShowSiteManager(tb::GetPage(tb::PageId::Options));
        QCOMPARE(page().txtIP->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(page().cboSites->currentText(), QStringLiteral("Keep"));
        QCOMPARE(page().cboAuth->currentText(), QStringLiteral("Standard (No SSL)"));
        QCOMPARE(page().cboSiteType->currentText(), QStringLiteral("Qorvex v2.x"));
        QCOMPARE(listed(), QStringList{QStringLiteral("Keep")}); // refilled, not doubled
        QCOMPARE(gCurrentSiteName, QStringLiteral("Keep"));

        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QVERIFY2(fx.ui->messages.isEmpty(), qPrintable(fx.ui->messages.value(0).text));
        QVERIFY(fx.emulator.commandLog().contains(QStringLiteral("USER plain")));

        DisconnectFromSite();
        QCOMPARE(page().cboSites->currentIndex(), -1);
        QCOMPARE(page().cboAuth->currentIndex(), -1);
        QCOMPARE(page().cboSiteType->currentIndex(), -1);
    }

    // A site whose record names no TLS method that the list has: Connect
    // says what to choose, and nothing is sent.
    void connectWithoutTlsMethod() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("NoTls")); // AUTH left empty
        page().GetSites();
        chooseInList(QStringLiteral("NoTls"));
        QCOMPARE(page().cboAuth->currentIndex(), -1);
        page().cmdConnect->click();
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, QStringLiteral("Warning"));
        QCOMPARE(fx.ui->messages[0].text,
                 QStringLiteral("Please choose the SSL Method of the site \"NoTls\" in the site manager (Implicit SSL, "
                                "Auth SSL or Standard (No SSL)), then connect again."));
        QCOMPARE(fx.emulator.commandLog(), QStringList());
        QVERIFY(!tb::LogPanes::instance().logText().contains(QStringLiteral("Connecting")));
    }

    // Save stores nothing that could not be used, and says why: a form
    // without a name, and a port that is no port number.
    void saveRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        const QString noName =
            QStringLiteral("The Sitename is empty: a site without a name cannot be chosen in the list.");
        QTest::newRow("empty form") << QString() << QString() << noName;
        QTest::newRow("blanks for a name") << QStringLiteral("   ") << QStringLiteral("21") << noName;
        for (const auto& [row, port] : badPorts())
            if (!port.contains(QStringLiteral("%1"))) // that one needs a running site
                QTest::newRow(row) << QStringLiteral("Bad") << port << portRefusal(port);
    }
    void saveRefused() {
        QFETCH(QString, name);
        QFETCH(QString, port);
        QFETCH(QString, message);
        SessionFixture fx;
        page().cmdAddNew->click();
        if (!name.isEmpty() || !port.isEmpty()) {
            fillEditor(name, QStringLiteral("127.0.0.1"));
            page().txtPort->setText(port);
        }
        page().cmdSave->click();
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, QStringLiteral("Warning"));
        QCOMPARE(fx.ui->messages[0].text, message + QStringLiteral("\r\nThe site was not saved."));
        QCOMPARE(tb::SiteStore().count(), 0);
        QVERIFY(!QFile::exists(tb::IniPath(tb::kSitesIni)));
        QCOMPARE(listed(), QStringList());

        // The lowest and highest ports and an empty one (the default) are stored.
        for (const QString& good : {QStringLiteral("1"), QStringLiteral("65535"), QString()}) {
            fillEditor(QStringLiteral("Good"), QStringLiteral("127.0.0.1"));
            page().txtPort->setText(good);
            page().cmdSave->click();
            QCOMPARE(fx.ui->messages.size(), 1);
            QCOMPARE(stored(1, QStringLiteral("PORT1")), good);
        }
    }

    // A record that holds such a port (written by hand, or before Save
    // checked it) is not connected to: the port would be cut to 16 bits and
    // the user name and password sent to whatever listens there, the
    // emulator itself for its own port plus 65536.
    void connectRefusesPort_data() {
        QTest::addColumn<QString>("port");
        for (const auto& [row, port] : badPorts())
            QTest::newRow(row) << port;
    }
    void connectRefusesPort() {
        QFETCH(QString, port);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        port = port.arg(fx.emulator.port() + 65536);
        fx.saveSite(QStringLiteral("Bad"));
        QVERIFY(WriteINI(QStringLiteral("SITE1"), QStringLiteral("PORT1"), port, tb::IniPath(tb::kSitesIni)));
        fx.choose(QStringLiteral("Bad"), 3);
        page().cmdConnect->click();
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages[0].title, QStringLiteral("Warning"));
        QCOMPARE(fx.ui->messages[0].text,
                 portRefusal(port) + QStringLiteral("\r\nNothing was sent. Correct the port of the site \"Bad\" in "
                                                    "the site manager, save it and connect again."));
        QCOMPARE(fx.emulator.commandLog(), QStringList());
        QVERIFY(fx.launches.isEmpty());
        QVERIFY(!tb::LogPanes::instance().logText().contains(QStringLiteral("Connecting")));
        QVERIFY(GetSessionState() == tb::SessionState::None);
        QVERIFY(!tb::GetPage(tb::PageId::MainNew).windowTitle().contains(QStringLiteral("Bad")));
    }

    void comboOperations() {
        QComboBox combo;
        tb::FillAuthTypes(&combo);
        QCOMPARE(tb::GetFindIndexInCombo(&combo, QStringLiteral("auth ssl")), short(1));
        QCOMPARE(tb::GetFindIndexInCombo(&combo, QStringLiteral("nothing")), short(-1));
        QCOMPARE(tb::GetFindIndexInCombo1(&combo, QStringLiteral("3")), short(2));
        QComboBox empty;
        QCOMPARE(tb::GetFindIndexInCombo(&empty, QString()), short(-1));

        QComboBox paths;
        paths.addItems({QStringLiteral("P"), QStringLiteral("Q")});
        tb::UpdateComboBox(&paths, QStringLiteral("Q"));
        QCOMPARE(paths.itemText(0) + paths.itemText(1), QStringLiteral("QP"));
        tb::UpdateComboBox(&paths, QStringLiteral("Q"));
        QCOMPARE(paths.count(), 2);
        tb::UpdateComboBox(&paths, QStringLiteral("R"));
        tb::UpdateComboBox(&paths, QStringLiteral("r"));
        QCOMPARE(paths.count(), 4);
        QCOMPARE(paths.currentIndex(), 0);
        QCOMPARE(paths.currentText(), QStringLiteral("r"));
    }

    // Connect with no site and while connected: the two warnings, through the
    // button and the menu entry alike.
    void connectWarnings() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        page().cmdAddNew->click();
        page().mnuConnectToSite->trigger();
        QCOMPARE(fx.ui->messages.size(), 1);
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("Please select a site to connect first. "));
        fx.saveSite(QStringLiteral("E"));
        fx.choose(QStringLiteral("E"), 3);
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        page().cmdConnect->click();
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("You are still connected to a site. Disconnect first !"));
        QCOMPARE(fx.ui->messages.size(), 2);
        // For looking at the page: TB_SCREENSHOT_DIR=<folder> saves it there.
        if (const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR"); !dir.isEmpty())
            page().grab().save(dir + QStringLiteral("/site-manager-connected.png"));
        page().mnuDisConnectToSite->trigger();
        QVERIFY(!FTPS1().Connected());
    }

    // The certificate question over explicit TLS: its three answers, the saved
    // answer, a changed certificate and the reset.
    void certificateAnswers() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator(QStringLiteral("explicit")));
        fx.saveSite(QStringLiteral("Tls"));
        const QString fingerprint = tb::CertificateFingerprint(fx.emulator.certSha256());

        // Decline: the login ends without a message.
        fx.choose(QStringLiteral("Tls"), 2);
        fx.ui->certificateAnswers.push_back(tb::CertDecline);
        page().cmdConnect->click();
        QVERIFY(!FTPS1().Connected());
        QVERIFY(fx.ui->messages.isEmpty());
        QCOMPARE(fx.ui->certificateQuestions.size(), 1);
        const tb::CertificateQuestion q = fx.ui->certificateQuestions.front();
        QCOMPARE(q.serverName, QStringLiteral("127.0.0.1"));
        QCOMPARE(q.fingerprint, fingerprint);
        QVERIFY(q.validTo > q.validFrom);
        QVERIFY(!q.subject.isEmpty());
        QVERIFY(tb::LogPanes::instance().logText().contains(QStringLiteral("Connecting ...")));

        // Accept once: connected, nothing stored, asked again next time.
        fx.ui->certificateAnswers.push_back(tb::CertAcceptOnce);
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QVERIFY(!IsSSLCertificateAccepted(QStringLiteral("Tls")));
        DisconnectFromSite();

        // Accept and save: pinned, and the next logon asks nothing.
        fx.choose(QStringLiteral("Tls"), 2);
        fx.ui->certificateAnswers.push_back(tb::CertAcceptAndSave);
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QCOMPARE(stored(1, QStringLiteral("SSL_ACCEPTED")), QStringLiteral("1"));
        QCOMPARE(stored(1, QStringLiteral("SSL_FINGERPRINT")), fingerprint);
        DisconnectFromSite();
        fx.choose(QStringLiteral("Tls"), 2);
        QVERIFY(page().cmdResetCertificate->isVisibleTo(&page()));
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QCOMPARE(fx.ui->certificateQuestions.size(), 3);
        DisconnectFromSite();

        // A new certificate on the same site asks again.
        QVERIFY(fx.startEmulator(QStringLiteral("explicit")));
        fx.saveSite(QStringLiteral("Tls")); // same record, the emulator's new port
        fx.choose(QStringLiteral("Tls"), 2);
        fx.ui->certificateAnswers.push_back(tb::CertDecline);
        page().cmdConnect->click();
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(fx.ui->certificateQuestions.size(), 4);
        QCOMPARE(stored(1, QStringLiteral("SSL_FINGERPRINT")), fingerprint); // declining keeps the old pin

        // Reset: the flag becomes "0", the button hides, the question comes back.
        fx.choose(QStringLiteral("Tls"), 2);
        page().cmdResetCertificate->click();
        QCOMPARE(stored(1, QStringLiteral("SSL_ACCEPTED")), QStringLiteral("0"));
        QCOMPARE(stored(1, QStringLiteral("SSL_FINGERPRINT")), QString());
        QVERIFY(!page().cmdResetCertificate->isVisibleTo(&page()));
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("Certificate succesfully resetted"));
        QCOMPARE(fx.ui->messages.back().title, QStringLiteral("Reset certificate"));
    }

    // A record accepted before fingerprints were kept goes on once and pins
    // what it sees.
    void unpinnedAcceptancePins() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator(QStringLiteral("implicit")));
        fx.saveSite(QStringLiteral("Old"));
        QVERIFY(WriteINI(QStringLiteral("SITE1"), QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1"),
                         tb::IniPath(tb::kSitesIni)));
        fx.choose(QStringLiteral("Old"), 1);
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QVERIFY(fx.ui->certificateQuestions.isEmpty());
        QCOMPARE(stored(1, QStringLiteral("SSL_FINGERPRINT")), tb::CertificateFingerprint(fx.emulator.certSha256()));
        DisconnectFromSite();
    }

    // A saved certificate is the only one taken without a question: a site
    // pinned to another one asks, even when an authority that the control
    // trusts (here the test's own, for this test only) signed what it sees.
    void pinnedCertificateOnly_data() {
        QTest::addColumn<QString>("accepted"); // SSL_ACCEPTED before the logon
        QTest::addColumn<QString>("pin");      // SSL_FINGERPRINT before: "served", "other" or empty
        QTest::addColumn<int>("answer");       // to the question, when one comes
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("pinAfter");
        const int none = tb::CertDecline;
        QTest::newRow("pinned to another, declined") << "1" << "other" << int(tb::CertDecline) << true << "other";
        QTest::newRow("pinned to another, accepted once") << "1" << "other" << int(tb::CertAcceptOnce) << true << "other";
        QTest::newRow("pinned to another, saved") << "1" << "other" << int(tb::CertAcceptAndSave) << true << "served";
        QTest::newRow("pinned to the one served") << "1" << "served" << none << false << "served";
        QTest::newRow("accepted before pins were kept") << "1" << "" << none << false << "served";
        QTest::newRow("never accepted") << "" << "" << none << false << "";
        QTest::newRow("reset") << "0" << "" << none << false << "";
    }
    void pinnedCertificateOnly() {
        QFETCH(QString, accepted);
        QFETCH(QString, pin);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QString, pinAfter);
        SessionFixture fx;
        fx.testAuthority = true;
        QVERIFY(fx.startEmulator(QStringLiteral("explicit")));
        const auto restore = trustTestAuthority(fx);

        const QString served = tb::CertificateFingerprint(fx.emulator.certSha256());
        const QString other =
            tb::CertificateFingerprint(QCryptographicHash::hash("another certificate", QCryptographicHash::Sha256));
        auto fingerprint = [&](const QString& which) {
            return which == QLatin1String("served") ? served : which == QLatin1String("other") ? other : QString();
        };
        fx.saveSite(QStringLiteral("Pinned"));
        const QString sites = tb::IniPath(tb::kSitesIni);
        QVERIFY(WriteINI(QStringLiteral("SITE1"), QStringLiteral("SSL_ACCEPTED"), accepted, sites));
        QVERIFY(WriteINI(QStringLiteral("SITE1"), QStringLiteral("SSL_FINGERPRINT"), fingerprint(pin), sites));
        fx.choose(QStringLiteral("Pinned"), 2);
        fx.ui->certificateAnswers.push_back(answer);
        page().cmdConnect->click();

        QCOMPARE(fx.ui->certificateQuestions.size(), asked ? 1 : 0);
        if (asked) {
            const tb::CertificateQuestion q = fx.ui->certificateQuestions.front();
            QCOMPARE(q.fingerprint, served);
            // Nothing is wrong with the certificate but that it is not the saved one.
            QCOMPARE(q.status, QStringLiteral("It is not the certificate saved for this site."));
        }
        QCOMPARE(FTPS1().Connected(), answer != tb::CertDecline || !asked);
        QCOMPARE(stored(1, QStringLiteral("SSL_FINGERPRINT")), fingerprint(pinAfter));
        QCOMPARE(stored(1, QStringLiteral("SSL_ACCEPTED")), accepted);
        QVERIFY(fx.ui->messages.isEmpty());
        if (FTPS1().Connected())
            DisconnectFromSite();
    }

    // While a session is open, or while its login runs, choosing another site
    // fills the editor only: the caption, the generation and the certificate
    // check of the logon the control makes by itself, after the site closed
    // the idle session, stay with the record of the session's own site.
    void otherSiteChosen_data() {
        QTest::addColumn<bool>("duringLogin");
        QTest::addColumn<bool>("authority"); // an authority the control trusts signed the certificate
        QTest::addColumn<QString>("own");    // the session's site before the drop: pinned, unpinned or never
        QTest::addColumn<QString>("other");  // the chosen one: pinned, another, unpinned or never
        QTest::addColumn<bool>("asked");     // the logon after the drop asks
        struct Case {
            const char* name;
            bool authority;
            const char* own;
            const char* other;
            bool asked;
        };
        const Case cases[] = {
            {"own pinned, other pinned to another", false, "pinned", "another", false},
            {"own pinned, other never accepted", false, "pinned", "never", false},
            {"own accepted without fingerprint, other never accepted", false, "unpinned", "never", false},
            {"own never accepted, other accepted without fingerprint", false, "never", "unpinned", true},
            {"own never accepted, other pinned to it", false, "never", "pinned", true},
            {"authority-signed, own pinned, other pinned to another", true, "pinned", "another", false},
            // A certificate the control trusts needs no acceptance: none is
            // asked for, and the chosen site's old acceptance is not pinned.
            {"authority-signed, own never accepted, other accepted without fingerprint", true, "never", "unpinned",
             false},
        };
        for (const bool duringLogin : {false, true})
            for (const Case& c : cases)
                QTest::addRow("%s, %s", duringLogin ? "during the login" : "while connected", c.name)
                    << duringLogin << c.authority << QString::fromLatin1(c.own) << QString::fromLatin1(c.other)
                    << c.asked;
    }
    void otherSiteChosen() {
        QFETCH(bool, duringLogin);
        QFETCH(bool, authority);
        QFETCH(QString, own);
        QFETCH(QString, other);
        QFETCH(bool, asked);
        SessionFixture fx;
        fx.testAuthority = authority;
        QVERIFY(fx.startEmulator(QStringLiteral("explicit")));
        std::optional<decltype(trustTestAuthority(fx))> restore;
        if (authority)
            restore.emplace(trustTestAuthority(fx));
        const QString served = tb::CertificateFingerprint(fx.emulator.certSha256());
        const QString another =
            tb::CertificateFingerprint(QCryptographicHash::hash("another certificate", QCryptographicHash::Sha256));
        const QString sites = tb::IniPath(tb::kSitesIni);
        // SSL_ACCEPTED and SSL_FINGERPRINT of a record for a state of the table.
        auto keys = [&](const QString& state) -> QStringList {
            if (state == QLatin1String("pinned"))
                return {QStringLiteral("1"), served};
            if (state == QLatin1String("another"))
                return {QStringLiteral("1"), another};
            if (state == QLatin1String("unpinned"))
                return {QStringLiteral("1"), QString()};
            return {QString(), QString()};
        };
        auto write = [&](int record, const QStringList& values) {
            QVERIFY(WriteINI(QStringLiteral("SITE%1").arg(record), QStringLiteral("SSL_ACCEPTED"), values[0], sites));
            QVERIFY(WriteINI(QStringLiteral("SITE%1").arg(record), QStringLiteral("SSL_FINGERPRINT"), values[1], sites));
        };
        auto certificateKeys = [&](int record) {
            return QStringList{stored(record, QStringLiteral("SSL_ACCEPTED")),
                               stored(record, QStringLiteral("SSL_FINGERPRINT"))};
        };
        fx.saveSite(QStringLiteral("Own"));   // record 1, generation 2
        fx.saveSite(QStringLiteral("Other")); // record 2, generation 1
        QVERIFY(WriteINI(QStringLiteral("SITE1"), QStringLiteral("QORVEX2"), QStringLiteral("1"), sites));
        write(1, keys(QStringLiteral("pinned"))); // the login itself asks nothing
        write(2, keys(other));

        fx.choose(QStringLiteral("Own"), 2);
        tb::SessionState chosenWhile = tb::SessionState::None;
        if (duringLogin)
            whenPasswordSent(fx.emulator, [&] {
                chosenWhile = GetSessionState();
                fx.choose(QStringLiteral("Other"), 1);
            });
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        if (duringLogin)
            QCOMPARE(chosenWhile, tb::SessionState::Connecting);
        else
            fx.choose(QStringLiteral("Other"), 1);
        QCOMPARE(page().txtSiteName->text(), QStringLiteral("Other"));

        tb::Page& main = tb::GetPage(tb::PageId::MainNew);
        const QString caption = QStringLiteral("Tollbrook v1.0.0 [Connected to: Own]");
        QCOMPARE(main.windowTitle(), caption);
        QCOMPARE(main.lblConnectedTo->text(), QStringLiteral("Connected to: Own"));
        // Generation 2 (the session's site) has no group-admin box on the edit-user page.
        tb::ShowEditUser(page());
        tb::Page& editUser = tb::GetPage(tb::PageId::EditUser);
        QVERIFY(!editUser.findChild<QCheckBox*>(QStringLiteral("chkGroupAdmin"))->isEnabled());
        tb::ShowSiteManager(editUser);
        QCOMPARE(page().txtSiteName->text(), QStringLiteral("Other"));

        write(1, keys(own));
        fx.ui->messages.clear(); // what the edit-user page's fill told is its own
        fx.ui->certificateQuestions.clear();
        fx.ui->certificateAnswers.push_back(tb::CertAcceptOnce);
        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("close_idle"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx.emulator.setSwitches(QJsonObject{});
        const tb::CommandResult r = SendPublicCommand(QStringLiteral("SITE WHO"));
        QVERIFY2(r.accepted(), qPrintable(r.reply + r.why));
        QCOMPARE(fx.ui->certificateQuestions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(fx.ui->certificateQuestions.front().fingerprint, served);
        // The session's own record pins what it accepted; the chosen one is untouched.
        QCOMPARE(certificateKeys(1), keys(own == QLatin1String("unpinned") ? QStringLiteral("pinned") : own));
        QCOMPARE(certificateKeys(2), keys(other));
        QCOMPARE(main.windowTitle(), caption);
        QVERIFY(fx.ui->messages.isEmpty());
        DisconnectFromSite();
    }

    // While a session is open, Save edits the chosen record (the session's own
    // too), Reset Certificate resets the record shown, and Add New and Delete
    // empty the editor only: the session keeps its site, its grids and its
    // logon values until a disconnect.
    void editsWhileConnected() {
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Own"));
        fx.saveSite(QStringLiteral("Other"));
        const QString sites = tb::IniPath(tb::kSitesIni);
        for (const char* section : {"SITE1", "SITE2"})
            QVERIFY(WriteINI(QString::fromLatin1(section), QStringLiteral("SSL_ACCEPTED"), QStringLiteral("1"), sites));
        fx.choose(QStringLiteral("Own"), 3);
        page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        tb::FlexGrid* listing = tb::FileSystemBrowserPage().lvwListing;
        const int rows = listing->rows();
        QVERIFY(rows > 1);
        tb::Page& main = tb::GetPage(tb::PageId::MainNew);
        const QString caption = main.windowTitle();
        QCOMPARE(caption, QStringLiteral("Tollbrook v1.0.0 [Connected to: Own]"));

        // The session's own record gets a port nothing listens on.
        fx.choose(QStringLiteral("Own"), 3);
        page().txtPort->setText(QStringLiteral("1"));
        page().cmdSave->click();
        QCOMPARE(stored(1, QStringLiteral("PORT1")), QStringLiteral("1"));

        fx.choose(QStringLiteral("Other"), 3);
        QVERIFY(page().cmdResetCertificate->isVisibleTo(&page()));
        page().cmdResetCertificate->click();
        QCOMPARE(stored(2, QStringLiteral("SSL_ACCEPTED")), QStringLiteral("0"));
        QCOMPARE(stored(1, QStringLiteral("SSL_ACCEPTED")), QStringLiteral("1"));

        fx.ui->answers.push_back(tb::MsgResult::Yes);
        page().cmdDelete->click();
        QCOMPARE(listed(), QStringList{QStringLiteral("Own")});
        QCOMPARE(page().txtSiteName->text(), QString());
        page().cmdAddNew->click();
        QCOMPARE(main.windowTitle(), caption);
        QCOMPARE(listing->rows(), rows);
        QVERIFY(SiteConnected());

        // The logon the control makes by itself uses the values the session was opened with.
        fx.emulator.setSwitches(QJsonObject{{QStringLiteral("close_idle"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(!FTPS1().Connected(), 20000);
        fx.emulator.setSwitches(QJsonObject{});
        const tb::CommandResult r = SendPublicCommand(QStringLiteral("SITE WHO"));
        QVERIFY2(r.accepted(), qPrintable(r.reply + r.why));
        QCOMPARE(fx.emulator.commandLog().count(QStringLiteral("USER plain")), 2);
        QCOMPARE(main.windowTitle(), caption);

        // A disconnect forgets the site: Connect then asks for one.
        DisconnectFromSite();
        const int questions = fx.ui->messages.size();
        page().cmdConnect->click();
        QCOMPARE(fx.ui->messages.size(), questions + 1);
        QCOMPARE(fx.ui->messages.back().text, QStringLiteral("Please select a site to connect first. "));
    }

    // A site chosen while a login runs that then fails is the one the next
    // Connect (button or F5) logs on to, as the editor shows it.
    void choiceDuringFailedLogin_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Connect button") << false;
        QTest::newRow("F5") << true;
    }
    void choiceDuringFailedLogin() {
        QFETCH(bool, byKey);
        SessionFixture fx;
        QVERIFY(fx.startEmulator());
        fx.saveSite(QStringLiteral("Wrong"), QStringLiteral("plain"), QStringLiteral("not the password"));
        fx.saveSite(QStringLiteral("Right"));
        fx.choose(QStringLiteral("Wrong"), 3);
        whenPasswordSent(fx.emulator, [&] { fx.choose(QStringLiteral("Right"), 3); });
        page().cmdConnect->click();
        QVERIFY(!FTPS1().Connected());
        QCOMPARE(page().txtSiteName->text(), QStringLiteral("Right"));
        fx.ui->messages.clear();
        if (byKey)
            QTest::keyClick(&page(), Qt::Key_F5);
        else
            page().cmdConnect->click();
        QVERIFY(FTPS1().Connected());
        QVERIFY(fx.ui->messages.isEmpty());
        QCOMPARE(tb::GetPage(tb::PageId::MainNew).windowTitle(), QStringLiteral("Tollbrook v1.0.0 [Connected to: Right]"));
        DisconnectFromSite();
    }

    // Reset for a site without a record writes and shows nothing.
    void resetWithoutRecord() {
        SessionFixture fx;
        RemoveSSLCertificateAccepted(QStringLiteral("nobody"));
        QVERIFY(fx.ui->messages.isEmpty());
        AddSSLCertificateAccepted(QString(), QStringLiteral("AA"));
        QVERIFY(!QFile::exists(tb::IniPath(tb::kSitesIni)) || !IsSSLCertificateAccepted(QString()));
    }

    // The dialog itself: Enter accepts and saves, Esc accepts once, closing declines.
    void certificateDialog_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("choice");
        QTest::newRow("enter") << 0 << int(tb::CertAcceptAndSave);
        QTest::newRow("escape") << 1 << int(tb::CertAcceptOnce);
        QTest::newRow("close") << 2 << int(tb::CertDecline);
        QTest::newRow("decline button") << 3 << int(tb::CertDecline);
    }
    void certificateDialog() {
        QFETCH(int, how);
        QFETCH(int, choice);
        tb::CertificateQuestion q;
        q.certificateName = QStringLiteral("Test CA");
        q.serverName = QStringLiteral("ftp.example.org");
        q.fingerprint = QStringLiteral("AB:CD");
        tb::frmCertificate dialog(q);
        QCOMPARE(dialog.lblName->text(), QStringLiteral("The common name on the certificate , 'Test CA' is invalid or "
                                                        "does not match the server name, 'ftp.example.org'."));
        QCOMPARE(dialog.lblIssued1->text(), QStringLiteral("Test CA"));
        QCOMPARE(dialog.cmdYes->text(), QStringLiteral("&Accept && Save"));
        QCOMPARE(dialog.cmdCLean->text(), QStringLiteral("A&ccept Once"));
        QCOMPARE(dialog.cmdNo->text(), QStringLiteral("Decline"));
        // The fingerprint in two even halves of its own.
        QCOMPARE(dialog.lblFingerprint->text(), QStringLiteral("AB:\nCD"));
        QCOMPARE(tb::FingerprintLines(QStringLiteral("01:02:03:04:05")), QStringLiteral("01:02:03:\n04:05"));
        QTimer::singleShot(0, &dialog, [&] {
            switch (how) {
            case 0: QTest::keyClick(&dialog, Qt::Key_Return); break;
            case 1: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case 2: dialog.close(); break;
            default: dialog.cmdNo->click(); break;
            }
        });
        dialog.exec();
        QCOMPARE(int(dialog.CertificateChoice), choice);
    }
};

QTEST_MAIN(TstSiteManager)
#include "tst_sitemanager.moc"
