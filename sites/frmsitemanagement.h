#pragma once
// The site-manager page: the site list, the editor of one site record, the
// buttons that save, delete, connect and disconnect, and the certificate reset.

#include "core/ftpscontrol.h"
#include "core/siterecords.h"
#include "shell/page.h"

#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace tb {

class frmSiteManagement : public Page {
    Q_OBJECT
public:
    frmSiteManagement();

    // Refills the site list with every named record, sorted; nothing chosen.
    void GetSites();
    // Empties the editor and forgets the current site and its grids.
    void ClearSiteFields();
    // Refills the site list and the two choice lists as the page is shown
    // again, keeping the choices: the current site stays chosen in the list,
    // and the TLS method and site type stay as the operator left them, so
    // that Connect uses what the page shows.
    void RefillLists();
    // The TLS start mode of the entry chosen in cboAuth; throws when none is chosen.
    FtpsControl::SslStartMode ChosenTlsMethod() const;
    // Whether an entry of cboAuth is chosen.
    bool HasTlsMethod() const;
    // Connect (the button and F5): the site the editor shows, once no
    // session is open or opening, becomes the current site and is logged on
    // to (see TakeEditorSite).
    void ConnectEditorSite();

    QComboBox* cboSites = nullptr;
    QPushButton* cmdAddNew = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdDisconnect = nullptr;
    QPushButton* cmdResetCertificate = nullptr;
    QLineEdit* txtSiteName = nullptr;
    QLineEdit* txtIP = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtIdent = nullptr;
    QComboBox* cboAuth = nullptr;
    QComboBox* cboSiteType = nullptr;
    QCheckBox* chkQorvex2 = nullptr;
    QCheckBox* ChkEncrypt = nullptr;
    QCheckBox* chkPassiveMode = nullptr;
    QLineEdit* txtSiteRequestLayout = nullptr;
    QLineEdit* txtDummySiteRequestsRows = nullptr;
    QLineEdit* txtSiteSWHOLayout = nullptr;
    QLineEdit* txtDummySiteSWHORows = nullptr;
    QMenuBar* menuBar = nullptr;
    QAction* mnuConnectToSite = nullptr;
    QAction* mnuDisConnectToSite = nullptr;
    QWidget* shpProgContainer = nullptr;
    QWidget* shpProg = nullptr;

    // The record operations behind the buttons and the list.
    void PutSiteSettings();
    void GetSiteSettings();
    void DeleteSiteSettings();

private:
    void cboSites_Click();
    void cmdAddNew_Click();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdResetCertificate_Click();
    SiteEditorValues editorValues() const;
    // The site whose record the editor shows: the current site, or the one
    // chosen in the list while a session was open or opening ("" after Add
    // New or a delete then).
    QString EditorSite() const;
    // Before a connect: once no session is open or opening, a site chosen
    // while one was (or an editor emptied then) becomes the current site.
    void TakeEditorSite();
    // Empties the editor's fields and refills the site list.
    void clearEditor();
    // Add New and delete: with no session the current site is forgotten with
    // its grids; with one open or opening only the editor is emptied.
    void clearChoice();
    // Set while a session is open or opening: what the editor holds then,
    // which the session's own site (gCurrentSiteName) is not.
    std::optional<QString> m_chosenDuringSession;
};

frmSiteManagement& SiteManagementPage();

// Combo helpers of the editor and the browser's path history.
short GetFindIndexInCombo(const QComboBox* combo, const QString& text);
short GetFindIndexInCombo1(const QComboBox* combo, const QString& text);
void UpdateComboBox(QComboBox* combo, const QString& text);
void FillAuthTypes(QComboBox* combo);
void FillSiteTypes(QComboBox* combo);

} // namespace tb
