// Start-up as a whole: the settings-file check, the start-up password, the
// first screen, a session opened from the site manager and a command typed
// on another page; and the built program staying up.

#include "core/cipher.h"
#include "core/ftpscontrol.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "core/roundtrip.h"
#include "core/trace.h"
#include "shell/frmmainnew.h"
#include "shell/pages.h"
#include "shell/prompts.h"
#include "shell/startup.h"
#include "shell/widgetinteraction.h"
#include "siteops/registration.h"
#include "sites/frmsitemanagement.h"
#include "sites/registration.h"
#include "sites/session.h"
#include "tests/support/console.h"
#include "tests/support/emulator.h"
#include "tests/support/testsupport.h"
#include "users/registration.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using tbtest::TempHome;

namespace {

// The shipped settings files, as the build places them beside the program.
void installIniTemplates(const TempHome& home) {
    const QString src = qEnvironmentVariable("TB_SOURCE_DIR") + QStringLiteral("/INI/");
    for (const char* name : {"Tollbrook_General.ini", "Tollbrook_Default.ini"})
        QVERIFY(QFile::copy(src + QLatin1String(name), home.ini(QString::fromLatin1(name))));
    for (const char* name : {"Tollbrook_General.ini", "Tollbrook_Default.ini"})
        QFile::setPermissions(home.ini(QString::fromLatin1(name)), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString generalKey(const QString& key) {
    return ReadINI(QStringLiteral("APPL"), key, QString(), tb::IniPath(tb::kGeneralIni));
}

// The answers typed into the console's own password prompt, with every
// other question scripted.
class TypedPasswords : public tbtest::ScriptedInteraction {
public:
    bool passwordPrompt(QString* password) override {
        ++passwordPrompts;
        const std::optional<QString> answer = passwordAnswers.front();
        passwordAnswers.pop_front();
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
            if (box != prompt) {
                prompt = box;
                QObject::connect(box, &QLineEdit::textChanged, [this](const QString& text) { lastText = text; });
            }
            if (!answer) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            box->selectAll(); // the prompt still holds the last try
            QTest::keyClicks(box, *answer);
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer->start();
        return tb::WidgetInteraction().passwordPrompt(password);
    }

    QPointer<QLineEdit> prompt; // the prompt's box while it is loaded
    QString lastText;           // what the box last held
};

} // namespace

class TstStartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages}); }
    void init() { tbtest::ResetConsole(); }
    void cleanup() { CloseLoggingFile(); }

    // Missing settings files end the start at once, before anything is written.
    void settingsFiles_data() {
        QTest::addColumn<bool>("general");
        QTest::addColumn<bool>("templ");
        QTest::addColumn<bool>("sites");
        QTest::addColumn<bool>("starts");
        QTest::newRow("no general file") << false << true << true << false;
        QTest::newRow("sites from template") << true << true << false << true;
        QTest::newRow("no sites, no template") << true << false << false << false;
    }
    void settingsFiles() {
        QFETCH(bool, general);
        QFETCH(bool, templ);
        QFETCH(bool, sites);
        QFETCH(bool, starts);
        TempHome home;
        tbtest::ScriptedInteraction ui;
        installIniTemplates(home);
        if (!general)
            QFile::remove(home.ini(tb::kGeneralIni));
        if (!templ)
            QFile::remove(home.ini(tb::kDefaultIni));
        if (sites)
            home.write(QStringLiteral("INI/Tollbrook_Sites.ini"), "[SITES]\nNR_OF_SITES=0\n");
        QCOMPARE(tb::StartUp(), starts);
        QCOMPARE(ui.endRequests, starts ? 0 : 1);
        QCOMPARE(QFile::exists(home.ini(tb::kSitesIni)), starts || sites);
        if (general)
            QCOMPARE(generalKey(QStringLiteral("CURRENT_VERSION")).isEmpty(), !starts);
        QCOMPARE(tb::MainWindow().isVisible(), starts);
        if (!starts)
            QCOMPARE(ui.messages.front().title, QStringLiteral("Missing Application Files"));
    }

    // The start-up password: three tries, a message after each miss, cancel ends silently.
    void password_data() {
        QTest::addColumn<QStringList>("entries"); // "<cancel>" cancels
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("misses");
        QTest::newRow("right first") << QStringList{"Secret1"} << true << 0;
        QTest::newRow("right at the second try") << QStringList{"nope", "Secret1"} << true << 1;
        QTest::newRow("case counts") << QStringList{"secret1", "SECRET1", "Secret1 "} << false << 3;
        QTest::newRow("three misses") << QStringList{"a", "b", "c"} << false << 3;
        QTest::newRow("cancel") << QStringList{"<cancel>"} << false << 0;
        QTest::newRow("cancel after a miss") << QStringList{"a", "<cancel>"} << false << 1;
    }
    void password() {
        QFETCH(QStringList, entries);
        QFETCH(bool, starts);
        QFETCH(int, misses);
        TempHome home;
        tbtest::ScriptedInteraction ui;
        installIniTemplates(home);
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), Encrypt(QStringLiteral("Secret1")),
                         home.ini(tb::kGeneralIni)));
        for (const QString& e : entries)
            ui.passwordAnswers.push_back(e == QLatin1String("<cancel>") ? std::optional<QString>() : e);
        QCOMPARE(tb::StartUp(), starts);
        QCOMPARE(ui.messages.size(), misses);
        for (const tb::MessageRequest& m : ui.messages) {
            QCOMPARE(m.text, QStringLiteral("Password incorrect. Tollbrook will not start !"));
            QCOMPARE(m.title, QStringLiteral("Password Incorrect"));
        }
        QCOMPARE(ui.endRequests, starts ? 0 : 1);
        QCOMPARE(generalKey(QStringLiteral("CURRENT_VERSION")).isEmpty(), !starts);
    }

    // Once the asking is over, whatever its end, the prompt is unloaded and
    // its text cleared: the password does not stay in a hidden dialog.
    void passwordPromptUnloaded_data() {
        QTest::addColumn<QStringList>("entries"); // "<cancel>" cancels
        QTest::addColumn<bool>("starts");
        QTest::newRow("right first") << QStringList{"Secret1"} << true;
        QTest::newRow("right at the second try") << QStringList{"nope", "Secret1"} << true;
        QTest::newRow("three misses") << QStringList{"a", "b", "c"} << false;
        QTest::newRow("cancel after a miss") << QStringList{"a", "<cancel>"} << false;
    }
    void passwordPromptUnloaded() {
        QFETCH(QStringList, entries);
        QFETCH(bool, starts);
        TempHome home;
        TypedPasswords ui;
        installIniTemplates(home);
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), Encrypt(QStringLiteral("Secret1")),
                         home.ini(tb::kGeneralIni)));
        for (const QString& e : entries)
            ui.passwordAnswers.push_back(e == QLatin1String("<cancel>") ? std::optional<QString>() : e);
        QCOMPARE(tb::StartUp(), starts);
        QCOMPARE(ui.passwordPrompts, entries.size());
        QVERIFY(!ui.prompt); // unloaded
        QCOMPARE(ui.lastText, QString());
        for (QWidget* w : QApplication::allWidgets())
            QVERIFY(w->objectName() != QLatin1String("frmEnterPassword"));
    }

    // A damaged stored password is reported and does not open the console.
    void damagedPassword() {
        TempHome home;
        tbtest::ScriptedInteraction ui;
        installIniTemplates(home);
        QVERIFY(WriteINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), QStringLiteral("XYZ"),
                         home.ini(tb::kGeneralIni)));
        QVERIFY(!tb::StartUp());
        QCOMPARE(ui.passwordPrompts, 0);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.endRequests, 1);
    }

    // The whole console in-process: the first screen, a site chosen on the
    // site manager, connected, and a command typed on another page.
    void endToEnd() {
        TempHome home;
        tbtest::ScriptedInteraction ui;
        installIniTemplates(home);
        QTemporaryDir tree;
        tbtest::QorvexEmulator emulator;
        tbtest::QorvexEmulator::Options o;
        o.users = tbtest::QorvexEmulator::defaultUsers();
        o.root = tbtest::QorvexEmulator::makeFixtureTree(tree.path());
        QVERIFY(emulator.start(o));

        QVERIFY(tb::StartUp());
        tb::frmMainNew& main = tb::MainWindow();
        QVERIFY(main.isVisible());
        QCOMPARE(main.lblVersion->text(), QStringLiteral("Version 1.0"));
        QCOMPARE(tb::LogPanes::instance().logText(), tb::LogBannerLine1() + tb::LogBannerLine2());
        QCOMPARE(generalKey(QStringLiteral("CURRENT_VERSION")), QStringLiteral("1.0.0"));
        QVERIFY(!IsLoggingFileOpen()); // the shipped settings keep trace logging off
        // For looking at the first screens: TB_SCREENSHOT_DIR=<folder> saves them there.
        if (const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR"); !dir.isEmpty()) {
            main.grab().save(dir + QStringLiteral("/welcome.png"));
            tb::SiteManagementPage().grab().save(dir + QStringLiteral("/site-manager.png"));
            tb::GetPage(tb::PageId::Options).grab().save(dir + QStringLiteral("/options.png"));
        }

        // The site manager: a new site, saved, chosen, connected.
        tb::frmSiteManagement& sites = tb::SiteManagementPage();
        sites.show();
        main.hide();
        sites.cmdAddNew->click();
        sites.txtSiteName->setText(QStringLiteral("Local"));
        sites.txtIP->setText(QStringLiteral("127.0.0.1"));
        sites.txtPort->setText(QString::number(emulator.port()));
        sites.txtUserName->setText(QStringLiteral("plain"));
        sites.txtPassword->setText(QStringLiteral("pw"));
        sites.cboAuth->setCurrentIndex(2);
        sites.cmdSave->click();
        tbtest::ChooseByKeys(sites.cboSites, QStringLiteral("Local"));
        sites.cboAuth->setCurrentIndex(2);
        sites.cmdConnect->click();
        QVERIFY2(FTPS1().Connected(), qPrintable(ui.messages.isEmpty() ? QString() : ui.messages.front().text));
        QVERIFY(tb::GetPage(tb::PageId::FileSystemBrowser).isVisible());

        // A command typed on the statistics page's command line.
        tb::Page& stats = tb::GetPage(tb::PageId::SiteStatistics);
        stats.cboSiteCMD1->setEditText(QStringLiteral("who"));
        stats.cmdSiteCmdExecute1->click();
        QVERIFY2(emulator.commandLog().contains(QStringLiteral("SITE who")),
                 qPrintable(emulator.commandLog().join(QLatin1Char('|')) + QStringLiteral(" / ") +
                            tb::LogPanes::instance().logText().right(400)));
        QVERIFY(tb::LogPanes::instance().historyText().endsWith(QStringLiteral("SITE who\r\n")));
        DisconnectFromSite();
    }

    // The built program, started offscreen with a fresh program folder, stays
    // up until it is closed.
    void builtProgramStaysUp() {
        TempHome home;
        installIniTemplates(home);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOLLBROOK_HOME"), home.path());
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("TB_TOLLBROOK_EXE"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // Start-up has passed the settings once the version is recorded; a
        // busy machine (sanitizers, many tests at once) may take its time.
        QTRY_COMPARE_WITH_TIMEOUT(
            ReadINI(QStringLiteral("APPL"), QStringLiteral("CURRENT_VERSION"), QString(), home.ini(tb::kGeneralIni)),
            QStringLiteral("1.0.0"), 120000);
        QVERIFY(QFile::exists(home.ini(tb::kSitesIni))); // made from the template at start
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }
};

QTEST_MAIN(TstStartUp)
#include "tst_startup.moc"
