// The settings loader and the options page.

#include "core/cipher.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "core/trace.h"
#include "shell/antiidle.h"
#include "shell/frmoptions.h"
#include "shell/options.h"
#include "shell/pages.h"
#include "shell/pageswitch.h"
#include "shell/settings.h"
#include "tests/support/console.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using tb::frmOptions;
using tbtest::TempHome;

namespace {

frmOptions& page() {
    return tb::OptionsPage();
}

// Reads a key of the general INI under the current home; an absent key and a key stored as empty
// both read as an empty string.
QString general(const QString& section, const QString& key) {
    return ReadINI(section, key, QString(), tb::IniPath(tb::kGeneralIni));
}
// Reads a key of the APPL section of the colour INI, with the same empty result for an absent key.
QString colourKey(const QString& key) {
    return ReadINI(QStringLiteral("APPL"), key, QString(), tb::IniPath(tb::kColorIni));
}

// Every box unticked, as when the page is loaded, without running handlers
// against the settings of another test.
void resetBoxes() {
    // Each blocker lasts one loop pass, so unticking a box never runs its handler, which would
    // write "N" into the INI of the test about to start.
    for (QCheckBox* box : page().findChildren<QCheckBox*>()) {
        const QSignalBlocker block(box);
        box->setCheckState(Qt::Unchecked);
    }
    // Clearing the minutes box unblocked would run its text handler and change gAntiIdleMinutes
    // and ANTI_IDLE_MINUTES.
    const QSignalBlocker block(page().txtAntiIdleMinutes);
    page().txtAntiIdleMinutes->clear();
}

} // namespace

// Each slot makes its own TempHome, writes the INI text it needs, then runs the loader or drives
// the page, and checks the globals, the widgets and what reached the disk.
class TstOptions : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each row starts from a reset console
    // and all boxes unticked.
    void init() {
        tbtest::ResetConsole();
        resetBoxes();
    }
    // Puts back the globals the tests change: the trace file is closed, tracing is turned off and
    // the anti-idle timer is stopped, so the next row starts with all of them off.
    void cleanup() {
        CloseLoggingFile();
        gTraceOn = false;
        gTraceLogging = QStringLiteral("False");
        tb::CheckTimerAntiIdle(false);
    }

    // The loader's reading of each key: "Y" or empty where the Part says so,
    // anything else (also "y") off.
    void loaderFlags_data() {
        // Each row holds the raw text of the APPL and IRC sections and the state expected for six
        // settings after the load.
        QTest::addColumn<QByteArray>("appl");
        QTest::addColumn<QByteArray>("irc");
        QTest::addColumn<bool>("traceLogging");
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<bool>("antiIdle");
        QTest::addColumn<bool>("sysTray");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("showPassword");
        // With nothing stored, trace logging and auto-connect come out on and the other four off,
        // so an empty key counts as "Y" only for those two.
        QTest::newRow("nothing stored") << QByteArray() << QByteArray() << true << true << false << false << false
                                        << false;
        QTest::newRow("all Y") << QByteArray(
                                      "TRACE_LOGGING=Y\nANTI_IDLE=Y\nSYSTRAY=Y\nFULL_SCREEN=Y\nSHOW_PW_ON_SELECT=Y\n")
                               << QByteArray("AUTO_CONNECT=Y\n") << true << true << true << true << true << true;
        QTest::newRow("all N") << QByteArray(
                                      "TRACE_LOGGING=N\nANTI_IDLE=N\nSYSTRAY=N\nFULL_SCREEN=N\nSHOW_PW_ON_SELECT=N\n")
                               << QByteArray("AUTO_CONNECT=N\n") << false << false << false << false << false << false;
        QTest::newRow("lower-case y is off")
            << QByteArray("TRACE_LOGGING=y\nANTI_IDLE=y\nSYSTRAY=y\nFULL_SCREEN=y\nSHOW_PW_ON_SELECT=y\n")
            << QByteArray("AUTO_CONNECT=y\n") << false << false << false << false << false << false;
    }
    void loaderFlags() {
        QFETCH(QByteArray, appl);
        QFETCH(QByteArray, irc);
        QFETCH(bool, traceLogging);
        QFETCH(bool, autoConnect);
        QFETCH(bool, antiIdle);
        QFETCH(bool, sysTray);
        QFETCH(bool, fullScreen);
        QFETCH(bool, showPassword);
        // The test relies on tb::IniPath resolving inside this home, so the INI files written here
        // are the ones the loader and general read.
        TempHome home;
        // The APPL text of each row ends in a newline, so "[IRC]" begins its own line; the empty
        // row gives two bare section headers.
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n" + appl + "[IRC]\n" + irc);
        // The loader reads the INI and sets the globals, the page's boxes, the trace file and the
        // anti-idle timer in one call.
        tb::GetDefaultSettings();
        // gTraceLogging is kept as the string "True" or "False", not as a bool.
        QCOMPARE(gTraceLogging, traceLogging ? QStringLiteral("True") : QStringLiteral("False"));
        QCOMPARE(IsLoggingFileOpen(), traceLogging);
        QCOMPARE(page().chkTraceLogging->isChecked(), traceLogging);
        QCOMPARE(page().chkAutoConnectIRC->isChecked(), autoConnect);
        QCOMPARE(gAntiIdle, antiIdle);
        QCOMPARE(tb::TimerAntiIdle300().isActive(), antiIdle);
        // isVisibleTo measures against the page itself, so the check holds while the page is not
        // shown on screen.
        QCOMPARE(page().txtAntiIdleMinutes->isVisibleTo(&page()), antiIdle);
        QCOMPARE(gSysTray, sysTray);
        QCOMPARE(gFullScreen, fullScreen);
        QCOMPARE(gShowPasswordOnSelect, showPassword);
        // A ticked box writes "Y" through its handler; an unticked one leaves its key alone.
        if (traceLogging)
            QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("TRACE_LOGGING")), QStringLiteral("Y"));
        if (autoConnect)
            QCOMPARE(general(QStringLiteral("IRC"), QStringLiteral("AUTO_CONNECT")), QStringLiteral("Y"));
        // With nothing stored, the SYSTRAY key is still absent after the load, so an off default
        // is never written out.
        if (appl.isEmpty())
            QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("SYSTRAY")), QString());
        // The log holds only the two banner lines, so the load itself adds nothing else to it.
        QCOMPARE(tb::LogPanes::instance().logText(), tb::LogBannerLine1() + tb::LogBannerLine2());
    }

    // The colour file is made with its defaults; stored looks are read back.
    void loaderLook() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\nTRACE_LOGGING=N\n[IRC]\nAUTO_CONNECT=N\n");
        tb::GetDefaultSettings();
        // The colour file did not exist before this load, so these four values are the defaults it
        // was created with.
        QCOMPARE(colourKey(QStringLiteral("LOGGING_BACKGROUND_COLOR")), QStringLiteral("8388608"));
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FOREGROUND_COLOR")), QStringLiteral("16777215"));
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FONTNAME")), QStringLiteral("Terminal"));
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FONTSIZE")), QStringLiteral("6"));
        QCOMPARE(gLogBackColor, 8388608u);
        // 8388608 is 0x800000; with red in the low byte, as at the conversion further down, only
        // the third byte is set, giving blue 128.
        QCOMPARE(page().lblBackColor->palette().color(QPalette::Window), QColor(0, 0, 128));
        // The colour file is created readable and writable by its owner only.
        QCOMPARE(tbtest::fileMode(tb::IniPath(tb::kColorIni)), 0600);

        // Overwriting the colour file makes the second load read the stored values instead of the
        // defaults.
        home.write(QStringLiteral("INI/Tollbrook_ColorSettings.ini"),
                   "[APPL]\nLOGGING_BACKGROUND_COLOR=255\nLOGGING_FONTSIZE=12\n");
        tb::GetDefaultSettings();
        QCOMPARE(gLogBackColor, 255u);
        QCOMPARE(gLogFontSize, QStringLiteral("12"));
        // 255 sets only the low byte, which is red.
        QCOMPARE(page().lblBackColor->palette().color(QPalette::Window), QColor(255, 0, 0));
    }

    // DEBUG: "1" traces during the load only; "Y" ticks the box.
    void loaderDebug_data() {
        // Each row gives the stored DEBUG value, whether a trace file appears during the load, and
        // whether tracing stays on afterwards.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("tracedDuringLoad");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("Y") << QByteArray("Y") << true << true;
        QTest::newRow("1") << QByteArray("1") << true << false;
        QTest::newRow("N") << QByteArray("N") << false << false;
        QTest::newRow("empty") << QByteArray("") << false << false;
    }
    void loaderDebug() {
        QFETCH(QByteArray, value);
        QFETCH(bool, tracedDuringLoad);
        QFETCH(bool, onAfter);
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"),
                   "[APPL]\nTRACE_LOGGING=N\nDEBUG=" + value + "\n[IRC]\nAUTO_CONNECT=N\n");
        tb::GetDefaultSettings();
        QCOMPARE(gTraceOn, onAfter);
        QCOMPARE(page().chkDebugMode->isChecked(), onAfter);
        // A trace written during the load shows up as a debug_*.log file directly in the home
        // directory.
        const QStringList files = QDir(home.path()).entryList({QStringLiteral("debug_*.log")});
        QCOMPARE(!files.isEmpty(), tracedDuringLoad);
        if (tracedDuringLoad)
            QVERIFY(home.read(files.front()).contains(" - GetDefaultSettings\r\n"));
        // In every row DEBUG reads back exactly as written: "1" and empty are not replaced, and a
        // ticked box writes the same "Y" again.
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("DEBUG")), QString::fromLatin1(value));
    }

    // ANTI_IDLE "Y" with a count of "0" ends with anti-idle off.
    void loaderAntiIdleZero() {
        // Both keys are stored, so only the zero count can switch anti-idle off here.
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"),
                   "[APPL]\nTRACE_LOGGING=N\nANTI_IDLE=Y\nANTI_IDLE_MINUTES=0\n[IRC]\nAUTO_CONNECT=N\n");
        tb::GetDefaultSettings();
        QVERIFY(!gAntiIdle);
        // The loader writes "N" back over the stored "Y", so the next load also finds anti-idle
        // off.
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE")), QStringLiteral("N"));
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        // gAntiIdleMinutes is cast because QCOMPARE needs both sides of one type.
        QCOMPARE(int(gAntiIdleMinutes), 0);
        QVERIFY(!page().txtAntiIdleMinutes->isVisibleTo(&page()));
    }

    // The IRC boxes: stored values, or the defaults without writing them.
    void ircBoxes() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"),
                   "[APPL]\nTRACE_LOGGING=N\n[IRC]\nAUTO_CONNECT=N\nPORT=7000\n");
        // The user and computer names are set before the load because they become the nickname and
        // ident shown when the IRC section has none.
        gUserName = QStringLiteral("winuser");
        gComputerName = QStringLiteral("winpc");
        tb::GetDefaultSettings();
        QCOMPARE(page().txtIRCNickName->text(), QStringLiteral("winuser"));
        QCOMPARE(page().txtIRCIdent->text(), QStringLiteral("winpc"));
        QCOMPARE(page().txtIRCPort->text(), QStringLiteral("7000"));
        QCOMPARE(page().txtIRCChan->text(), QStringLiteral("#tollbrook"));
        // The default server is only required to be non-empty; its value is not pinned.
        QVERIFY(!page().txtIRCServer->text().isEmpty());
        // The defaults fill the boxes without being written, so NICKNAME is still absent from the
        // INI.
        QCOMPARE(general(QStringLiteral("IRC"), QStringLiteral("NICKNAME")), QString());
    }

    // Each box writes "Y" when ticked and "N" when unticked, at once.
    void boxesWrite_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Each row holds a box's object name and the section and key its handler writes.
        const char* rows[][3] = {{"chkShowPasswordOnSelect", "APPL", "SHOW_PW_ON_SELECT"},
                                 {"chkFullScreenMode", "APPL", "FULL_SCREEN"},
                                 {"chkSoundEffects", "APPL", "MENU_SOUND_EFFECTS"},
                                 {"chkDebugMode", "APPL", "DEBUG"},
                                 {"chkAntiIdle300", "APPL", "ANTI_IDLE"},
                                 {"chkSysTray", "APPL", "SYSTRAY"},
                                 {"chkAutoCopyUserName", "APPL", "AUTOCOPY_USERNAME_CLIPBOARD"},
                                 {"chkAutoConnectIRC", "IRC", "AUTO_CONNECT"},
                                 {"chkAutoSwithToEditUser", "APPL", "AUTO_SWITCH_EDITUSER"},
                                 {"chkTraceLogging", "APPL", "TRACE_LOGGING"},
                                 {"chkAutoUpgrade", "APPL", "CHECK_FOR_UPDATE"}};
        // The row is named after the box, so a failure names the box at once.
        for (const auto& r : rows)
            QTest::newRow(r[0]) << r[0] << r[1] << r[2];
    }
    void boxesWrite() {
        QFETCH(QString, box);
        QFETCH(QString, section);
        QFETCH(QString, key);
        TempHome home;
        // No IRC section is written, so the AUTO_CONNECT row also shows that a write adds the
        // missing section.
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        // The box is looked up by object name; a wrong name fails the row at the QVERIFY.
        QCheckBox* check = page().findChild<QCheckBox*>(box);
        QVERIFY(check);
        // The click lands 6 pixels from the left edge at half height, inside the widget; init left
        // every box unticked, so this click ticks it.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        QCOMPARE(general(section, key), QStringLiteral("Y"));
        // The second click unticks the box, and its key then reads "N" rather than disappearing.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        QCOMPARE(general(section, key), QStringLiteral("N"));
    }

    // The side effects: globals, timer, minutes box, log file.
    void boxEffects() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        // SetTicked ticks the box so that its handler runs, which the checks below depend on.
        frmOptions::SetTicked(page().chkAntiIdle300, true);
        QVERIFY(gAntiIdle);
        QVERIFY(tb::TimerAntiIdle300().isActive());
        QVERIFY(page().txtAntiIdleMinutes->isVisibleTo(&page()));
        // keyClicks types "1" and then "5", and the handler runs after each character, so the
        // global and the INI end at 15.
        QTest::keyClicks(page().txtAntiIdleMinutes, QStringLiteral("15"));
        QCOMPARE(int(gAntiIdleMinutes), 15);
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE_MINUTES")), QStringLiteral("15"));
        // Clearing the box makes the count 0 and stores an empty value, yet anti-idle stays on;
        // only a typed "0" turns it off.
        page().txtAntiIdleMinutes->clear();
        QCOMPARE(int(gAntiIdleMinutes), 0);
        QVERIFY(gAntiIdle);
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE_MINUTES")), QString());
        // A typed "0" turns anti-idle off, unticks the box, stops the timer, writes "N" and "0"
        // and hides the minutes box.
        QTest::keyClicks(page().txtAntiIdleMinutes, QStringLiteral("0"));
        QVERIFY(!gAntiIdle);
        QVERIFY(!page().chkAntiIdle300->isChecked());
        QVERIFY(!tb::TimerAntiIdle300().isActive());
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE")), QStringLiteral("N"));
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("ANTI_IDLE_MINUTES")), QStringLiteral("0"));
        QVERIFY(!page().txtAntiIdleMinutes->isVisibleTo(&page()));

        // Ticking trace logging sets the string global and opens the log file.
        frmOptions::SetTicked(page().chkTraceLogging, true);
        QCOMPARE(gTraceLogging, QStringLiteral("True"));
        QVERIFY(IsLoggingFileOpen());
        frmOptions::SetTicked(page().chkTraceLogging, false);
        QCOMPARE(gTraceLogging, QStringLiteral("False"));
        QVERIFY(IsLoggingFileOpen()); // stays open until the program ends

        // The debug box switches gTraceOn both ways at once.
        frmOptions::SetTicked(page().chkDebugMode, true);
        QVERIFY(gTraceOn);
        frmOptions::SetTicked(page().chkDebugMode, false);
        QVERIFY(!gTraceOn);
    }

    // The password: stored enciphered, empty removes it, a failed write is not
    // reported as a success.
    void savePassword() {
        TempHome home;
        // The scripted interaction records every message box and answers colour dialogs from its
        // queue instead of showing them.
        tbtest::ScriptedInteraction ui;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        // The generator fills the password box with ten letters and digits but stores nothing
        // until the save.
        page().imgPassGenerator_Click();
        const QString generated = page().txtPassword->text();
        QCOMPARE(generated.size(), 10);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{10}$")).match(generated).hasMatch());
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("PASSWORD")), QString()); // not yet stored
        page().cmdSavePassword_Click();
        // The stored value is enciphered; Decrypt turns it back into the generated text.
        QCOMPARE(Decrypt(general(QStringLiteral("APPL"), QStringLiteral("PASSWORD"))), generated);
        QCOMPARE(ui.messages.back().text, QStringLiteral("Password succesfully changed"));
        QCOMPARE(ui.messages.back().title, QStringLiteral("Password changed"));

        // Only spaces count as an empty password: the key is removed, and the same success message
        // appears.
        page().txtPassword->setText(QStringLiteral("   "));
        page().cmdSavePassword_Click();
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("PASSWORD")), QString());
        QCOMPARE(ui.messages.back().text, QStringLiteral("Password succesfully changed"));

        // The disk refuses the write (file-size limit): no success message.
        page().txtPassword->setText(QStringLiteral("newpass"));
        // The soft file-size limit is set to 0 so that any write that makes the INI grow fails.
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // SIGXFSZ is ignored because the signal would otherwise kill the process when the limit is
        // passed; ignored, the write just fails.
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        // A failure handler that does nothing keeps the INI layer from reporting the failure
        // itself, so only the page's own message is checked.
        tb::SetIniFailureHandler([](const QString&, const QString&) {});
        page().cmdSavePassword_Click();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        // The limit, the signal handling and the default failure handler are restored before any
        // check can return early.
        tb::SetIniFailureHandler({});
        QCOMPARE(ui.messages.back().title, QStringLiteral("Password not changed"));
        // The key is still empty from the blank save above, so nothing was stored.
        QCOMPARE(general(QStringLiteral("APPL"), QStringLiteral("PASSWORD")), QString());
    }

    // Colours are stored as Windows colour values; a cancelled dialog changes nothing.
    void colours() {
        TempHome home;
        tbtest::ScriptedInteraction ui;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        // An answer of -1 acts as a cancelled dialog: nothing is written.
        ui.colorAnswers.push_back(-1);
        page().cboChangeBackgroundColor_Click();
        QCOMPARE(colourKey(QStringLiteral("LOGGING_BACKGROUND_COLOR")), QString());
        ui.colorAnswers.push_back(255); // pure red
        page().cboChangeBackgroundColor_Click();
        QCOMPARE(colourKey(QStringLiteral("LOGGING_BACKGROUND_COLOR")), QStringLiteral("255"));
        QCOMPARE(gLogBackColor, 255u);
        QCOMPARE(page().lblCurrentLook->palette().color(QPalette::Window), QColor(255, 0, 0));
        // 0x00ff00 sets only the middle byte, green, and is stored as its decimal number.
        ui.colorAnswers.push_back(0x00ff00);
        page().cboChangeForegroundColor_Click();
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FOREGROUND_COLOR")), QString::number(0x00ff00));
        QCOMPARE(page().txtLog->palette().color(QPalette::Text), QColor(0, 255, 0));
        // Three dialogs were opened, the cancelled one included.
        QCOMPARE(ui.colorRequests, 3);
    }

    // In Window Mode a colour picked on the page recolours the page at once:
    // its background, its labels' text; in Skin Mode only the sample and the pane.
    void coloursApplyToThePage_data() {
        QTest::addColumn<bool>("windowMode");
        QTest::addColumn<bool>("background");
        QTest::addColumn<quint32>("colour"); // a colour no earlier row chose
        QTest::newRow("window mode, background") << true << true << 0x123456u;
        QTest::newRow("window mode, foreground") << true << false << 0x234567u;
        QTest::newRow("skin mode, background") << false << true << 0x345678u;
        QTest::newRow("skin mode, foreground") << false << false << 0x456789u;
    }
    void coloursApplyToThePage() {
        QFETCH(bool, windowMode);
        QFETCH(bool, background);
        QFETCH(quint32, colour);
        TempHome home;
        tbtest::ScriptedInteraction ui;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        // The guard resets gFullScreen on every way out, including a failing QCOMPARE, so later
        // tests never start in the mode of this row.
        const auto windowModeBack = qScopeGuard([] { gFullScreen = false; });
        gFullScreen = windowMode;
        // The stored value keeps red in the low byte, green in the next and blue in the third;
        // 0x123456 gives QColor(0x56, 0x34, 0x12).
        const QColor chosen(int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff));
        QLabel* label = page().lblAntiIdleMinutes;
        const QColor pageBefore = page().palette().color(QPalette::Window);
        const QColor labelBefore = label->palette().color(QPalette::WindowText);
        // The chosen colour has to differ from the one before, or the check below could not show a
        // change; this is why each row uses a new colour.
        QVERIFY(pageBefore != chosen && labelBefore != chosen);
        ui.colorAnswers.push_back(qint64(colour));
        // A real mouse click runs the button's signal connection, not just the slot.
        QTest::mouseClick(background ? page().cboChangeBackgroundColor : page().cboChangeForegroundColor,
                          Qt::LeftButton);
        QCOMPARE(ui.colorRequests, 1);
        // The background choice is checked on the page's Window role and the foreground on a
        // label's WindowText; in Skin Mode both keep their earlier colour.
        if (background)
            QCOMPARE(page().palette().color(QPalette::Window), windowMode ? chosen : pageBefore);
        else
            QCOMPARE(label->palette().color(QPalette::WindowText), windowMode ? chosen : labelBefore);
    }

    // The size box offers 18 sizes ending at 72, and choosing one updates the INI, the global and
    // the sample label.
    void fontSize() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\n");
        QCOMPARE(page().cboFontSize->count(), 18);
        QCOMPARE(page().cboFontSize->itemText(17), QStringLiteral("72"));
        // ChooseByKeys picks the entry by typing it, so the box's own change signal runs the
        // handler.
        tbtest::ChooseByKeys(page().cboFontSize, QStringLiteral("14"));
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FONTSIZE")), QStringLiteral("14"));
        QCOMPARE(gLogFontSize, QStringLiteral("14"));
        // The sample label's font is set to the chosen size at once.
        QCOMPARE(page().lblCurrentLook->font().pointSizeF(), 14.0);
    }

    // The shipped "Terminal" at 6 points is drawn in a stand-in: the page
    // names the family and size the log pane really uses, and a size
    // chosen there is the size the pane then uses.
    void shownFontIsTheLogFont() {
        TempHome home;
        home.write(QStringLiteral("INI/Tollbrook_General.ini"), "[APPL]\nTRACE_LOGGING=N\n[IRC]\nAUTO_CONNECT=N\n");
        tb::GetDefaultSettings();
        QCOMPARE(gLogFontName, QStringLiteral("Terminal"));
        QCOMPARE(gLogFontSize, QStringLiteral("6"));
        // The main page is the one the options page is shown from.
        tb::Page& main = tb::GetPage(tb::PageId::MainNew);
        tb::ShowOptions(main);
        QVERIFY(page().isVisible());
        // QFontInfo reports the font actually resolved, not the one requested; the lambda reads it
        // again after each change.
        const auto used = [] { return QFontInfo(page().txtLog->font()); };
        QVERIFY2(!page().fp->currentText().isEmpty(), "no family shown");
        // The page shows the resolved family instead of the stored "Terminal", and the size it
        // really draws at.
        QCOMPARE(page().fp->currentText(), used().family());
        QCOMPARE(page().cboFontSize->currentText(), QString::number(used().pointSize()));
        // The main page's log pane resolves to the same family as the options page's.
        QCOMPARE(QFontInfo(tb::GetPage(tb::PageId::MainNew).txtLog->font()).family(), used().family());

        tbtest::ChooseByKeys(page().cboFontSize, QStringLiteral("7"));
        QCOMPARE(used().pointSize(), 7);
        QCOMPARE(page().lblCurrentLook->font().pointSize(), 7);
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FONTSIZE")), QStringLiteral("7"));
        // The family shown is now the one stored.
        QCOMPARE(colourKey(QStringLiteral("LOGGING_FONTNAME")), page().fp->currentText());
        // Opening the page again reads the stored values back, so it shows 7 and the resolved
        // family.
        tb::ShowOptions(main);
        QCOMPARE(page().cboFontSize->currentText(), QStringLiteral("7"));
        QCOMPARE(page().fp->currentText(), used().family());
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs the private slots in
// declaration order.
QTEST_MAIN(TstOptions)
#include "tst_options.moc"
