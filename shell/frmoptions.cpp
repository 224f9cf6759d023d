/*
 * Builds the options page and keeps each setting it shows in step with the INI files and the
 * program's globals: a control's handler writes the new value to the general or colour INI file
 * and updates the matching global at once. The startup check boxes come from one table giving each
 * its name, caption, INI key and section, and one shared handler serves them all. LogFont and
 * ApplyLogLook turn the stored font and colours into a look, which the page applies to its sample
 * label and its log pane. The sound switches reach the navigation bars of all pages but the trial
 * page.
 */
#include "shell/frmoptions.h"

#include "platform/place.h"

#include "core/cipher.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/passwords.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/outlookbar.h"
#include "shell/antiidle.h"
#include "shell/frmirc.h"
#include "shell/fullscreen.h"
#include "shell/navigation.h"
#include "shell/options.h"
#include "shell/pages.h"
#include "shell/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace tb {

namespace {

// Section name used for every application setting written here; only the IRC auto-connect box
// writes to the IRC section instead.
const QString kAppl = QStringLiteral("APPL");

// From the uses below: the general file holds the startup boxes, the idle time and the password,
// and the colour file holds the log font and colours.
QString generalIni() {
    return IniPath(kGeneralIni);
}
QString colorIni() {
    return IniPath(kColorIni);
}

// A caption label at a fixed pixel position; the height defaults to a single 18-pixel line.
QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w, int h = 18) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// The title is a separate bold label inside the box rather than the group box title, so it can
// wrap: a title longer than 40 characters gets 32 pixels, room for two lines, as the appearance
// section's long title needs.
QGroupBox* section(QWidget* parent, const QString& title, int x, int y, int w, int h) {
    auto* box = new QGroupBox(parent);
    box->setGeometry(x, y, w, h);
    auto* lblTitle = new QLabel(title, box);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(8, 2, w - 16, title.size() > 40 ? 32 : 18);
    lblTitle->setStyleSheet(QStringLiteral("font-weight: bold"));
    lblTitle->setWordWrap(true);
    return box;
}

// A key drawn for the password generator.
QPixmap keyPicture() {
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x0b), 2));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawEllipse(2, 6, 9, 9);
    p.drawLine(11, 10, 20, 10);
    p.drawLine(17, 10, 17, 14);
    p.drawLine(20, 10, 20, 13);
    return pm;
}

// One startup check box: object name, caption, INI key, and whether the key goes in the IRC
// section instead of the application section.
struct BoxOption {
    const char* name;
    const char* text;
    const char* key;
    bool ircSection;
};

// This order is the order down the startup section; the constructor puts the idle-time caption and
// field right after the anti-idle row.
const BoxOption kBoxes[] = {
    {"chkShowPasswordOnSelect", "Show password on select", "SHOW_PW_ON_SELECT", false},
    {"chkFullScreenMode", "Window Mode (Restart required !)", "FULL_SCREEN", false},
    {"chkSoundEffects", "Enable menu soundeffect", "MENU_SOUND_EFFECTS", false},
    {"chkDebugMode", "Enable debugging mode (Create a mass debug file)", "DEBUG", false},
    {"chkAntiIdle300", "Enable Anti-Idle", "ANTI_IDLE", false},
    {"chkSysTray", "Show in SysTray when minimized (Restart required !)", "SYSTRAY", false},
    {"chkAutoCopyUserName", "Autocopy username to Clipboard", "AUTOCOPY_USERNAME_CLIPBOARD", false},
    {"chkAutoConnectIRC", "Automatic connect to IRC", "AUTO_CONNECT", true},
    {"chkAutoSwithToEditUser", "Auto-switch to Edit User after creating new user", "AUTO_SWITCH_EDITUSER", false},
    {"chkTraceLogging", "Enable Trace Logging", "TRACE_LOGGING", false},
    {"chkAutoUpgrade", "Check for a new version during startup", "CHECK_FOR_UPDATE", false},
};

// Finds a box's table row by object name, so the one shared handler can get the INI key; a box not
// in the table gives null, which checkBoxChanged ignores.
const BoxOption* optionOf(const QCheckBox* box) {
    for (const BoxOption& o : kBoxes)
        if (box->objectName() == QLatin1String(o.name))
            return &o;
    return nullptr;
}

} // namespace

// Terminal, the panes' stored font, is a bitmap font of another platform:
// its stand-in is the system's fixed-width font, at a size that reads like it.
QFont LogFont() {
    // The stored size is text; a size that does not parse, or is zero or less, falls back to 9
    // points.
    bool ok = false;
    const double size = gLogFontSize.trimmed().toDouble(&ok);
    QFont font(gLogFontName);
    // Example: Terminal stored at size 8 and not installed becomes the fixed-width system font at
    // 9, since for Terminal the size is raised to at least 9; any other missing family stored at
    // 12 keeps 12. An installed family takes its stored size as it is.
    if (!IsInstalledFamily(gLogFontName)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The generic name ("Monospace") is no entry of the font picker: the
        // family it stands for is.
        font.setFamily(QFontInfo(font).family());
        font.setPointSizeF(gLogFontName.compare(QLatin1String("Terminal"), Qt::CaseInsensitive) == 0
                               ? qMax(ok ? size : 9.0, 9.0)
                               : (ok && size > 0 ? size : 9.0));
        return font;
    }
    font.setPointSizeF(ok && size > 0 ? size : 9.0);
    return font;
}

bool IsInstalledFamily(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void ApplyLogLook(QWidget* box) {
    // Base and Window both take the background so text boxes, which paint Base, and labels, which
    // fill with Window, look alike; Text and WindowText likewise both take the foreground.
    QPalette pal = box->palette();
    const QColor back = WinColor(gLogBackColor);
    const QColor fore = WinColor(gLogForeColor);
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Text, fore);
    pal.setColor(QPalette::WindowText, fore);
    box->setPalette(pal);
    // Without auto-fill a label would not paint its Window colour at all.
    box->setAutoFillBackground(true);
    box->setFont(LogFont());
    // The page style draws these bars in the pane's colours.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(box)) {
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            // The bars are repainted at once, since setting a property alone does not redraw them.
            bar->setProperty(kLogPaneBar, true);
            bar->update();
        }
    }
}

// Places every control at a fixed pixel position in the content frame, wires each to its handler,
// then shows the stored colours and look. Signals are connected before any box is ticked, so a box
// ticked later from code, for example through SetTicked, runs the same handler as a click.
frmOptions::frmOptions() : Page(QStringLiteral("frmOptions"), QStringLiteral("fraOptions"), true) {
    QWidget* f = contentFrame();
    QFont compact = f->font();
    // About 8 percent smaller than the inherited font so the texts fit their fixed boxes; a
    // 9-point font becomes 8.28.
    compact.setPointSizeF(compact.pointSizeF() * 0.92);
    f->setFont(compact);

    QGroupBox* startup = section(f, QStringLiteral("Startup Options"), 0, 0, 370, 345);
    // Each box takes 22 pixels and the anti-idle row adds 24 more, so after the eleven rows y is
    // 288 and the update button sits at 292, inside the section's height of 345.
    int y = 22;
    for (const BoxOption& o : kBoxes) {
        auto* box = Place<QCheckBox>(startup, o.name, 10, y, 352, 20);
        box->setText(QString::fromLatin1(o.text));
        // The lambda passes the box itself, so the shared handler knows which box changed.
        connect(box, &QCheckBox::stateChanged, this, [this, box] { checkBoxChanged(box); });
        y += 22;
        if (QLatin1String(o.name) == QLatin1String("chkAntiIdle300")) {
            lblAntiIdleMinutes = caption(startup, QStringLiteral("Idle Time (Minutes)"), 30, y + 2, 140);
            lblAntiIdleMinutes->setObjectName(QStringLiteral("lblAntiIdleMinutes"));
            txtAntiIdleMinutes = Place<QLineEdit>(startup, "txtAntiIdleMinutes", 172, y, 60, 21);
            // Accepts exactly the range of a 16-bit short, the type txtAntiIdleMinutes_Change
            // parses the text into.
            txtAntiIdleMinutes->setValidator(new QIntValidator(-32768, 32767, txtAntiIdleMinutes));
            // Hidden until the anti-idle box is ticked; checkBoxChanged shows and hides them with
            // it.
            lblAntiIdleMinutes->hide();
            txtAntiIdleMinutes->hide();
            y += 24;
        }
    }
    // The members are found again by name after the loop; checkBoxChanged compares the changed box
    // against them, so they must be set before any box changes.
    chkShowPasswordOnSelect = startup->findChild<QCheckBox*>(QStringLiteral("chkShowPasswordOnSelect"));
    chkShowPasswordOnSelect->setToolTip(
        QStringLiteral("When this is checked and you enter a password, the password will not be masked"));
    chkFullScreenMode = startup->findChild<QCheckBox*>(QStringLiteral("chkFullScreenMode"));
    chkSoundEffects = startup->findChild<QCheckBox*>(QStringLiteral("chkSoundEffects"));
    chkDebugMode = startup->findChild<QCheckBox*>(QStringLiteral("chkDebugMode"));
    chkAntiIdle300 = startup->findChild<QCheckBox*>(QStringLiteral("chkAntiIdle300"));
    chkSysTray = startup->findChild<QCheckBox*>(QStringLiteral("chkSysTray"));
    chkAutoCopyUserName = startup->findChild<QCheckBox*>(QStringLiteral("chkAutoCopyUserName"));
    chkAutoConnectIRC = startup->findChild<QCheckBox*>(QStringLiteral("chkAutoConnectIRC"));
    chkAutoSwithToEditUser = startup->findChild<QCheckBox*>(QStringLiteral("chkAutoSwithToEditUser"));
    chkTraceLogging = startup->findChild<QCheckBox*>(QStringLiteral("chkTraceLogging"));
    chkAutoUpgrade = startup->findChild<QCheckBox*>(QStringLiteral("chkAutoUpgrade"));
    cmdCheckForUpdate = Place<QPushButton>(startup, "cmdCheckForUpdate", 10, y + 4, 160, 26);
    cmdCheckForUpdate->setText(QStringLiteral("Check for update"));
    // Connected only once the field exists; textChanged fires on every change, typed or set from
    // code, and each one is written to the INI file.
    connect(txtAntiIdleMinutes, &QLineEdit::textChanged, this, [this] { txtAntiIdleMinutes_Change(); });

    QGroupBox* pass = section(f, QStringLiteral("Application Password"), 378, 0, 367, 62);
    caption(pass, QStringLiteral("Password"), 10, 30, 70);
    txtPassword = Place<QLineEdit>(pass, "txtPassword", 80, 28, 150, 22);
    txtPassword->setEchoMode(QLineEdit::Password);
    imgPassGenerator = Place<QLabel>(pass, "imgPassGenerator", 236, 28, 22, 22);
    imgPassGenerator->setPixmap(keyPicture());
    imgPassGenerator->setToolTip(QStringLiteral("Generate a password"));
    imgPassGenerator->setCursor(Qt::PointingHandCursor);
    // A label has no click signal; eventFilter turns a mouse release on it into
    // imgPassGenerator_Click.
    imgPassGenerator->installEventFilter(this);
    cmdSavePassword = Place<QPushButton>(pass, "cmdSavePassword", 266, 26, 96, 26);
    cmdSavePassword->setText(QStringLiteral("Save/Update"));

    QGroupBox* look = section(f,
                              QStringLiteral("Appearance of logging window, in Skin Mode or appearance of the whole "
                                             "application in Window Mode"),
                              378, 66, 367, 162);
    caption(look, QStringLiteral("Font Size"), 10, 40, 70);
    cboFontSize = Place<QComboBox>(look, "cboFontSize", 80, 38, 60, 22);
    for (const char* size :
         {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        cboFontSize->addItem(QString::fromLatin1(size));
    // No size is shown at first; activated fires only on a user's choice, and cboFontSize_Click
    // ignores an index of -1.
    cboFontSize->setCurrentIndex(-1);
    caption(look, QStringLiteral("Font Type"), 150, 40, 60);
    fp = Place<QFontComboBox>(look, "fp", 212, 38, 150, 22);
    // Likewise no family is selected until one is chosen; fp_Click ignores an index of -1.
    fp->setCurrentIndex(-1);
    cboChangeForegroundColor = Place<QPushButton>(look, "cboChangeForegroundColor", 10, 64, 170, 24);
    cboChangeForegroundColor->setText(QStringLiteral("Change foreground color"));
    cboChangeBackgroundColor = Place<QPushButton>(look, "cboChangeBackgroundColor", 10, 90, 170, 24);
    cboChangeBackgroundColor->setText(QStringLiteral("Change background color"));
    caption(look, QStringLiteral("Current foreground color"), 186, 67, 146);
    lblForeColor = Place<QLabel>(look, "lblForeColor", 336, 66, 26, 20);
    caption(look, QStringLiteral("Current background color"), 186, 93, 146);
    lblBackColor = Place<QLabel>(look, "lblBackColor", 336, 92, 26, 20);
    caption(look, QStringLiteral("Current look-a-like"), 10, 128, 120);
    lblCurrentLook = Place<QLabel>(look, "lblCurrentLook", 132, 120, 230, 36);
    lblCurrentLook->setText(QStringLiteral("Pellam is a cool dude :)"));
    for (QLabel* l : {lblForeColor, lblBackColor})
        l->setFrameShape(QFrame::Box);

    QGroupBox* irc = section(f, QStringLiteral("IRC Options"), 378, 230, 367, 115);
    caption(irc, QStringLiteral("NickName"), 10, 22, 64);
    txtIRCNickName = Place<QLineEdit>(irc, "txtIRCNickName", 76, 20, 110, 21);
    caption(irc, QStringLiteral("Ident"), 196, 22, 44);
    txtIRCIdent = Place<QLineEdit>(irc, "txtIRCIdent", 240, 20, 122, 21);
    caption(irc, QStringLiteral("Server"), 10, 45, 64);
    txtIRCServer = Place<QLineEdit>(irc, "txtIRCServer", 76, 43, 110, 21);
    caption(irc, QStringLiteral("Port"), 196, 45, 44);
    txtIRCPort = Place<QLineEdit>(irc, "txtIRCPort", 240, 43, 60, 21);
    caption(irc, QStringLiteral("Chan"), 10, 68, 64);
    txtIRCChan = Place<QLineEdit>(irc, "txtIRCChan", 76, 66, 224, 21);
    txtIRCChan->setToolTip(QStringLiteral("Enter here the irc chan followed by the password (if used)"));
    cmdSaveIRCOptions = Place<QPushButton>(irc, "cmdSaveIRCOptions", 10, 89, 90, 22);
    cmdSaveIRCOptions->setText(QStringLiteral("Save/Update"));
    cmdConnectToIRC = Place<QPushButton>(irc, "cmdConnectToIRC", 106, 89, 116, 22);
    cmdConnectToIRC->setText(QStringLiteral("Connect to IRC"));
    cmdDisconnectFromIRC = Place<QPushButton>(irc, "cmdDisconnectFromIRC", 228, 89, 134, 22);
    cmdDisconnectFromIRC->setText(QStringLiteral("Disconnect from IRC"));

    connect(cmdSavePassword, &QPushButton::clicked, this, [this] { cmdSavePassword_Click(); });
    connect(cboFontSize, &QComboBox::activated, this, [this] { cboFontSize_Click(); });
    connect(fp, &QComboBox::activated, this, [this] { fp_Click(); });
    connect(cboChangeBackgroundColor, &QPushButton::clicked, this, [this] { cboChangeBackgroundColor_Click(); });
    connect(cboChangeForegroundColor, &QPushButton::clicked, this, [this] { cboChangeForegroundColor_Click(); });
    // Only stores the IRC fields; the connect button below stores them too and connects only when
    // storing succeeds.
    connect(cmdSaveIRCOptions, &QPushButton::clicked, this, [] { PutIRCSettings(); });
    connect(cmdConnectToIRC, &QPushButton::clicked, this, [] {
        TraceHook("cmdConnectToIRC_Click");
        if (PutIRCSettings())
            DoIRCSettingsConnect(false);
    });
    connect(cmdDisconnectFromIRC, &QPushButton::clicked, this, [] { IRCDisconnect(); });
    // The swatches and the sample start in the colours and font held in the globals.
    SetSwatch(lblBackColor, gLogBackColor);
    SetSwatch(lblForeColor, gLogForeColor);
    ApplyLookToSample();
}

void frmOptions::SetTicked(QCheckBox* box, bool ticked) {
    box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// WinColor turns the stored colour number into a QColor; auto-fill makes the label paint it as its
// background.
void frmOptions::SetSwatch(QLabel* swatch, quint32 winColor) {
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, WinColor(winColor));
    swatch->setPalette(pal);
    swatch->setAutoFillBackground(true);
}

void frmOptions::ApplyLookToSample() {
    ApplyLogLook(lblCurrentLook);
    ApplyLogLook(txtLog);
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    // A release of any mouse button counts as a click, and returning true keeps the event from the
    // label; all other events go to the page's own filter.
    if (watched == imgPassGenerator && event->type() == QEvent::MouseButtonRelease) {
        imgPassGenerator_Click();
        return true;
    }
    return Page::eventFilter(watched, event);
}

void frmOptions::checkBoxChanged(QCheckBox* box) {
    const BoxOption* o = optionOf(box);
    if (!o)
        return;
    // The handler name is the box's name plus _Click, for example chkSysTray_Click; it is written
    // to the trace and is also the title of the error box below.
    const QString handler = box->objectName() + QStringLiteral("_Click");
    // Ticking the debug box is itself traced only if tracing was already on, because gTraceOn
    // changes further down.
    if (gTraceOn)
        WriteDebugFile(handler);
    // Every box in the table has its value written; auto-copy, IRC auto-connect, auto-switch and
    // the update check have no branch below and are only stored.
    const bool on = box->checkState() == Qt::Checked;
    // Stored as Y or N, under the IRC section for the auto-connect box and the application section
    // for all others.
    WriteINI(o->ircSection ? QStringLiteral("IRC") : kAppl, QString::fromLatin1(o->key),
             on ? QStringLiteral("Y") : QStringLiteral("N"), generalIni());
    if (box == chkShowPasswordOnSelect) {
        gShowPasswordOnSelect = on;
    } else if (box == chkFullScreenMode) {
        gFullScreen = on;
    } else if (box == chkSoundEffects) {
        on ? EnableSounds() : DisableSounds();
    } else if (box == chkDebugMode) {
        gTraceOn = on;
    } else if (box == chkSysTray) {
        gSysTray = on;
    } else if (box == chkAntiIdle300) {
        gAntiIdle = on;
        // The anti-idle timer follows the box, and the minutes field with its caption is shown
        // only while anti-idle is on.
        CheckTimerAntiIdle(gAntiIdle);
        txtAntiIdleMinutes->setVisible(gAntiIdle);
        lblAntiIdleMinutes->setVisible(gAntiIdle);
    } else if (box == chkTraceLogging) {
        // The global holds the text True or False; only switching on opens the log file, and if
        // that throws the message is shown but the box stays ticked and the setting stays stored.
        gTraceLogging = on ? QStringLiteral("True") : QStringLiteral("False");
        if (on) {
            try {
                OpenLoggingFile();
            } catch (const Error& e) {
                MsgBox(e.boxText(), handler, MsgIcon::Critical);
            }
        }
    }
}

void frmOptions::txtAntiIdleMinutes_Change() {
    TraceHook("txtAntiIdleMinutes_Change");
    // The text is stored as it stands, even when empty or a lone minus sign, which the validator
    // lets through while typing.
    const QString text = txtAntiIdleMinutes->text();
    WriteINI(kAppl, QStringLiteral("ANTI_IDLE_MINUTES"), text, generalIni());
    if (text.isEmpty()) {
        gAntiIdleMinutes = 0;
    } else if (text == QLatin1String("0")) {
        gAntiIdleMinutes = 0;
        SetTicked(chkAntiIdle300, false);
    } else {
        bool ok = false;
        // Example: 15 gives 15 minutes, while a lone minus sign fails to parse and gives 0.
        const short minutes = text.trimmed().toShort(&ok);
        gAntiIdleMinutes = ok ? minutes : 0; // not a 16-bit whole number: no wait between keep-alives
    }
}

void frmOptions::cboFontSize_Click() {
    TraceHook("cboFontSize_Click");
    // An index of -1 means nothing has been chosen, so nothing is stored.
    if (cboFontSize->currentIndex() < 0)
        return;
    gLogFontSize = cboFontSize->currentText();
    WriteINI(kAppl, QStringLiteral("LOGGING_FONTSIZE"), gLogFontSize, colorIni());
    // A stored family that is not installed is drawn in its stand-in, which
    // the picker shows; the size chosen is that font's size from now on (the
    // stand-in of Terminal is drawn no smaller than it reads).
    if (!IsInstalledFamily(gLogFontName)) {
        // Once the installed family's name is stored, LogFont takes its installed path and uses
        // the chosen size exactly, with no minimum of 9.
        gLogFontName = LogFont().family();
        WriteINI(kAppl, QStringLiteral("LOGGING_FONTNAME"), gLogFontName, colorIni());
    }
    ApplyLookToSample();
}

void frmOptions::fp_Click() {
    TraceHook("fp_Click");
    if (fp->currentIndex() < 0)
        return;
    // The family of the chosen entry is an installed one, so LogFont uses it directly with the
    // stored size.
    gLogFontName = fp->currentFont().family();
    WriteINI(kAppl, QStringLiteral("LOGGING_FONTNAME"), gLogFontName, colorIni());
    ApplyLookToSample();
}

void frmOptions::changeColor(bool background) {
    quint32 chosen = 0;
    // The page's custom colour array is handed in each time, so the dialog keeps the same custom
    // colours while the page lives; when chooseColor returns false nothing changes.
    if (!UI().chooseColor(m_customColors.data(), &chosen))
        return;
    SetSwatch(background ? lblBackColor : lblForeColor, chosen);
    WriteINI(kAppl,
             background ? QStringLiteral("LOGGING_BACKGROUND_COLOR") : QStringLiteral("LOGGING_FOREGROUND_COLOR"),
             QString::number(chosen), colorIni());
    (background ? gLogBackColor : gLogForeColor) = chosen;
    // ApplyLookToSample and ApplyFormColors both read the global assigned just above, so that
    // assignment has to come first.
    ApplyLookToSample();
    // In Window Mode the whole page takes the new colours at once, not only
    // at its next resize.
    ApplyFormColors(this);
}

void frmOptions::cboChangeBackgroundColor_Click() {
    TraceHook("cboChangeBackgroundColor_Click");
    changeColor(true);
}

void frmOptions::cboChangeForegroundColor_Click() {
    TraceHook("cboChangeForegroundColor_Click");
    changeColor(false);
}

void frmOptions::imgPassGenerator_Click() {
    // Ten characters from PasswordGenerator go into the field only; nothing is stored until
    // Save/Update is pressed.
    txtPassword->setText(PasswordGenerator(10));
}

void frmOptions::cmdSavePassword_Click() {
    SavePassword();
}

void frmOptions::SavePassword() {
    TraceHook("SavePassword");
    // What is measured and stored is the encrypted text, never the typed password.
    const QString cipher = Encrypt(txtPassword->text());
    // A cipher longer than kIniMaxValue characters is refused before anything is written.
    if (cipher.size() > kIniMaxValue) {
        MsgBox(QStringLiteral("The password is too long to be stored: at most %1 characters can be read back.")
                   .arg(kMaxEncipheredValue),
               QStringLiteral("Warning"), MsgIcon::Exclamation);
        return;
    }
    // Only a password that really reached the file is reported as changed.
    if (!WriteINI(kAppl, QStringLiteral("PASSWORD"), cipher, generalIni()) ||
        ReadINI(kAppl, QStringLiteral("PASSWORD"), QString(), generalIni()) != cipher) {
        MsgBox(QStringLiteral("The password could not be saved in ") + kGeneralIni + QStringLiteral("."),
               QStringLiteral("Password not changed"), MsgIcon::Critical);
        return;
    }
    MsgBox(QStringLiteral("Password succesfully changed"), QStringLiteral("Password changed"), MsgIcon::Information);
}

frmOptions& OptionsPage() {
    // GetPage returns the base Page; the entry for the options id is taken to hold a frmOptions.
    return static_cast<frmOptions&>(GetPage(PageId::Options));
}

short GetFindIndexInFontCombo(const QString& fontName) {
    TraceHook("GetFindIndexInFontCombo");
    // Both names are upper-cased before comparing, so case never matters; the index of the first
    // matching entry is returned.
    const QFontComboBox* picker = OptionsPage().fp;
    const QString wanted = fontName.toUpper();
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemText(i).toUpper() == wanted)
            return short(i);
    return -1;
}

namespace {
// Every page's bar but the trial page's, which keeps its own setting.
void setSounds(bool on) {
    // Pages for which OutlookBarOf finds no bar are passed over.
    for (int i = 0; i < kPageCount; ++i) {
        if (PageId(i) == PageId::TrialManagement)
            continue;
        if (OutlookBar* bar = OutlookBarOf(GetPage(PageId(i))))
            bar->setSoundEnabled(on);
    }
}
} // namespace

void EnableSounds() {
    TraceHook("EnableSounds");
    setSounds(true);
}

void DisableSounds() {
    TraceHook("DisableSounds");
    setSounds(false);
}

} // namespace tb
