#include "shell/startup.h"

#include "core/cipher.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/logpanes.h"
#include "core/seams.h"
#include "core/trace.h"
#include "core/version.h"
#include "shell/caption.h"
#include "shell/frmmainnew.h"
#include "shell/frmoptions.h"
#include "shell/hooks.h"
#include "shell/options.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/trayicon.h"
#include "shell/update.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace tb {
namespace {

// The start-up password, when one is stored: three tries. False when the
// program was told to end.
bool askStartupPassword() {
    QString stored;
    try {
        stored = Decrypt(ReadINI(QStringLiteral("APPL"), QStringLiteral("PASSWORD"), QString(), IniPath(kGeneralIni)));
    } catch (const Error& e) {
        // A damaged stored password must not open the console.
        MsgBox(QStringLiteral("The start-up password stored in ") + kGeneralIni + QStringLiteral(" cannot be read (") +
                   e.description() + QStringLiteral("). Set the PASSWORD key empty to start without one."),
               QStringLiteral("Password Incorrect"), MsgIcon::Critical);
        EndProgramNow(1);
        return false;
    }
    if (stored.isEmpty())
        return true;
    // Once the asking is over the prompt is unloaded and its text cleared:
    // the password does not stay in a hidden dialog for the whole run.
    const auto promptGone = qScopeGuard([&stored] {
        UnloadEnterPassword();
        stored.fill(QLatin1Char(' '));
    });
    for (int tries = 0; tries < 3; ++tries) {
        QString entered;
        const auto enteredGone = qScopeGuard([&entered] { entered.fill(QLatin1Char(' ')); });
        if (!UI().passwordPrompt(&entered)) {
            EndProgramNow(0);
            return false;
        }
        if (entered == stored)
            return true;
        MsgBox(QStringLiteral("Password incorrect. Tollbrook will not start !"), QStringLiteral("Password Incorrect"),
               MsgIcon::Exclamation);
    }
    EndProgramNow(1);
    return false;
}

} // namespace

bool StartUp() {
    frmMainNew& main = MainWindow(); // key preview, caption label and bar come with the page
    if (!CheckIfIniFilesExists())
        return false;
    if (!askStartupPassword())
        return false;

    frmWait wait;
    wait.show();
    QCoreApplication::processEvents();

    if (Hooks().startSession)
        Hooks().startSession();
    GetUserNameAndPCName();
    GetDefaultSettings();
    WriteINI(QStringLiteral("APPL"), QStringLiteral("CURRENT_VERSION"), VersionString(), IniPath(kGeneralIni));
    wait.hide();

    AutoCheckForUpdate();
    QObject::connect(main.cmdCheckForUpdate, &QPushButton::clicked, &main, [] {
        TraceHook("cmdCheckForUpdate_Click");
        CheckForUpdate(false);
    });
    QObject::connect(OptionsPage().cmdCheckForUpdate, &QPushButton::clicked, &OptionsPage(),
                     [] { CheckForUpdate(false); });

    if (gSysTray) {
        HideTaskbarEntry(main);
        main.show();
        gTrayIcon.fill(main);
        gTrayIcon.add();
    }
    ApplyLogLook(main.txtLog);
    ShowSiteNameInCaption(main);
    main.show();
    return true;
}

} // namespace tb
