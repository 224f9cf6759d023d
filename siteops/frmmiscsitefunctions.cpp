#include "siteops/frmmiscsitefunctions.h"

#include "core/ftpscontrol.h"
#include "core/inputcheck.h"
#include "core/roundtrip.h"
#include "core/seams.h"
#include "core/trace.h"
#include "platform/place.h"
#include "shell/hourglass.h"
#include "shell/pages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace tb {
namespace {

const QString kInsufficientInput = QStringLiteral("Insufficient Input");
const QString kDaysTip =
    QStringLiteral("If you do specify a number, it will only show changes that number of days old");

// A command without an argument; without a session the operator is told
// and nothing is sent.
void sendPlain(const char* procedure, const QString& command) {
    TraceHook(procedure);
    if (!CheckSiteConnected())
        return;
    SendShowingHourglass(command);
}

// The command word, a blank and the box's text exactly as typed. Without a
// session the operator is told; with an empty box nothing is sent and
// nothing is shown.
void sendWithBox(const char* procedure, const QString& word, const QLineEdit* box, const QString& what) {
    TraceHook(procedure);
    if (!CheckSiteConnected())
        return;
    const QString text = box->text();
    if (text.isEmpty() || !CheckFreeText(text, what))
        return;
    SendShowingHourglass(word + QLatin1Char(' ') + text);
}

QGroupBox* frame(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* f = Place<QGroupBox>(parent, name, x, y, w, h);
    f->setFlat(false);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 100) {
    auto* b = Place<QPushButton>(parent, name, x, y, w, 25);
    b->setText(caption);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* l = Place<QLabel>(parent, name, x, y + 2, w, 18);
    l->setText(caption);
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* t = Place<QLineEdit>(parent, name, x, y, w, 21);
    t->setText(text);
    return t;
}

} // namespace

frmMiscSiteFunctions::frmMiscSiteFunctions()
    : Page(QStringLiteral("frmMiscSiteFunctions"), QStringLiteral("fraMiscSiteFunctions"), true) {
    QWidget* content = contentFrame();

    auto title = [this](QWidget* parent, int element, const QString& caption) {
        QLabel* l = label(parent, "lblTitle", caption, 8, 2, parent->width() - 16);
        l->setProperty("Index", element);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        lblTitle[element] = l;
    };

    // Top row: the commands without an argument (left), the system log (right).
    fraMiscSiteCommands = frame(content, "fraMiscSiteCommands", 8, 4, 436, 74);
    QWidget* f = fraMiscSiteCommands;
    cmdMiscSiteCommands_LoginLog = button(f, "cmdMiscSiteCommands_LoginLog", QStringLiteral("Login &Log"), 8, 8);
    cmdMiscSiteCommands_Version = button(f, "cmdMiscSiteCommands_Version", QStringLiteral("&Version"), 114, 8);
    cmdMiscSiteCommands_LastUsers = button(f, "cmdMiscSiteCommands_LastUsers", QStringLiteral("Last &Users"), 220, 8);
    cmdMiscSiteCommands_SiteRules = button(f, "cmdMiscSiteCommands_SiteRules", QStringLiteral("Site &Rules"), 326, 8);
    cmdMiscSiteCommands_SiteHelp = button(f, "cmdMiscSiteCommands_SiteHelp", QStringLiteral("Site &Help"), 8, 40);
    cmdMiscSiteCommands_Welcome =
        button(f, "cmdMiscSiteCommands_Welcome", QStringLiteral("&Welcome message"), 114, 40, 112);
    cmdMiscSiteCommands_SiteTime = button(f, "cmdMiscSiteCommands_SiteTime", QStringLiteral("&Site Time"), 232, 40);

    Frame1 = frame(content, "Frame1", 452, 4, 289, 74);
    f = Frame1;
    label(f, "lblSysLogDays", QStringLiteral("Days"), 8, 8, 40);
    txtSysLogDays = textBox(f, "txtSysLogDays", QStringLiteral("10"), 52, 8, 40);
    txtSysLogDays->setToolTip(kDaysTip);
    cmdMiscSiteCommands_SyslogLog =
        button(f, "cmdMiscSiteCommands_SyslogLog", QStringLiteral("S&yslog Log"), 180, 6);
    cmdMiscSiteCommands_SyslogLog->setToolTip(kDaysTip);
    label(f, "lblSysLogSearchString", QStringLiteral("Searchstring"), 8, 40, 80);
    txtSysLogSearchString = textBox(f, "txtSysLogSearchString", QString(), 92, 40, 188);
    txtSysLogSearchString->setToolTip(
        QStringLiteral("If you specify a searchstring, only entries containing that string will be shown"));

    // The one-liners across the page.
    fraOneLiner = frame(content, "fraOneLiner", 8, 82, 733, 56);
    f = fraOneLiner;
    title(f, 0, QStringLiteral("Oneliners"));
    label(f, "lblOneLiner", QStringLiteral("Oneliner"), 8, 26, 60);
    txtOneLiner = textBox(f, "txtOneLiner", QString(), 72, 26, 437);
    cmdAddOneLiner = button(f, "cmdAddOneLiner", QStringLiteral("Add Oneliner"), 517, 24);
    cmdListOneLiners = button(f, "cmdListOneLiners", QStringLiteral("Show Oneliners"), 623, 24);

    // Third row: the dupe check (left), new directories and nukes (right).
    fraDupechecker = frame(content, "fraDupechecker", 8, 142, 436, 86);
    f = fraDupechecker;
    title(f, 7, QStringLiteral("Dupecheck Release"));
    label(f, "lblDupecheckRelease", QStringLiteral("Release"), 8, 26, 56);
    txtDupecheckRelease = textBox(f, "txtDupecheckRelease", QString(), 68, 26, 358);
    cmdDupeCheck_Search_Dir = button(f, "cmdDupeCheck_Search_Dir", QStringLiteral("Search &Release"), 8, 54, 130);
    cmdDupeCheck_Dupecheck = button(f, "cmdDupeCheck_Dupecheck", QStringLiteral("D&upe Release"), 150, 54, 130);
    cmdDupeCheck_Undupe = button(f, "cmdDupeCheck_Undupe", QStringLiteral("Un&dupe Release"), 292, 54, 130);

    fraNewDirsNukes = frame(content, "fraNewDirsNukes", 452, 142, 289, 86);
    f = fraNewDirsNukes;
    title(f, 4, QStringLiteral("New Directories/Nuke"));
    txtNewDirectoriesNukesAmount = textBox(f, "txtNewDirectoriesNukesAmount", QStringLiteral("10"), 68, 26, 40);
    label(f, "lblNewDirectoriesNukesAmount", QStringLiteral("Amoun&t"), 8, 26, 56)
        ->setBuddy(txtNewDirectoriesNukesAmount);
    cmdNewDirectories = button(f, "cmdNewDirectories", QStringLiteral("New &Directories"), 8, 54, 88);
    cmdListNukes = button(f, "cmdListNukes", QStringLiteral("List &Nukes"), 100, 54, 88);
    cmdListUNNukes = button(f, "cmdListUNNukes", QStringLiteral("List &Unnukes"), 192, 54, 88);

    // The messages along the bottom.
    fraMessageCommands = frame(content, "fraMessageCommands", 8, 232, 733, 86);
    f = fraMessageCommands;
    title(f, 8, QStringLiteral("Message Commands"));
    optMsgCommandsUsername = Place<QRadioButton>(f, "optMsgCommandsUsername", 8, 26, 90, 20);
    optMsgCommandsUsername->setText(QStringLiteral("&Username"));
    cboMsgCommandsUsername = Place<QComboBox>(f, "cboMsgCommandsUsername", 100, 25, 180, 22);
    optMsgCommandsGroup = Place<QRadioButton>(f, "optMsgCommandsGroup", 296, 26, 70, 20);
    optMsgCommandsGroup->setText(QStringLiteral("&Group"));
    cboMsgCommandsGroup = Place<QComboBox>(f, "cboMsgCommandsGroup", 368, 25, 180, 22);
    optMsgCommandsAllUsers = Place<QRadioButton>(f, "optMsgCommandsAllUsers", 564, 26, 100, 20);
    optMsgCommandsAllUsers->setText(QStringLiteral("&All Users"));
    txtSendMessage = textBox(f, "txtSendMessage", QString(), 8, 56, 501);
    cmdSendMessage = button(f, "cmdSendMessage", QStringLiteral("Send &Message"), 517, 54);
    cmdViewMessages = button(f, "cmdViewMessages", QStringLiteral("&View Messages"), 623, 54);
    optMsgCommandsUsername->setChecked(true);
    cboMsgCommandsUsername->setEnabled(true);
    cboMsgCommandsGroup->setEnabled(false);

    const std::pair<QPushButton*, void (frmMiscSiteFunctions::*)()> clicks[] = {
        {cmdMiscSiteCommands_SiteHelp, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteHelp_Click},
        {cmdMiscSiteCommands_Version, &frmMiscSiteFunctions::cmdMiscSiteCommands_Version_Click},
        {cmdMiscSiteCommands_SiteRules, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteRules_Click},
        {cmdMiscSiteCommands_SiteTime, &frmMiscSiteFunctions::cmdMiscSiteCommands_SiteTime_Click},
        {cmdMiscSiteCommands_Welcome, &frmMiscSiteFunctions::cmdMiscSiteCommands_Welcome_Click},
        {cmdMiscSiteCommands_LoginLog, &frmMiscSiteFunctions::cmdMiscSiteCommands_LoginLog_Click},
        {cmdMiscSiteCommands_LastUsers, &frmMiscSiteFunctions::cmdMiscSiteCommands_LastUsers_Click},
        {cmdMiscSiteCommands_SyslogLog, &frmMiscSiteFunctions::cmdMiscSiteCommands_SyslogLog_Click},
        {cmdViewMessages, &frmMiscSiteFunctions::cmdViewMessages_Click},
        {cmdListOneLiners, &frmMiscSiteFunctions::cmdListOneLiners_Click},
        {cmdAddOneLiner, &frmMiscSiteFunctions::cmdAddOneLiner_Click},
        {cmdNewDirectories, &frmMiscSiteFunctions::cmdNewDirectories_Click},
        {cmdListNukes, &frmMiscSiteFunctions::cmdListNukes_Click},
        {cmdListUNNukes, &frmMiscSiteFunctions::cmdListUNNukes_Click},
        {cmdDupeCheck_Search_Dir, &frmMiscSiteFunctions::cmdDupeCheck_Search_Dir_Click},
        {cmdDupeCheck_Dupecheck, &frmMiscSiteFunctions::cmdDupeCheck_Dupecheck_Click},
        {cmdDupeCheck_Undupe, &frmMiscSiteFunctions::cmdDupeCheck_Undupe_Click},
        {cmdSendMessage, &frmMiscSiteFunctions::cmdSendMessage_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, handler);
    connect(optMsgCommandsUsername, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsUsername_Click);
    connect(optMsgCommandsGroup, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsGroup_Click);
    connect(optMsgCommandsAllUsers, &QRadioButton::clicked, this, &frmMiscSiteFunctions::optMsgCommandsAllUsers_Click);
}

// ---- click handlers ---------------------------------------------------------

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteHelp_Click() {
    TraceHook("cmdMiscSiteCommands_SiteHelp_Click");
    SiteHelp();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_Version_Click() {
    TraceHook("cmdMiscSiteCommands_Version_Click");
    SiteVers();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteRules_Click() {
    TraceHook("cmdMiscSiteCommands_SiteRules_Click");
    SiteRules();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SiteTime_Click() {
    TraceHook("cmdMiscSiteCommands_SiteTime_Click");
    SiteTime();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_Welcome_Click() {
    TraceHook("cmdMiscSiteCommands_Welcome_Click");
    SiteWelcome();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_LoginLog_Click() {
    TraceHook("cmdMiscSiteCommands_LoginLog_Click");
    SiteLogins();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_LastUsers_Click() {
    TraceHook("cmdMiscSiteCommands_LastUsers_Click");
    SiteLaston();
}

void frmMiscSiteFunctions::cmdMiscSiteCommands_SyslogLog_Click() {
    TraceHook("cmdMiscSiteCommands_SyslogLog_Click");
    SiteSysLog();
}

void frmMiscSiteFunctions::cmdViewMessages_Click() {
    TraceHook("cmdViewMessages_Click");
    SiteMSGRead();
}

void frmMiscSiteFunctions::cmdListOneLiners_Click() {
    TraceHook("cmdListOneLiners_Click");
    ShowOneLiners();
}

void frmMiscSiteFunctions::cmdAddOneLiner_Click() {
    TraceHook("cmdAddOneLiner_Click");
    AddOneLiner();
}

void frmMiscSiteFunctions::cmdNewDirectories_Click() {
    TraceHook("cmdNewDirectories_Click");
    SiteNewDirs();
}

void frmMiscSiteFunctions::cmdListNukes_Click() {
    TraceHook("cmdListNukes_Click");
    SiteListNukes();
}

void frmMiscSiteFunctions::cmdListUNNukes_Click() {
    TraceHook("cmdListUNNukes_Click");
    SiteListUNNukes();
}

void frmMiscSiteFunctions::cmdDupeCheck_Search_Dir_Click() {
    TraceHook("cmdDupeCheck_Search_Dir_Click");
    SiteListSearch();
}

void frmMiscSiteFunctions::cmdDupeCheck_Dupecheck_Click() {
    TraceHook("cmdDupeCheck_Dupecheck_Click");
    SiteListDupe();
}

void frmMiscSiteFunctions::cmdDupeCheck_Undupe_Click() {
    TraceHook("cmdDupeCheck_Undupe_Click");
    SiteListUNDupe();
}

void frmMiscSiteFunctions::cmdSendMessage_Click() {
    TraceHook("cmdSendMessage_Click");
    SiteMSGSend();
}

// A disabled list keeps its chosen entry; only the list of the selected
// option is read when a message is sent.
void frmMiscSiteFunctions::optMsgCommandsUsername_Click() {
    TraceHook("optMsgCommandsUsername_Click");
    cboMsgCommandsUsername->setEnabled(true);
    cboMsgCommandsGroup->setEnabled(false);
}

void frmMiscSiteFunctions::optMsgCommandsGroup_Click() {
    TraceHook("optMsgCommandsGroup_Click");
    cboMsgCommandsUsername->setEnabled(false);
    cboMsgCommandsGroup->setEnabled(true);
}

void frmMiscSiteFunctions::optMsgCommandsAllUsers_Click() {
    TraceHook("optMsgCommandsAllUsers_Click");
    cboMsgCommandsUsername->setEnabled(false);
    cboMsgCommandsGroup->setEnabled(false);
}

// ---- the commands -----------------------------------------------------------

void frmMiscSiteFunctions::SiteHelp() {
    sendPlain("SiteHelp", QStringLiteral("SITE HELP"));
}

void frmMiscSiteFunctions::SiteVers() {
    sendPlain("SiteVers", QStringLiteral("SITE VERS"));
}

void frmMiscSiteFunctions::SiteRules() {
    sendPlain("SiteRules", QStringLiteral("SITE RULES"));
}

void frmMiscSiteFunctions::SiteTime() {
    sendPlain("SiteTime", QStringLiteral("SITE TIME"));
}

void frmMiscSiteFunctions::SiteWelcome() {
    sendPlain("SiteWelcome", QStringLiteral("SITE WELCOME"));
}

void frmMiscSiteFunctions::SiteLogins() {
    sendPlain("SiteLogins", QStringLiteral("SITE LOGINS"));
}

void frmMiscSiteFunctions::SiteLaston() {
    sendPlain("SiteLaston", QStringLiteral("SITE LASTON"));
}

void frmMiscSiteFunctions::SiteMSGRead() {
    sendPlain("SiteMSGRead", QStringLiteral("SITE MSG READ"));
}

void frmMiscSiteFunctions::ShowOneLiners() {
    sendPlain("ShowOneLiners", QStringLiteral("SITE ONEL"));
}

void frmMiscSiteFunctions::AddOneLiner() {
    sendWithBox("AddOneLiner", QStringLiteral("SITE ONEL"), txtOneLiner, QStringLiteral("The oneliner"));
}

void frmMiscSiteFunctions::SiteNewDirs() {
    sendWithBox("SiteNewDirs", QStringLiteral("SITE NEW"), txtNewDirectoriesNukesAmount,
                QStringLiteral("The amount"));
}

void frmMiscSiteFunctions::SiteListNukes() {
    sendWithBox("SiteListNukes", QStringLiteral("SITE NUKES"), txtNewDirectoriesNukesAmount,
                QStringLiteral("The amount"));
}

void frmMiscSiteFunctions::SiteListUNNukes() {
    sendWithBox("SiteListUNNukes", QStringLiteral("SITE UNNUKES"), txtNewDirectoriesNukesAmount,
                QStringLiteral("The amount"));
}

void frmMiscSiteFunctions::SiteListSearch() {
    sendWithBox("SiteListSearch", QStringLiteral("SITE SEARCH"), txtDupecheckRelease,
                QStringLiteral("The release"));
}

void frmMiscSiteFunctions::SiteListDupe() {
    sendWithBox("SiteListDupe", QStringLiteral("SITE DUPE"), txtDupecheckRelease, QStringLiteral("The release"));
}

void frmMiscSiteFunctions::SiteListUNDupe() {
    sendWithBox("SiteListUNDupe", QStringLiteral("SITE UNDUPE"), txtDupecheckRelease,
                QStringLiteral("The release"));
}

void frmMiscSiteFunctions::SiteSysLog() {
    TraceHook("SiteSysLog");
    if (!CheckSiteConnected())
        return;
    // Checked before the question, so that a refused value is not asked about first.
    if (!CheckFreeText(txtSysLogDays->text(), QStringLiteral("The number of days")) ||
        !CheckFreeText(txtSysLogSearchString->text(), QStringLiteral("The searchstring")))
        return;
    if (txtSysLogDays->text().isEmpty()) {
        const MsgResult answer = MsgBox(
            QStringLiteral("You choose to retrieve the whole syslog ? You can also fill in the # days to reduce "
                           "the result.\r\nDo you want to continue ?"),
            QStringLiteral("Syslog"), MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgResult::Yes)
            return;
    }
    // The boxes as they stand after the question; an empty days box leaves
    // the first argument place to the search text.
    QString command = QStringLiteral("SITE SYSLOG");
    for (const QString& part : {txtSysLogDays->text(), txtSysLogSearchString->text()})
        if (!part.isEmpty())
            command += QLatin1Char(' ') + part;
    SendShowingHourglass(command);
}

void frmMiscSiteFunctions::SiteMSGSend() {
    TraceHook("SiteMSGSend");
    if (!CheckSiteConnected())
        return;
    const QString noTarget = QStringLiteral("Please select a user or group first. ");
    QString target;
    if (optMsgCommandsUsername->isChecked()) {
        target = cboMsgCommandsUsername->currentText();
        if (target.isEmpty()) {
            MsgBox(noTarget, kInsufficientInput, MsgIcon::Information);
            return;
        }
        if (!CheckOneWord(target, QStringLiteral("The user name")))
            return;
    } else if (optMsgCommandsGroup->isChecked()) {
        const QString group = cboMsgCommandsGroup->currentText();
        if (group.isEmpty()) {
            MsgBox(noTarget, kInsufficientInput, MsgIcon::Information);
            return;
        }
        if (!CheckOneWord(group, QStringLiteral("The group")))
            return;
        target = QLatin1Char('=') + group;
    } else {
        target = QStringLiteral("*");
    }
    const QString message = txtSendMessage->text();
    if (message.isEmpty()) {
        MsgBox(QStringLiteral("Please enter a message first. "), kInsufficientInput, MsgIcon::Information);
        return;
    }
    if (!CheckFreeText(message, QStringLiteral("The message")))
        return;
    SendShowingHourglass(QStringLiteral("SITE MSG ") + target + QLatin1Char(' ') + message);
}

frmMiscSiteFunctions& MiscSiteFunctionsPage() {
    return static_cast<frmMiscSiteFunctions&>(GetPage(PageId::MiscSiteFunctions));
}

} // namespace tb
