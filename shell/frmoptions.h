#pragma once
// The options page: every control stores its setting the moment it changes.

#include "shell/page.h"

#include <QFont>

#include <array>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tb {

class frmOptions : public Page {
    Q_OBJECT
public:
    frmOptions();

    // Startup options.
    QCheckBox* chkShowPasswordOnSelect = nullptr;
    QCheckBox* chkFullScreenMode = nullptr;
    QCheckBox* chkSoundEffects = nullptr;
    QCheckBox* chkDebugMode = nullptr;
    QCheckBox* chkAntiIdle300 = nullptr;
    QLabel* lblAntiIdleMinutes = nullptr;
    QLineEdit* txtAntiIdleMinutes = nullptr;
    QCheckBox* chkSysTray = nullptr;
    QCheckBox* chkAutoCopyUserName = nullptr;
    QCheckBox* chkAutoConnectIRC = nullptr;
    QCheckBox* chkAutoSwithToEditUser = nullptr;
    QCheckBox* chkTraceLogging = nullptr;
    QCheckBox* chkAutoUpgrade = nullptr;
    QPushButton* cmdCheckForUpdate = nullptr;
    // Application password.
    QLineEdit* txtPassword = nullptr;
    QLabel* imgPassGenerator = nullptr;
    QPushButton* cmdSavePassword = nullptr;
    // Appearance.
    QComboBox* cboFontSize = nullptr;
    QFontComboBox* fp = nullptr;
    QPushButton* cboChangeForegroundColor = nullptr;
    QPushButton* cboChangeBackgroundColor = nullptr;
    QLabel* lblForeColor = nullptr;
    QLabel* lblBackColor = nullptr;
    QLabel* lblCurrentLook = nullptr;
    // IRC.
    QLineEdit* txtIRCNickName = nullptr;
    QLineEdit* txtIRCIdent = nullptr;
    QLineEdit* txtIRCServer = nullptr;
    QLineEdit* txtIRCPort = nullptr;
    QLineEdit* txtIRCChan = nullptr;
    QPushButton* cmdSaveIRCOptions = nullptr;
    QPushButton* cmdConnectToIRC = nullptr;
    QPushButton* cmdDisconnectFromIRC = nullptr;

    // Sets a box ticked or not; its handler runs when that is a change.
    static void SetTicked(QCheckBox* box, bool ticked);
    // Shows a colour on a swatch label.
    static void SetSwatch(QLabel* swatch, quint32 winColor);
    // The sample label and this page's log pane in the stored look.
    void ApplyLookToSample();

    void imgPassGenerator_Click();
    void cmdSavePassword_Click();
    void cboChangeBackgroundColor_Click();
    void cboChangeForegroundColor_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SavePassword();
    void checkBoxChanged(QCheckBox* box);
    void txtAntiIdleMinutes_Change();
    void cboFontSize_Click();
    void fp_Click();
    void changeColor(bool background);

    // The colour dialog's custom colours, kept while the page lives.
    std::array<quint32, 16> m_customColors{};
};

frmOptions& OptionsPage();

// The font the log panes are drawn in: the stored family and size, or for a
// family not installed here its stand-in (an installed family, as the font
// picker lists it).
QFont LogFont();
// Whether a family of that name (ignoring case) is installed.
bool IsInstalledFamily(const QString& family);
// The property that marks a scroll bar of a log pane: the page style draws
// its track and thumb in the pane's colours (its palette's Window and
// WindowText).
inline constexpr char kLogPaneBar[] = "logPaneBar";
// The log-pane look of the globals on a text box.
void ApplyLogLook(QWidget* box);
// Index of the font picker entry with that name (ignoring case), or -1.
short GetFindIndexInFontCombo(const QString& fontName);
// The navigation bars' sounds on every page but the trial page.
void EnableSounds();
void DisableSounds();

} // namespace tb
