/*
 * Builds and runs the site-manager page: a list of stored site names, an editor for one site
 * record, and buttons and menu items that save, delete, connect, disconnect and reset a saved
 * certificate. Records travel through SiteStore: editorValues gathers the controls for a save, and
 * EditorSink receives a read record one value at a time. The page shares gCurrentSiteName with the
 * session code. While a session is open or opening, a site chosen in the list goes to
 * m_chosenDuringSession instead, and TakeEditorSite moves it across before the next connect. The
 * free combo helpers at the end fill the TLS-method and site-type lists and look up their entries.
 */
#include "sites/frmsitemanagement.h"

#include "platform/place.h"

#include "core/certificates.h"
#include "core/errors.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "shell/pages.h"
#include "siteops/frmfilesystembrowser.h"
#include "siteops/frmonlinesitefunctions.h"
#include "siteops/frmsiterequests.h"
#include "sites/session.h"
#include "users/groups.h"

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace tb {
namespace {

// Places a label at a fixed position. With a buddy, the label's & mnemonic moves focus to that
// control.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 18, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Shows a critical box with the error's text, titled with the caller's name.
void showError(const Error& e, const char* title) {
    MsgBox(e.boxText(), QString::fromLatin1(title), MsgIcon::Critical);
}

// A partially checked box counts as 0, so only 0 or 1 is ever stored.
int checkValue(const QCheckBox* box) {
    return box->checkState() == Qt::Checked ? 1 : 0;
}
void setCheckValue(QCheckBox* box, int value) {
    // Stored 0 means unchecked and 1 means checked; any other value shows the tri-state middle.
    box->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

// Hands a stored record to the editor's controls.
class EditorSink : public SiteEditorSink {
public:
    // Routes each value of a stored record to its control. A SiteValue without a case in setText
    // is dropped by the default return.
    explicit EditorSink(frmSiteManagement& page) : p(page) {}
    void setEncrypt(int value) override { setCheckValue(p.ChkEncrypt, value); }
    void setText(SiteValue which, const QString& text) override {
        QLineEdit* box = nullptr;
        switch (which) {
        case SvIp: box = p.txtIP; break;
        case SvPort: box = p.txtPort; break;
        case SvUser: box = p.txtUserName; break;
        case SvPass: box = p.txtPassword; break;
        case SvIdent: box = p.txtIdent; break;
        case SvSiteRequest: box = p.txtSiteRequestLayout; break;
        case SvSiteRequestDummyRows: box = p.txtDummySiteRequestsRows; break;
        case SvSiteSwho: box = p.txtSiteSWHOLayout; break;
        case SvSiteSwhoDummyRows: box = p.txtDummySiteSWHORows; break;
        default: return;
        }
        box->setText(text);
    }
    // Matches the stored text against item texts without regard to case. No match gives -1, which
    // leaves no entry chosen.
    void chooseAuth(const QString& text) override { p.cboAuth->setCurrentIndex(GetFindIndexInCombo(p.cboAuth, text)); }
    void setPassive(int value) override { setCheckValue(p.chkPassiveMode, value); }
    void setQorvex2(int value) override { setCheckValue(p.chkQorvex2, value); }
    void chooseSiteType(const QString& valueText) override {
        // Matches the stored number against item data: "1" picks the item with data 1, and ""
        // picks nothing.
        p.cboSiteType->setCurrentIndex(GetFindIndexInCombo1(p.cboSiteType, valueText));
    }
    // The reset button is hidden at construction and appears only when the store reports a record
    // for which this is asked.
    void showResetCertificate(bool show) override { p.cmdResetCertificate->setVisible(show); }

private:
    frmSiteManagement& p;
};

} // namespace

frmSiteManagement::frmSiteManagement()
    : Page(QStringLiteral("frmSiteManagement"), QStringLiteral("fraSiteManager"), true) {
    QWidget* f = contentFrame();

    menuBar = Place<QMenuBar>(f, "mnuSiteFunctions", 8, 0, 150, 20);
    QMenu* siteMenu = menuBar->addMenu(QStringLiteral("Site functions"));
    mnuConnectToSite = siteMenu->addAction(QStringLiteral("Connect to site\tF5"));
    mnuConnectToSite->setObjectName(QStringLiteral("mnuConnectToSite"));
    mnuDisConnectToSite = siteMenu->addAction(QStringLiteral("Disconnect from site\tF12"));
    mnuDisConnectToSite->setObjectName(QStringLiteral("mnuDisConnectToSite"));

    cboSites = Place<QComboBox>(f, "cboSites", 8, 26, 150, 22);
    cmdAddNew = Place<QPushButton>(f, "cmdAddNew", 8, 56, 150, 26);
    cmdAddNew->setText(QStringLiteral("Add New"));
    cmdSave = Place<QPushButton>(f, "cmdSave", 8, 86, 150, 26);
    cmdSave->setText(QStringLiteral("Save/Update"));
    cmdDelete = Place<QPushButton>(f, "cmdDelete", 8, 116, 150, 26);
    cmdDelete->setText(QStringLiteral("Delete"));
    cmdConnect = Place<QPushButton>(f, "cmdConnect", 8, 156, 150, 26);
    cmdConnect->setText(QStringLiteral("Connect [F5]"));
    cmdDisconnect = Place<QPushButton>(f, "cmdDisconnect", 8, 186, 150, 26);
    cmdDisconnect->setText(QStringLiteral("Disconnect [F12]"));
    cmdResetCertificate = Place<QPushButton>(f, "cmdResetCertificate", 8, 226, 150, 26);
    cmdResetCertificate->setText(QStringLiteral("Reset Certificate"));
    cmdResetCertificate->hide();
    shpProgContainer = Place<QFrame>(f, "shpProgContainer", 8, 320, 150, 12);
    static_cast<QFrame*>(shpProgContainer)->setFrameShape(QFrame::Box);
    shpProg = Place<QFrame>(f, "shpProg", 9, 321, 0, 10);
    // shpProg starts at zero width, one pixel inside the container's border, and both stay hidden.
    shpProg->setAutoFillBackground(true);
    shpProgContainer->hide();
    shpProg->hide();

    // General site options.
    label(f, QStringLiteral("General Site Options"), 166, 2, 240)->setStyleSheet(QStringLiteral("font-weight: bold"));
    struct Field {
        const char* name;
        const char* caption;
        QLineEdit** box;
    };
    // Each entry places a line edit at x 256 and a caption label at x 166 that acts as its buddy,
    // with rows 24 pixels apart from y 24. After six fields y is 168, so cboAuth sits at 168,
    // cboSiteType at 192 and the checkboxes at 220 and 242.
    const Field fields[] = {{"txtSiteName", "&Sitename", &txtSiteName},
                            {"txtIP", "&Host (DNS/IP)", &txtIP},
                            {"txtPort", "&Port", &txtPort},
                            {"txtUserName", "&Username", &txtUserName},
                            {"txtPassword", "Pass&word", &txtPassword},
                            {"txtIdent", "&Ident", &txtIdent}};
    int y = 24;
    for (const Field& field : fields) {
        *field.box = Place<QLineEdit>(f, field.name, 256, y, 150, 21);
        label(f, QString::fromLatin1(field.caption), 166, y + 2, 88, 18, *field.box);
        y += 24;
    }
    txtPassword->setEchoMode(QLineEdit::Password);
    cboAuth = Place<QComboBox>(f, "cboAuth", 256, y, 150, 22);
    label(f, QStringLiteral("SS&L Method"), 166, y + 2, 88, 18, cboAuth);
    y += 24;
    cboSiteType = Place<QComboBox>(f, "cboSiteType", 256, y, 150, 22);
    label(f, QStringLiteral("Site Type"), 166, y + 2, 88, 18, cboSiteType);
    y += 28;
    chkQorvex2 = Place<QCheckBox>(f, "chkQorvex2", 166, y, 100, 20);
    chkQorvex2->setText(QStringLiteral("Qorvex v2.0"));
    chkQorvex2->setToolTip(QStringLiteral("Site is a Qorvex 2.0 Site ? If so, enable this checkbox"));
    ChkEncrypt = Place<QCheckBox>(f, "ChkEncrypt", 166, y + 22, 100, 20);
    ChkEncrypt->setText(QStringLiteral("Encrypted"));
    ChkEncrypt->setToolTip(QStringLiteral("Encrypt these date in the INI file"));
    chkPassiveMode = Place<QCheckBox>(f, "chkPassiveMode", 276, y, 80, 20);
    chkPassiveMode->setText(QStringLiteral("PASV"));

    // Reply layouts of the request and online-users pages.
    const int cx = 418, cw = 323;
    QFont small = font();
    // Captions and the legend use 95% of the page font so the long lines fit the column width.
    small.setPointSizeF(small.pointSizeF() * 0.95);
    label(f, QStringLiteral("Site Request"), cx, 2, cw)->setStyleSheet(QStringLiteral("font-weight: bold"));
    label(f, QStringLiteral("Layout (Only use the fields as shown in the example)"), cx, 20, cw);
    txtSiteRequestLayout = Place<QLineEdit>(f, "txtSiteRequestLayout", cx, 38, cw, 21);
    label(f, QStringLiteral("Ex. (NR) [User] (Released) Request"), cx, 60, cw);
    label(f, QStringLiteral("Nr of Dummy rows before real requests start"), cx, 82, cw - 60)->setFont(small);
    txtDummySiteRequestsRows = Place<QLineEdit>(f, "txtDummySiteRequestsRows", cx + cw - 52, 80, 52, 21);

    label(f, QStringLiteral("Who's online (Site SWHO)"), cx, 110, cw)
        ->setStyleSheet(QStringLiteral("font-weight: bold"));
    // "&&" of the stored caption is one "&" on screen.
    QLabel* layoutLabel =
        label(f, QStringLiteral("Layout (Only use fields as in the example & use | to separate cols)"), cx, 128, cw);
    layoutLabel->setTextFormat(Qt::PlainText);
    layoutLabel->setFont(small);
    txtSiteSWHOLayout = Place<QLineEdit>(f, "txtSiteSWHOLayout", cx, 146, cw, 21);
    const char* legend[] = {"PID = A (length6) => AAAAAA",
                            "USER = B (length10) => BBBBBBBBBB",
                            "IDENT = C (length30) => CCCCCCCCCCCCCCCCCCCCCCCCCC",
                            "ONLINE = D (length6) => DDDDDD",
                            "IDLE = E (length6) => EEEEEE",
                            "SSL = F (length4) => FFFF",
                            "Ex.: |AAAA|BBBBBB|CCCCCCCCCCCCCCC|DDDDD|EEEEE|FFFF|"};
    y = 170;
    for (const char* line : legend) {
        QLabel* l = label(f, QString::fromLatin1(line), cx, y, cw, 15);
        l->setFont(small);
        y += 15;
    }
    label(f, QStringLiteral("Nr of Dummy rows before real PID's start"), cx, 284, cw - 60)->setFont(small);
    txtDummySiteSWHORows = Place<QLineEdit>(f, "txtDummySiteSWHORows", cx + cw - 52, 282, 52, 21);

    // Both lists start filled with nothing chosen, so a new record saves an empty method and type
    // unless one is picked.
    FillAuthTypes(cboAuth);
    FillSiteTypes(cboSiteType);

    // activated fires only on a choice by the user, not on setCurrentIndex, so GetSites and
    // RefillLists don't load a record when they set the list.
    connect(cboSites, &QComboBox::activated, this, [this] { cboSites_Click(); });
    connect(cmdAddNew, &QPushButton::clicked, this, [this] { cmdAddNew_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdDisconnect, &QPushButton::clicked, this, [this] { cmdDisconnect_Click(); });
    // The menu items share the buttons' handlers, so both paths act alike.
    connect(mnuConnectToSite, &QAction::triggered, this, [this] { cmdConnect_Click(); });
    connect(mnuDisConnectToSite, &QAction::triggered, this, [this] { cmdDisconnect_Click(); });
    connect(cmdResetCertificate, &QPushButton::clicked, this, [this] { cmdResetCertificate_Click(); });
}

void frmSiteManagement::GetSites() {
    TraceHook("GetSites");
    // The list is cleared before the store is read, so after a read error it stays empty.
    cboSites->clear();
    QStringList names;
    try {
        names = SiteStore().names();
    } catch (const Error& e) {
        showError(e, "GetSites");
        return;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is locale-aware and ignores case. Names equal apart from case, such as "abc" and
    // "ABC", keep the store's order because the sort is stable.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    cboSites->addItems(names);
    cboSites->setCurrentIndex(-1);
}

void frmSiteManagement::clearEditor() {
    for (QLineEdit* box :
         {txtIP, txtPort, txtSiteName, txtUserName, txtPassword, txtIdent, txtSiteRequestLayout, txtSiteSWHOLayout})
        box->clear();
    // Refilling the choice lists is how they are emptied: each Fill leaves no entry chosen.
    FillAuthTypes(cboAuth);
    FillSiteTypes(cboSiteType);
    chkPassiveMode->setCheckState(Qt::Unchecked);
    ChkEncrypt->setCheckState(Qt::Unchecked);
    chkQorvex2->setCheckState(Qt::Unchecked);
    GetSites();
}

void frmSiteManagement::ClearSiteFields() {
    TraceHook("ClearSiteFields");
    // The editor is emptied first, then the page grids are rebuilt through the page procedures,
    // which only trace when their page was not made. Last, the current site and any choice made
    // during a session are forgotten.
    clearEditor();
    gPrivateCommand = false;
    CreateFlexGridGroups();
    CreateFlexGridOnlineUsers();
    CreateFlexGridBrowser();
    CreateFlexGridRequests();
    gCurrentSiteName.clear();
    m_chosenDuringSession.reset();
}

void frmSiteManagement::clearChoice() {
    // A session's commands, caption and certificate check stay with its own
    // site until a disconnect: only the editor is emptied for the next one.
    if (GetSessionState() == SessionState::None) {
        ClearSiteFields();
        return;
    }
    clearEditor();
    // This sets an empty value rather than no value. EditorSite then returns "" instead of the
    // session's site, and the next TakeEditorSite after disconnect makes "" current.
    m_chosenDuringSession = QString();
}

QString frmSiteManagement::EditorSite() const {
    // A set optional wins even when it holds "". Only an unset one falls back to the session's
    // site.
    return m_chosenDuringSession.value_or(gCurrentSiteName);
}

void frmSiteManagement::ConnectEditorSite() {
    TakeEditorSite();
    // TakeEditorSite may replace gCurrentSiteName, so it has to run before the name is read for
    // the connect.
    ConnectToSite(gCurrentSiteName);
}

void frmSiteManagement::TakeEditorSite() {
    // While a session is open or opening, the current site is left alone. With no choice pending,
    // the current site is already what the editor shows.
    if (GetSessionState() != SessionState::None || !m_chosenDuringSession)
        return;
    gCurrentSiteName = *m_chosenDuringSession;
    m_chosenDuringSession.reset();
}

void frmSiteManagement::RefillLists() {
    // The chosen data is saved first because each Fill below resets its list to nothing chosen.
    const QVariant auth = cboAuth->currentData();
    const QVariant siteType = cboSiteType->currentData();
    GetSites();
    FillAuthTypes(cboAuth);
    FillSiteTypes(cboSiteType);
    if (const QString shown = EditorSite(); !shown.isEmpty())
        cboSites->setCurrentIndex(cboSites->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    if (auth.isValid())
        cboAuth->setCurrentIndex(cboAuth->findData(auth));
    if (siteType.isValid())
        cboSiteType->setCurrentIndex(cboSiteType->findData(siteType));
}

bool frmSiteManagement::HasTlsMethod() const {
    return cboAuth->currentIndex() >= 0;
}

FtpsControl::SslStartMode frmSiteManagement::ChosenTlsMethod() const {
    const int index = cboAuth->currentIndex();
    if (index < 0)
        throw Error(381, QStringLiteral("Invalid property array index: no SSL method is chosen for the site"));
    // The item data holds the SslStartMode value that FillAuthTypes stored as an int.
    return FtpsControl::SslStartMode(cboAuth->itemData(index).toInt());
}

SiteEditorValues frmSiteManagement::editorValues() const {
    SiteEditorValues v;
    v.siteName = txtSiteName->text();
    v.values[SvIp] = txtIP->text();
    v.values[SvPort] = txtPort->text();
    v.values[SvUser] = txtUserName->text();
    v.values[SvPass] = txtPassword->text();
    v.values[SvIdent] = txtIdent->text();
    v.values[SvSiteRequest] = txtSiteRequestLayout->text();
    v.values[SvSiteRequestDummyRows] = txtDummySiteRequestsRows->text();
    v.values[SvSiteSwho] = txtSiteSWHOLayout->text();
    v.values[SvSiteSwhoDummyRows] = txtDummySiteSWHORows->text();
    // The TLS method is stored as its shown text, which chooseAuth matches back by text. The site
    // type is stored as its data number, which chooseSiteType matches back by number.
    v.values[SvAuth] = cboAuth->currentIndex() < 0 ? QString() : cboAuth->currentText();
    // No site type chosen: stored empty, which reads back as QORVEX2 says.
    v.values[SvType] =
        cboSiteType->currentIndex() < 0 ? QString() : QString::number(cboSiteType->currentData().toInt());
    v.values[SvPasv] = QString::number(checkValue(chkPassiveMode));
    v.values[SvQorvex2] = QString::number(checkValue(chkQorvex2));
    v.encrypt = checkValue(ChkEncrypt);
    return v;
}

void frmSiteManagement::PutSiteSettings() {
    TraceHook("PutSiteSettings");
    const SiteEditorValues values = editorValues();
    QString why;
    // The values are checked before any write. A refusal shows why and leaves the store untouched.
    if (!SiteStore::acceptable(values, &why)) {
        MsgBox(why + QStringLiteral("\r\nThe site was not saved."), QStringLiteral("Warning"), MsgIcon::Exclamation);
        return;
    }
    if (!SiteStore().save(values, &why)) {
        MsgBox(why, QStringLiteral("PutSiteSettings"), MsgIcon::Critical);
        return;
    }
    // A successful save refills the list, which leaves no site chosen in it.
    GetSites();
}

void frmSiteManagement::GetSiteSettings() {
    TraceHook("GetSiteSettings");
    // Only the editor fields listed here are emptied before the read; every other field keeps its
    // text until the sink sets it.
    for (QLineEdit* box : {txtIP, txtPort, txtSiteName, txtUserName, txtPassword, txtIdent, txtSiteRequestLayout})
        box->clear();
    FillAuthTypes(cboAuth);
    FillSiteTypes(cboSiteType);
    chkPassiveMode->setCheckState(Qt::Unchecked);
    ChkEncrypt->setCheckState(Qt::Unchecked);
    chkQorvex2->setCheckState(Qt::Unchecked);
    // While a session is open or opening, a choice fills the editor only:
    // the session's caption, generation, reply layouts and the certificate
    // check of its logons again stay with the site it was opened for.
    const QString chosen = cboSites->currentText();
    if (GetSessionState() == SessionState::None) {
        gCurrentSiteName = chosen;
        m_chosenDuringSession.reset();
    } else {
        m_chosenDuringSession = chosen;
    }
    txtSiteName->setText(chosen);
    EditorSink sink(*this);
    try {
        // The store fills the controls through the sink. After an error, values already set stay
        // in the editor next to the name.
        SiteStore().readForEditor(chosen, sink);
    } catch (const Error& e) {
        showError(e, "GetSiteSettings");
    }
}

void frmSiteManagement::DeleteSiteSettings() {
    TraceHook("DeleteSiteSettings");
    // The record deleted is the one named in the editor's name box, which may have been typed and
    // need not match the list's choice.
    const QString name = txtSiteName->text();
    if (MsgBox(QStringLiteral("Are you sure you want to delete ") + name + QStringLiteral(" ?"),
               QStringLiteral("Delete site"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    try {
        // When the store reports nothing removed, the editor and the list are left as they are.
        if (!SiteStore().remove(name))
            return;
    } catch (const Error& e) {
        showError(e, "DeleteSiteSettings");
        return;
    }
    clearChoice(); // refills the site list
}

void frmSiteManagement::cboSites_Click() {
    TraceHook("cboSites_Click");
    GetSiteSettings();
}
void frmSiteManagement::cmdAddNew_Click() {
    TraceHook("cmdAddNew_Click");
    clearChoice();
}
void frmSiteManagement::cmdSave_Click() {
    TraceHook("cmdSave_Click");
    PutSiteSettings();
}
void frmSiteManagement::cmdDelete_Click() {
    TraceHook("cmdDelete_Click");
    DeleteSiteSettings();
}
void frmSiteManagement::cmdConnect_Click() {
    TraceHook("cmdConnect_Click");
    ConnectEditorSite();
}
void frmSiteManagement::cmdDisconnect_Click() {
    TraceHook("cmdDisconnect_Click");
    DisconnectFromSite();
}
void frmSiteManagement::cmdResetCertificate_Click() {
    // The record the editor shows, which need not be the session's.
    RemoveSSLCertificateAccepted(EditorSite());
    // The button stays hidden until a record is read that asks for it again.
    cmdResetCertificate->hide();
}

frmSiteManagement& SiteManagementPage() {
    // This relies on the page registered under PageId::SiteManagement being a frmSiteManagement.
    return static_cast<frmSiteManagement&>(GetPage(PageId::SiteManagement));
}

namespace {
// The first entry whose key, compared in upper case, equals the text; -1 for none.
template <typename Key> short findIndexInCombo(const QComboBox* combo, const QString& text, Key key) {
    // Both sides are upper-cased, so "auth ssl" finds "Auth SSL". The first match wins.
    const QString wanted = text.toUpper();
    for (int i = 0; i < combo->count(); ++i)
        if (key(i).toUpper() == wanted)
            return short(i);
    return -1;
}
} // namespace

short GetFindIndexInCombo(const QComboBox* combo, const QString& text) {
    TraceHook("GetFindIndexInCombo");
    // Matches against the text shown for each item.
    return findIndexInCombo(combo, text, [combo](int i) { return combo->itemText(i); });
}

short GetFindIndexInCombo1(const QComboBox* combo, const QString& text) {
    TraceHook("GetFindIndexInCombo1");
    // Matches against each item's data as decimal text, so "1" finds the item with data 1 but "01"
    // finds nothing.
    return findIndexInCombo(combo, text, [combo](int i) { return QString::number(combo->itemData(i).toInt()); });
}

void UpdateComboBox(QComboBox* combo, const QString& text) {
    TraceHook("UpdateComboBox");
    // The loop runs backwards so that removing an item doesn't skip the next one. Every
    // case-sensitive duplicate goes, so ["b","a","b"] with "b" becomes ["b","a"], with "b" chosen.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemText(i) == text)
            combo->removeItem(i);
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

void FillAuthTypes(QComboBox* combo) {
    TraceHook("FillAuthTypes");
    combo->clear();
    // Each item carries its SslStartMode as an int, which ChosenTlsMethod reads back.
    combo->addItem(QStringLiteral("Implicit SSL"), int(FtpsControl::SslImplicit));
    combo->addItem(QStringLiteral("Auth SSL"), int(FtpsControl::SslExplicit));
    combo->addItem(QStringLiteral("Standard (No SSL)"), int(FtpsControl::SslNone));
    combo->setCurrentIndex(-1);
}

void FillSiteTypes(QComboBox* combo) {
    TraceHook("FillSiteTypes");
    combo->clear();
    // The data 0 and 1 is what editorValues stores as the site type and chooseSiteType matches.
    combo->addItem(QStringLiteral("Qorvex v1.x"), 0);
    combo->addItem(QStringLiteral("Qorvex v2.x"), 1);
    combo->setCurrentIndex(-1);
}

} // namespace tb
