// tools/demo.sh with --site-only: the demo site starts, its program folder
// holds one site "Demo" that the site manager connects to over explicit TLS
// without asking about the certificate, the browser grid shows the demo's
// tree, and the script stops the emulator and removes its folder at the end.

#include "core/ftpscontrol.h"
#include "core/roundtrip.h"
#include "core/siterecords.h"
#include "platform/flexgrid.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/registration.h"
#include "sites/frmsitemanagement.h"
#include "sites/registration.h"
#include "sites/session.h"
#include "tests/support/console.h"
#include "tests/support/testsupport.h"
#include "users/registration.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kStartLimitMs = 180000; // a certificate and a tree on a busy machine

QStringList gridColumn(int col) {
    tb::FlexGrid* grid = tb::FileSystemBrowserPage().lvwListing;
    QStringList values;
    for (int r = 1; r < grid->rows(); ++r)
        values.append(grid->textMatrix(r, col));
    return values;
}

// The demo script in --site-only mode, reading its output as it comes.
class DemoScript {
public:
    bool start(const QString& tmp) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.remove(QStringLiteral("TOLLBROOK_HOME"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral("/bin/bash"));
        process.setArguments({QStringLiteral(TB_SOURCE_DIR "/tools/demo.sh"), QStringLiteral("--site-only"),
                              QStringLiteral("--build-dir"), QStringLiteral(TB_BUILD_DIR)});
        process.start();
        return process.waitForStarted();
    }
    // True once the script told its program folder.
    bool ready() {
        output += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("TOLLBROOK_HOME=") && output.contains("Press Enter"))
                home = QString::fromLocal8Bit(line.mid(15));
        return !home.isEmpty() || process.state() == QProcess::NotRunning;
    }
    QString report() const { return QString::fromLocal8Bit(output + errors); }

    QProcess process;
    QByteArray output, errors;
    QString home;
};

} // namespace

class TstDemo : public QObject {
    Q_OBJECT

    // Every page of the demo shows the fixture's site: the users of the
    // statistics, the nukes list, who is online and the request numbers are
    // the fixture's.
    void tellsOneStory() {
        QFile file(QStringLiteral(TB_SOURCE_DIR "/tools/demo/site.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
        const QStringList users = fixture.value(QStringLiteral("users")).toObject().keys();

        // Ranked lists: " <place> <user> <amount>".
        static const QRegularExpression ranked(QStringLiteral("^200- +\\d+ +(\\S+) +\\d+$"));
        for (const char* command : {"SITE DAYUP 10", "SITE WKDN 10", "SITE MONTHUP 10", "SITE ALUP 10", "SITE NUKETOP 10"}) {
            const QStringList lines =
                SendPrivateCommand(QString::fromLatin1(command)).reply.split(QStringLiteral("\r\n"));
            QStringList named;
            for (const QString& line : lines)
                if (const QRegularExpressionMatch m = ranked.match(line); m.hasMatch())
                    named << m.captured(1);
            QVERIFY2(named.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));
            for (const QString& name : named)
                QVERIFY2(users.contains(name), qPrintable(QString::fromLatin1(command) + QStringLiteral(": ") + name));
        }

        // The nukes list names the fixture's nuked release.
        const QString nuked = fixture.value(QStringLiteral("nukes")).toArray().first().toObject()
                                  .value(QStringLiteral("release")).toString().section(QLatin1Char('/'), -1);
        const QString nukes = SendPrivateCommand(QStringLiteral("SITE NUKES 10")).reply;
        QVERIFY2(!nuked.isEmpty() && nukes.contains(nuked), qPrintable(nukes));

        // SITE WHO and the online page's SITE SWHO list the same users.
        for (const QJsonValue entry : fixture.value(QStringLiteral("online")).toArray()) {
            const QString name = entry.toObject().value(QStringLiteral("user")).toString();
            for (const char* command : {"SITE WHO", "SITE SWHO"}) {
                const QString reply = SendPrivateCommand(QString::fromLatin1(command)).reply;
                QVERIFY2(reply.contains(QStringLiteral("| ") + name + QLatin1Char(' ')),
                         qPrintable(QString::fromLatin1(command) + QStringLiteral(": ") + reply));
            }
        }

        // The open requests under their own numbers; a new one takes the
        // next free number, the filled ones counted.
        int highest = 0;
        const QString board = SendPrivateCommand(QStringLiteral("SITE REQUESTS")).reply;
        for (const QJsonValue value : fixture.value(QStringLiteral("requests")).toArray()) {
            const QJsonObject entry = value.toObject();
            const int id = entry.value(QStringLiteral("id")).toInt();
            highest = std::max(highest, id);
            const QString shown = QStringLiteral("[%1] %2").arg(id).arg(entry.value(QStringLiteral("request")).toString());
            QVERIFY2(board.contains(shown) != entry.value(QStringLiteral("filled")).toBool(), qPrintable(board));
        }
        const QString added = SendPrivateCommand(QStringLiteral("SITE REQUEST Demo.Test.Request")).reply;
        QVERIFY2(added.contains(QStringLiteral("Request added as number %1.").arg(highest + 1)), qPrintable(added));
    }

private slots:
    void initTestCase() {
        tbtest::UsePageLibraries({&tb::RegisterSitePages, &tb::RegisterSiteOpsPages, &tb::RegisterUserPages});
        tb::ConnectSessionEvents();
        FTPS1().setTimeout(30);
    }
    void init() { tbtest::ResetConsole(); }

    void demoSiteConnectsAndListsItsTree() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        DemoScript demo;
        QVERIFY(demo.start(tmp.path()));
        QTRY_VERIFY2_WITH_TIMEOUT(demo.ready(), qPrintable(demo.report()), kStartLimitMs);
        QVERIFY2(!demo.home.isEmpty(), qPrintable(demo.report()));
        QVERIFY2(demo.home.startsWith(tmp.path() + QLatin1Char('/')), qPrintable(demo.home));

        const QByteArray previousHome = qgetenv("TOLLBROOK_HOME");
        qputenv("TOLLBROOK_HOME", demo.home.toLocal8Bit());
        tbtest::ScriptedInteraction ui; // no certificate answer: a question would decline
        auto restore = qScopeGuard([&] {
            try {
                if (FTPS1().Connected())
                    FTPS1().Logoff();
            } catch (...) {
            }
            gCurrentSiteName.clear();
            qputenv("TOLLBROOK_HOME", previousHome);
        });

        // The sites file is what the site manager itself would have saved.
        QCOMPARE(tbtest::fileMode(demo.home + QStringLiteral("/INI/Tollbrook_Sites.ini")), 0600);
        QCOMPARE(tb::SiteStore().names(), QStringList{QStringLiteral("Demo")});

        // The operator picks "Demo" and presses Connect.
        tb::frmSiteManagement& page = tb::SiteManagementPage();
        page.GetSites();
        page.show();
        QTest::keyClick(page.cboSites, Qt::Key_Down);
        QCOMPARE(page.cboSites->currentText(), QStringLiteral("Demo"));
        QCOMPARE(page.txtIP->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(page.cboAuth->currentText(), QStringLiteral("Auth SSL"));
        QCOMPARE(page.cboSiteType->currentText(), QStringLiteral("Qorvex v1.x"));
        QCOMPARE(page.txtUserName->text(), QStringLiteral("siteop"));
        QVERIFY(page.txtPassword->text().size() >= 16); // made for this run
        QTest::mouseClick(page.cmdConnect, Qt::LeftButton);

        QVERIFY2(FTPS1().Connected(), qPrintable(ui.messages.isEmpty() ? demo.report() : ui.messages.front().text));
        QVERIFY(ui.certificateQuestions.isEmpty()); // the demo's own certificate is pinned
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.isEmpty() ? QString() : ui.messages.front().text));
        const QStringList names = gridColumn(2);
        const QStringList folders{QStringLiteral("MOVIES"), QStringLiteral("MP3"), QStringLiteral("TV"),
                                  QStringLiteral("incoming"), QStringLiteral("REQUESTS")};
        for (const QString& folder : folders) {
            QVERIFY2(names.contains(folder), qPrintable(names.join(QLatin1Char('|'))));
            QCOMPARE(gridColumn(0)[names.indexOf(folder)], QStringLiteral("1"));
        }
        QVERIFY2(names.contains(QStringLiteral("welcome.nfo")), qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY(tb::FileSystemBrowserPage().isVisible());

        // A release folder holds its .nfo, its .sfv and the files the .sfv names.
        FTPS1().setRemotePath(QStringLiteral("/MP3/Northbound_Trains-Quiet_Stations-2024-DEMO"));
        RefreshFTPDir();
        const QStringList release = gridColumn(2);
        for (const char* name : {"..", "00-northbound_trains-quiet_stations-2024-demo.nfo",
                                 "00-northbound_trains-quiet_stations-2024-demo.sfv",
                                 "01-northbound_trains-first_light.mp3"})
            QVERIFY2(release.contains(QString::fromLatin1(name)), qPrintable(release.join(QLatin1Char('|'))));
        QVERIFY(ui.messages.isEmpty());

        // The fixture's accounts are the site's.
        const QString info = SendPrivateCommand(QStringLiteral("SITE USER siteop")).reply;
        QVERIFY2(info.contains(QStringLiteral("Groups: SiteOps")), qPrintable(info));
        tellsOneStory();

        DisconnectFromSite();
        QVERIFY(!FTPS1().Connected());

        // The end of its input stops the demo: the emulator ends, the folder goes.
        demo.process.closeWriteChannel();
        QVERIFY(demo.process.waitForFinished(60000));
        QCOMPARE(demo.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(demo.process.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(demo.home));
        QVERIFY(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_MAIN(TstDemo)
#include "tst_demo.moc"
